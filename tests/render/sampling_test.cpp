// Sample patterns: permutations are permutations, multi-jittered sets are stratified (and their
// tabulated form gives the same points), the renderer's tables hand each pixel a stratified set of
// its own, and the direction warps have the distribution the integrator's estimates assume.
#include "standin/render/sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace standin::render {
namespace {

TEST(Sampling, PermuteVisitsEveryValueOnce) {
  for (std::uint32_t count : {1u, 2u, 3u, 7u, 16u, 17u, 100u, 1000u}) {
    for (std::uint32_t seed : {0u, 1u, 0xdeadbeefu}) {
      std::vector<int> seen(count, 0);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = permute(i, count, seed);
        ASSERT_LT(p, count) << "count " << count << " seed " << seed;
        ++seen[p];
      }
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }))
          << "count " << count << " seed " << seed;
    }
  }
}

TEST(Sampling, MultiJitteredSetsAreStratified) {
  // For every count the N horizontal strata hold one point each; when count = m·n exactly
  // (m = ⌊√count⌋) the N vertical strata do as well.
  for (std::uint32_t count : {1u, 4u, 7u, 10u, 12u, 16u, 64u, 90u}) {
    for (std::uint32_t seed : {3u, 0x9e3779b9u}) {
      const auto m = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(count)));
      const bool exactGrid = m * ((count + m - 1) / m) == count;
      std::vector<int> rows(count, 0), columns(count, 0);
      for (std::uint32_t i = 0; i < count; ++i) {
        const Sample2 s = multiJittered(i, count, seed);
        ASSERT_TRUE(s.x >= 0.0 && s.x < 1.0 && s.y >= 0.0 && s.y < 1.0) << s.x << ", " << s.y;
        ++rows[static_cast<size_t>(s.y * count)];
        ++columns[static_cast<size_t>(s.x * count)];
      }
      EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](int r) { return r == 1; })) << "count " << count;
      if (exactGrid) {
        EXPECT_TRUE(std::all_of(columns.begin(), columns.end(), [](int c) { return c == 1; })) << "count " << count;
      }
    }
  }
}

TEST(Sampling, FixedDivisorsDivideExactly) {
  for (std::uint32_t d : {1u, 2u, 3u, 7u, 11u, 16u, 1000u, 65537u, 0x7fffffffu, 0xfffffffeu, 0xffffffffu}) {
    const detail::FixedDivisor by(d);
    std::vector<std::uint32_t> dividends = {0u, 1u, d - 1, d, d + 1, 2 * d, 0x7fffffffu, 0xfffffffeu, 0xffffffffu};
    for (std::uint32_t k = 0; k < 1000; ++k) dividends.push_back(hash32(k + d));
    for (const std::uint32_t n : dividends) {
      ASSERT_EQ(by.quotient(n), n / d) << n << " / " << d;
      ASSERT_EQ(by.remainder(n), n % d) << n << " % " << d;
    }
  }
}

TEST(Sampling, TabulatedSetsGiveTheSamePointsBitForBit) {
  // One set reused for many counts in turn, as a render thread reuses it from pixel to pixel:
  // growing, shrinking, an empty set, and counts with and without an exact grid.
  MultiJitteredSet set;
  for (std::uint32_t count : {16u, 1u, 0u, 2u, 3u, 128u, 17u, 1000u, 4096u, 16u}) {
    for (std::uint32_t seed : {0u, 7u, 0x9e3779b9u}) {
      set.reset(count, seed);
      for (std::uint32_t i = 0; i < count; ++i) {
        const Sample2 a = set.point(i), b = multiJittered(i, count, seed);
        ASSERT_TRUE(a.x == b.x && a.y == b.y) << "count " << count << " seed " << seed << " point " << i;
      }
    }
  }
}

TEST(Sampling, TablesGiveEveryPixelAStratifiedSetOfItsOwn) {
  // count, and how many sets the table may keep (about 2^20 points at most).
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1024}, {16, 1024}, {64, 1024}, {3000, 256}, {1u << 20, 1}};
  for (const auto& [count, variants] : cases) {
    const SampleTable table(count, 2);
    ASSERT_EQ(table.variants(), variants) << "count " << count;
    std::set<const Sample2*> distinct;
    for (std::uint32_t py = 0; py < 8; ++py) {
      for (std::uint32_t px = 0; px < 8; ++px) {
        const Sample2* set = table.forPixel(px, py);
        distinct.insert(set);
        if (px + py > 2 && count > 64) continue;  // the big sets: a few pixels suffice
        std::vector<int> rows(count, 0);
        for (std::uint32_t i = 0; i < count; ++i) {
          ASSERT_TRUE(set[i].x >= 0.0 && set[i].x < 1.0 && set[i].y >= 0.0 && set[i].y < 1.0);
          ++rows[static_cast<std::size_t>(set[i].y * count)];
        }
        EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](int r) { return r == 1; })) << "count " << count;
      }
    }
    // 64 pixels drawing from 1024 sets: nearly all of them their own.
    EXPECT_GE(distinct.size(), std::min<std::size_t>(variants, 56)) << "count " << count;
  }
  // A small image keeps no more sets than it has pixels.
  EXPECT_EQ(SampleTable(16, 1, 12).variants(), 8u);
  EXPECT_EQ(SampleTable(16, 1, 1).variants(), 1u);
  // Another use draws other sets.
  EXPECT_NE(SampleTable(16, 1).forPixel(3, 4)[0].x, SampleTable(16, 2).forPixel(3, 4)[0].x);
}

TEST(Sampling, TablesMadeOnSeveralThreadsEqualTheOneThreadTable) {
  // count, the sets kept and the threads: one block of sets, several, and a last short block.
  struct Case {
    std::uint32_t count, maxSets;
    int threads;
  };
  const Case cases[] = {{16, 1024, 3}, {16, 1024, 8}, {64, 40, 2}, {3000, 1024, 4}, {4, 100, 0}};
  for (const Case& c : cases) {
    const SampleTable one(c.count, 7, c.maxSets, 1), many(c.count, 7, c.maxSets, c.threads);
    ASSERT_EQ(one.variants(), many.variants());
    for (std::uint32_t p = 0; p < 4096; ++p) {
      const Sample2* a = one.forPixel(p % 64, p / 64);
      const Sample2* b = many.forPixel(p % 64, p / 64);
      for (std::uint32_t i = 0; i < c.count; ++i) {
        ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y)
            << "count " << c.count << " threads " << c.threads << " pixel " << p << " point " << i;
      }
    }
  }
}

TEST(Sampling, DirectionWarpsHaveTheirDistributions) {
  // Means of cos θ over a stratified set: 2/3 for cosine weighting, (1 + cos α) / 2 for a uniform
  // cone of half-angle α; every direction unit length and inside its domain.
  const std::uint32_t count = 4096;
  for (const Vec3& axis : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, normalize(Vec3{1, -2, 0.5})}) {
    double hemisphereMean = 0.0, coneMean = 0.0;
    const double cosAlpha = std::cos(0.3);
    for (std::uint32_t i = 0; i < count; ++i) {
      const Vec3 h = cosineHemisphere(axis, multiJittered(i, count, 11));
      const Vec3 c = uniformCone(axis, cosAlpha, multiJittered(i, count, 12));
      ASSERT_NEAR(length(h), 1.0, 1e-12);
      ASSERT_NEAR(length(c), 1.0, 1e-12);
      ASSERT_GE(dot(h, axis), 0.0);
      ASSERT_GE(dot(c, axis), cosAlpha - 1e-12);
      hemisphereMean += dot(h, axis) / count;
      coneMean += dot(c, axis) / count;
    }
    EXPECT_NEAR(hemisphereMean, 2.0 / 3.0, 2e-3);
    EXPECT_NEAR(coneMean, 0.5 * (1.0 + cosAlpha), 1e-4);
  }
}

// A table's local directions, put in the frame of an axis, are the directions that the warps give
// for its points, bit for bit (the renderer traces them instead of warping at every ray).
TEST(Sampling, TabledDirectionsAreTheWarpsOfTheirPoints) {
  const double cosAlpha = std::cos(0.2);
  const SampleTable hemisphere(24, 2, 64, 1, SampleTable::Directions::kCosineHemisphere);
  const SampleTable cone(24, 16, 64, 3, SampleTable::Directions::kUniformCone, cosAlpha);
  for (const Vec3& axis : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, normalize(Vec3{1, -2, 0.5}), normalize(Vec3{-0.3, 0.1, -1})}) {
    Vec3 b1, b2;
    orthonormalBasis(axis, b1, b2);
    for (std::uint32_t p = 0; p < 64; ++p) {
      const Sample2* hu = hemisphere.forPixel(p, 3 * p);
      const Vec3* hd = hemisphere.directionsForPixel(p, 3 * p);
      const Sample2* cu = cone.forPixel(p, 3 * p);
      const Vec3* cd = cone.directionsForPixel(p, 3 * p);
      for (std::uint32_t i = 0; i < 24; ++i) {
        const Vec3 h = inFrame(b1, b2, axis, hd[i]), hWant = cosineHemisphere(axis, hu[i]);
        const Vec3 c = inFrame(b1, b2, axis, cd[i]), cWant = uniformCone(axis, cosAlpha, cu[i]);
        ASSERT_TRUE(h.x == hWant.x && h.y == hWant.y && h.z == hWant.z) << "hemisphere, pixel " << p << " point " << i;
        ASSERT_TRUE(c.x == cWant.x && c.y == cWant.y && c.z == cWant.z) << "cone, pixel " << p << " point " << i;
      }
    }
  }
}

}  // namespace
}  // namespace standin::render
