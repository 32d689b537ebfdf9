// Mesh import on any bytes, in each format the importer is asked for: the first byte picks the
// file's extension, the rest is the file. It must not crash, and what it imports must be valid.
// The mesh library reads in a child process, so a failure inside the library is the importer's
// message, not a finding; what runs here is the host's own side: the header checks, the reply's
// decoding, welding and the conversion into host space. A first byte past the extensions feeds
// the rest to the reply decoder directly, as if a reading process had answered with it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "standin/io/mesh_import.h"
#include "standin/io/mesh_read.h"
#include "standin/util/memory.h"

namespace {

constexpr const char* kExtensions[] = {".obj", ".ply", ".stl", ".glb", ".gltf", ".fbx", ".off", ".dae"};
constexpr std::size_t kModes = sizeof kExtensions / sizeof kExtensions[0] + 1;  // and the reply decoder

const std::filesystem::path& folder() {
  static const std::filesystem::path f = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvelin-fuzz-mesh-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // A reading process that hangs is stopped well inside the run's own time limit per input.
    ::setenv("KORVELIN_MESH_READ_SECONDS", "4", 1);
    standin::util::setMemoryBudget(std::uint64_t{512} << 20);
    return std::filesystem::path(pattern);
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t mode = data[0] % kModes;
  const std::filesystem::path& dir = folder();
  if (mode == kModes - 1) {
    standin::io::detail::FileMesh mesh;
    const std::string problem =
        standin::io::detail::decodeReply(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), mesh);
    korvelin::fuzz::require(!problem.empty() || mesh.mesh.points.size() < (std::size_t{1} << 31),
                            "a decoded reply holds more points than a mesh can index");
    return 0;
  }
  const std::string path = (dir / (std::string("mesh") + kExtensions[mode])).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  standin::geometry::Mesh mesh;
  std::string error;
  if (standin::io::importMeshToHost(path, standin::io::LengthUnit::Metre, mesh, error)) {
    korvelin::fuzz::require(standin::geometry::validate(mesh).empty(), "an imported mesh is invalid");
  } else {
    korvelin::fuzz::require(!error.empty() && error.find('\n') == std::string::npos,
                            "a refused import has no message, or more than one line");
  }
  std::filesystem::remove(path);
  return 0;
}
