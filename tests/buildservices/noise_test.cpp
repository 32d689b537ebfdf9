// The noise library table gives exactly what the host's noise library gives: every kind, with
// every argument passed through, bit for bit; and the classic noise's ridged multifractal.
#include "standin/noise/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/buildservices/fixture.h"

namespace {

using namespace standin;

// Runs the module's noise function table and the host's own noise classes side by side and expects
// identical doubles. Both sides get the same seed and the same fractal setup before any sampling,
// since otherwise the results could not be compared. One test covers the seeded noise with every
// kind the library lists, the other the classic noise. Invalid kinds and null handles are tried as
// well.
class NoiseTable : public korvelin::test::HostFixture {
 protected:
  const KhNoiseLibrary& lib() const { return table<KhNoiseLibrary>(KH_LIBRARY_NOISE); }
};

// Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while two NaNs with the
// same bits count as equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The arguments of a noise call besides the generator, the kind and the point.
struct Arguments {
  bool twoD;
  double time, octaves;
  bool absolute;
  double sampleRadius, detailAttenuation;
  int32_t repetition;
};

const Vec3 kPoints[] = {{0.0, 0.0, 0.0}, {0.37, -1.25, 2.5}, {123.456, 7.89, -0.001}, {-40.5, 3.0e3, 11.0}};

TEST_F(NoiseTable, EveryKindEqualsTheLibraryBitForBit) {
  const Arguments arguments[] = {
      {false, 0.0, 5.0, false, 2.5, 0.25, 0},
      {true, 1.5, 3.7, true, 0.0, 1.0, 0},
      {false, 0.25, 8.0, true, 10.0, 0.0, 16},
  };
  for (int32_t seed : {0, 1234, -7}) {
    noise::SeededNoise reference(seed);
    reference.initFbm(10, 2.1, 0.6);
    KhNoise* n = lib().create_noise(seed);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(lib().init_fbm(n, 10, 2.1, 0.6));
    for (const noise::KindInfo& kind : noise::kinds()) {
      for (const Arguments& a : arguments) {
        for (const Vec3& p : kPoints) {
          const double expected = reference.noise(kind.id, a.twoD, p, a.time, a.octaves, a.absolute, a.sampleRadius,
                                                  a.detailAttenuation, a.repetition);
          const double got = lib().noise(n, kind.id, a.twoD, {p.x, p.y, p.z}, a.time, a.octaves, a.absolute,
                                         a.sampleRadius, a.detailAttenuation, a.repetition);
          ASSERT_TRUE(sameBits(got, expected))
              << "seed " << seed << " kind " << kind.label << ": " << got << " != " << expected;
        }
      }
    }
    for (const Vec3& p : kPoints) EXPECT_TRUE(sameBits(lib().basic(n, {p.x, p.y, p.z}), reference.basic(p)));
    EXPECT_EQ(lib().noise(n, 18, false, {1, 2, 3}, 0, 5, false, 0, 0, 0), 0.0) << "18 is no kind";
    lib().free_noise(n);
  }
}

// The block call against one call per point: every kind (and 18, no kind), each argument set, over
// 601 points (past two of the table's blocks of 256, an odd count, so fBm's last point goes alone)
// among which sit non-finite points and points beyond ±1e9 lattice cells, where a lane pair
// falls back to the general path.
TEST_F(NoiseTable, TheBlockCallEqualsOneCallPerPointBitForBit) {
  const Arguments arguments[] = {
      {false, 0.0, 5.0, false, 2.5, 0.25, 0},
      {false, 0.0, 4.0, true, 2.5, 0.25, 0},
      {true, 1.5, 3.7, true, 0.0, 1.0, 0},
      {false, 0.25, 8.0, false, 10.0, 0.0, 16},
  };
  std::vector<KhVector> points;
  uint32_t state = 12345u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 40.0;
  };
  for (int k = 0; k < 601; ++k) points.push_back({next(), next(), next()});
  const double inf = std::numeric_limits<double>::infinity();
  points[3] = {std::nan(""), 1.0, 2.0};
  points[4] = {1.0, inf, 2.0};
  points[300] = {3.0e9, 1.0, 2.0};
  points[301] = {-0.5, 2.0e9, 1.0};
  points[600] = {1.0, 2.0, -inf};
  KhNoise* n = lib().create_noise(99);
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(lib().init_fbm(n, 18, 2.0, 0.5));
  std::vector<int32_t> ids = {18};
  for (const noise::KindInfo& kind : noise::kinds()) ids.push_back(kind.id);
  std::vector<double> got(points.size());
  for (const int32_t id : ids) {
    for (const Arguments& a : arguments) {
      std::fill(got.begin(), got.end(), -1.0);
      lib().noise_many(n, id, a.twoD, points.data(), static_cast<int32_t>(points.size()), a.time, a.octaves,
                       a.absolute, a.sampleRadius, a.detailAttenuation, a.repetition, got.data());
      for (std::size_t k = 0; k < points.size(); ++k) {
        const double expected = lib().noise(n, id, a.twoD, points[k], a.time, a.octaves, a.absolute, a.sampleRadius,
                                            a.detailAttenuation, a.repetition);
        ASSERT_TRUE(sameBits(got[k], expected))
            << "kind " << id << " octaves " << a.octaves << " point " << k << ": " << got[k] << " != " << expected;
      }
    }
  }
  // Nothing is written for a null array or a negative count.
  got.assign(2, -1.0);
  lib().noise_many(n, 8, false, points.data(), -1, 0, 5, false, 0, 0, 0, got.data());
  lib().noise_many(n, 8, false, nullptr, 2, 0, 5, false, 0, 0, 0, got.data());
  lib().noise_many(nullptr, 8, false, points.data(), 2, 0, 5, false, 0, 0, 0, got.data());
  EXPECT_EQ(got, std::vector<double>(2, -1.0));
  lib().free_noise(n);
}

TEST_F(NoiseTable, TheClassicRidgedMultifractalEqualsTheLibrary) {
  noise::ClassicNoise reference;
  reference.initFbm(6, 2.0, 0.5);
  KhClassicNoise* n = lib().create_classic();
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(lib().classic_init_fbm(n, 6, 2.0, 0.5));
  for (const Vec3& p : kPoints) {
    // 4.5 tests a fractional octave count, and 6.0 uses all the octaves set up by the init call
    // above.
    for (double octaves : {1.0, 4.5, 6.0}) {
      EXPECT_TRUE(sameBits(lib().ridged_multifractal(n, {p.x, p.y, p.z}, octaves, 0.5, 1.0),
                           reference.ridgedMultifractal(p, octaves, 0.5, 1.0)));
    }
  }
  lib().free_classic(n);
  // A null handle gives 0.0 from sampling and false from init.
  EXPECT_EQ(lib().noise(nullptr, 8, false, {1, 2, 3}, 0, 5, false, 0, 0, 0), 0.0);
  EXPECT_FALSE(lib().init_fbm(nullptr, 4, 2.0, 0.5));
}

}  // namespace
