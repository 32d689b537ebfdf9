// The module loader on Windows: LoadLibraryExW with the module's own folder searched first for
// the libraries it needs (as the host application loads plug-ins), GetProcAddress for its symbols.
// Paths arrive as UTF-8 and are handed over as UTF-16, so folders with any name load.
#include <windows.h>

#include <system_error>

#include "standin/plugins/library.h"
#include "standin/util/utf8_path.h"

namespace standin::plugins {

void* openLibrary(const std::string& path, std::string& error) {
  // No "cannot find the library" dialog box: the failure comes back as an error here.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const std::wstring wide = util::pathFromUtf8(path).make_preferred().wstring();
  HMODULE handle = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD code = handle == nullptr ? ::GetLastError() : 0;
  ::SetErrorMode(previous);
  if (handle == nullptr) {
    error = std::system_category().message(static_cast<int>(code));
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == '.')) error.pop_back();
  }
  return reinterpret_cast<void*>(handle);
}

void* librarySymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace standin::plugins
