// KH_TABLE_UI: the modal message box, having the system open a file, render settings, refresh.
//
// The stand-in host has no windows: it records what it was asked to show in Host::ui() (the CLI
// prints it, tests read it). A file is opened with the desktop's opener only when the host was
// told to (HostOptions::openFiles); the opener is started directly with an argument vector, never
// through a shell, so no character of the path is interpreted.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "standin/plugins/tables/tables.h"

extern char** environ;

namespace standin::plugins::tables {
namespace {

int32_t messageBox(const KhString* text, int32_t flags) noexcept {
  Host* host = Host::current();
  if (host == nullptr) return 0;
  return guard<int32_t>(0, [&] {
    host->ui().messageBoxes.push_back({tables::text(text), flags});
    return 1;  // the first button (OK)
  });
}

// Runs `xdg-open path` and waits for it; true when it started and exited with 0.
bool runOpener(const std::string& path) {
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openFile(const char* path) noexcept {
  Host* host = Host::current();
  if (host == nullptr || path == nullptr) return false;
  return guard(false, [&] {
    host->ui().openedFiles.emplace_back(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    if (!host->options().openFiles) return true;
    return runOpener(path);
  });
}

KhNode* renderSettings(const KhDocument* d) noexcept {
  if (d == nullptr) return nullptr;
  return handle(&const_cast<scene::Document*>(document(d))->renderSettings());
}

void refresh(int32_t flags) noexcept {
  Host* host = Host::current();
  if (host == nullptr) return;
  guardVoid([&] { host->ui().refreshes.push_back(flags); });
}

}  // namespace

const KhUiTable& uiTable() {
  static const KhUiTable table = {sizeof(KhUiTable), messageBox, openFile, renderSettings, refresh};
  return table;
}

}  // namespace standin::plugins::tables
