// Nanoseconds per sample of every noise kind at 1 and 5 octaves, beside a plain reference: improved
// gradient noise as published in 2002 (permutation table, fade, gradient by hash bits), one octave.
// The reference comes twice: as published (the gradient picked by conditionals, which compile to
// data-dependent branches) and with the gradient from a table; read the kinds as ratios to the
// faster of the two measured in the same run.
//
// Samples walk a pre-generated array of points on the unit sphere scaled by 0.2..10, like the rock
// generator's calls, so no work can be hoisted out of the loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/improved_noise.h"
#include "standin/noise/noise.h"

namespace {

using korvelin::bench::ImprovedNoise;
using standin::Vec3;

constexpr size_t kPointCount = 4096;  // a power of two

const std::vector<Vec3>& samplePoints() {
  static const std::vector<Vec3> points = [] {
    std::mt19937_64 rng(20260214);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> scale(0.2, 10.0);
    std::vector<Vec3> out(kPointCount);
    for (Vec3& p : out) {
      const Vec3 d = standin::normalize({normal(rng), normal(rng), normal(rng)});
      p = d * scale(rng);
    }
    return out;
  }();
  return points;
}

void referenceImprovedNoise(benchmark::State& state) {
  const ImprovedNoise ref;
  const std::vector<Vec3>& pts = samplePoints();
  size_t i = 0;
  for (auto _ : state) {
    const Vec3& p = pts[i++ & (kPointCount - 1)];
    benchmark::DoNotOptimize(ref.noise(p.x, p.y, p.z));
  }
}

void referenceImprovedNoiseTable(benchmark::State& state) {
  const ImprovedNoise ref;
  const std::vector<Vec3>& pts = samplePoints();
  size_t i = 0;
  for (auto _ : state) {
    const Vec3& p = pts[i++ & (kPointCount - 1)];
    benchmark::DoNotOptimize(ref.noiseTable(p.x, p.y, p.z));
  }
}

// One kind through the generator's noise-by-type call, as the rock generator makes it.
void kindBenchmark(benchmark::State& state, int32_t kind, double octaves) {
  standin::noise::SeededNoise gen(1);
  gen.initFbm(18, 2.0, 0.5);
  const std::vector<Vec3>& pts = samplePoints();
  size_t i = 0;
  for (auto _ : state) {
    const Vec3& p = pts[i++ & (kPointCount - 1)];
    benchmark::DoNotOptimize(gen.noise(kind, false, p, 0.0, octaves, false, 2.5, 0.25, 0));
  }
}

void ridgedBenchmark(benchmark::State& state, double octaves) {
  standin::noise::ClassicNoise classic;
  classic.initFbm(18, 2.0, 0.5);
  const std::vector<Vec3>& pts = samplePoints();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(classic.ridgedMultifractal(pts[i++ & (kPointCount - 1)], octaves, 0.5, 1.0));
  }
}

void turbulenceBenchmark(benchmark::State& state, double octaves) {
  const std::vector<Vec3>& pts = samplePoints();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(standin::noise::turbulence(pts[i++ & (kPointCount - 1)], octaves, true));
}

void basicBenchmark(benchmark::State& state) {
  const standin::noise::SeededNoise gen(1);
  const std::vector<Vec3>& pts = samplePoints();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(gen.basic(pts[i++ & (kPointCount - 1)]));
}

// The fBm call against the reference octave, side by side in every iteration: one batch of the
// reference (table gradients) over the sample points, one of fBm at 1 octave and one at 5, each
// timed alone, and the 5-octave fBm of the same points asked for in blocks of 256 (the block call
// the rock build uses). Counters: ns per call (per point for the blocks) of each, the ratios to one
// reference octave, and the fixed cost of a call (the 1-octave time less the cost of one further
// octave).
void fbmAgainstReference(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const ImprovedNoise ref;
  standin::noise::SeededNoise gen(1);
  gen.initFbm(18, 2.0, 0.5);
  const std::vector<Vec3>& pts = samplePoints();
  const auto fbm = static_cast<int32_t>(standin::noise::Kind::Fbm);
  double tRef = 0.0, t1 = 0.0, t5 = 0.0, tBlock = 0.0, sink = 0.0;
  constexpr std::size_t kBlock = 256;
  double block[kBlock];
  auto batch = [&](auto&& f) {
    const Clock::time_point start = Clock::now();
    double s = 0.0;
    for (const Vec3& p : pts) s += f(p);
    sink += s;
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    tRef += batch([&](const Vec3& p) { return ref.noiseTable(p.x, p.y, p.z); });
    t1 += batch([&](const Vec3& p) { return gen.noise(fbm, false, p, 0.0, 1.0, false, 2.5, 0.25, 0); });
    const double t = batch([&](const Vec3& p) { return gen.noise(fbm, false, p, 0.0, 5.0, false, 2.5, 0.25, 0); });
    t5 += t;
    const Clock::time_point start = Clock::now();
    for (std::size_t k = 0; k < pts.size(); k += kBlock) {
      const std::size_t n = std::min(kBlock, pts.size() - k);
      gen.noiseMany(fbm, false, pts.data() + k, n, 0.0, 5.0, false, 2.5, 0.25, 0, block);
      for (std::size_t j = 0; j < n; ++j) sink += block[j];
    }
    tBlock += std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(t);
  }
  benchmark::DoNotOptimize(sink);
  const double calls = static_cast<double>(state.iterations()) * static_cast<double>(pts.size());
  if (calls == 0.0) return;
  const double ref1 = 1e9 * tRef / calls, fbm1 = 1e9 * t1 / calls, fbm5 = 1e9 * t5 / calls;
  state.counters["reference_ns"] = ref1;
  state.counters["fbm1_ns"] = fbm1;
  state.counters["fbm5_ns"] = fbm5;
  state.counters["fbm1_over_reference"] = fbm1 / ref1;
  state.counters["fbm5_over_reference"] = fbm5 / ref1;
  state.counters["fixed_ns"] = fbm1 - (fbm5 - fbm1) / 4.0;
  state.counters["fbm5_block_ns"] = 1e9 * tBlock / calls;
  state.counters["fbm5_block_over_reference"] = 1e9 * tBlock / calls / ref1;
}

std::string twoDigits(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(v));
  return text;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("Reference/ImprovedNoise", referenceImprovedNoise);
  benchmark::RegisterBenchmark("Reference/ImprovedNoiseTable", referenceImprovedNoiseTable);
  benchmark::RegisterBenchmark("Basic", basicBenchmark);
  benchmark::RegisterBenchmark("Ratio/fBm_over_reference", fbmAgainstReference)->UseManualTime();
  for (const double octaves : {1.0, 5.0}) {
    const std::string o = "/oct:" + std::to_string(static_cast<int>(octaves));
    for (const standin::noise::KindInfo& k : standin::noise::kinds()) {
      std::string name = "Kind/" + twoDigits(k.id) + "_" + k.label + o;
      std::replace(name.begin(), name.end(), ' ', '_');
      benchmark::RegisterBenchmark(name.c_str(), kindBenchmark, k.id, octaves);
    }
    benchmark::RegisterBenchmark(("ClassicRidged" + o).c_str(), ridgedBenchmark, octaves);
    benchmark::RegisterBenchmark(("Turbulence" + o).c_str(), turbulenceBenchmark, octaves);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
