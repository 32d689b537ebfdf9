// Loading a module file: the host's only view of the system's dynamic loader. Two adapters stand
// behind it, one per platform: library_dlopen.cpp (dlopen) and library_windows.cpp (LoadLibraryW).
#pragma once

#include <string>

namespace standin::plugins {

// Loads the shared library at `path` (UTF-8), resolving every symbol now. Null with the loader's
// own reason in `error` when it cannot. The caller closes what it gets with closeLibrary. [ui]
void* openLibrary(const std::string& path, std::string& error);

// The address of the exported function or variable `name` in `library`, or null. [any]
void* librarySymbol(void* library, const char* name);

// Unloads `library`; null is accepted. [ui]
void closeLibrary(void* library);

}  // namespace standin::plugins
