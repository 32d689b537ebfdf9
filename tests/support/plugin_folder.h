// Test support: the plug-ins folder the build assembled, and temporary copies of it with parts
// left out (no resource folder, no icon), so that start-up can be driven from any state.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace korvelin::test {

namespace fs = std::filesystem;

// The assembled plug-ins folder and the module file in it.
inline std::string pluginsFolder() { return fs::weakly_canonical(KORVELIN_PLUGIN_DIR).string(); }
inline std::string moduleFile() { return pluginsFolder() + "/Korvelin/Korvelin.so"; }

// A temporary plug-ins folder holding a copy of the module, with or without its resource folder and
// icon. Removed with the object.
class TemporaryPlugins {
 public:
  enum class Resource { Full, NoIcon, None };

  explicit TemporaryPlugins(Resource resource) {
    root_ = fs::temp_directory_path() / ("korvelin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    const fs::path folder = root_ / "Korvelin";
    fs::create_directories(folder);
    fs::copy_file(moduleFile(), folder / "Korvelin.so");
    if (resource != Resource::None) {
      fs::copy(fs::path(pluginsFolder()) / "Korvelin" / "res", folder / "res", fs::copy_options::recursive);
      if (resource == Resource::NoIcon) fs::remove(folder / "res" / "korvelin.png");
    }
  }
  ~TemporaryPlugins() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  TemporaryPlugins(const TemporaryPlugins&) = delete;
  TemporaryPlugins& operator=(const TemporaryPlugins&) = delete;

  std::string folder() const { return root_.string(); }
  std::string module() const { return (root_ / "Korvelin" / "Korvelin.so").string(); }

 private:
  static int& counter() {
    static int c = 0;
    return c;
  }
  fs::path root_;
};

}  // namespace korvelin::test
