/*
 * Keeps the module's path and its one loaded resource in a single static state, and wraps host
 * bitmaps in an owning class. storeModulePath comes first, since both the resource and the icons
 * are found through the path; releaseModule gives the resource back and clears the state for a new
 * start. Host calls that hand something out are made only when the call that takes it back exists
 * too.
 */
#include "host/resource.h"

#include <new>

namespace host {
namespace {

// The framework's module state, kept from the first initialise to the last end.
struct ModuleState {
  std::string path;
  KhResource* resource = nullptr;
  bool resourceAttempted = false;
  bool resourceLoaded = false;
};

ModuleState state;

std::string join(const std::string& folder, const char* name) { return JoinPath(folder, name); }

}  // namespace

// Joins a folder and a name with the separator the folder already uses.
std::string JoinPath(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  // A backslash needs a folder with backslashes and no slash: "C:\a" and "res" give "C:\a\res",
  // while "C:\a/b" gives "C:\a/b/res".
  const char separator = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
  std::string result = folder;
  // A folder that already ends in a separator, such as the root "/", gets no second one.
  if (result.back() != '/' && result.back() != '\\') result += separator;
  result += name;
  return result;
}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
  // Without this test, assigning a bitmap to itself would free the image and leave it null.
  if (this != &o) {
    reset();
    b_ = std::exchange(o.b_, nullptr);
  }
  return *this;
}

Bitmap::~Bitmap() { reset(); }

void Bitmap::reset() noexcept {
  KhBitmap* b = std::exchange(b_, nullptr);
  if (b == nullptr) return;
  if (auto f = slot(resourceTable(), &KhResourceTable::free_bitmap)) f(b);
}

bool LoadModuleResource() noexcept {
  if (state.resourceAttempted) return state.resourceLoaded;
  // Set before the checks, so an early failure such as an empty path is remembered as well, until
  // releaseModule clears it.
  state.resourceAttempted = true;
  // A resource is taken only from a host that can also take it back.
  auto load = slot(resourceTable(), &KhResourceTable::load_resource);
  if (load == nullptr || slot(resourceTable(), &KhResourceTable::free_resource) == nullptr || state.path.empty()) {
    return false;
  }
  // Building the path can run out of memory, and an exception must not leave a noexcept function.
  try {
    state.resource = load(join(ModuleFolder(), "res").c_str());
  } catch (...) {
    state.resource = nullptr;
  }
  state.resourceLoaded = state.resource != nullptr;
  return state.resourceLoaded;
}

String ResourceString(int32_t id) noexcept {
  if (state.resource == nullptr) return String("");
  auto f = slot(resourceTable(), &KhResourceTable::resource_string);
  // adopt takes over the reference that the host call hands out, so the call is made only when
  // strings can be released.
  return (f && String::canTakeOver()) ? String::adopt(f(state.resource, id)) : String("");
}

const KhResource* ModuleResource() noexcept { return state.resource; }

Bitmap LoadIcon(const char* file, double scale) noexcept {
  auto f = slot(resourceTable(), &KhResourceTable::load_bitmap);
  if (f == nullptr || slot(resourceTable(), &KhResourceTable::free_bitmap) == nullptr || state.path.empty()) {
    return Bitmap();
  }
  try {
    return Bitmap(f(join(join(ModuleFolder(), "res"), file).c_str(), scale));
  } catch (...) {
    return Bitmap();
  }
}

const std::string& ModulePath() noexcept { return state.path; }

std::string ModuleFolder() {
  const std::string& p = state.path;
  const auto cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  // Cuts at the last separator but keeps a root: "/a/mod" gives "/a", and "/mod", where cut is 0,
  // gives "/" instead of an empty folder.
  return p.substr(0, cut == 0 ? 1 : cut);
}

namespace detail {

bool storeModulePath(const char* path) noexcept {
  try {
    state.path = path != nullptr ? path : "";
    return true;
  } catch (const std::bad_alloc&) {
    state.path.clear();  // the module then has no path
    return false;
  }
}

// The resource goes back to the host before its pointer is cleared. With the flags reset, the next
// LoadModuleResource makes a fresh attempt.
void releaseModule() noexcept {
  if (state.resource != nullptr) {
    if (auto f = slot(resourceTable(), &KhResourceTable::free_resource)) f(state.resource);
  }
  state.resource = nullptr;
  state.resourceAttempted = false;
  state.resourceLoaded = false;
  state.path.clear();
}

}  // namespace detail
}  // namespace host
