// Test support: the plug-ins folder the build assembled, and temporary copies of it with parts
// left out (no resource folder, no icon), so that start-up can be driven from any state.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace korvelin::test {

namespace fs = std::filesystem;

// The module file's name on the platform the tests run on.
#if defined(_WIN32)
inline constexpr const char* kModuleFileName = "Korvelin.xdl64";
#else
inline constexpr const char* kModuleFileName = "Korvelin.so";
#endif

// The assembled plug-ins folder and the module file in it.
inline std::string pluginsFolder() { return fs::weakly_canonical(KORVELIN_PLUGIN_DIR).string(); }
inline std::string moduleFile() { return pluginsFolder() + "/Korvelin/" + kModuleFileName; }

// A temporary plug-ins folder holding a copy of the module, with or without its resource folder and
// icon. Removed with the object (see TempFolder).
class TemporaryPlugins {
 public:
  enum class Resource { Full, NoIcon, None };

  explicit TemporaryPlugins(Resource resource) : root_("korvelin-plugins") {
    const fs::path folder = root_.path() / "Korvelin";
    fs::create_directories(folder);
    fs::copy_file(moduleFile(), folder / kModuleFileName);
    if (resource != Resource::None) {
      fs::copy(fs::path(pluginsFolder()) / "Korvelin" / "res", folder / "res", fs::copy_options::recursive);
      if (resource == Resource::NoIcon) fs::remove(folder / "res" / "korvelin.png");
    }
  }

  std::string folder() const { return root_.string(); }
  std::string module() const { return (root_.path() / "Korvelin" / kModuleFileName).string(); }

 private:
  TempFolder root_;
};

}  // namespace korvelin::test
