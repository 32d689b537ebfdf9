// Cellular (Worley) kinds and sparse convolution noise.
//
// All of them place one feature point per lattice cell (cellular.h). F1, F2, F3 are the distances to
// the nearest, second and third feature (lattice units of the octave). Shapes with a bounded reach
// (pits, caps, the smooth minimum) only visit the cells inside that reach. Sparse convolution sums
// a smooth kernel of radius half a cell over random impulses, so only the 2×2×2 cells nearest the
// point can contribute.
#include <cmath>

#include "standin/noise/cellular.h"
#include "standin/noise/kinds.h"

namespace standin::noise::detail {

template <int K>
void nearestOuterShell(uint32_t seed, const Period& period, double jitter, const CellFrame& fr, Nearest<K>& n) {
  const uint32_t primes[3] = {kPrimeX, kPrimeY, kPrimeZ};
  const int32_t periods[3] = {period.x, period.y, period.z};
  auto slab = [&](int axis, int o) {
    const double f = fr.f[axis];
    const double d =
        o < 0 ? f - static_cast<double>(o + 1) + fr.margin : (o > 0 ? static_cast<double>(o) - f + fr.margin : 0.0);
    return d * d;
  };
  for (int oz = -2; oz <= 2; ++oz) {
    for (int oy = -2; oy <= 2; ++oy) {
      for (int ox = -2; ox <= 2; ++ox) {
        if (ox >= -1 && ox <= 1 && oy >= -1 && oy <= 1 && oz >= -1 && oz <= 1) continue;
        if (slab(0, ox) + slab(1, oy) + slab(2, oz) >= n.d2[K - 1]) continue;
        const uint32_t h =
            mix32(seed ^ primeCell(fr.cell[0], ox, periods[0], primes[0]) ^
                  primeCell(fr.cell[1], oy, periods[1], primes[1]) ^ primeCell(fr.cell[2], oz, periods[2], primes[2]));
        const Vec3 fo = featureOffset(h, jitter);
        const Vec3 d{(ox + fo.x) - fr.f[0], (oy + fo.y) - fr.f[1], (oz + fo.z) - fr.f[2]};
        insertFeature(n, d.x * d.x + d.y * d.y + d.z * d.z, h);
      }
    }
  }
}

template void nearestOuterShell<1>(uint32_t, const Period&, double, const CellFrame&, Nearest<1>&);
template void nearestOuterShell<2>(uint32_t, const Period&, double, const CellFrame&, Nearest<2>&);
template void nearestOuterShell<3>(uint32_t, const Period&, double, const CellFrame&, Nearest<3>&);

namespace {

constexpr double kJitter = kCellJitter;

// Fractal cellular kinds draw cells in their first octaves only; finer octaves add gradient-noise
// grain, which looks the same at that scale and costs a fraction of a cell search.
constexpr int kCellOctaves = 3;

template <int K>
Nearest<K> nearestIn(const Lattice& l, const Vec3& p) {
  return nearestFeatures<K>(l.apply(p), l.seed, l.period, kJitter);
}

// Octave weights relative to the first octave (so the first octave's shape reaches full strength).
double relativeWeight(const Context& c, int i) { return c.weight[i] / c.weight[0]; }
// The same, at most 1: for shapes that multiply octaves together (a growing spectrum would flip
// their sign).
double atMostOne(double a) { return a < 1.0 ? a : 1.0; }

// Runs `octave(i, lattice, a_i)` for every octave (a_i the weight relative to octave 0), each
// returning the value after that octave, and blends in the last one. The lattice of octave i comes
// from stream kMain.
template <class F>
double octaveLoop(const Context& c, double start, F&& octave) {
  double value = start, before = start;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = value;
    value = octave(i, c.octave(i), relativeWeight(c, i), value);
  }
  return c.count > 1 ? blendLast(c, before, value) : value;
}

}  // namespace

// 6 Dents: a flat surface (1) with round bowl-shaped pits of random radius and depth: three octaves
// of pits, finer ones shallower, then a faint grain. 0..1, mostly 1.
double dents(const Context& c, const Vec3& p) {
  return octaveLoop(c, 1.0, [&](int i, const Lattice& l, double a, double level) {
    if (i >= kCellOctaves) return level + 0.1 * a * l.gradient(p);
    double pit = 0.0;
    featuresWithin(l.apply(p), l.seed, l.period, kJitter, 0.46, [&](double d2, uint32_t h, const Vec3&) {
      if (cellRandom(h, 2) > 0.7) return;  // some cells have no pit
      const double r = 0.22 + 0.24 * cellRandom(h, 0);
      const double r2 = r * r;
      if (d2 >= r2) return;
      // A bowl with a soft rim: flat bottom toward the centre, steep walls near the edge.
      const double t = 1.0 - d2 / r2;
      const double depth = (1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t)) * (0.55 + 0.45 * cellRandom(h, 1));
      pit = depth > pit ? depth : pit;
    });
    return level * (1.0 - 0.85 * atMostOne(a) * pit);
  });
}

// 9 Hama: pebbles and cobbles packed edge to edge: with r = F1/F2 (0 at a stone's centre, 1 on
// the groove between two stones) each stone is the dome 1 − r⁴ of a random height, flat on top
// and rounding steeply into the groove; a finer octave lays smaller pebbles over them, then grain.
// 0..1, mid 0.55.
double hama(const Context& c, const Vec3& p) {
  const double v = octaveLoop(c, 0.0, [&](int i, const Lattice& l, double a, double sum) {
    if (i >= 2) return sum + 0.12 * a * l.gradient(p);
    const Nearest<2> n = nearestIn<2>(l, p);
    const double r2 = n.d2[0] / n.d2[1];
    const double stone = (1.0 - r2 * r2) * (0.7 + 0.3 * cellRandom(n.hash[0], 0));
    return sum + (i == 0 ? 1.0 : 0.3 * a) * (stone - 0.55);
  });
  return (0.55 + 0.8 * v - 0.03) * (1.0 / 0.93);
}

// 14 Nutous: a knobbly shell: each cell a round knob peaking at its centre (1 − (F1/F2)², which
// reaches 0 on the cell's edge in any slice) sitting on a shell plate (F2 − F1, dark seams); a
// finer octave of smaller knobs, then grain. 0..1, mid 0.4.
double nutous(const Context& c, const Vec3& p) {
  const double v = octaveLoop(c, 0.0, [&](int i, const Lattice& l, double a, double sum) {
    if (i >= 2) return sum + 0.12 * a * l.gradient(p);
    const Nearest<2> n = nearestIn<2>(l, p);
    const double f1 = std::sqrt(n.d2[0]), f2 = std::sqrt(n.d2[1]);
    const double plate = clamp01((f2 - f1) * 4.0);
    const double knob = 1.0 - n.d2[0] / n.d2[1];
    const double shape = 0.3 * (1.0 - (1.0 - plate) * (1.0 - plate)) + 0.7 * knob * knob;
    return sum + (i == 0 ? 1.0 : 0.35 * a) * (shape - 0.45);
  });
  return (0.45 + 1.0 * v + 0.08) * (1.0 / 1.15);
}

// 16 Pezo: a web of wiggly cracks: dark lines where F2 − F1 is small, on a domain warped by a
// smooth vector noise; the first octave cracks along cell edges, finer octaves add hairline cracks
// from ridged gradient noise. 0..1, mostly light.
double pezo(const Context& c, const Vec3& p) {
  const Vec3 q = p + warpField(c, p, kWarpA, 1, 1.3) * 0.25;
  return octaveLoop(c, 1.0, [&](int i, const Lattice& l, double a, double light) {
    double crack;
    if (i == 0) {
      const Nearest<2> n = nearestIn<2>(l, q);
      crack = 1.0 - smoothstep(0.0, 0.08, std::sqrt(n.d2[1]) - std::sqrt(n.d2[0]));
    } else {
      const double t = 1.0 - 6.0 * absd(l.gradient(q));
      crack = t > 0.0 ? (i == 1 ? 0.9 : 0.6) * t * t * t : 0.0;
    }
    return light * (1.0 - 0.85 * atMostOne(a) * crack);
  });
}

// 17 Poxo: scattered pustules: in about half of the cells a raised spherical cap of random radius
// and height on a flat 0 base; the next two octaves add smaller, lower caps, finer ones roughen the
// caps (the base stays flat). 0..1, mostly 0.
double poxo(const Context& c, const Vec3& p) {
  return octaveLoop(c, 0.0, [&](int i, const Lattice& l, double a, double height) {
    if (i >= kCellOctaves) return height * (1.0 + 0.6 * a * l.gradient(p));  // grain on the caps only
    featuresWithin(l.apply(p), l.seed, l.period, kJitter, 0.42, [&](double d2, uint32_t h, const Vec3&) {
      if (cellRandom(h, 2) > 0.5) return;
      const double r = 0.16 + 0.26 * cellRandom(h, 0);
      const double r2 = r * r;
      if (d2 >= r2) return;
      const double cap = std::sqrt(1.0 - d2 / r2) * (0.55 + 0.45 * cellRandom(h, 1)) * a;
      height = cap > height ? cap : height;
    });
    return height;
  });
}

// 24 Cell Voronoi: one uniform value per Voronoi cell (the nearest feature's), flat polygons.
// Single-scale. 0..1.
double cellVoronoi(const Context& c, const Vec3& p) { return cellRandom(nearestIn<1>(c.octave(0), p).hash[0], 3); }

// 25 Displaced Voronoi: F1 on a domain displaced by a smooth vector noise: wobbly cells; two
// octaves of cells, then grain. 0..1, mid 0.5.
double displacedVoronoi(const Context& c, const Vec3& p) {
  const Vec3 q = p + warpField(c, p, kWarpA, 1, 0.5) * 0.45;
  const double v = octaveLoop(c, 0.0, [&](int i, const Lattice& l, double a, double sum) {
    if (i >= 2) return sum + 0.1 * a * l.gradient(q);
    return sum + (i == 0 ? 1.0 : 0.3 * a) * (std::sqrt(nearestIn<1>(l, q).d2[0]) - 0.45);
  });
  return (0.45 + 1.3 * v + 0.06) * (1.0 / 1.19);
}

// 26 Sparse Convolution: two random impulses (amplitude −1..1) per cell convolved with the smooth
// kernel (1 − r²/R²)³, R = half a cell: soft isotropic blobs. Each octave is damped by a further
// 0.6 so the fine blobs stay soft instead of dusting the big ones; impulses fill the first two
// octaves, gradient-noise grain the finer ones. 0..1, mid 0.5.
double sparseConvolution(const Context& c, const Vec3& p) {
  constexpr double kInvRadius2 = 4.0;      // 1 / R², R = half a cell
  constexpr double kInvRms = 1.0 / 0.154;  // the kernel sum's RMS for 2 impulses per cell
  constexpr uint64_t kImpulse[2] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full};
  auto blobs = [&](const Lattice& l) {
    const Vec3 q = l.apply(p);
    int32_t cell[3];
    double f[3];
    split(q.x, cell[0], f[0]);
    split(q.y, cell[1], f[1]);
    split(q.z, cell[2], f[2]);
    const uint32_t primes[3] = {kPrimeX, kPrimeY, kPrimeZ};
    const int32_t periods[3] = {l.period.x, l.period.y, l.period.z};
    // With R = half a cell only the home cell and the neighbour on the point's side matter per axis.
    uint32_t primed[3][2];
    double base[3][2];
    for (int a = 0; a < 3; ++a) {
      const int side = f[a] < 0.5 ? -1 : 1;
      primed[a][0] = primeCell(cell[a], 0, periods[a], primes[a]);
      primed[a][1] = primeCell(cell[a], side, periods[a], primes[a]);
      base[a][0] = (0.5 / 256.0) - f[a];
      base[a][1] = static_cast<double>(side) + (0.5 / 256.0) - f[a];
    }
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) {
      const int bx = k & 1, by = (k >> 1) & 1, bz = (k >> 2) & 1;
      const uint32_t h = mix32(l.seed ^ primed[0][bx] ^ primed[1][by] ^ primed[2][bz]);
      for (const uint64_t m : kImpulse) {
        // The high half of a 64-bit product: every bit of the cell hash reaches it.
        const auto g = static_cast<uint32_t>((static_cast<uint64_t>(h) * m) >> 32);
        const double dx = base[0][bx] + static_cast<double>(g >> 24) * (1.0 / 256.0);
        const double dy = base[1][by] + static_cast<double>((g >> 16) & 255u) * (1.0 / 256.0);
        const double dz = base[2][bz] + static_cast<double>((g >> 8) & 255u) * (1.0 / 256.0);
        // Branch-free: impulses beyond the kernel's reach add exactly 0.
        double t = 1.0 - (dx * dx + dy * dy + dz * dz) * kInvRadius2;
        t = t > 0.0 ? t : 0.0;
        const double amplitude = static_cast<double>(g & 255u) * (2.0 / 256.0) - (255.0 / 256.0);
        sum += amplitude * t * t * t;
      }
    }
    return sum * kInvRms;
  };
  double sum = 0.0, norm = 0.0, before = 0.0, beforeNorm = 1.0, soften = 1.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) {
      before = sum;
      beforeNorm = norm;
    }
    const Lattice l = c.octave(i);
    const double w = c.weight[i] * soften;
    sum += w * (i < 2 ? blobs(l) : 4.0 * l.gradient(p));
    norm += w * w;
    soften *= 0.6;
  }
  const double after = sum / std::sqrt(norm);
  const double v = c.count > 1 ? blendLast(c, before / std::sqrt(beforeNorm), after) : after;
  // The kernel sum is heavy-tailed (sparse blobs): a soft sign keeps the blob tops round instead of
  // clipping them.
  const double x = 3.0 * 0.27 * v;
  return 0.5 + 0.5 * x / (1.0 + absd(x));
}

// 27, 28, 29 Voronoi 1, 2, 3: the distance to the nearest, second and third feature point,
// single-scale cells. 0..1 (F1 is 0 at each feature point).
double voronoi(const Context& c, const Vec3& p, int order) {
  const Lattice l = c.octave(0);
  switch (order) {
    case 1:
      return std::sqrt(nearestIn<1>(l, p).d2[0]) * (1.0 / 1.02);
    case 2:
      return (std::sqrt(nearestIn<2>(l, p).d2[1]) - 0.25) * (1.0 / 0.9);
    default:
      return (std::sqrt(nearestIn<3>(l, p).d2[2]) - 0.42) * (1.0 / 0.82);
  }
}

// 30 Zada: crumpled facets: F2 − F1 rises almost linearly from every cell edge, so each cell is a
// faceted cone with creases along its edges; a second octave crumples the facets, then grain.
// 0..1, mid 0.25 (creases low, cell centres high).
double zada(const Context& c, const Vec3& p) {
  const double v = octaveLoop(c, 0.0, [&](int i, const Lattice& l, double a, double sum) {
    if (i >= 2) return sum + 0.06 * a * l.gradient(p);
    const Nearest<2> n = nearestIn<2>(l, p);
    return sum + (i == 0 ? 1.0 : 0.2 * a) * (std::sqrt(n.d2[1]) - std::sqrt(n.d2[0]) - 0.3);
  });
  return (0.5 + 1.1 * v - 0.11) * (1.0 / 0.98);
}

}  // namespace standin::noise::detail
