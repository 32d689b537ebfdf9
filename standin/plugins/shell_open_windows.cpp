// The desktop's opener on Windows: ShellExecuteW with the "open" verb, the path in UTF-16 (any
// folder name works) and its own folder as the working folder. Taken when the shell answers more
// than 32, its documented success.
#include <windows.h>
#include <shellapi.h>

#include "standin/plugins/shell_open.h"
#include "standin/util/utf8_path.h"

namespace standin::plugins {

bool openWithDesktop(const std::string& path) {
  const std::filesystem::path file = util::pathFromUtf8(path).make_preferred();
  const std::wstring wide = file.wstring();
  const std::wstring folder = file.parent_path().wstring();
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr,
                                           folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace standin::plugins
