// The module loader on Linux and macOS: dlopen with every symbol resolved at load and nothing of
// the module made visible to libraries loaded after it.
#include <dlfcn.h>

#include "standin/plugins/library.h"

namespace standin::plugins {

void* openLibrary(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason ? reason : "unknown reason";
  }
  return handle;
}

void* librarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void closeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace standin::plugins
