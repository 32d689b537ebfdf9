// Writing a rock's file against building it: the stand-in host loads the built module, the
// default rock (a Korvelin Maker over a 1-segment cube of size 200, as an artist creates it) is
// built at a subdivision level, and its output, with its UVs and Phong normals, is written in every
// format, side by side in each iteration.
//
//   BM_ExportVsBuild/level  per iteration: one rebuild of the rock, then one write of each format to
//       a new file in a temporary folder (each file whole, as `korvelin build` writes it). The
//       iteration's time is the build; counters give each format's write as a ratio to the build of
//       the same iteration (obj_over_build, ...), its time in ms, and its peak of extra memory (every
//       allocation made while writing that is alive at once) as a ratio to the mesh's own size
//       (points, polygons and UVWs: obj_peak_over_mesh, ...), and the estimate the memory budget
//       is checked against as a ratio to that peak (obj_estimate_over_peak: at least 1, not much
//       more). Then the same five files from one set of tables made beforehand, as a build writing
//       several files would share them: the making as prepare_over_build, each write after it as
//       obj_shared_over_build, ...
//
// Run, pinned to one core (the build has no threads; the writers format and compress on a few),
// and on four to see those threads at work:
//   taskset -c 2 build/release/bench/export/export_bench --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true  (one line)
//   taskset -c 2-5 build/release/bench/export/export_bench --benchmark_filter=/8/  (one line)
//
//   BM_PrepareTables/level  the tables alone: the rock built once, then per iteration the tables
//       made as for several files (the time of prepareExport; build_ms is that one build's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/io/mesh_export.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"

// Live and peak bytes of every operator new (the writers' buffers, splits and normals).
namespace {
std::atomic<std::size_t> g_live{0}, g_peak{0};
void noteAllocation(std::size_t n) {
  const std::size_t now = g_live.fetch_add(n) + n;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  noteAllocation(n);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - 16;
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace standin;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int32_t kRockMaker = 1063355;
constexpr int32_t kSubdivisions = 2000, kSeed = 2008;

class Rock {
 public:
  explicit Rock(std::string& error) {
    plugins::HostOptions options;
    options.echoLog = false;
    host_ = std::make_unique<plugins::Host>(options);
    if (!host_->loadPlugins(KORVELIN_PLUGIN_DIR, error)) return;
    doc_ = std::make_unique<scene::Document>();
    maker_ = descriptions::createAsArtist(host_->kinds(), *doc_, kRockMaker, error);
    if (maker_ == nullptr) return;
    auto cube = host_->kinds().create(eval::kCube);
    if (!cube) {
      error = "the host has no cube";
      maker_ = nullptr;
      return;
    }
    cube->params().setVector(eval::kCubeSize, {200.0, 200.0, 200.0});
    maker_->insertChild(std::move(cube));
  }
  ~Rock() {
    doc_.reset();
    host_.reset();
  }
  explicit operator bool() const { return maker_ != nullptr; }

  // One timed rebuild at `level`, in seconds; false with `error` when nothing new was built.
  bool build(int32_t level, double& seconds, std::string& error) {
    maker_->params().setInt32(kSubdivisions, level);
    maker_->params().setInt32(kSeed, maker_->params().getInt32(kSeed));  // a change the host sees
    const scene::Node* before = eval::cachedOutput(*maker_);
    const Clock::time_point start = Clock::now();
    const eval::EvaluateResult r = eval::evaluate(*doc_, host_->kinds());
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const scene::Node* after = eval::cachedOutput(*maker_);
    if (!r.ok() || after == nullptr || after == before || eval::meshOf(*after) == nullptr) {
      error = r.ok() ? "no new polygon output" : r.errors.front();
      return false;
    }
    return true;
  }

  // The output as `korvelin build` hands it to the exporter: its mesh with its UVWs, the Phong
  // angle of its tag.
  io::ExportObject object() const {
    const scene::Node* out = eval::cachedOutput(*maker_);
    io::ExportObject o;
    o.name = maker_->name();
    o.mesh = eval::meshWithUvw(*out);
    o.phongAngle = eval::kDefaultPhongAngle;
    if (const scene::Node* phong = out->findTag(eval::kPhongTag)) {
      o.phongAngle = phong->params().getFloat(eval::kPhongAngle, eval::kDefaultPhongAngle);
    }
    return o;
  }

 private:
  std::unique_ptr<plugins::Host> host_;
  std::unique_ptr<scene::Document> doc_;
  scene::Node* maker_ = nullptr;
};

const char* const kExtensions[] = {"obj", "ply", "stl", "glb", "fbx"};

void BM_ExportVsBuild(benchmark::State& state) {
  const auto level = static_cast<int32_t>(state.range(0));
  std::string error;
  Rock rock(error);
  if (!rock) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "korvelin-export-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const fs::path dir = pattern;
  double build = 0.0;
  double write[5] = {}, ratio[5] = {}, peak[5] = {}, estimate[5] = {}, shared[5] = {}, prepare = 0.0;
  double meshBytes = 0.0;
  for (auto _ : state) {
    double b = 0.0;
    if (!rock.build(level, b, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const io::ExportObject object = rock.object();
    meshBytes = static_cast<double>(object.mesh.points.size() * sizeof(Vec3) +
                                    object.mesh.polygons.size() * sizeof(geometry::Polygon) +
                                    object.mesh.uvw.size() * sizeof(Vec3));
    build += b;
    for (int f = 0; f < 5; ++f) {
      const std::string file = (dir / (std::string("rock.") + kExtensions[f])).string();
      // A new file each time: replacing the last iteration's would time the freeing of its blocks.
      std::error_code ignored;
      fs::remove(file, ignored);
      const std::size_t live = g_live.load();
      g_peak.store(live);
      const Clock::time_point start = Clock::now();
      const std::string problem = io::exportObjects(file, std::span<const io::ExportObject>(&object, 1));
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        break;
      }
      write[f] += t;
      ratio[f] += t / b;
      peak[f] = std::max(peak[f], static_cast<double>(g_peak.load() - live));
      estimate[f] = static_cast<double>(io::exportBytesEstimate(*io::meshFormatForPath(file),
                                                                std::span<const io::ExportObject>(&object, 1)));
    }
    {
      const Clock::time_point start = Clock::now();
      io::PreparedExport prepared;
      if (std::string problem = io::prepareExport(std::span<const io::ExportObject>(&object, 1), {}, prepared);
          !problem.empty()) {
        state.SkipWithError(problem.c_str());
        break;
      }
      prepare += std::chrono::duration<double>(Clock::now() - start).count() / b;
      for (int f = 0; f < 5; ++f) {
        const std::string file = (dir / (std::string("shared.") + kExtensions[f])).string();
        std::error_code ignored;
        fs::remove(file, ignored);
        const Clock::time_point begin = Clock::now();
        if (std::string problem = io::exportObjects(file, prepared); !problem.empty()) {
          state.SkipWithError(problem.c_str());
          break;
        }
        shared[f] += std::chrono::duration<double>(Clock::now() - begin).count() / b;
      }
    }
    state.SetIterationTime(b);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  state.counters["build_ms"] = build / n * 1e3;
  state.counters["mesh_MB"] = meshBytes / 1e6;
  state.counters["prepare_over_build"] = prepare / n;
  for (int f = 0; f < 5; ++f) {
    const std::string ext = kExtensions[f];
    state.counters[ext + "_ms"] = write[f] / n * 1e3;
    state.counters[ext + "_over_build"] = ratio[f] / n;
    state.counters[ext + "_peak_over_mesh"] = peak[f] / meshBytes;
    state.counters[ext + "_estimate_over_peak"] = estimate[f] / peak[f];
    state.counters[ext + "_shared_over_build"] = shared[f] / n;
  }
}
BENCHMARK(BM_ExportVsBuild)->Arg(6)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The tables alone, without the build's noise around them: the rock is built once, then each
// iteration makes the tables every format is written from (as prepareExport does for several files).
void BM_PrepareTables(benchmark::State& state) {
  std::string error;
  Rock rock(error);
  double b = 0.0;
  if (!rock || !rock.build(static_cast<int32_t>(state.range(0)), b, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const io::ExportObject object = rock.object();
  for (auto _ : state) {
    io::PreparedExport prepared;
    if (std::string problem = io::prepareExport(std::span<const io::ExportObject>(&object, 1), {}, prepared);
        !problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["build_ms"] = b * 1e3;
}
BENCHMARK(BM_PrepareTables)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
