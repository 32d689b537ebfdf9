// The resource folder loader on any text: the first byte picks the file the rest replaces (the
// strings file, or a description resource), the other files are the module's own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_host.h"
#include "standin/resources/resource.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path f = [] {
    std::string pattern = (fs::temp_directory_path() / "korvelin-fuzz-res-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    fs::copy(fs::path(KORVELIN_PLUGIN_DIR) / "Korvelin" / "res", pattern, fs::copy_options::recursive);
    return fs::path(pattern);
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fs::path file = (data[0] & 1) ? folder() / "strings.json" : folder() / "description" / "oxrock.json";
  const fs::path keep = fs::path(file.string() + ".orig");
  std::error_code ec;
  if (!fs::exists(keep, ec)) fs::copy_file(file, keep, ec);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  std::string error;
  (void)standin::resources::Resource::load(folder().string(), error);
  fs::copy_file(keep, file, fs::copy_options::overwrite_existing, ec);
  return 0;
}
