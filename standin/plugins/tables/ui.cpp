// KH_TABLE_UI: the modal message box, having the system open a file, render settings, refresh.
//
// The stand-in host has no windows: it records what it was asked to show in Host::ui() (the CLI
// prints it, tests read it). A file is opened with the desktop's opener only when the host was
// told to (HostOptions::openFiles), through the desktop's opener of the platform (shell_open.h),
// which takes the path as it is: no character of it is interpreted.
#include <filesystem>

#include "standin/plugins/shell_open.h"
#include "standin/plugins/tables/tables.h"
#include "standin/util/utf8_path.h"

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

bool openFile(const char* path) noexcept {
  Host* host = Host::current();
  if (host == nullptr || path == nullptr) return false;
  return guard(false, [&] {
    host->ui().openedFiles.emplace_back(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(util::pathFromUtf8(path), ec)) return false;
    if (!host->options().openFiles) return true;
    return openWithDesktop(path);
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
