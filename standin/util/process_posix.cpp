// The process adapter on Linux: the executable from /proc, arguments as given, and isolated work
// in a forked child that writes into a pipe the parent reads until the time limit.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "standin/util/process.h"

namespace standin::util {

std::string executablePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void takeIsolatedRunArgument(std::vector<std::string>&) {}

bool isIsolatedChild() { return false; }

bool writeToDescriptor(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // A pipe may take only part of the bytes, so the loop goes on from `at`; a write interrupted
    // by a signal before it took anything is tried again.
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

IsolatedRun runIsolated(int, int timeoutSeconds, const std::function<void(int fd)>& work) {
  IsolatedRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  // Text still in the stdio buffers would be copied into the child by fork and could then be
  // printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::close(fds[0]);
    // The child leaves by _exit, which skips the exit handlers and static destructors it inherited
    // from the parent.
    work(fds[1]);
    ::_exit(0);
  }
  // The parent must close its own writing end, or read would not report the end of the pipe when
  // the child goes.
  run.started = true;
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      run.timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most a second at a time; a wait that brings nothing goes back to the top, where the
    // deadline decides.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  // Must come before waitpid, which has no time limit of its own.
  if (run.timedOut) ::kill(pid, SIGKILL);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The kill at the time limit is also death by a signal, so timedOut is tested first to keep it
  // from counting as a crash.
  if (!run.timedOut && WIFSIGNALED(status)) {
    run.crashed = true;
    run.crash = ::strsignal(WTERMSIG(status));
  } else if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  }
  return run;
}

}  // namespace standin::util
