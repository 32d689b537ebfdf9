// The rock generator's build as the artist meets it: the stand-in host loads the built module, a
// Korvelin Maker over a 1-segment cube of size 200 is evaluated, and the host's evaluation (the
// hierarchy clone, the module's build with its modelling commands, the cache update) is timed.
// One core: the module has no threads and the host evaluates one generator at a time.
//
// Every timed build is a real rebuild: before it the seed is written again with the value it has,
// which the host's change detection counts as a change (checked: each build must hand over a new
// output). Documents are made before the timed region; only the evaluation is timed (manual time).
//
//   BM_RockBuild/level/layers  per iteration, side by side: the build with its layers off and
//       smoothing 0 (subdivision and fixed costs), with its layers on and smoothing 0, the whole build
//       (layers on, smoothing 1), OpenSubdiv's own refinement of the same cube, and the host's
//       subdivide command alone on it. The iteration's time is the whole build; counters give the
//       parts in ms (subdivision_ms holds the build's fixed costs too: the clone, the current-state
//       copy, the vertex normals) and the subdivision share as a ratio to OpenSubdiv
//       (subdivision_vs_osd; command_vs_osd for the command alone).
//   BM_OpenSubdivReference/level  OpenSubdiv's refinement alone.
//   BM_RockGrowth  the whole 3-layer build at levels 7 and 8 side by side; level8_over_level7.
//   BM_PeerRock  the level-7, 3-layer fBm rock with one relaxation pass that bench/peer/compare.sh
//       runs against the peer program, with the floor of that build measured beside it
//       (build_over_floor) and the page faults of a build (page_faults_per_build).
//   BM_RockScaling  the same rock at levels 5 to 9 and the fitted exponent of cost against
//       points × layers.
//
// Run (medians of 5 repetitions):
//   build/release/bench/rock/rock_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/improved_noise.h"
#include "bench/support/osd_reference.h"
#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/geometry/primitives.h"
#include "standin/geometry/subdivide.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"

namespace {

using namespace standin;
using Clock = std::chrono::steady_clock;

constexpr int32_t kRockMaker = 1063355;
constexpr int32_t kSubdivisions = 2000, kSmoothing = 2003, kSeed = 2008, kLayerCount = 3000;
constexpr int32_t layerId(int32_t n, int32_t k) { return 10000 + 20 * n + k; }
constexpr int32_t kLayerUse = 4, kLayerNoiseType = 5, kLayerStrength = 6, kLayerNoiseScale = 7, kLayerAbsolute = 8,
                  kLayerUseFields = 9, kLayerFlatten = 12, kLayerElevate = 13, kLayerOverallScale = 14, kLayerMode = 17;
constexpr int32_t kFbm = 8;

std::string pluginsFolder() { return KORVELIN_PLUGIN_DIR; }

// A host with the plug-ins loaded and one document holding a generator, created as an artist
// creates it, over a 1-segment cube of size 200.
class Rock {
 public:
  explicit Rock(std::string& error) {
    plugins::HostOptions options;
    options.echoLog = false;
    host_ = std::make_unique<plugins::Host>(options);
    if (!host_->loadPlugins(pluginsFolder(), error)) return;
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
    doc_.reset();  // the generator goes before the host that loaded its module
    host_.reset();
  }
  Rock(const Rock&) = delete;
  Rock& operator=(const Rock&) = delete;

  explicit operator bool() const { return maker_ != nullptr; }

  // `layers` fBm layers (adding, no fields, no flatten or elevate) of strength 100 % at noise scales 50 %, 25 %, 16.7 %, ... (on or off).
  void configure(int32_t level, int32_t layers, bool layersOn, double smoothing) {
    scene::Container& c = maker_->params();
    c.setInt32(kSubdivisions, level);
    c.setFloat(kSmoothing, smoothing);
    c.setInt32(kLayerCount, layers);
    for (int32_t n = 1; n <= layers; ++n) {
      const double scale = 0.5 / n;
      c.setBool(layerId(n, kLayerUse), layersOn);
      c.setInt32(layerId(n, kLayerNoiseType), kFbm);
      c.setInt32(layerId(n, kLayerMode), 0);
      c.setFloat(layerId(n, kLayerStrength), 1.0);
      c.setVector(layerId(n, kLayerNoiseScale), {scale, scale, scale});
      c.setFloat(layerId(n, kLayerOverallScale), 1.0);
      c.setBool(layerId(n, kLayerAbsolute), false);
      c.setBool(layerId(n, kLayerUseFields), false);
      c.setFloat(layerId(n, kLayerFlatten), 0.0);
      c.setFloat(layerId(n, kLayerElevate), 0.0);
    }
  }

  // One timed rebuild in seconds; false (with `error`) when the host did not rebuild or the build
  // failed.
  bool build(double& seconds, std::string& error) {
    maker_->params().setInt32(kSeed, maker_->params().getInt32(kSeed));  // a change the host sees
    const scene::Node* before = eval::cachedOutput(*maker_);
    const Clock::time_point start = Clock::now();
    const eval::EvaluateResult r = eval::evaluate(*doc_, host_->kinds());
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const scene::Node* after = eval::cachedOutput(*maker_);
    if (!r.ok()) {
      error = r.errors.front();
      return false;
    }
    if (after == nullptr || after == before) {
      error = "the host handed back its cached output: no rebuild";
      return false;
    }
    if (eval::meshOf(*after) == nullptr) {
      error = "the build gave no polygon object";
      return false;
    }
    return true;
  }

  // The last build's polygon object (null before the first build).
  const geometry::Mesh* mesh() const {
    const scene::Node* out = eval::cachedOutput(*maker_);
    return out ? eval::meshOf(*out) : nullptr;
  }
  std::size_t points() const {
    const geometry::Mesh* m = mesh();
    return m ? m->points.size() : 0;
  }

 private:
  std::unique_ptr<plugins::Host> host_;
  std::unique_ptr<scene::Document> doc_;
  scene::Node* maker_ = nullptr;
};

double ms(double seconds) { return seconds * 1e3; }

// The process's minor page faults so far (pages the kernel had to map on first touch).
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void BM_RockBuild(benchmark::State& state) {
  const auto level = static_cast<int32_t>(state.range(0));
  const auto layers = static_cast<int32_t>(state.range(1));
  std::string error;
  Rock rock(error);
  if (!rock) {
    state.SkipWithError(error.c_str());
    return;
  }
  const geometry::Mesh cube = geometry::makeCube({});
  // The host's subdivide command on its own, with the settings the build gives it.
  geometry::SubdivisionSettings command;
  command.levels = level;
  command.smooth = true;
  command.creaseAngle = kPi;
  command.mode = 1;
  double subdivision = 0.0, unrelaxed = 0.0, whole = 0.0, osd = 0.0, hostCommand = 0.0;
  for (auto _ : state) {
    double t0 = 0.0, t1 = 0.0, t2 = 0.0;
    rock.configure(level, layers, false, 0.0);
    bool ok = rock.build(t0, error);
    rock.configure(level, layers, true, 0.0);
    ok = ok && rock.build(t1, error);
    rock.configure(level, layers, true, 1.0);
    ok = ok && rock.build(t2, error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(korvelin::bench::refineWithOpenSubdiv(cube, level));
    const double t3 = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    const geometry::SubdivisionResult refined = geometry::subdivide(cube, command);
    const double t4 = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(refined.mesh.points.data());
    subdivision += t0;
    unrelaxed += t1;
    whole += t2;
    osd += t3;
    hostCommand += t4;
    state.SetIterationTime(t2);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  const auto points = static_cast<double>(rock.points());
  state.counters["points"] = points;
  state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["subdivision_ms"] = ms(subdivision / n);
  state.counters["displacement_ms"] = ms((unrelaxed - subdivision) / n);
  state.counters["relaxation_ms"] = ms((whole - unrelaxed) / n);
  state.counters["osd_ms"] = ms(osd / n);
  state.counters["subdivision_vs_osd"] = subdivision / osd;
  state.counters["command_ms"] = ms(hostCommand / n);
  state.counters["command_vs_osd"] = hostCommand / osd;
}

void BM_OpenSubdivReference(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  const geometry::Mesh cube = geometry::makeCube({});
  std::size_t points = 0;
  for (auto _ : state) {
    points = korvelin::bench::refineWithOpenSubdiv(cube, levels);
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}

void BM_RockGrowth(benchmark::State& state) {
  std::string error;
  Rock seven(error), eight(error);
  if (!seven || !eight) {
    state.SkipWithError(error.c_str());
    return;
  }
  seven.configure(7, 3, true, 1.0);
  eight.configure(8, 3, true, 1.0);
  double at7 = 0.0, at8 = 0.0;
  for (auto _ : state) {
    double t7 = 0.0, t8 = 0.0;
    if (!seven.build(t7, error) || !eight.build(t8, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    at7 += t7;
    at8 += t8;
    state.SetIterationTime(t8);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  state.counters["points"] = static_cast<double>(eight.points());
  state.counters["level7_ms"] = ms(at7 / n);
  state.counters["level8_ms"] = ms(at8 / n);
  state.counters["level8_over_level7"] = at8 / at7;
  state.counters["points8_over_points7"] = static_cast<double>(eight.points()) / static_cast<double>(seven.points());
}

// The floor of one build, measured on this machine in the same run: the noise octaves at the
// speed of the table reference (points × layers × 5 octaves, the layers' scales, lacunarity 2) and
// six passes over the mesh (points, polygons and UVWs read and written once each) at the bandwidth of a
// large copy. In seconds; `points` and `polygons` are the build's output.
struct Floor {
  double noise = 0.0, memory = 0.0;
  double total() const { return noise + memory; }
};

Floor measureFloor(const geometry::Mesh& mesh, int32_t layers) {
  static const korvelin::bench::ImprovedNoise reference;
  Floor f;
  Clock::time_point start = Clock::now();
  double sink = 0.0;
  for (int32_t n = 1; n <= layers; ++n) {
    const double s = 1.0 / (0.5 / n);
    for (const Vec3& p : mesh.points) {
      double f0 = s;
      for (int o = 0; o < 5; ++o, f0 *= 2.0) sink += reference.noiseTable(p.x * f0, p.y * f0, p.z * f0);
    }
  }
  f.noise = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(sink);
  // Bandwidth of a copy far larger than the caches, counting bytes read and bytes written.
  static std::vector<unsigned char> from(std::size_t{64} << 20, 1), to(std::size_t{64} << 20, 0);
  start = Clock::now();
  std::memcpy(to.data(), from.data(), from.size());
  const double copy = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(to.data());
  const double bytesPerSecond = 2.0 * static_cast<double>(from.size()) / copy;
  const double meshBytes = static_cast<double>(mesh.points.size() * sizeof(Vec3) +
                                               mesh.polygons.size() * sizeof(geometry::Polygon) +
                                               mesh.uvw.size() * sizeof(Vec3));
  f.memory = 6.0 * 2.0 * meshBytes / bytesPerSecond;
  return f;
}

// The rock of bench/peer/compare.sh: level 7 (98,306 points), three fBm layers (five octaves, as
// the module always uses), one relaxation pass (smoothing 1.0), one core. Each iteration also
// measures the floor (above) beside the build: floor_ms and build_over_floor.
void BM_PeerRock(benchmark::State& state) {
  std::string error;
  Rock rock(error);
  if (!rock) {
    state.SkipWithError(error.c_str());
    return;
  }
  rock.configure(7, 3, true, 1.0);
  double builds = 0.0, floors = 0.0, noiseFloor = 0.0, faults = 0.0;
  for (auto _ : state) {
    double t = 0.0;
    const long before = minorFaults();
    const bool built = rock.build(t, error);
    faults += static_cast<double>(minorFaults() - before);
    if (!built) {
      state.SkipWithError(error.c_str());
      break;
    }
    const Floor f = measureFloor(*rock.mesh(), 3);
    builds += t;
    floors += f.total();
    noiseFloor += f.noise;
    state.SetIterationTime(t);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  state.counters["points"] = static_cast<double>(rock.points());
  state.counters["uvw"] = rock.mesh()->hasUvw() ? 1.0 : 0.0;
  state.counters["floor_ms"] = ms(floors / n);
  state.counters["floor_noise_ms"] = ms(noiseFloor / n);
  state.counters["build_over_floor"] = builds / floors;
  state.counters["page_faults_per_build"] = faults / n;
}

// Cost against size: the whole 3-layer build with one relaxation pass at levels 5 to 9, two builds
// of each level per iteration, the second timed (one generator whose level is set before the
// first, so the timed build replaces an output of its own size), and the exponent b of time ∝ (points × layers)^b fitted by least
// squares on the logarithms of that iteration's times (the layers stay 3, so points carry the
// size). The exponent counter is the mean of the iterations' fits; run repetitions for a range.
void BM_RockScaling(benchmark::State& state) {
  constexpr int32_t kFirst = 5, kLast = 9, kLevels = kLast - kFirst + 1;
  std::string error;
  Rock rock(error);
  if (!rock) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t points[kLevels] = {};
  double sum[kLevels] = {}, exponents = 0.0;
  for (auto _ : state) {
    double x[kLevels], y[kLevels], whole = 0.0;
    for (int k = 0; k < kLevels; ++k) {
      double t = 0.0;
      rock.configure(kFirst + k, 3, true, 1.0);
      if (!rock.build(t, error) || !rock.build(t, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      points[k] = rock.points();
      sum[k] += t;
      whole += t;
      x[k] = std::log(3.0 * static_cast<double>(points[k]));
      y[k] = std::log(t);
    }
    double mx = 0.0, my = 0.0;
    for (int k = 0; k < kLevels; ++k) {
      mx += x[k] / kLevels;
      my += y[k] / kLevels;
    }
    double sxy = 0.0, sxx = 0.0;
    for (int k = 0; k < kLevels; ++k) {
      sxy += (x[k] - mx) * (y[k] - my);
      sxx += (x[k] - mx) * (x[k] - mx);
    }
    exponents += sxy / sxx;
    state.SetIterationTime(whole);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  for (int k = 0; k < kLevels; ++k) {
    const std::string level = std::to_string(kFirst + k);
    state.counters["level" + level + "_ms"] = ms(sum[k] / n);
    state.counters["level" + level + "_ns_per_point_layer"] =
        1e9 * sum[k] / n / (3.0 * static_cast<double>(points[k]));
  }
  state.counters["exponent"] = exponents / n;
}

}  // namespace

BENCHMARK(BM_RockBuild)
    ->ArgsProduct({{4, 5, 6, 7}, {1, 3}})
    ->ArgNames({"level", "layers"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSubdivReference)->DenseRange(4, 7)->ArgName("level")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RockGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRock)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RockScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
