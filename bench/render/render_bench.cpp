// The preview renderer and the gradient lookup as the shader meets them.
//
// BM_RenderDisplacedSphere/threads:N renders an 800 × 600 image of a ~100k-point displaced sphere
// with a cheap shader (a gradient looked up by object height, prepared per sample as the shader does)
// on N threads (0: every core); compare the 1 and 0 rows of one run. The gradient rows give the cost
// of one prepare + lookup, as paid in every render sample, and of a lookup alone.
// BM_SamplePatternShare gives the sample pattern's share of a one-thread render; BM_EncodePng sets
// our PNG encoder beside stb_image_write's; BM_PreviewCell sets a contact sheet cell's render under
// the preview tuning beside the same under the final one.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/child_runs.h"
#include "standin/render/render.h"
#include "standin/render/sampling.h"
#include "standin/shading/gradient.h"
#include "standin/util/cores.h"

namespace {

using standin::Vec3;
using standin::kPi;
namespace render = standin::render;
namespace shading = standin::shading;

// The cores of this process's affinity set, as "0-3,8" ("?" when it cannot be read).
std::string coreList() {
  const std::vector<int> cores = korvelin::bench::allowedCores();
  if (cores.empty()) return "?";
  std::string out;
  for (std::size_t k = 0; k < cores.size();) {
    std::size_t last = k;
    while (last + 1 < cores.size() && cores[last + 1] == cores[last] + 1) ++last;
    if (!out.empty()) out += ',';
    out += std::to_string(cores[k]);
    if (last != k) {
      out += '-';
      out += std::to_string(cores[last]);
    }
    k = last + 1;
  }
  return out;
}

// Smooth value noise in about −1..1 over an integer lattice.
double valueNoise(const Vec3& p) {
  const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy), z0 = static_cast<int>(fz);
  auto fade = [](double t) { return t * t * (3.0 - 2.0 * t); };
  const double u = fade(p.x - fx), v = fade(p.y - fy), w = fade(p.z - fz);
  double sum = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const int dx = corner & 1, dy = (corner >> 1) & 1, dz = corner >> 2;
    const std::uint32_t h = render::seedOf(static_cast<std::uint32_t>(x0 + dx), static_cast<std::uint32_t>(y0 + dy),
                                           static_cast<std::uint32_t>(z0 + dz));
    const double value = static_cast<double>(h >> 8) * (2.0 / 16777216.0) - 1.0;
    sum += value * (dx ? u : 1.0 - u) * (dy ? v : 1.0 - v) * (dz ? w : 1.0 - w);
  }
  return sum;
}

// A latitude-longitude sphere of rings × segments quads, displaced along the normal by a few
// octaves of value noise: rings 224, segments 448 give 99 906 points.
render::RenderMesh displacedSphere(int rings, int segments) {
  render::RenderMesh m;
  auto displaced = [](const Vec3& d) {
    double r = 1.0, frequency = 1.7, amplitude = 0.22;
    for (int octave = 0; octave < 5; ++octave) {
      r += amplitude * valueNoise(d * frequency + Vec3{3.1 * octave, 1.7 * octave, 0.3});
      frequency *= 2.03;
      amplitude *= 0.45;
    }
    return d * r;
  };
  m.points.push_back(displaced({0, 1, 0}));
  for (int i = 1; i < rings; ++i) {
    const double theta = kPi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2.0 * kPi * j / segments;
      m.points.push_back(displaced({std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)}));
    }
  }
  m.points.push_back(displaced({0, -1, 0}));
  const int south = static_cast<int>(m.points.size()) - 1;
  auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) {
    m.polygons.push_back({0, ring(1, j + 1), ring(1, j), ring(1, j)});
    for (int i = 1; i + 1 < rings; ++i) m.polygons.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
    m.polygons.push_back({south, ring(rings - 1, j), ring(rings - 1, j + 1), ring(rings - 1, j + 1)});
  }
  return m;
}

// The displaced sphere with the cheap shader: a gradient looked up by object height, prepared per
// sample as the shader does. `gradient` must outlive the scene.
render::RenderScene shadedSphere(const shading::Gradient& gradient, int rings = 224, int segments = 448) {
  render::RenderScene scene;
  scene.meshes.push_back(displacedSphere(rings, segments));
  scene.meshes[0].shade = [&gradient](const render::ShadePoint& p) {
    const shading::GradientPrepareResult prepared = shading::prepareRenderData(&gradient, shading::RenderSetup{});
    const Vec3 c = shading::calcGradientPixel(prepared.renderData, 0.5 + 0.4 * p.objectPosition.y);
    return standin::image::Rgb{static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
  };
  return scene;
}

void BM_RenderDisplacedSphere(benchmark::State& state) {
  const shading::Gradient gradient = shading::Gradient::twoKnot({0.02, 0.02, 0.02}, {0.25, 0.25, 0.25});
  const render::RenderScene scene = shadedSphere(gradient);
  render::RenderOptions options;
  options.width = 800;
  options.height = 600;
  options.samplesPerPixel = 4;
  options.aoSamples = 4;
  options.shadowSamples = 2;
  options.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const render::RenderResult r = render::render(scene, options);
    if (!r.ok()) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.image.pixels().data());
  }
  state.counters["points"] = static_cast<double>(scene.meshes[0].points.size());
  state.counters["pixels/s"] = benchmark::Counter(800.0 * 600.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderDisplacedSphere)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The wall time of one render of `scene`, in seconds (a failed render skips the benchmark).
double timedRender(benchmark::State& state, const render::RenderScene& scene, const render::RenderOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  const render::RenderResult r = render::render(scene, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.ok()) state.SkipWithError(r.error.c_str());
  benchmark::DoNotOptimize(r.image.pixels().data());
  return seconds;
}

// Two renders of `scene` in every iteration, timed one after the other: vary(options, k) sets what
// differs for k = 0 and k = 1; the second is the iteration's time. The means of each time and of
// both ratios (same iteration), or nothing when no iteration ran.
struct PairedTimes {
  double first = 0.0, second = 0.0, firstOverSecond = 0.0, secondOverFirst = 0.0;
};
template <class Vary>
std::optional<PairedTimes> timedPairs(benchmark::State& state, const render::RenderScene& scene,
                                      render::RenderOptions options, const Vary& vary) {
  PairedTimes sum;
  for (auto _ : state) {
    double t[2];
    for (int k = 0; k < 2; ++k) {
      vary(options, k);
      t[k] = timedRender(state, scene, options);
    }
    sum.first += t[0];
    sum.second += t[1];
    sum.firstOverSecond += t[0] / t[1];
    sum.secondOverFirst += t[1] / t[0];
    state.SetIterationTime(t[1]);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return std::nullopt;
  return PairedTimes{sum.first / n, sum.second / n, sum.firstOverSecond / n, sum.secondOverFirst / n};
}

// Thread scaling of one whole render, 800 × 600 at 16 samples per pixel with the default options
// (4 ambient and 2 shadow rays per light per camera sample, two lights) of the displaced sphere
// with the shader above: in every iteration the render on one thread and on every core the process
// may run on, one after the other (timed: the N-thread one). Counters: threads (N), one_thread_ms,
// all_threads_ms, speedup (one-thread time ÷ N-thread time, same iteration) and speedup_per_core
// (speedup ÷ N); the label names the cores. Pin it to the cores to measure:
//   taskset -c 12-14 build/release/bench/render/render_bench --benchmark_filter=Scaling
void BM_RenderScaling(benchmark::State& state) {
  const shading::Gradient gradient = shading::Gradient::twoKnot({0.02, 0.02, 0.02}, {0.25, 0.25, 0.25});
  const render::RenderScene scene = shadedSphere(gradient);
  render::RenderOptions options;
  options.width = 800;
  options.height = 600;
  options.samplesPerPixel = 16;
  const int threads = standin::util::usableCores();
  const std::optional<PairedTimes> times =
      timedPairs(state, scene, options, [&](render::RenderOptions& o, int k) { o.threads = k == 0 ? 1 : threads; });
  if (!times) return;
  state.counters["threads"] = threads;
  state.counters["one_thread_ms"] = 1e3 * times->first;
  state.counters["all_threads_ms"] = 1e3 * times->second;
  state.counters["speedup"] = times->firstOverSecond;
  state.counters["speedup_per_core"] = times->firstOverSecond / threads;
  state.SetLabel(std::to_string(threads) + " threads on cores " + coreList());
}
BENCHMARK(BM_RenderScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What every render pays before its first pixel, on the calling thread: checking, transforming and
// triangulating the mesh and building the acceleration structure (a 1 × 1 image of one sample).
void BM_RenderSetup(benchmark::State& state) {
  render::RenderScene scene;
  scene.meshes.push_back(displacedSphere(224, 448));
  render::RenderOptions options;
  options.width = 1;
  options.height = 1;
  options.samplesPerPixel = 1;
  for (auto _ : state) {
    const render::RenderResult r = render::render(scene, options);
    if (!r.ok()) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.image.pixels().data());
  }
}
BENCHMARK(BM_RenderSetup)->Unit(benchmark::kMillisecond)->UseRealTime();

// A contact sheet's cell: 160 × 120 at one camera ray, one ambient ray and one shadow ray per
// light per pixel, on one thread (a batch renders one preview on each of its workers), of a
// displaced sphere of about a rock's size (64 × 96 quads, 6 050 points) with the cheap shader. In
// every iteration the same picture under the final tuning and then under the preview tuning, each
// timed: final_ms, preview_ms and preview_over_final (preview ÷ final, same iteration). Pin it:
//   taskset -c 9 build/release/bench/render/render_bench --benchmark_filter=PreviewCell --benchmark_repetitions=9
void BM_PreviewCell(benchmark::State& state) {
  const shading::Gradient gradient = shading::Gradient::twoKnot({0.02, 0.02, 0.02}, {0.25, 0.25, 0.25});
  const render::RenderScene scene = shadedSphere(gradient, 64, 96);
  render::RenderOptions options;
  options.width = 160;
  options.height = 120;
  options.samplesPerPixel = 1;
  options.aoSamples = 1;
  options.shadowSamples = 1;
  options.threads = 1;
  const std::optional<PairedTimes> times = timedPairs(state, scene, options, [](render::RenderOptions& o, int k) {
    o.tuning = k == 0 ? render::RenderTuning::kFinal : render::RenderTuning::kPreview;
  });
  if (!times) return;
  state.counters["final_ms"] = 1e3 * times->first;
  state.counters["preview_ms"] = 1e3 * times->second;
  state.counters["preview_over_final"] = times->secondOverFirst;
}
BENCHMARK(BM_PreviewCell)->UseManualTime()->Unit(benchmark::kMillisecond);

shading::Gradient mixedGradient(int knots) {
  shading::Gradient g;
  for (int i = 0; i < knots; ++i) {
    shading::GradientKnot k;
    const double t = static_cast<double>(i) / (knots - 1);
    k.colour = {t, 0.5 * t, 1.0 - t};
    k.position = t;
    k.bias = i % 3 == 0 ? 0.5 : 0.35;
    k.interpolation = i % 4;
    g.insertKnot(k);
  }
  return g;
}

void BM_GradientPrepareAndLookup(benchmark::State& state) {
  const shading::Gradient g =
      state.range(0) == 2 ? shading::Gradient::twoKnot({0.02, 0.02, 0.02}, {0.25, 0.25, 0.25}) : mixedGradient(static_cast<int>(state.range(0)));
  double t = 0.0;
  for (auto _ : state) {
    const shading::GradientPrepareResult prepared = shading::prepareRenderData(&g, shading::RenderSetup{});
    benchmark::DoNotOptimize(shading::calcGradientPixel(prepared.renderData, t));
    t += 0.618034;
    if (t > 1.0) t -= 1.0;
  }
}
BENCHMARK(BM_GradientPrepareAndLookup)->ArgName("knots")->Arg(2)->Arg(8)->Arg(16);

void BM_GradientLookup(benchmark::State& state) {
  const shading::Gradient g =
      state.range(0) == 2 ? shading::Gradient::twoKnot({0.02, 0.02, 0.02}, {0.25, 0.25, 0.25}) : mixedGradient(static_cast<int>(state.range(0)));
  const shading::GradientPrepareResult prepared = shading::prepareRenderData(&g, shading::RenderSetup{});
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shading::calcGradientPixel(prepared.renderData, t));
    t += 0.618034;
    if (t > 1.0) t -= 1.0;
  }
}
BENCHMARK(BM_GradientLookup)->ArgName("knots")->Arg(2)->Arg(8)->Arg(16);

// The sample pattern of an 800 × 600 render with the default options (16 camera samples, 4 ambient
// and 2 shadow rays for each of the two default lights, per camera sample): the tables made and
// every point of every pixel's sets drawn, as the renderer does, beside the one-thread render of the same
// size and options of BM_RenderDisplacedSphere's scene, in every iteration: pattern_ms, render_ms
// and pattern_share (pattern ÷ render); hashed_ms and hashed_share for the same points drawn one by
// one from their hashes (multiJittered), the pattern the renderer had before its tables.
void BM_SamplePatternShare(benchmark::State& state) {
  render::RenderScene scene;
  scene.meshes.push_back(displacedSphere(224, 448));
  render::RenderOptions options;
  options.width = 800;
  options.height = 600;
  options.threads = 1;
  using Clock = std::chrono::steady_clock;
  const auto spp = static_cast<std::uint32_t>(options.samplesPerPixel);
  const auto ao = static_cast<std::uint32_t>(options.aoSamples), shadow = static_cast<std::uint32_t>(options.shadowSamples);
  const std::size_t lights = options.lights.size();
  double pattern = 0.0, hashed = 0.0, rendering = 0.0, sink = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const render::SampleTable camera(spp, 1), ambient(spp * ao, 2);
    std::vector<render::SampleTable> light;
    for (std::size_t l = 0; l < lights; ++l) light.emplace_back(spp * shadow, 16 + static_cast<std::uint32_t>(l));
    for (std::uint32_t y = 0; y < 600; ++y) {
      for (std::uint32_t x = 0; x < 800; ++x) {
        const render::Sample2* c = camera.forPixel(x, y);
        for (std::uint32_t s = 0; s < spp; ++s) sink += c[s].x;
        const render::Sample2* a = ambient.forPixel(x, y);
        for (std::uint32_t s = 0; s < spp * ao; ++s) sink += a[s].y;
        for (std::size_t l = 0; l < lights; ++l) {
          const render::Sample2* p = light[l].forPixel(x, y);
          for (std::uint32_t s = 0; s < spp * shadow; ++s) sink += p[s].x;
        }
      }
    }
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    // The same points drawn one by one from their hash, as every sample did before the tables.
    start = Clock::now();
    for (std::uint32_t y = 0; y < 600; ++y) {
      for (std::uint32_t x = 0; x < 800; ++x) {
        for (std::uint32_t s = 0; s < spp; ++s) sink += render::multiJittered(s, spp, render::seedOf(x, y, 1)).x;
        for (std::uint32_t s = 0; s < spp * ao; ++s) sink += render::multiJittered(s, spp * ao, render::seedOf(x, y, 2)).y;
        for (std::size_t l = 0; l < lights; ++l) {
          for (std::uint32_t s = 0; s < spp * shadow; ++s)
            sink += render::multiJittered(s, spp * shadow, render::seedOf(x, y, 16 + static_cast<std::uint32_t>(l))).x;
        }
      }
    }
    hashed += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    const render::RenderResult r = render::render(scene, options);
    rendering += std::chrono::duration<double>(Clock::now() - start).count();
    if (!r.ok()) state.SkipWithError(r.error.c_str());
    pattern += t;
    state.SetIterationTime(t);
  }
  benchmark::DoNotOptimize(sink);
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  state.counters["pattern_ms"] = 1e3 * pattern / n;
  state.counters["render_ms"] = 1e3 * rendering / n;
  state.counters["pattern_share"] = pattern / rendering;
  state.counters["hashed_ms"] = 1e3 * hashed / n;
  state.counters["hashed_share"] = hashed / rendering;
}
BENCHMARK(BM_SamplePatternShare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// PNG encoding of an 800 × 600 picture (the render of BM_RenderDisplacedSphere at one sample),
// ours on several threads beside stb_image_write's encoder on one, side by side in every
// iteration: png_ms, stb_ms and png_over_stb.
void BM_EncodePng(benchmark::State& state) {
  render::RenderScene scene;
  scene.meshes.push_back(displacedSphere(224, 448));
  render::RenderOptions options;
  options.width = 800;
  options.height = 600;
  options.samplesPerPixel = 1;
  const render::RenderResult r = render::render(scene, options);
  if (!r.ok()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  double ours = 0.0, stb = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    std::string png;
    if (!standin::image::encodePng(r.image, png)) state.SkipWithError("the encoder failed");
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    const std::vector<std::uint8_t> rgb = r.image.toRgb8();
    std::string encoded;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
          static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &encoded, 800, 600, 3, rgb.data(), 800 * 3);
    stb += std::chrono::duration<double>(Clock::now() - start).count();
    ours += t;
    state.SetIterationTime(t);
    state.counters["png_bytes"] = static_cast<double>(png.size());
    state.counters["stb_bytes"] = static_cast<double>(encoded.size());
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0.0) return;
  state.counters["png_ms"] = 1e3 * ours / n;
  state.counters["stb_ms"] = 1e3 * stb / n;
  state.counters["png_over_stb"] = ours / stb;
}
BENCHMARK(BM_EncodePng)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
