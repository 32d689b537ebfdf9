// The plain reference the noise and rock benchmarks divide by: improved gradient noise as published
// in 2002 (a shuffled 256-entry permutation table, the quintic fade, the gradient picked by hash
// bits), one octave, float64. noise() picks the gradient with conditionals as published;
// noiseTable() takes it from a 16-entry table (no data-dependent branches), the faster of the two.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>

namespace korvelin::bench {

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


}  // namespace korvelin::bench
