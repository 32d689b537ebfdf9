// The host's noise library: every noise kind the host offers, seeded and deterministic.
//
// A SeededNoise is created with a seed and (optionally) given fractal tables by initFbm; noise()
// then evaluates any kind by id at a point. All evaluation is const and pure: the result depends
// only on the seed, the tables, the kind and the arguments, never on global state, so any number of
// threads may call one generator at once. Arithmetic is float64 with the basic operations, floor
// and sqrt only (all exactly rounded; sines come from a polynomial of our own), so results are
// bit-identical on every build and platform.
//
// Kinds are documented in the table behind kinds() (id, label, range, animated, absolute flag) and
// in docs/noise.md; the implementation is one file per family (noise_lattice.cpp,
// noise_multifractal.cpp, noise_cellular.cpp, noise_warped.cpp) behind one dispatch in noise.cpp.
// Every kind returns values in [0, 1].
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "standin/noise/fractal.h"
#include "standin/util/math.h"

namespace standin::noise {

// The kind ids as the host numbers them (18 is not a kind).
enum class Kind : int32_t {
  BoxNoise = 1,
  BlisteredTurbulence = 2,
  Buya = 3,
  CellNoise = 4,
  Cranal = 5,
  Dents = 6,
  DisplacedTurbulence = 7,
  Fbm = 8,
  Hama = 9,
  Luka = 10,
  ModNoise = 11,
  Naki = 12,
  Noise = 13,
  Nutous = 14,
  Ober = 15,
  Pezo = 16,
  Poxo = 17,
  Sema = 19,
  Stupl = 20,
  Turbulence = 21,
  VlNoise = 22,
  WavyTurbulence = 23,
  CellVoronoi = 24,
  DisplacedVoronoi = 25,
  SparseConvolution = 26,
  Voronoi1 = 27,
  Voronoi2 = 28,
  Voronoi3 = 29,
  Zada = 30,
  Fire = 31,
  Electric = 32,
  Gaseous = 33,
};

// One row of the kind table.
struct KindInfo {
  int32_t id;
  const char* label;     // the name the host shows
  double low, high;      // documented output range (every kind stays inside it)
  bool animated;         // time moves the pattern
  bool absoluteApplies;  // the absolute flag changes the pattern (else it is ignored)
  double mid;            // the level the absolute flag folds about: v -> |v - mid| / max(mid, 1 - mid)
  bool fractal;          // the octave count adds detail (else the kind is single-scale)
};

// Every kind, in id order.
std::span<const KindInfo> kinds();
// The row of kind `id`; null for an unknown id.
const KindInfo* findKind(int32_t id);

// A seeded noise generator. Cheap to copy (about 1.5 KB of tables); immutable after initFbm.
class SeededNoise {
 public:
  explicit SeededNoise(int32_t seed);

  // Fills the fractal tables: at most `maxOctaves` octaves later (clamped to 1..32), lacunarity
  // (frequency ratio of successive octaves, clamped to 1.01..16) and exponent (octave i weighs
  // lacunarity^(−i·exponent), clamped to −2..4). Defaults before any call: (8, 2.0, 0.5).
  // Not thread-safe against concurrent noise() calls on the same object: call it before sharing.
  void initFbm(int32_t maxOctaves, double lacunarity, double exponent);

  // Evaluates kind `kind` at `p`; [render] any thread. Arguments:
  //  twoD              the z coordinate is ignored (treated as 0)
  //  time              seconds; moves the animated kinds (Fire rises 0.8 units per second), the
  //                    others ignore it
  //  octaves           octave count, clamped to 1..maxOctaves; a fraction blends in the last octave
  //  absolute          folds the kind about its mid level where absoluteApplies; ignored otherwise
  //  sampleRadius      the sample footprint in cells of the finest octave the tables allow
  //                    (lacunarity^(maxOctaves−1) cells per unit); an octave fades as its cell
  //                    shrinks from four footprints to two (the first octave always stays). Only
  //                    the finest octaves of deep tables are ever affected.
  //  detailAttenuation 0..1: each further octave is damped by (1 − detailAttenuation/2) on top of
  //                    the spectral weight (0.25 keeps most detail; 1 halves each octave)
  //  repetition        0 = none; else the pattern repeats every `repetition` units on every axis
  // An unknown kind, or a non-finite point, gives 0. The result lies in the kind's [low, high].
  double noise(int32_t kind, bool twoD, Vec3 p, double time, double octaves, bool absolute, double sampleRadius,
               double detailAttenuation, int32_t repetition) const;
  double noise(Kind kind, bool twoD, Vec3 p, double time, double octaves, bool absolute, double sampleRadius,
               double detailAttenuation, int32_t repetition) const {
    return noise(static_cast<int32_t>(kind), twoD, p, time, octaves, absolute, sampleRadius, detailAttenuation,
                 repetition);
  }

  // noise() at each of points[0..count−1] into out[0..count−1], the same values bit for bit; the
  // arguments other than the point are read once for all of them, and fBm evaluates two points'
  // octaves together. [render] any thread.
  void noiseMany(int32_t kind, bool twoD, const Vec3* points, std::size_t count, double time, double octaves,
                 bool absolute, double sampleRadius, double detailAttenuation, int32_t repetition, double* out) const;

  // The basic noise: one octave of smooth gradient noise, 0..1, mid 0.5.
  double basic(Vec3 p) const;

  int32_t seed() const { return seed_; }
  // The tables (internal use: tests and the gallery read the octave lattices).
  const detail::Tables& tables() const { return tables_; }

 private:
  int32_t seed_;
  detail::Tables tables_;
};

// The classic noise: one fixed lattice, no seed.
class ClassicNoise {
 public:
  ClassicNoise();
  // As SeededNoise::initFbm.
  void initFbm(int32_t maxOctaves, double lacunarity, double exponent);
  // Musgrave's ridged multifractal: signal_0 = (offset − |n_0|)², then for each further octave
  // weight = clamp(signal·gain, 0, 1), signal = (offset − |n_i|)²·weight, sum += signal·w_i; the
  // sum is divided by its largest possible value, so the result lies in [0, 1] (ridges high).
  // `octaves` clamps to 1..maxOctaves, a fraction blends in the last one. [render] any thread.
  double ridgedMultifractal(Vec3 p, double octaves, double offset, double gain) const;
  // One octave of smooth gradient noise, 0..1, mid 0.5. [render] any thread.
  double noise(Vec3 p) const;

 private:
  detail::Tables tables_;
};

// The host turbulence: seedless, lacunarity 2, octave i weighs 2^−i. With `absolute` the sum of
// |noise| (billows with creases; median 0.38, 98% within 0.1..0.83), else the signed sum around
// 0.5 (soft clouds, 98% within 0.08..0.92).
// Range [0, 1]; `octaves` clamps to 1..32 and a fraction blends in the last one. [render] any thread.
double turbulence(Vec3 p, double octaves, bool absolute);

}  // namespace standin::noise
