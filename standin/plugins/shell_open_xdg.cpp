// The desktop's opener on Linux: `xdg-open path`, started directly with an argument vector and
// waited for; taken when it exits with 0.
#include <spawn.h>
#include <sys/wait.h>

#include "standin/plugins/shell_open.h"

extern char** environ;

namespace standin::plugins {

bool openWithDesktop(const std::string& path) {
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace standin::plugins
