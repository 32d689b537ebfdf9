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
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "standin/noise/noise.h"

namespace {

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

// The reference: improved gradient noise written plainly, with a shuffled permutation table.
class ImprovedNoise {
 public:
  ImprovedNoise() {
    std::array<int, 256> perm;
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(1234));
    for (int i = 0; i < 256; ++i) p_[i] = p_[i + 256] = perm[static_cast<size_t>(i)];
  }

  // Gradient by hash bits with conditionals, as published.
  double noise(double x, double y, double z) const { return noiseWith<grad>(x, y, z); }
  // The same with the gradient taken from a 16-entry table (no data-dependent branches).
  double noiseTable(double x, double y, double z) const { return noiseWith<gradTable>(x, y, z); }

 private:
  template <double (*G)(int, double, double, double)>
  double noiseWith(double x, double y, double z) const {
    const int X = static_cast<int>(std::floor(x)) & 255;
    const int Y = static_cast<int>(std::floor(y)) & 255;
    const int Z = static_cast<int>(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = fade(x), v = fade(y), w = fade(z);
    const int A = p_[X] + Y, AA = p_[A] + Z, AB = p_[A + 1] + Z;
    const int B = p_[X + 1] + Y, BA = p_[B] + Z, BB = p_[B + 1] + Z;
    return lerp(w,
                lerp(v, lerp(u, G(p_[AA], x, y, z), G(p_[BA], x - 1, y, z)),
                     lerp(u, G(p_[AB], x, y - 1, z), G(p_[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, G(p_[AA + 1], x, y, z - 1), G(p_[BA + 1], x - 1, y, z - 1)),
                     lerp(u, G(p_[AB + 1], x, y - 1, z - 1), G(p_[BB + 1], x - 1, y - 1, z - 1))));
  }

  static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
  static double lerp(double t, double a, double b) { return a + t * (b - a); }
  static double grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
  }
  static double gradTable(int hash, double x, double y, double z) {
    static constexpr double gx[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, -1, 0, 0};
    static constexpr double gy[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, 1, -1, -1};
    static constexpr double gz[16] = {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 0, 1, -1};
    const int h = hash & 15;
    return gx[h] * x + gy[h] * y + gz[h] * z;
  }

  int p_[512];
};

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

std::string twoDigits(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(v));
  return text;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("Reference/ImprovedNoise", referenceImprovedNoise);
  benchmark::RegisterBenchmark("Reference/ImprovedNoiseTable", referenceImprovedNoiseTable);
  benchmark::RegisterBenchmark("Basic", basicBenchmark);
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
