// The kind table and the one dispatch of the noise library; the generators' tables and arguments.
#include "standin/noise/noise.h"

#include <cmath>

#include "standin/noise/kinds.h"

namespace standin::noise {

namespace {

using detail::Context;

// The kind table, in id order. Columns: id, label, range low..high, animated, absolute applies,
// mid (the fold level of the absolute flag, about the kind's median), fractal (octaves add detail).
// Every kind is clamped to its range; each comment gives the look and where 98% of the values of
// the rock generator's call fall (1st..99th percentile).
constexpr KindInfo kKinds[] = {
    {1, "Box Noise", 0.0, 1.0, false, true, 0.5, true},              // stacked blocks; 0.09..0.91
    {2, "Blistered Turbulence", 0.0, 1.0, false, true, 0.5, true},   // puffy domes, creases; 0.10..0.89
    {3, "Buya", 0.0, 1.0, false, true, 0.42, true},                  // smooth lows, gritty highs; 0.04..0.97
    {4, "Cell Noise", 0.0, 1.0, false, false, 0.5, false},           // one uniform value per unit cell
    {5, "Cranal", 0.0, 1.0, false, true, 0.55, true},                // brain-like folds; 0.04..0.95
    {6, "Dents", 0.0, 1.0, false, true, 0.85, true},                 // flat 1, round pits to about 0.15
    {7, "Displaced Turbulence", 0.0, 1.0, false, true, 0.35, true},  // swirled billows; 0.06..0.83
    {8, "fBm", 0.0, 1.0, false, true, 0.5, true},                    // soft clouds; 0.08..0.92
    {9, "Hama", 0.0, 1.0, false, true, 0.55, true},                  // packed cobbles; 0.06..0.93
    {10, "Luka", 0.0, 1.0, false, true, 0.5, true},                  // islands: sea near 0.1, land near 0.9
    {11, "Mod Noise", 0.0, 1.0, false, false, 0.5, true},            // bands jumping from 1 to 0; uniform
    {12, "Naki", 0.0, 1.0, false, true, 0.5, true},                  // horizontal strata; 0.08..0.92
    {13, "Noise", 0.0, 1.0, false, false, 0.5, true},                // smooth value-noise blobs; 0.08..0.92
    {14, "Nutous", 0.0, 1.0, false, true, 0.4, true},                // knobs on shell plates; 0.02..0.91
    {15, "Ober", 0.0, 1.0, false, true, 0.4, true},                  // flat basins at 0.15, crests to 0.95
    {16, "Pezo", 0.0, 1.0, false, true, 0.8, true},                  // dark crack web on light, mostly 0.9..1
    {17, "Poxo", 0.0, 1.0, false, true, 0.15, true},                 // pustules up to about 0.9 on a flat 0
    {19, "Sema", 0.0, 1.0, false, false, 0.1, true},                 // bright veins on dark, mostly below 0.4
    {20, "Stupl", 0.0, 1.0, false, true, 0.5, true},                 // stipple, granite grain; 0.10..0.91
    {21, "Turbulence", 0.0, 1.0, false, true, 0.35, true},           // billows with creases at 0; 0.05..0.84
    {22, "VL Noise", 0.0, 1.0, false, true, 0.5, true},              // distorted, flowing; 0.09..0.91
    {23, "Wavy Turbulence", 0.0, 1.0, false, true, 0.5, true},       // marble waves: a sine, 0..1 to the ends
    {24, "Cell Voronoi", 0.0, 1.0, false, false, 0.5, false},        // one uniform value per Voronoi cell
    {25, "Displaced Voronoi", 0.0, 1.0, false, true, 0.5, true},     // wobbly cells; 0.09..0.90
    {26, "Sparse Convolution", 0.0, 1.0, false, true, 0.5, true},    // soft blobs on 0.5; 0.14..0.87
    {27, "Voronoi 1", 0.0, 1.0, false, true, 0.5, false},            // F1: 0 at feature points; 0.13..0.84
    {28, "Voronoi 2", 0.0, 1.0, false, true, 0.5, false},            // F2; 0.17..0.83
    {29, "Voronoi 3", 0.0, 1.0, false, true, 0.5, false},            // F3; 0.18..0.83
    {30, "Zada", 0.0, 1.0, false, true, 0.25, true},                 // crumpled facets; 0.03..0.81
    {31, "Fire", 0.0, 1.0, true, false, 0.45, true},                 // rising flame tongues; 0.03..0.98
    {32, "Electric", 0.0, 1.0, true, false, 0.05, true},             // sparse thin bright arcs on 0
    {33, "Gaseous", 0.0, 1.0, true, false, 0.5, true},               // soft wispy smoke; 0.08..0.92
};

constexpr bool tableInIdOrder() {
  int32_t last = 0;
  for (const KindInfo& k : kKinds) {
    if (k.id <= last || k.id == 18) return false;
    last = k.id;
  }
  return last == 33 && std::size(kKinds) == 32;
}
static_assert(tableInIdOrder(), "the kind table lists ids 1..33 without 18, in order");

// The kind's seed salt: separates the kinds' lattices for one generator seed.
constexpr uint32_t kindSalt(int32_t id) { return detail::mix32(static_cast<uint32_t>(id) * 0x9E3779B9u + 0x7F4A7C15u); }

double evaluate(int32_t id, const Context& c, const Vec3& p) {
  using namespace detail;
  switch (static_cast<Kind>(id)) {
    case Kind::BoxNoise:
      return boxNoise(c, p);
    case Kind::BlisteredTurbulence:
      return blisteredTurbulence(c, p);
    case Kind::Buya:
      return buya(c, p);
    case Kind::CellNoise:
      return cellNoise(c, p);
    case Kind::Cranal:
      return cranal(c, p);
    case Kind::Dents:
      return dents(c, p);
    case Kind::DisplacedTurbulence:
      return displacedTurbulence(c, p);
    case Kind::Fbm:
      return fbm(c, p);
    case Kind::Hama:
      return hama(c, p);
    case Kind::Luka:
      return luka(c, p);
    case Kind::ModNoise:
      return modNoise(c, p);
    case Kind::Naki:
      return naki(c, p);
    case Kind::Noise:
      return valueFbm(c, p);
    case Kind::Nutous:
      return nutous(c, p);
    case Kind::Ober:
      return ober(c, p);
    case Kind::Pezo:
      return pezo(c, p);
    case Kind::Poxo:
      return poxo(c, p);
    case Kind::Sema:
      return sema(c, p);
    case Kind::Stupl:
      return stupl(c, p);
    case Kind::Turbulence:
      return turbulenceKind(c, p);
    case Kind::VlNoise:
      return vlNoise(c, p);
    case Kind::WavyTurbulence:
      return wavyTurbulence(c, p);
    case Kind::CellVoronoi:
      return cellVoronoi(c, p);
    case Kind::DisplacedVoronoi:
      return displacedVoronoi(c, p);
    case Kind::SparseConvolution:
      return sparseConvolution(c, p);
    case Kind::Voronoi1:
      return voronoi(c, p, 1);
    case Kind::Voronoi2:
      return voronoi(c, p, 2);
    case Kind::Voronoi3:
      return voronoi(c, p, 3);
    case Kind::Zada:
      return zada(c, p);
    case Kind::Fire:
      return fire(c, p);
    case Kind::Electric:
      return electric(c, p);
    case Kind::Gaseous:
      return gaseous(c, p);
  }
  return 0.0;
}

// Fills the per-call part of a context: octave count and blend, weights, repetition, time.
inline void prepare(Context& c, const detail::Tables& t, uint32_t salt, double octaves, double sampleRadius,
                    double detailAttenuation, int32_t repetition, double time) {
  c.tables = &t;
  c.salt = salt;
  const double maxOct = static_cast<double>(t.maxOctaves);
  const double o = octaves >= 1.0 ? (octaves <= maxOct ? octaves : maxOct) : 1.0;  // NaN -> 1
  int count = static_cast<int>(o);
  double frac = o - static_cast<double>(count);
  if (frac > 0.0) {
    ++count;
  } else {
    frac = 1.0;
  }
  c.count = count;
  c.lastFraction = frac;
  const double a = detailAttenuation > 0.0 ? (detailAttenuation < 1.0 ? detailAttenuation : 1.0) : 0.0;
  const double damp = 1.0 - 0.5 * a;
  double d = 1.0, norm = 0.0, normBefore = 0.0;
  for (int i = 0; i < count; ++i) {
    const double w = t.spectral[i] * d;
    c.weight[i] = w;
    normBefore = norm;
    norm += w * w;
    d *= damp;
  }
  // The sample footprint in cells of octave i is r · frequency_i / frequency_finest; octaves fade
  // from a quarter to half a cell. Frequencies grow with i, so walk down from the finest used; the
  // first octave always stays.
  const double r = sampleRadius > 0.0 && sampleRadius < 1.0e300 ? sampleRadius : 0.0;
  if (r > 0.0 && 4.0 * r * t.frequency[count - 1] * t.invFinest > 1.0) {
    norm = 0.0;
    for (int i = count - 1; i > 0; --i) {
      const double fadeWeight = 2.0 - 4.0 * r * t.frequency[i] * t.invFinest;
      if (fadeWeight >= 1.0) break;
      c.weight[i] *= fadeWeight > 0.0 ? fadeWeight : 0.0;
    }
    for (int i = 0; i < count; ++i) {
      normBefore = norm;
      norm += c.weight[i] * c.weight[i];
    }
  }
  // The normaliser of n − 1 octaves only matters when the last octave is blended in.
  c.invNormBefore = frac < 1.0 && normBefore > 0.0 ? 1.0 / std::sqrt(normBefore) : 0.0;
  c.invNorm = 1.0 / std::sqrt(norm);  // octave 0 weighs 1
  c.repetition = repetition > 0 ? repetition : 0;
  c.time = std::isfinite(time) ? time : 0.0;
}

double finish(double v, const KindInfo& info, bool absolute) {
  v = v >= info.low ? (v <= info.high ? v : info.high) : info.low;  // NaN -> low
  if (absolute && info.absoluteApplies) {
    const double m = info.mid;
    v = detail::absd(v - m) / (m > 0.5 ? m : 1.0 - m);
  }
  return v;
}

}  // namespace

namespace detail {
Lattice kindLattice(const Tables& t, int32_t kind, int octave, int32_t repetition) {
  Context c;
  c.tables = &t;
  c.salt = kindSalt(kind);
  c.repetition = repetition > 0 ? repetition : 0;
  return c.octave(octave < 0 ? 0 : (octave < kMaxOctaves ? octave : kMaxOctaves - 1));
}
}  // namespace detail

std::span<const KindInfo> kinds() { return kKinds; }

const KindInfo* findKind(int32_t id) {
  if (id < 1 || id > 33 || id == 18) return nullptr;
  const KindInfo& k = kKinds[id < 18 ? id - 1 : id - 2];
  return k.id == id ? &k : nullptr;
}

SeededNoise::SeededNoise(int32_t seed) : seed_(seed) {
  detail::fillOctaveSeeds(tables_, static_cast<uint32_t>(seed));
  detail::fillSpectrum(tables_, 8, 2.0, 0.5);
}

void SeededNoise::initFbm(int32_t maxOctaves, double lacunarity, double exponent) {
  detail::fillSpectrum(tables_, maxOctaves, lacunarity, exponent);
}

double SeededNoise::noise(int32_t kind, bool twoD, Vec3 p, double time, double octaves, bool absolute,
                          double sampleRadius, double detailAttenuation, int32_t repetition) const {
  const KindInfo* info = findKind(kind);
  if (info == nullptr || !isFinite(p)) return 0.0;
  if (twoD) p.z = 0.0;
  Context c;
  prepare(c, tables_, kindSalt(kind), octaves, sampleRadius, detailAttenuation, repetition, time);
  return finish(evaluate(kind, c, p), *info, absolute);
}

void SeededNoise::noiseMany(int32_t kind, bool twoD, const Vec3* points, std::size_t count, double time,
                            double octaves, bool absolute, double sampleRadius, double detailAttenuation,
                            int32_t repetition, double* out) const {
  const KindInfo* info = findKind(kind);
  if (info == nullptr) {
    for (std::size_t k = 0; k < count; ++k) out[k] = 0.0;
    return;
  }
  Context c;
  prepare(c, tables_, kindSalt(kind), octaves, sampleRadius, detailAttenuation, repetition, time);
  // A point as noise() takes it: 0 when not finite (false), z dropped in 2D.
  const auto take = [twoD](Vec3 p, Vec3& q) {
    if (!isFinite(p)) return false;
    if (twoD) p.z = 0.0;
    q = p;
    return true;
  };
  std::size_t k = 0;
  if (static_cast<Kind>(kind) == Kind::Fbm) {
    for (; k + 1 < count; k += 2) {
      Vec3 p0, p1;
      const bool ok0 = take(points[k], p0), ok1 = take(points[k + 1], p1);
      if (ok0 && ok1) {
        double s0, s1;
        detail::fbmSignedTwo(c, p0, p1, s0, s1);
        out[k] = finish(0.5 + 0.68 * s0, *info, absolute);
        out[k + 1] = finish(0.5 + 0.68 * s1, *info, absolute);
      } else {
        out[k] = ok0 ? finish(evaluate(kind, c, p0), *info, absolute) : 0.0;
        out[k + 1] = ok1 ? finish(evaluate(kind, c, p1), *info, absolute) : 0.0;
      }
    }
  }
  for (; k < count; ++k) {
    Vec3 p;
    out[k] = take(points[k], p) ? finish(evaluate(kind, c, p), *info, absolute) : 0.0;
  }
}

double SeededNoise::basic(Vec3 p) const {
  if (!isFinite(p)) return 0.0;
  const detail::Lattice l{{1.0, 1.0, 1.0}, tables_.offset[0], tables_.seed[0], {}};
  return detail::clamp01(0.5 + 0.5 * l.gradient(p));
}

namespace {
constexpr uint32_t kClassicSeed = 0x2545F491u;
}

ClassicNoise::ClassicNoise() {
  detail::fillOctaveSeeds(tables_, kClassicSeed);
  detail::fillSpectrum(tables_, 8, 2.0, 0.5);
}

void ClassicNoise::initFbm(int32_t maxOctaves, double lacunarity, double exponent) {
  detail::fillSpectrum(tables_, maxOctaves, lacunarity, exponent);
}

double ClassicNoise::ridgedMultifractal(Vec3 p, double octaves, double offset, double gain) const {
  if (!isFinite(p) || !std::isfinite(offset) || !std::isfinite(gain)) return 0.0;
  Context c;
  prepare(c, tables_, 0x52494447u, octaves, 0.0, 0.0, 0, 0.0);
  return detail::clamp01(detail::ridged(c, p, offset, gain));
}

double ClassicNoise::noise(Vec3 p) const {
  if (!isFinite(p)) return 0.0;
  const detail::Lattice l{{1.0, 1.0, 1.0}, tables_.offset[0], tables_.seed[0], {}};
  return detail::clamp01(0.5 + 0.5 * l.gradient(p));
}

namespace {
// The seedless turbulence tables: lacunarity 2, exponent 1 (octave i weighs 2^−i), 32 octaves,
// computed at compile time.
constexpr detail::Tables kTurbulenceTables = [] {
  detail::Tables t;
  detail::fillOctaveSeeds(t, 0x7E8B1D3Fu);
  detail::fillSpectrumRatio(t, detail::kMaxOctaves, 2.0, 1.0, 0.5);
  return t;
}();
}  // namespace

double turbulence(Vec3 p, double octaves, bool absolute) {
  if (!isFinite(p)) return 0.0;
  Context c;
  prepare(c, kTurbulenceTables, 0u, octaves, 0.0, 0.0, 0, 0.0);
  if (absolute) {
    // Σ w·|n| / Σ w: median about 0.21, 99% below 0.46; stretched so the billow tops reach 1.
    double sum = 0.0, norm = 0.0, before = 0.0;
    for (int i = 0; i < c.count; ++i) {
      if (i == c.count - 1 && c.lastFraction < 1.0) before = sum / norm;
      const double w = c.weight[i];
      sum += w * detail::absd(c.octave(i).gradient(p));
      norm += w;
    }
    const double v = c.count > 1 ? detail::blendLast(c, before, sum / norm) : sum / norm;
    return detail::clamp01(v * 1.8);
  }
  return detail::clamp01(0.5 + 0.68 * detail::fbmSigned(c, p));
}

}  // namespace standin::noise
