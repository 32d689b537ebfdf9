// Mesh import on any bytes, in each format the importer is asked for: the first byte picks the
// file's extension, the rest is the file. It must not crash, and what it imports must be valid.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_host.h"
#include "standin/io/mesh_import.h"

namespace {

constexpr const char* kExtensions[] = {".obj", ".ply", ".stl", ".glb", ".gltf", ".fbx", ".off", ".dae"};

const std::filesystem::path& folder() {
  static const std::filesystem::path f = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvelin-fuzz-mesh-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
  const std::string path = (folder() / (std::string("mesh") + extension)).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  standin::geometry::Mesh mesh;
  std::string error;
  if (standin::io::importMesh(path, mesh, error)) {
    korvelin::fuzz::require(standin::geometry::validate(mesh).empty(), "an imported mesh is invalid");
  }
  std::filesystem::remove(path);
  return 0;
}
