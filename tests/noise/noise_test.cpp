// The noise library: one table of properties over every kind, then the kinds' promised characters.
#include "standin/noise/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "standin/noise/cellular.h"
#include "standin/noise/kinds.h"

namespace {

using standin::Vec3;
using standin::noise::ClassicNoise;
using standin::noise::findKind;
using standin::noise::KindInfo;
using standin::noise::kinds;
using standin::noise::SeededNoise;

// The rock generator's call: 5 octaves, sample radius 2.5, detail attenuation 0.25, no repetition.
double moduleCall(const SeededNoise& gen, int32_t kind, const Vec3& p, double octaves = 5.0, bool absolute = false,
                  double time = 0.0, int32_t repetition = 0) {
  // The literal false is the two-dimensional flag, and 2.5 and 0.25 are pinned here, so a test can
  // vary just octaves, the absolute flag, time and repetition. Tests that need another radius,
  // attenuation or the flat mode call gen.noise directly.
  return gen.noise(kind, false, p, time, octaves, absolute, 2.5, 0.25, repetition);
}

// Gives all seeded tests the same octave setup, so two generators made here differ in nothing but
// their seed. Tests that compare seeds or repeat a seed rely on that.
SeededNoise moduleGenerator(int32_t seed) {
  SeededNoise gen(seed);
  gen.initFbm(18, 2.0, 0.5);
  return gen;
}

// Points across ±1000: random ones, negative ones, integer lattice points and half-integers, near
// the origin and far from it.
std::vector<Vec3> spreadPoints(size_t randomCount) {
  // The result holds randomCount wide points, half as many near ones and 24 fixed ones, so
  // spreadPoints(200) returns 324. The thresholds written as a share of pts.size() count all of
  // them.
  std::vector<Vec3> pts;
  // The fixed engine seed makes equal calls return equal points in equal order, which lets tests
  // compare results index by index and keeps a failure repeatable.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> wide(-1000.0, 1000.0), near(-3.0, 3.0);
  for (size_t i = 0; i < randomCount; ++i) pts.push_back({wide(rng), wide(rng), wide(rng)});
  for (size_t i = 0; i < randomCount / 2; ++i) pts.push_back({near(rng), near(rng), near(rng)});
  for (const double v : {0.0, 1.0, -1.0, 7.0, -256.0, 256.0, 999.0, -1000.0}) {
    // Each v gives a lattice point on the diagonal, one with mixed signs, and one whose x and y
    // sit halfway between lattice points. For v = 7 these are (7, 7, 7), (7, -7, 3.5) and (7.5,
    // 6.5, 7).
    pts.push_back({v, v, v});
    pts.push_back({v, -v, 0.5 * v});
    pts.push_back({v + 0.5, v - 0.5, v});
  }
  return pts;
}

}  // namespace

namespace standin::noise {
// Readable test names and failure messages for the kind table's rows.
void PrintTo(const KindInfo& k, std::ostream* os) { *os << k.id << " " << k.label; }
}  // namespace standin::noise

namespace {

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs with the
// same bit pattern, which == would reject.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// GoogleTest accepts only letters, digits and underscores in a parameter name and needs the names
// to be unique. The id in front keeps them unique even if two labels become alike after
// replacement: id 27 with "Voronoi 1" becomes 27_Voronoi_1.
std::string kindName(const testing::TestParamInfo<KindInfo>& info) {
  std::string s = std::to_string(info.param.id) + "_" + info.param.label;
  for (char& ch : s) {
    // std::isalnum is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The table of kinds.

TEST(NoiseKindTable, ListsEveryHostKindInIdOrderWithItsLabel) {
  const std::vector<std::pair<int32_t, std::string>> expected = {{1, "Box Noise"},
                                                                 {2, "Blistered Turbulence"},
                                                                 {3, "Buya"},
                                                                 {4, "Cell Noise"},
                                                                 {5, "Cranal"},
                                                                 {6, "Dents"},
                                                                 {7, "Displaced Turbulence"},
                                                                 {8, "fBm"},
                                                                 {9, "Hama"},
                                                                 {10, "Luka"},
                                                                 {11, "Mod Noise"},
                                                                 {12, "Naki"},
                                                                 {13, "Noise"},
                                                                 {14, "Nutous"},
                                                                 {15, "Ober"},
                                                                 {16, "Pezo"},
                                                                 {17, "Poxo"},
                                                                 {19, "Sema"},
                                                                 {20, "Stupl"},
                                                                 {21, "Turbulence"},
                                                                 {22, "VL Noise"},
                                                                 {23, "Wavy Turbulence"},
                                                                 {24, "Cell Voronoi"},
                                                                 {25, "Displaced Voronoi"},
                                                                 {26, "Sparse Convolution"},
                                                                 {27, "Voronoi 1"},
                                                                 {28, "Voronoi 2"},
                                                                 {29, "Voronoi 3"},
                                                                 {30, "Zada"},
                                                                 {31, "Fire"},
                                                                 {32, "Electric"},
                                                                 {33, "Gaseous"}};
  // This must stop the test on a mismatch, because the loop below indexes kinds() by positions of
  // the expected list.
  ASSERT_EQ(kinds().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(kinds()[i].id, expected[i].first);
    EXPECT_EQ(std::string(kinds()[i].label), expected[i].second);
    const KindInfo* found = findKind(expected[i].first);
    ASSERT_NE(found, nullptr);
    // Comparing addresses requires findKind to return the table's own row rather than a copy, and
    // kinds() to refer to the same storage on each call.
    EXPECT_EQ(found, &kinds()[i]);
    EXPECT_LT(found->low, found->high);
    // The midpoint may coincide with either end of the range, so a kind whose values start at
    // their midpoint is valid.
    EXPECT_GE(found->mid, found->low);
    EXPECT_LE(found->mid, found->high);
  }
  // 18 is the gap inside the id sequence, 0 and 34 lie just outside its ends, and the extreme
  // negative id would break a lookup that turned the id into an index without checking it.
  for (const int32_t unknown : {0, 18, 34, -1, 400, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(findKind(unknown), nullptr) << unknown;
  }
}

TEST(NoiseKindTable, AbsoluteAndAnimationFlagsMatchTheHost) {
  // The set names the exceptions, so a new kind is expected to support the absolute flag unless
  // its id is added here.
  const std::set<int32_t> absoluteNotApplicable = {4, 11, 13, 19, 24, 31, 32, 33};
  for (const KindInfo& k : kinds()) {
    EXPECT_EQ(k.absoluteApplies, absoluteNotApplicable.count(k.id) == 0) << k.label;
  }
  EXPECT_TRUE(findKind(31)->animated);
}

// ---------------------------------------------------------------------------------------------
// One table of properties over every kind.

class EveryKind : public testing::TestWithParam<KindInfo> {};

TEST_P(EveryKind, IsDeterministicAcrossGeneratorsAndThreads) {
  const KindInfo& k = GetParam();
  const std::vector<Vec3> pts = spreadPoints(150);
  // Two separately built generators with one seed show that the values depend on the seed and not
  // on the object.
  const SeededNoise a = moduleGenerator(17), b = moduleGenerator(17);
  std::vector<double> expected(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    expected[i] = moduleCall(a, k.id, pts[i]);
    ASSERT_TRUE(sameBits(expected[i], moduleCall(b, k.id, pts[i]))) << k.label << " at point " << i;
  }
  // Four threads on one generator, each over every point.
  std::vector<std::vector<double>> results(4, std::vector<double>(pts.size()));
  // The result vectors are fully sized before any thread starts, and each thread writes to its own
  // one. No lock is needed, and the references the threads hold stay valid.
  std::vector<std::thread> threads;
  for (auto& out : results) {
    // The shared generator is read by all four threads at once, so noise() must not keep scratch
    // state or a cache in it without synchronisation. The id is captured by value, the larger
    // objects by reference.
    threads.emplace_back([&a, &pts, &out, id = k.id] {
      for (size_t i = 0; i < pts.size(); ++i) out[i] = moduleCall(a, id, pts[i]);
    });
  }
  // Joining comes before the comparison, since reading a result vector while its thread still
  // writes would be a data race.
  for (std::thread& t : threads) t.join();
  for (const auto& out : results) {
    for (size_t i = 0; i < pts.size(); ++i) ASSERT_TRUE(sameBits(expected[i], out[i])) << k.label << " at point " << i;
  }
}

TEST_P(EveryKind, IsFiniteInItsRangeAndNotFlat) {
  const KindInfo& k = GetParam();
  const SeededNoise gen = moduleGenerator(3);
  // The extremes start inverted, so the first plain value replaces both.
  double lo = 1e300, hi = -1e300;
  for (const Vec3& p : spreadPoints(300)) {
    for (const bool absolute : {false, true}) {
      const double v = moduleCall(gen, k.id, p, 5.0, absolute);
      ASSERT_TRUE(std::isfinite(v)) << k.label << " at " << p.x << ", " << p.y << ", " << p.z;
      ASSERT_GE(v, k.low) << k.label;
      ASSERT_LE(v, k.high) << k.label;
      // Folded values must stay in range too, but they are left out of the spread, which measures
      // the plain pattern alone.
      if (!absolute) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  }
  // A broken kind collapses to a constant or a sliver of its range.
  EXPECT_GT(hi - lo, 0.5 * (k.high - k.low)) << k.label << " spans only " << lo << ".." << hi;
}

TEST_P(EveryKind, TheSeedChangesThePattern) {
  const KindInfo& k = GetParam();
  // The negative seed checks that the sign takes part: -7 has to give a pattern of its own.
  const SeededNoise a = moduleGenerator(1), b = moduleGenerator(2), c = moduleGenerator(-7);
  const std::vector<Vec3> pts = spreadPoints(200);
  size_t differAB = 0, differAC = 0;
  for (const Vec3& p : pts) {
    const double va = moduleCall(a, k.id, p);
    // Each comparison adds 0 or 1, so the counters hold the number of points where the two seeds
    // disagree.
    differAB += va != moduleCall(b, k.id, p);
    differAC += va != moduleCall(c, k.id, p);
  }
  // Kinds with flat regions (pits, caps, arcs) agree wherever both seeds are flat.
  EXPECT_GT(differAB, pts.size() / 4) << k.label;
  // With 324 points, at least 82 must differ.
  EXPECT_GT(differAC, pts.size() / 4) << k.label;
}

TEST_P(EveryKind, FractionalOctavesLieBetweenTheirWholeNeighbours) {
  const KindInfo& k = GetParam();
  // These three run their sum through a periodic or folded shape, so a fraction morphs the pattern
  // rather than cross-fading it.
  const bool morphs = k.id == 11 || k.id == 23 || k.id == 32;
  const SeededNoise gen = moduleGenerator(5);
  size_t third = 0, samples = 0;
  for (const Vec3& p : spreadPoints(60)) {
    for (const double whole : {1.0, 2.0, 4.0}) {
      // The pairs are 1 and 2, 2 and 3, and 4 and 5 octaves, with the fractional sample at 1.4,
      // 2.4 and 4.4.
      const double lo = moduleCall(gen, k.id, p, whole), hi = moduleCall(gen, k.id, p, whole + 1.0);
      const double mid = moduleCall(gen, k.id, p, whole + 0.4);
      ++samples;
      // This is counted before the skip below, so the morphing kinds miss the bounds check but
      // still have to show that the fraction matters if they are fractal.
      third += mid != lo && mid != hi;
      if (morphs) continue;
      EXPECT_GE(mid, std::min(lo, hi) - 1e-12) << k.label << " octaves " << whole;
      EXPECT_LE(mid, std::max(lo, hi) + 1e-12) << k.label << " octaves " << whole;
    }
  }
  // The fraction must matter: neither neighbour where the octaves add detail.
  if (k.fractal) {
    // 114 points at three octave counts make 342 samples, so at least 18 must differ from both
    // neighbours. The low bar leaves room for points where the extra octave changes nothing.
    EXPECT_GT(third, samples / 20) << k.label;
  }
}

TEST_P(EveryKind, OctavesAddDetailToFractalKindsOnly) {
  const KindInfo& k = GetParam();
  const SeededNoise gen = moduleGenerator(5);
  size_t differ = 0;
  const std::vector<Vec3> pts = spreadPoints(100);
  // Exact comparison is intended: a kind that is not fractal must ignore the octave count
  // completely, down to the last bit of its value.
  for (const Vec3& p : pts) differ += moduleCall(gen, k.id, p, 1.0) != moduleCall(gen, k.id, p, 5.0);
  if (k.fractal) {
    EXPECT_GT(differ, pts.size() / 10) << k.label;
  } else {
    EXPECT_EQ(differ, 0u) << k.label;
  }
}

TEST_P(EveryKind, TheAbsoluteFlagFoldsWhereItAppliesOnly) {
  const KindInfo& k = GetParam();
  const SeededNoise gen = moduleGenerator(8);
  size_t differ = 0;
  const std::vector<Vec3> pts = spreadPoints(100);
  for (const Vec3& p : pts) {
    const double plain = moduleCall(gen, k.id, p), folded = moduleCall(gen, k.id, p, 5.0, true);
    differ += plain != folded;
    if (k.absoluteApplies) {
      // Folding measures the distance from the midpoint and scales it by the longer side, so the
      // farther end of a 0..1 range maps to 1. With mid 0.5, a plain 0.2 becomes 0.3 / 0.5 = 0.6.
      // The divisor is at least 0.5 for any midpoint, so it cannot be zero.
      EXPECT_NEAR(folded, std::abs(plain - k.mid) / std::max(k.mid, 1.0 - k.mid), 1e-12) << k.label;
    }
  }
  if (k.absoluteApplies) {
    EXPECT_GT(differ, pts.size() / 4) << k.label;
  } else {
    // Where the flag does not apply it must be ignored outright, so a single differing point fails
    // the test.
    EXPECT_EQ(differ, 0u) << k.label;
  }
}

TEST_P(EveryKind, TimeMovesTheAnimatedKindsOnly) {
  const KindInfo& k = GetParam();
  const SeededNoise gen = moduleGenerator(9);
  size_t differ = 0;
  const std::vector<Vec3> pts = spreadPoints(100);
  for (const Vec3& p : pts)
    differ += moduleCall(gen, k.id, p, 5.0, false, 0.0) != moduleCall(gen, k.id, p, 5.0, false, 1.5);
  if (k.animated) {
    EXPECT_GT(differ, pts.size() / 10) << k.label;
  } else {
    // A still kind may not react to time at all, not even by rounding.
    EXPECT_EQ(differ, 0u) << k.label;
  }
}

TEST_P(EveryKind, RepetitionMakesThePatternPeriodic) {
  const KindInfo& k = GetParam();
  const SeededNoise gen = moduleGenerator(11);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-20.0, 20.0);
  for (const int32_t period : {1, 3, 8}) {
    for (int i = 0; i < 40; ++i) {
      const Vec3 p{u(rng), u(rng), u(rng)};
      // The non-zero time makes the animated kinds prove that they stay periodic while they move.
      const double v = moduleCall(gen, k.id, p, 5.0, false, 0.7, period);
      const double r = static_cast<double>(period);
      // The shifts cover one period forward, one back, two at once and a diagonal. For period 3
      // they are (3, 0, 0), (0, -3, 0), (0, 0, 6) and (3, 3, -3).
      for (const Vec3& shift : {Vec3{r, 0, 0}, Vec3{0, -r, 0}, Vec3{0, 0, 2 * r}, Vec3{r, r, -r}}) {
        // A tolerance is needed because adding the shift rounds the coordinates, so the wrapped
        // position can differ in its last bits.
        EXPECT_NEAR(moduleCall(gen, k.id, p + shift, 5.0, false, 0.7, period), v, 1e-9)
            << k.label << " period " << period << " at " << p.x << ", " << p.y << ", " << p.z;
      }
    }
  }
  // Without repetition the same shift gives another value somewhere.
  size_t differ = 0;
  for (int i = 0; i < 100; ++i) {
    const Vec3 p{u(rng), u(rng), u(rng)};
    // This is the control: repetition is left at its default 0, and a shift of 3, which was a full
    // period above, must now change the value.
    differ += moduleCall(gen, k.id, p) != moduleCall(gen, k.id, p + Vec3{3, 0, 0});
  }
  EXPECT_GT(differ, 10u) << k.label;
}

TEST_P(EveryKind, TheTwoDimensionalFlagIgnoresZ) {
  const KindInfo& k = GetParam();
  const SeededNoise gen = moduleGenerator(12);
  for (const Vec3& p : spreadPoints(40)) {
    // Apart from the two-dimensional flag, these are the arguments moduleCall passes by default.
    const double flat = gen.noise(k.id, true, p, 0.0, 5.0, false, 2.5, 0.25, 0);
    EXPECT_TRUE(sameBits(flat, gen.noise(k.id, true, {p.x, p.y, p.z + 13.25}, 0.0, 5.0, false, 2.5, 0.25, 0)));
    // The flat pattern is defined as the z = 0 slice of the solid one, so both paths have to agree
    // bit for bit.
    EXPECT_TRUE(sameBits(flat, gen.noise(k.id, false, {p.x, p.y, 0.0}, 0.0, 5.0, false, 2.5, 0.25, 0)));
  }
}

// A row added to kinds() runs through all the properties above by itself. The expected list, the
// set of absolute exceptions and the morphing ids are kept by hand and may need an entry as well.
INSTANTIATE_TEST_SUITE_P(Noise, EveryKind, testing::ValuesIn(kinds().begin(), kinds().end()), kindName);

TEST(NoiseKinds, NoTwoKindsAreIdentical) {
  const SeededNoise gen = moduleGenerator(4);
  const std::vector<Vec3> pts = spreadPoints(40);
  std::vector<std::vector<double>> values;
  for (const KindInfo& k : kinds()) {
    std::vector<double> v;
    for (const Vec3& p : pts) v.push_back(moduleCall(gen, k.id, p));
    values.push_back(v);
  }
  for (size_t a = 0; a < values.size(); ++a) {
    for (size_t b = a + 1; b < values.size(); ++b) {
      size_t differ = 0;
      for (size_t i = 0; i < pts.size(); ++i) differ += values[a][i] != values[b][i];
      // Some agreement is allowed, since two kinds may share flat stretches. With 84 points, each
      // pair must differ at 22 or more.
      EXPECT_GT(differ, pts.size() / 4) << kinds()[a].label << " and " << kinds()[b].label;
    }
  }
}

TEST(NoiseKinds, UnknownKindsAndNonFinitePointsGiveZero) {
  const SeededNoise gen = moduleGenerator(1);
  for (const int32_t id : {0, 18, 34, -1, 400}) {
    EXPECT_EQ(moduleCall(gen, id, {0.3, 0.4, 0.5}), 0.0) << id;
    // The second call turns on the flat mode, the absolute flag and repetition, so none of these
    // may turn the zero of an unknown id into something else.
    EXPECT_EQ(gen.noise(id, true, {10.3, -4.4, 0.5}, 1.0, 2.5, true, 0.0, 0.0, 4), 0.0) << id;
  }
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (const KindInfo& k : kinds()) {
    // One bad coordinate is enough to give zero. NaN is tried in x and infinity in y.
    EXPECT_EQ(moduleCall(gen, k.id, {nan, 0.0, 0.0}), 0.0) << k.label;
    EXPECT_EQ(moduleCall(gen, k.id, {0.0, inf, 0.0}), 0.0) << k.label;
  }
}

TEST(NoiseKinds, OddArgumentsStaySound) {
  // Huge coordinates wrap the lattice, odd octave counts and factors clamp; nothing leaves the range.
  SeededNoise gen(6);
  // These settings are far outside the usual 18, 2.0 and 0.5, so the generator starts from clamped
  // values before the odd arguments below are added.
  gen.initFbm(400, 1e9, -50.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const KindInfo& k : kinds()) {
    // The second point straddles the limits of a 32-bit integer: its x floors to -2147483649,
    // which no longer fits. 1e300 does not fit a 64-bit integer either, so a plain cast of the
    // coordinate would be undefined.
    for (const Vec3& p : {Vec3{1e12, -3e15, 7e9}, Vec3{-2147483648.5, 2147483647.5, 0.25}, Vec3{1e300, 0, 0}}) {
      for (const double octaves : {-3.0, 0.0, 0.5, 40.0, nan}) {
        // Time and sample radius are NaN, and attenuation and repetition are negative, all in one
        // call, so the handling of one must not depend on another being sensible.
        const double v = gen.noise(k.id, false, p, nan, octaves, true, nan, -5.0, -3);
        EXPECT_TRUE(std::isfinite(v)) << k.label;
        EXPECT_GE(v, k.low) << k.label;
        EXPECT_LE(v, k.high) << k.label;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Characters the kinds promise.

TEST(NoiseCharacter, CellNoiseIsConstantInsideEachUnitCell) {
  const SeededNoise gen = moduleGenerator(21);
  std::mt19937_64 rng(3);
  // Stopping short of 1 keeps the sum below the next integer after rounding, even for the cell at
  // 999.
  std::uniform_real_distribution<double> inCell(0.0, 0.999999);
  std::set<double> cellValues;
  // Negative cells catch truncation in place of floor: x = -0.5 belongs to cell -1, but truncation
  // would put it in cell 0.
  for (const Vec3& cell : {Vec3{3, -2, 5}, Vec3{-1, -1, -1}, Vec3{0, 0, 0}, Vec3{-700, 12, 999}}) {
    // The reference is taken at the cell's lowest corner, so the lower boundary has to belong to
    // the cell.
    const double v = moduleCall(gen, 4, cell);
    for (int i = 0; i < 50; ++i) {
      const Vec3 p = cell + Vec3{inCell(rng), inCell(rng), inCell(rng)};
      ASSERT_EQ(moduleCall(gen, 4, p), v) << "cell " << cell.x << ", " << cell.y << ", " << cell.z;
    }
    cellValues.insert(v);
  }
  // The set merges equal values, so a size of 4 means that all four cells differ.
  EXPECT_EQ(cellValues.size(), 4u);  // neighbouring and distant cells differ
}

TEST(NoiseCharacter, Voronoi1IsZeroAtItsFeaturePoints) {
  const SeededNoise gen = moduleGenerator(22);
  const standin::noise::detail::Lattice l = standin::noise::detail::kindLattice(gen.tables(), 27, 0);
  for (const Vec3& near : {Vec3{0.5, 0.5, 0.5}, Vec3{-3.2, 7.7, -0.1}, Vec3{250.0, -999.5, 13.0}}) {
    // The feature point of the lattice cell under `near`, back in the generator's space.
    const Vec3 q = standin::noise::detail::featurePointOfCell(l.apply(near), l.seed, l.period,
                                                              standin::noise::detail::kCellJitter);
    // This inverts the lattice's scale and offset, p = (q - offset) / scale. With scale 2 and
    // offset 0.5, q = 3.5 leads back to 1.5. It has to follow any change to Lattice::apply.
    const Vec3 feature{(q.x - l.offset.x) / l.scale.x, (q.y - l.offset.y) / l.scale.y, (q.z - l.offset.z) / l.scale.z};
    EXPECT_NEAR(moduleCall(gen, 27, feature), 0.0, 1e-9);
    // And it rises away from it.
    EXPECT_GT(moduleCall(gen, 27, feature + Vec3{0.05, 0.0, 0.0}), 0.02);
    EXPECT_GT(moduleCall(gen, 27, feature + Vec3{0.0, -0.05, 0.05}), 0.02);
  }
}

TEST(NoiseCharacter, VoronoiDistancesAreOrdered) {
  const SeededNoise gen = moduleGenerator(23);
  for (const Vec3& p : spreadPoints(100)) {
    const auto l = standin::noise::detail::kindLattice(gen.tables(), 27, 0);
    const auto n =
        standin::noise::detail::nearestFeatures<3>(l.apply(p), l.seed, l.period, standin::noise::detail::kCellJitter);
    // The distances are squared, which keeps their order, so no square root is needed.
    EXPECT_LE(n.d2[0], n.d2[1]);
    EXPECT_LE(n.d2[1], n.d2[2]);
  }
}

TEST(NoiseCharacter, CellSearchFindsTheTrueNearestFeatures) {
  // Against a brute-force scan of the 7×7×7 cells around the point.
  using namespace standin::noise::detail;
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(-50.0, 50.0);
  const uint32_t seed = 0xABCDEF12u;
  for (int i = 0; i < 3000; ++i) {
    const Vec3 p{u(rng), u(rng), u(rng)};
    // The template argument is the number of neighbours kept, and the three ranks are compared
    // with the scan below.
    const Nearest<3> n = nearestFeatures<3>(p, seed, {}, kCellJitter);
    std::vector<double> d2;
    const Vec3 base{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
    for (int z = -3; z <= 3; ++z) {
      for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
          // Adding 0.5 aims at the middle of the cell, so rounding cannot slip into a neighbour.
          // The scan reaches at least 3 units from p in each direction and yields 343 candidates.
          const Vec3 f = featurePointOfCell(base + Vec3{x + 0.5, y + 0.5, z + 0.5}, seed, {}, kCellJitter);
          d2.push_back(dot(f - p, f - p));
        }
      }
    }
    // Sorting puts the true nearest distances at ranks 0 to 2, the order in which the search
    // reports them.
    std::sort(d2.begin(), d2.end());
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(n.d2[k], d2[static_cast<size_t>(k)], 1e-12) << "point " << i << " rank " << k;
  }
}

TEST(NoiseCharacter, ModNoiseJumps) {
  const SeededNoise gen = moduleGenerator(24);
  int jumps = 0;
  double previous = moduleCall(gen, 11, {0.0, 0.3, 0.7});
  // The walk covers x from 0 to 4 in steps of 0.001. Each x is computed from i, so no rounding
  // error builds up along the way.
  for (int i = 1; i <= 4000; ++i) {
    const double v = moduleCall(gen, 11, {i * 1e-3, 0.3, 0.7});
    jumps += std::abs(v - previous) > 0.5;  // a step of 1 mm cannot move a smooth kind this far
    previous = v;
  }
  EXPECT_GE(jumps, 3);
}

TEST(NoiseCharacter, FireRisesWithTime) {
  // The pattern at height y and time t reappears higher up later: Fire moves, upward.
  const SeededNoise gen = moduleGenerator(25);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  double alike = 0.0, unlike = 0.0;
  for (int i = 0; i < 200; ++i) {
    const Vec3 p{u(rng), u(rng), u(rng)};
    const double now = moduleCall(gen, 31, p, 1.0, false, 0.0);
    // A rise of 0.08 in a time of 0.1 is a speed of 0.8 units per unit of time. The next line
    // moves the same distance downwards as the control.
    alike += std::abs(moduleCall(gen, 31, p + Vec3{0, 0.08, 0}, 1.0, false, 0.1) - now);
    unlike += std::abs(moduleCall(gen, 31, p - Vec3{0, 0.08, 0}, 1.0, false, 0.1) - now);
  }
  // Both sums run over the same 200 points, so they can be compared without dividing by the count.
  EXPECT_LT(alike, 0.5 * unlike);
}

TEST(NoiseCharacter, AttenuationAndSampleRadiusKeepTheModuleCallDetailed) {
  // The module's (2.5, 0.25) must leave the 5-octave detail in place: close to the unfiltered,
  // unattenuated sum, far from a single octave.
  const SeededNoise gen = moduleGenerator(26);
  double toPlain = 0.0, toOneOctave = 0.0;
  for (const Vec3& p : spreadPoints(200)) {
    const double module = gen.noise(8, false, p, 0.0, 5.0, false, 2.5, 0.25, 0);
    // Zero radius and zero attenuation stand for the unfiltered, unattenuated sum, while the next
    // line changes the octave count alone.
    toPlain += std::abs(module - gen.noise(8, false, p, 0.0, 5.0, false, 0.0, 0.0, 0));
    toOneOctave += std::abs(module - gen.noise(8, false, p, 0.0, 1.0, false, 2.5, 0.25, 0));
  }
  EXPECT_LT(toPlain, 0.5 * toOneOctave);
  // A footprint as wide as the finest octave fades the deepest octaves of an 18-octave call.
  size_t differ = 0;
  for (const Vec3& p : spreadPoints(50)) {
    // Attenuation is 0 in both calls, so any difference comes from the sample radius of 4.0 alone.
    differ +=
        gen.noise(8, false, p, 0.0, 18.0, false, 0.0, 0.0, 0) != gen.noise(8, false, p, 0.0, 18.0, false, 4.0, 0.0, 0);
  }
  EXPECT_GT(differ, 10u);
}

// ---------------------------------------------------------------------------------------------
// The classic noise, the basic noise and the host turbulence.

TEST(ClassicNoiseTest, RidgedMultifractalIsSeedlessAndDeterministic) {
  // Neither object takes a seed, so equal settings must give equal bits.
  ClassicNoise a, b;
  a.initFbm(18, 2.0, 0.5);
  b.initFbm(18, 2.0, 0.5);
  double lo = 1.0, hi = 0.0;
  size_t byOffset = 0;
  for (const Vec3& p : spreadPoints(200)) {
    const double v = a.ridgedMultifractal(p, 5.0, 0.5, 1.0);
    ASSERT_TRUE(sameBits(v, b.ridgedMultifractal(p, 5.0, 0.5, 1.0)));
    ASSERT_GE(v, 0.0);
    ASSERT_LE(v, 1.0);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    // The last two arguments go from 0.5 and 1.0 to 1.0 and 2.0, and the result has to respond at
    // more than 100 of the 324 points.
    byOffset += v != a.ridgedMultifractal(p, 5.0, 1.0, 2.0);
    ASSERT_TRUE(sameBits(a.noise(p), b.noise(p)));
  }
  EXPECT_GT(hi - lo, 0.5);
  EXPECT_GT(byOffset, 100u);
  // The seeded kinds, by contrast, follow their seed (see EveryKind.TheSeedChangesThePattern); the
  // classic noise matches none of them.
  const SeededNoise s1 = moduleGenerator(1);
  size_t differ = 0;
  for (const Vec3& p : spreadPoints(50)) differ += a.noise(p) != s1.basic(p);
  // The sample has 99 points, so this asks for a difference at more than half of them.
  EXPECT_GT(differ, 50u);
}

TEST(ClassicNoiseTest, RidgedOctavesAreHonoured) {
  ClassicNoise n;
  n.initFbm(18, 2.0, 0.5);
  for (const Vec3& p : spreadPoints(60)) {
    // The whole counts 2 and 3 bracket the 2.5 sampled below, as in the fractional octave test of
    // the seeded kinds.
    const double lo = n.ridgedMultifractal(p, 2.0, 1.0, 2.0), hi = n.ridgedMultifractal(p, 3.0, 1.0, 2.0);
    const double mid = n.ridgedMultifractal(p, 2.5, 1.0, 2.0);
    EXPECT_GE(mid, std::min(lo, hi) - 1e-12);
    EXPECT_LE(mid, std::max(lo, hi) + 1e-12);
  }
}

TEST(BasicNoiseTest, SmoothSeededAndInRange) {
  // initFbm is not called here, so basic() has to work on a freshly constructed generator.
  const SeededNoise a(1), b(2);
  size_t differ = 0;
  for (const Vec3& p : spreadPoints(200)) {
    const double v = a.basic(p);
    ASSERT_GE(v, 0.0);
    ASSERT_LE(v, 1.0);
    // A change below 1e-3 over a step of 1e-4 limits the average slope to 10 per unit, so a jump
    // at a cell border would show up here if a step crossed it.
    EXPECT_LT(std::abs(a.basic(p + Vec3{1e-4, 0, 0}) - v), 1e-3);  // continuous
    differ += v != b.basic(p);
  }
  EXPECT_GT(differ, 200u);
}

TEST(HostTurbulenceTest, SeedlessInRangeAndHonoursItsArguments) {
  size_t differ = 0;
  for (const Vec3& p : spreadPoints(200)) {
    const double t = standin::noise::turbulence(p, 5.0, true);
    // Repeating the call shows that no state carries over from one evaluation to the next, which
    // matters for a free function that takes no generator.
    ASSERT_TRUE(sameBits(t, standin::noise::turbulence(p, 5.0, true)));
    ASSERT_GE(t, 0.0);
    ASSERT_LE(t, 1.0);
    differ += t != standin::noise::turbulence(p, 5.0, false);
    const double lo = standin::noise::turbulence(p, 3.0, true), hi = standin::noise::turbulence(p, 4.0, true);
    // 3.5 octaves must fall between the values for 3 and 4, and the 1e-12 in the checks below only
    // absorbs rounding.
    const double mid = standin::noise::turbulence(p, 3.5, true);
    EXPECT_GE(mid, std::min(lo, hi) - 1e-12);
    EXPECT_LE(mid, std::max(lo, hi) + 1e-12);
  }
  // Switching the last argument must change the result at more than 200 of the 324 points.
  EXPECT_GT(differ, 200u);
}

}  // namespace
