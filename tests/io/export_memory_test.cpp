// What an export holds at its peak against the estimate the memory budget checks it with: never
// more (or the budget would let through what it should refuse), and not many times less (or it
// would refuse exports that fit). Every operator new of this program is counted.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "standin/geometry/primitives.h"
#include "standin/io/mesh_export.h"

namespace {
std::atomic<std::size_t> g_live{0}, g_peak{0};
}  // namespace

// Counted by the allocator's own size of each block, so nothing is stored beside it. The
// replacements are malloc and free underneath, which GCC's inlined view calls a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace standin::io {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

struct Case {
  const char* name;
  std::vector<ExportObject> objects;
  MeshExportOptions options;
};

std::vector<Case> cases() {
  // A smooth sphere with its top cut flat (normals split along the cut, UVs along their seam), and
  // a flat-shaded cube where every corner is a vertex of its own: the splits at their largest. The
  // sphere is large enough for OBJ's text to be made on threads.
  geometry::Mesh sphere = geometry::makeSphere({100.0, 384, geometry::SphereType::Standard});  // 74k polygons
  for (Vec3& p : sphere.points) p.y = std::min(p.y, 60.0);
  const geometry::Mesh cube = geometry::makeCube({{200, 200, 200}, 100, 100, 100});
  geometry::Mesh bare = cube;
  bare.uvw.clear();
  const ExportObject smooth{"sphere", sphere, {}, 30.0 * kPi / 180.0};
  const ExportObject flat{"cube", cube, {}, 0.0};
  MeshExportOptions noNormals;
  noNormals.normals = false;
  MeshExportOptions fbxText;
  fbxText.fbxText = true;
  return {
      {"a smooth sphere cut flat", {smooth}, {}},
      {"a flat-shaded cube", {flat}, {}},
      {"a flat-shaded cube without UVs", {{"bare", bare, {}, 0.0}}, {}},
      {"without normals", {smooth}, noNormals},
      {"two objects", {smooth, flat}, {}},
      {"text FBX", {flat}, fbxText},
  };
}

TEST(ExportMemory, TheEstimateBoundsThePeakInEveryFormat) {
  std::string pattern = (fs::path(::testing::TempDir()) / "korvelin-export-memory-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  for (const Case& c : cases()) {
    for (const MeshFormatInfo& format : meshExportFormats()) {
      for (const unsigned threads : {1u, 4u}) {
        if (c.options.fbxText && format.format != MeshFormat::Fbx) continue;
        SCOPED_TRACE(std::string(c.name) + ", " + std::string(format.name) + ", threads " + std::to_string(threads));
        MeshExportOptions options = c.options;
        options.threads = threads;
        const std::string file = (dir / ("out" + std::string(format.extension))).string();
        const auto estimate = static_cast<double>(exportBytesEstimate(format.format, c.objects, options));
        const std::size_t before = g_live.load();
        g_peak.store(before);
        ASSERT_EQ(exportObjects(file, c.objects, options), "");
        const auto peak = static_cast<double>(g_peak.load() - before);
        EXPECT_LE(peak, estimate);
        // Counted at a vertex per corner where a smooth mesh shares one between four corners,
        // with every buffer at its largest: twice the peak and a few megabytes leave room for that
        // (the single estimate these replaced, 500 bytes a polygon and 100 a point, is past it in
        // all but one of these cases, and below the peak of text FBX).
        EXPECT_LE(estimate, 2.0 * peak + 8e6);
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace standin::io
