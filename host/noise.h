// Noise, module side: the seeded noise generator and the classic noise of library 1011190. Each
// holder keeps the functions it found, so sampling costs one indirect call.
#pragma once

#include <cstdint>
#include <span>

#include "host/abi/kh_noise.h"
#include "host/tables.h"
#include "host/vector.h"

namespace host {

class SeededNoise {
 public:
  // A generator with `seed`; null (see operator bool) when the host cannot make one.
  explicit SeededNoise(int32_t seed) noexcept;
  ~SeededNoise();
  SeededNoise(const SeededNoise&) = delete;
  SeededNoise& operator=(const SeededNoise&) = delete;
  explicit operator bool() const noexcept { return n_ != nullptr; }

  bool InitFbm(int32_t octaves, double lacunarity, double exponent) const noexcept;
  // 0 without the call. [any; reads only]
  double Noise(int32_t type, bool twoD, const Vector& p, double time, double octaves, bool absolute,
               double sampleRadius, double detailAttenuation, int32_t repetition) const noexcept {
    return noise_ ? noise_(n_, type, twoD, p, time, octaves, absolute, sampleRadius, detailAttenuation, repetition) : 0.0;
  }
  double Basic(const Vector& p) const noexcept { return basic_ ? basic_(n_, p) : 0.0; }
  // Noise() at every point into out (out.size() >= points.size()): one host call per block of
  // points where the host offers it, else one per point; the values are the same either way.
  // [any; reads only]
  void NoiseMany(int32_t type, bool twoD, std::span<const Vector> points, double time, double octaves, bool absolute,
                 double sampleRadius, double detailAttenuation, int32_t repetition, std::span<double> out) const noexcept;

 private:
  const KhNoiseLibrary* t_;
  KhNoise* n_ = nullptr;
  decltype(KhNoiseLibrary::noise) noise_ = nullptr;
  decltype(KhNoiseLibrary::basic) basic_ = nullptr;
  decltype(KhNoiseLibrary::noise_many) many_ = nullptr;
};

class ClassicNoise {
 public:
  ClassicNoise() noexcept;
  ~ClassicNoise();
  ClassicNoise(const ClassicNoise&) = delete;
  ClassicNoise& operator=(const ClassicNoise&) = delete;
  explicit operator bool() const noexcept { return n_ != nullptr; }

  bool InitFbm(int32_t octaves, double lacunarity, double exponent) const noexcept;
  double RidgedMultifractal(const Vector& p, double octaves, double offset, double gain) const noexcept {
    return ridged_ ? ridged_(n_, p, octaves, offset, gain) : 0.0;
  }

 private:
  const KhNoiseLibrary* t_;
  KhClassicNoise* n_ = nullptr;
  decltype(KhNoiseLibrary::ridged_multifractal) ridged_ = nullptr;
};

}  // namespace host
