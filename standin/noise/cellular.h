// Cellular (Worley) primitives of the noise library (internal header).
//
// One feature point per unit lattice cell, placed at  cell + (1 − jitter)/2 + u·jitter  with u in
// [0, 1)^3 from the cell's hash (10 bits per axis). The k nearest features of a point are found
// exactly: the 3×3×3 block around the point's cell is walked nearest-first (the 2×2×2 cells on the
// point's side, then the rest) and a cell is skipped when the point's distance to the cell's box
// already exceeds the k-th best distance; when the k-th best still reaches past the block, the
// 5×5×5 shell is walked the same way. Distances are in lattice units; all arithmetic is basic float64.
#pragma once

#include <cstdint>

#include "standin/noise/lattice.h"
#include "standin/util/math.h"

namespace standin::noise::detail {

// The jitter of every cellular kind: features keep a tenth of a cell away from their cell's faces.
inline constexpr double kCellJitter = 0.8;

// The feature of a cell from its hash: the offset of the feature point from the cell's lower corner.
// Coordinates are margin + k·jitter/1024 for 10-bit k, margin = (1 − jitter)/2.
KORVELIN_NOISE_INLINE Vec3 featureOffset(uint32_t h, double jitter) {
  const double m = (1.0 - jitter) * 0.5, step = jitter * (1.0 / 1024.0);
  return {m + static_cast<double>(h >> 22) * step, m + static_cast<double>((h >> 12) & 1023u) * step,
          m + static_cast<double>((h >> 2) & 1023u) * step};
}

// A second, independent random value of a cell in [0, 1) (radii, presence, shades).
inline double cellRandom(uint32_t h, uint32_t which) { return unitFromHash(mix32(h ^ (0x68E31DA4u * (which + 1u)))); }

// The point's place in the lattice: home cell, fraction, the primed coordinates of the 3×3×3
// block's cells, the near side per axis and the squared distances to the slabs of neighbours.
struct CellFrame {
  int32_t cell[3];
  double f[3];
  uint32_t primed[3][3];  // [axis][offset + 1]
  double bound[3][3];     // [axis][offset + 1]: least squared distance along the axis to a feature of that slab
  double base[3][3];      // [axis][offset + 1]: offset + margin − f, the feature's least coordinate minus the point's
  double scale;           // jitter / 1024: lattice units per step of a 10-bit feature coordinate
  int near[3];            // −1 or +1: the neighbour slab on the point's side of the home cell
  double margin;          // (1 − jitter)/2: how far features stay inside their cells
};

// `jitter` in (0, 1]: features keep (1 − jitter)/2 away from their cell's faces, which tightens the
// bounds of the neighbouring slabs.
KORVELIN_NOISE_INLINE void cellFrame(const Vec3& p, const Period& period, double jitter, CellFrame& fr) {
  split(p.x, fr.cell[0], fr.f[0]);
  split(p.y, fr.cell[1], fr.f[1]);
  split(p.z, fr.cell[2], fr.f[2]);
  const uint32_t primes[3] = {kPrimeX, kPrimeY, kPrimeZ};
  const int32_t periods[3] = {period.x, period.y, period.z};
  for (int a = 0; a < 3; ++a) {
    if (periods[a] > 0) {
      for (int o = -1; o <= 1; ++o) fr.primed[a][o + 1] = primeCell(fr.cell[a], o, periods[a], primes[a]);
    } else {
      const uint32_t c = static_cast<uint32_t>(fr.cell[a]) * primes[a];
      fr.primed[a][0] = c - primes[a];
      fr.primed[a][1] = c;
      fr.primed[a][2] = c + primes[a];
    }
    const double f = fr.f[a], m = (1.0 - jitter) * 0.5;
    fr.bound[a][0] = (f + m) * (f + m);
    fr.bound[a][1] = 0.0;
    fr.bound[a][2] = (1.0 - f + m) * (1.0 - f + m);
    fr.base[a][0] = -1.0 + m - f;
    fr.base[a][1] = m - f;
    fr.base[a][2] = 1.0 + m - f;
    fr.near[a] = f < 0.5 ? -1 : 1;
    fr.margin = m;
  }
  fr.scale = jitter * (1.0 / 1024.0);
}

// Visits one cell of the block at offset (ox, oy, oz) unless its box lies beyond `radius2`.
template <class F>
KORVELIN_NOISE_INLINE void visitCell(const CellFrame& fr, uint32_t seed, int ox, int oy, int oz, double& radius2,
                                     F& visit) {
  const double bound = fr.bound[0][ox + 1] + fr.bound[1][oy + 1] + fr.bound[2][oz + 1];
  if (bound >= radius2) return;
  const uint32_t h = mix32(seed ^ fr.primed[0][ox + 1] ^ fr.primed[1][oy + 1] ^ fr.primed[2][oz + 1]);
  // The same point as featureOffset(h, jitter) gives, relative to p, with the constant parts folded.
  const Vec3 d{fr.base[0][ox + 1] + static_cast<double>(h >> 22) * fr.scale,
               fr.base[1][oy + 1] + static_cast<double>((h >> 12) & 1023u) * fr.scale,
               fr.base[2][oz + 1] + static_cast<double>((h >> 2) & 1023u) * fr.scale};
  radius2 = visit(d.x * d.x + d.y * d.y + d.z * d.z, h, d);
}

// Walks the features of the 3×3×3 block nearest-first, calling `visit(d2, hash, delta)` for each
// (delta: feature minus point, lattice units); `visit` returns the squared radius that still
// matters, and cells whose box lies beyond it are skipped. The 2×2×2 cells on the point's side come
// first; every other cell of the block is at least half a cell away, so one comparison usually
// skips all 19. Returns the final radius. Features beyond the block are not visited (a radius up
// to 1 is always covered).
template <class F>
KORVELIN_NOISE_INLINE double walkFeatures(const CellFrame& fr, uint32_t seed, double radius2, F&& visit) {
  const int nx = fr.near[0], ny = fr.near[1], nz = fr.near[2];
  visitCell(fr, seed, 0, 0, 0, radius2, visit);
  visitCell(fr, seed, nx, 0, 0, radius2, visit);
  visitCell(fr, seed, 0, ny, 0, radius2, visit);
  visitCell(fr, seed, 0, 0, nz, radius2, visit);
  visitCell(fr, seed, nx, ny, 0, radius2, visit);
  visitCell(fr, seed, nx, 0, nz, radius2, visit);
  visitCell(fr, seed, 0, ny, nz, radius2, visit);
  visitCell(fr, seed, nx, ny, nz, radius2, visit);
  // Every other cell of the block lies across the far slab of one, two or three axes; a group is
  // skipped when those slabs alone already lie beyond the radius.
  const int nearOf[3] = {nx, ny, nz};
  const double far[3] = {fr.bound[0][1 - nx], fr.bound[1][1 - ny], fr.bound[2][1 - nz]};
  for (int a = 0; a < 3; ++a) {
    if (far[a] >= radius2) continue;
    const int b = a == 0 ? 1 : 0, c = a == 2 ? 1 : 2;
    for (int k = 0; k < 4; ++k) {
      int o[3];
      o[a] = -nearOf[a];
      o[b] = (k & 1) ? nearOf[b] : 0;
      o[c] = (k & 2) ? nearOf[c] : 0;
      visitCell(fr, seed, o[0], o[1], o[2], radius2, visit);
    }
  }
  for (int a = 0; a < 3; ++a) {
    const int b = a == 2 ? 0 : a + 1;  // pairs (0,1), (1,2), (2,0)
    if (far[a] + far[b] >= radius2) continue;
    const int c = 3 - a - b;
    for (int k = 0; k < 2; ++k) {
      int o[3];
      o[a] = -nearOf[a];
      o[b] = -nearOf[b];
      o[c] = k ? nearOf[c] : 0;
      visitCell(fr, seed, o[0], o[1], o[2], radius2, visit);
    }
  }
  if (far[0] + far[1] + far[2] < radius2) visitCell(fr, seed, -nx, -ny, -nz, radius2, visit);
  return radius2;
}

// The k nearest features (k = 1..3), nearest first.
template <int K>
struct Nearest {
  double d2[K];      // squared distances, ascending
  uint32_t hash[K];  // the features' cell hashes
};

// Inserts a feature by carrying the larger of each pair forward: no data-dependent branches.
template <int K>
KORVELIN_NOISE_INLINE void insertFeature(Nearest<K>& n, double d2, uint32_t h) {
  for (int k = 0; k < K; ++k) {
    const bool closer = d2 < n.d2[k];
    const double keptD = closer ? d2 : n.d2[k];
    const uint32_t keptH = closer ? h : n.hash[k];
    d2 = closer ? n.d2[k] : d2;
    h = closer ? n.hash[k] : h;
    n.d2[k] = keptD;
    n.hash[k] = keptH;
  }
}

// The features of the 5×5×5 shell around the block, for the rare points whose k-th nearest lies
// further than the block reaches.
template <int K>
void nearestOuterShell(uint32_t seed, const Period& period, double jitter, const CellFrame& fr, Nearest<K>& n);

// The k nearest features of lattice point p, exactly.
template <int K>
KORVELIN_NOISE_INLINE Nearest<K> nearestFeatures(const Vec3& p, uint32_t seed, const Period& period, double jitter) {
  Nearest<K> n;
  for (int k = 0; k < K; ++k) {
    n.d2[k] = 1.0e30;
    n.hash[k] = 0;
  }
  CellFrame fr;
  cellFrame(p, period, jitter, fr);
  walkFeatures(fr, seed, 1.0e30, [&n](double d2, uint32_t h, const Vec3&) {
    insertFeature(n, d2, h);
    return n.d2[K - 1];
  });
  // The nearest point outside the block is at least this far (squared).
  double shell = 4.0;
  for (int a = 0; a < 3; ++a) {
    const double reach = (fr.f[a] + 1.0 < 2.0 - fr.f[a] ? fr.f[a] + 1.0 : 2.0 - fr.f[a]) + fr.margin;
    if (reach * reach < shell) shell = reach * reach;
  }
  if (n.d2[K - 1] > shell) nearestOuterShell(seed, period, jitter, fr, n);
  return n;
}

// Calls fn(d2, hash, delta) for every feature within `radius` (at most 1 cell) of lattice point p.
template <class F>
KORVELIN_NOISE_INLINE void featuresWithin(const Vec3& p, uint32_t seed, const Period& period, double jitter,
                                          double radius, F&& fn) {
  CellFrame fr;
  cellFrame(p, period, jitter, fr);
  const double r2 = radius * radius;
  walkFeatures(fr, seed, r2, [&](double d2, uint32_t h, const Vec3& d) {
    if (d2 < r2) fn(d2, h, d);
    return r2;
  });
}

// The feature point of the cell containing lattice point q, in lattice units.
inline Vec3 featurePointOfCell(const Vec3& q, uint32_t seed, const Period& period, double jitter) {
  CellFrame fr;
  cellFrame(q, period, jitter, fr);
  const uint32_t h = mix32(seed ^ fr.primed[0][1] ^ fr.primed[1][1] ^ fr.primed[2][1]);
  const Vec3 fo = featureOffset(h, jitter);
  return {fr.cell[0] + fo.x, fr.cell[1] + fo.y, fr.cell[2] + fo.z};
}

}  // namespace standin::noise::detail
