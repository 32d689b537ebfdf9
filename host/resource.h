// The module's resource folder, path and bitmaps, module side.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "host/string.h"
#include "host/tables.h"

namespace host {

// An image the module loaded; freed through the host.
class Bitmap {
 public:
  Bitmap() noexcept = default;
  explicit Bitmap(KhBitmap* b) noexcept : b_(b) {}
  Bitmap(Bitmap&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bitmap& operator=(Bitmap&& o) noexcept;
  ~Bitmap();
  const KhBitmap* get() const noexcept { return b_; }
  explicit operator bool() const noexcept { return b_ != nullptr; }
  void reset() noexcept;

 private:
  KhBitmap* b_ = nullptr;
};

// Loads the resource folder "res" beside the module file. The first call makes the attempt; every
// later call answers the first attempt's result without trying again. [ui]
bool LoadModuleResource() noexcept;

// The string `id` of the loaded module resource; empty when none is loaded. [ui]
String ResourceString(int32_t id) noexcept;

// The loaded module resource, or null. [ui]
const KhResource* ModuleResource() noexcept;

// Loads `file` from the module's resource folder into a bitmap recording `scale`; null when it
// cannot be loaded. [ui]
Bitmap LoadIcon(const char* file, double scale) noexcept;

// The module file's path as the host passed it, and the folder that holds it; both empty when the
// module has no path. [any]
const std::string& ModulePath() noexcept;
std::string ModuleFolder();

// `folder` and `name` joined with the separator `folder` already uses (a backslash only when it
// holds backslashes and no slash, as a Windows path the host passes may); `name` alone when
// `folder` is empty. The bytes are passed through as they are (UTF-8 in, UTF-8 out). [any]
std::string JoinPath(const std::string& folder, const char* name);

namespace detail {
// The framework's part of initialise and end.
bool storeModulePath(const char* path) noexcept;
void releaseModule() noexcept;
}  // namespace detail

}  // namespace host
