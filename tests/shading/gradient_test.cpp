// Gradients: editing, change detection, and the colour lookup of their render data over a table of
// named gradients and positions.
#include "standin/shading/gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace standin::shading {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTolerance = 1e-12;

// The kind rules the stretch from this knot to the next one on its right. The defaults are
// neutral: bias 0.5 leaves the halfway point in the middle, and brightness 1 leaves the colour as
// given.
GradientKnot knot(double position, Vec3 colour, std::int32_t kind, double bias = 0.5, double brightness = 1.0) {
  GradientKnot k;
  k.colour = colour;
  k.brightness = brightness;
  k.position = position;
  k.bias = bias;
  k.interpolation = kind;
  return k;
}

Vec3 grey(double v) { return {v, v, v}; }

// Inserts in list order without sorting, so a case can hand the render data unsorted knots, shared
// positions or NaN positions.
Gradient make(std::initializer_list<GradientKnot> knots) {
  Gradient g;
  for (const GradientKnot& k : knots) g.insertKnot(k);
  return g;
}

struct Probe {
  double t;
  Vec3 expected;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The gradient is a function, so that it is built inside the test that uses it.
struct LookupCase {
  std::string name;
  std::function<Gradient()> gradient;
  std::vector<Probe> probes;
};

// Twenty linear knots with colour == position, inserted last to first: more than the inline
// storage holds, and unsorted.
Gradient longReversedRamp() {
  Gradient g;
  // Dividing by 19 puts the outer knots exactly on 0 and 1. With colour equal to position, the
  // expected colour at any t in between is t itself.
  for (int i = 19; i >= 0; --i) g.insertKnot(knot(i / 19.0, grey(i / 19.0), kGradientLinear));
  return g;
}

// Three different channel values, so that swapped or repeated channels show up.
const Vec3 kOrange{1.0, 0.5, 0.25};

// The table pins these rules: the left knot's kind and bias shape a segment; a position outside
// the knots takes the nearest end colour, and NaN takes the first; where knots share a position,
// the last of them applies from there on. Brightness multiplies the colour before interpolation:
// (0.5, 0.25, 1) at 2 and white at 0.5 meet halfway at (0.75, 0.5, 1.25).
std::vector<LookupCase> lookupCases() {
  // Smooth segments use 3u² − 2u³: u = 0.25 gives 0.1875 − 0.03125 = 0.15625. A bias b first bends
  // u to u^(ln ½ / ln b), which puts the halfway colour at u = b: with knots at 0.2 and 0.6 and
  // bias 0.8, that is t = 0.2 + 0.8 * 0.4 = 0.52. In the cubic peak at t = 0.25, ½·1 + ⅛·0.5·2
  // gives 0.625.
  return {
      {"step_holds_left_colour",
       [] { return make({knot(0.0, grey(0), kGradientStep), knot(0.5, kOrange, kGradientStep), knot(1.0, grey(1), kGradientStep)}); },
       {{0.25, grey(0)}, {0.4999, grey(0)}, {0.5, kOrange}, {0.75, kOrange}, {1.0, grey(1)}}},
      {"linear",
       [] { return make({knot(0.0, grey(0), kGradientLinear), knot(1.0, kOrange, kGradientLinear)}); },
       {{0.25, {0.25, 0.125, 0.0625}}, {0.5, {0.5, 0.25, 0.125}}}},
      {"linear_outside_range_and_nan",
       [] { return make({knot(0.2, grey(0.1), kGradientLinear), knot(0.6, kOrange, kGradientLinear)}); },
       {{0.1, grey(0.1)}, {-3.0, grey(0.1)}, {0.9, kOrange}, {7.0, kOrange},
        {kNaN, grey(0.1)}, {-std::numeric_limits<double>::infinity(), grey(0.1)},
        {std::numeric_limits<double>::infinity(), kOrange}}},
      {"smooth_neutral_bias",
       [] { return make({knot(0.0, grey(0), kGradientSmooth), knot(1.0, grey(1), kGradientSmooth)}); },
       {{0.25, grey(0.15625)}, {0.5, grey(0.5)}, {0.75, grey(0.84375)}}},
      {"smooth_bias_quarter_is_halfway_at_quarter",
       [] { return make({knot(0.0, grey(0), kGradientSmooth, 0.25), knot(1.0, grey(1), kGradientSmooth)}); },
       // u' = u^(ln ½ / ln ¼) = √u; at u = ½: √½, smoothstep(√½) = 1.5 − √½.
       {{0.25, grey(0.5)}, {0.5, grey(1.5 - std::sqrt(0.5))}}},
      {"linear_bias_on_sub_range",
       [] { return make({knot(0.2, grey(0), kGradientLinear, 0.8), knot(0.6, grey(1), kGradientLinear)}); },
       {{0.2 + 0.8 * 0.4, grey(0.5)}, {0.2, grey(0)}}},
      {"cubic_reproduces_collinear_knots_on_uneven_spacing",
       [] { return make({knot(0.0, grey(0), kGradientCubic), knot(0.25, grey(0.25), kGradientCubic), knot(1.0, grey(1), kGradientCubic)}); },
       {{0.1, grey(0.1)}, {0.6, grey(0.6)}, {0.9, grey(0.9)}}},
      {"cubic_through_a_peak",
       [] { return make({knot(0.0, grey(0), kGradientCubic), knot(0.5, grey(1), kGradientCubic), knot(1.0, grey(0), kGradientCubic)}); },
       // Slopes 2, 0, −2; Hermite at the middle of each half: ½·c0 + ⅛·w·m0 + ½·c1 − ⅛·w·m1.
       {{0.25, grey(0.625)}, {0.5, grey(1.0)}, {0.75, grey(0.625)}}},
      {"kind_of_the_left_knot_applies",
       [] { return make({knot(0.0, grey(0), kGradientStep), knot(0.5, grey(1), kGradientLinear), knot(1.0, grey(0), kGradientStep)}); },
       {{0.25, grey(0)}, {0.75, grey(0.5)}}},
      {"unknown_kind_is_linear",
       [] { return make({knot(0.0, grey(0), 99), knot(1.0, grey(1), kGradientStep)}); },
       {{0.25, grey(0.25)}}},
      {"unsorted_knots",
       [] { return make({knot(1.0, grey(1), kGradientLinear), knot(0.0, grey(0), kGradientLinear), knot(0.5, grey(0.2), kGradientLinear)}); },
       {{0.25, grey(0.1)}, {0.75, grey(0.6)}, {-1.0, grey(0)}, {2.0, grey(1)}}},
      {"one_knot_everywhere",
       [] { return make({knot(0.7, {0.3, 0.4, 0.5}, kGradientCubic)}); },
       {{0.0, {0.3, 0.4, 0.5}}, {0.7, {0.3, 0.4, 0.5}}, {1.0, {0.3, 0.4, 0.5}}, {kNaN, {0.3, 0.4, 0.5}}}},
      {"brightness_scales_colours",
       [] { return make({knot(0.0, {0.5, 0.25, 1.0}, kGradientLinear, 0.5, 2.0), knot(1.0, grey(1), kGradientLinear, 0.5, 0.5)}); },
       {{0.0, {1.0, 0.5, 2.0}}, {0.5, {0.75, 0.5, 1.25}}, {1.0, grey(0.5)}}},
      {"shared_position_is_a_hard_edge",
       [] { return make({knot(0.0, grey(0), kGradientLinear), knot(0.5, grey(0), kGradientLinear), knot(0.5, grey(1), kGradientLinear), knot(1.0, grey(1), kGradientLinear)}); },
       {{0.4999, grey(0)}, {0.5, grey(1)}, {0.5001, grey(1)}}},
      {"positions_outside_unit_range_are_clamped",
       [] { return make({knot(-0.5, grey(0), kGradientLinear), knot(kNaN, grey(0.5), kGradientLinear), knot(1.5, grey(1), kGradientLinear)}); },
       // Knots land at 0 (stable: the −0.5 knot first, then the NaN one) and 1.
       {{0.0, grey(0.5)}, {0.5, grey(0.75)}, {1.0, grey(1)}}},
      {"more_knots_than_inline_storage",
       longReversedRamp,
       {{0.0, grey(0)}, {0.33, grey(0.33)}, {0.97, grey(0.97)}, {1.0, grey(1)}}},
      {"shader_default_two_knot_gradient",
       [] { return Gradient::twoKnot(grey(0.02), grey(0.25)); },
       {{0.0, grey(0.02)}, {0.5, grey(0.135)}, {1.0, grey(0.25)}}},
  };
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of LookupCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class GradientLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(GradientLookup, GivesExpectedColours) {
  const Gradient gradient = GetParam().gradient();
  // Lookups go through render data, not the gradient itself: prepare sorts and clamps the knots
  // for lookup, while the gradient keeps them as inserted.
  const GradientPrepareResult prepared = prepareRenderData(&gradient, RenderSetup{});
  // Stops here on failure, since the probes below need usable render data.
  ASSERT_TRUE(prepared.ok()) << prepared.error;
  for (const Probe& p : GetParam().probes) {
    const Vec3 c = calcGradientPixel(prepared.renderData, p.t);
    EXPECT_NEAR(c.x, p.expected.x, kTolerance) << "t = " << p.t;
    EXPECT_NEAR(c.y, p.expected.y, kTolerance) << "t = " << p.t;
    EXPECT_NEAR(c.z, p.expected.z, kTolerance) << "t = " << p.t;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GradientLookup, testing::ValuesIn(lookupCases()),
                         [](const testing::TestParamInfo<LookupCase>& c) { return c.param.name; });

// A null gradient is an error with a message, while a gradient without knots prepares normally and
// gives black for every probed position, NaN included.
TEST(GradientRenderData, MissingGradientIsAnErrorAndEmptyGradientIsBlack) {
  const GradientPrepareResult missing = prepareRenderData(nullptr, RenderSetup{});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(std::string(missing.error).find("no gradient"), std::string::npos) << missing.error;

  const Gradient empty;
  const GradientPrepareResult prepared = prepareRenderData(&empty, RenderSetup{});
  ASSERT_TRUE(prepared.ok());
  for (double t : {0.0, 0.5, 1.0, kNaN}) EXPECT_EQ(calcGradientPixel(prepared.renderData, t), Vec3(0, 0, 0));
}

TEST(GradientRenderData, CopiedRenderDataLooksUpTheSame) {
  // Both storage paths: the inline array and the heap for long gradients.
  for (const Gradient& g : {Gradient::twoKnot(grey(0.1), grey(0.9)), longReversedRamp()}) {
    GradientRenderData copy;
    {
      const GradientPrepareResult prepared = prepareRenderData(&g, RenderSetup{});
      copy = prepared.renderData;
    }
    ASSERT_EQ(copy.knotCount(), g.knotCount());
    const GradientPrepareResult fresh = prepareRenderData(&g, RenderSetup{});
    for (double t : {0.0, 0.3, 0.71, 1.0}) EXPECT_EQ(calcGradientPixel(copy, t), calcGradientPixel(fresh.renderData, t));
  }
}

TEST(GradientRenderData, ManyThreadsPrepareAndLookUpOneGradient) {
  // Mixes three kinds and two uneven biases, so the lookups run through the cubic and the smooth
  // path with bent positions. The last knot's kind has no segment to its right.
  const Gradient g = make({knot(0.0, grey(0), kGradientCubic, 0.3), knot(0.4, kOrange, kGradientSmooth, 0.7),
                           knot(1.0, grey(1), kGradientLinear)});
  std::vector<Vec3> reference;
  // The reference is computed on one thread first, at 101 positions from 0 to 1 with both ends
  // included.
  for (int i = 0; i <= 100; ++i) reference.push_back(calcGradientPixel(prepareRenderData(&g, {}).renderData, i / 100.0));

  // One counter per thread, allocated before the threads start, so counting needs no lock. The
  // checks wait until after the joins.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (size_t th = 0; th < mismatches.size(); ++th) {
    threads.emplace_back([&, th] {
      for (int round = 0; round < 50; ++round) {
        // Prepares anew in each round, so that preparing the shared gradient overlaps with other
        // threads doing the same. The comparison is exact, as equal input has to give equal bits.
        const GradientPrepareResult prepared = prepareRenderData(&g, {});
        for (int i = 0; i <= 100; ++i)
          if (calcGradientPixel(prepared.renderData, i / 100.0) != reference[static_cast<size_t>(i)]) ++mismatches[th];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(Gradient, EditingKnots) {
  Gradient g;
  // Insertion appends and returns the new index whatever the position: 0.8, NaN, 0.2 and 0.8 again
  // get 0 to 3. Ordering is left to sortKnots.
  EXPECT_EQ(g.insertKnot(knot(0.8, grey(0.8), kGradientLinear)), 0);
  EXPECT_EQ(g.insertKnot(knot(kNaN, grey(0.5), kGradientLinear)), 1);
  EXPECT_EQ(g.insertKnot(knot(0.2, grey(0.2), kGradientLinear)), 2);
  EXPECT_EQ(g.insertKnot(knot(0.8, grey(0.9), kGradientLinear)), 3);
  EXPECT_EQ(g.knotCount(), 4);
  // Valid indices run from 0 to knotCount() - 1. Outside them, reading gives null and editing
  // gives false.
  EXPECT_EQ(g.knotAt(-1), nullptr);
  EXPECT_EQ(g.knotAt(4), nullptr);
  EXPECT_FALSE(g.setKnot(4, knot(0, grey(0), 0)));
  EXPECT_FALSE(g.removeKnot(-1));

  g.sortKnots();  // stable; NaN last
  ASSERT_EQ(g.knotCount(), 4);
  EXPECT_EQ(g.knotAt(0)->colour, grey(0.2));
  // Both of these knots sit at 0.8; grey 0.8 was inserted first and stays ahead of grey 0.9.
  EXPECT_EQ(g.knotAt(1)->colour, grey(0.8));
  EXPECT_EQ(g.knotAt(2)->colour, grey(0.9));
  EXPECT_TRUE(std::isnan(g.knotAt(3)->position));

  // Removal closes the gap, so grey 0.9 moves from index 2 to 1.
  EXPECT_TRUE(g.removeKnot(1));
  EXPECT_EQ(g.knotCount(), 3);
  EXPECT_EQ(g.knotAt(1)->colour, grey(0.9));
  EXPECT_TRUE(g.setKnot(0, knot(0.1, grey(0.3), kGradientStep)));
  EXPECT_EQ(g.knotAt(0)->interpolation, kGradientStep);
  g.clearKnots();
  EXPECT_EQ(g.knotCount(), 0);
}

TEST(Gradient, DefaultsOfTheShadersGradient) {
  const Gradient g = Gradient::twoKnot(grey(0.0), grey(1.0));
  ASSERT_EQ(g.knotCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(g.knotAt(i)->position, i == 0 ? 0.0 : 1.0);
    EXPECT_EQ(g.knotAt(i)->brightness, 1.0);
    EXPECT_EQ(g.knotAt(i)->bias, 0.5);
    EXPECT_EQ(g.knotAt(i)->index, 0);
    EXPECT_EQ(g.knotAt(i)->interpolation, kGradientSmooth);
  }
  // The entry is really stored, not merely read as 0: it is counted, and the lookup gives 0 where
  // an absent key such as 7 gives the fallback -1.
  EXPECT_EQ(g.data().count(Gradient::kDataDefaultEntry), 1u);
  EXPECT_EQ(g.dataInt(Gradient::kDataDefaultEntry, -1), 0);
  EXPECT_EQ(g.dataInt(7, -1), -1);
}

TEST(Gradient, CopyAndEqualityForChangeDetection) {
  // The second knot has NaN as position and bias. NaN compares unequal to itself, so a plain field
  // comparison would report this gradient as changed on every check.
  Gradient original = make({knot(0.0, grey(0.1), kGradientLinear), knot(kNaN, grey(0.5), kGradientCubic, kNaN)});
  Gradient copy = original;
  EXPECT_TRUE(copy == original);  // NaN fields count as unchanged

  struct Change {
    const char* what;
    std::function<void(Gradient&)> apply;
  };
  // Each entry makes a single kind of change that equality must notice. In the knot order case the
  // sort leaves the order alone, as NaN is already last; moving the first knot to the end then
  // gives the same knots in another order. The added entry holds 0, so its presence alone has to
  // count.
  const std::vector<Change> changes = {
      {"colour", [](Gradient& g) { GradientKnot k = *g.knotAt(0); k.colour.z = 0.2; g.setKnot(0, k); }},
      {"brightness", [](Gradient& g) { GradientKnot k = *g.knotAt(0); k.brightness = 0.9; g.setKnot(0, k); }},
      {"position", [](Gradient& g) { GradientKnot k = *g.knotAt(1); k.position = 0.5; g.setKnot(1, k); }},
      {"bias", [](Gradient& g) { GradientKnot k = *g.knotAt(1); k.bias = 0.4; g.setKnot(1, k); }},
      {"index", [](Gradient& g) { GradientKnot k = *g.knotAt(0); k.index = 3; g.setKnot(0, k); }},
      {"interpolation", [](Gradient& g) { GradientKnot k = *g.knotAt(0); k.interpolation = kGradientStep; g.setKnot(0, k); }},
      {"knot order", [](Gradient& g) { g.sortKnots(); GradientKnot k = *g.knotAt(0); g.removeKnot(0); g.insertKnot(k); }},
      {"knot removed", [](Gradient& g) { g.removeKnot(1); }},
      {"data entry", [](Gradient& g) { g.setDataInt(Gradient::kDataDefaultEntry, 1); }},
      {"data entry added", [](Gradient& g) { g.setDataInt(5, 0); }},
  };
  for (const Change& change : changes) {
    // Starts again from the original, so that the changes do not add up and each one has to be
    // noticed by itself.
    Gradient changed = original;
    change.apply(changed);
    EXPECT_FALSE(changed == original) << change.what;
    // Fails if an edit reaches the original or the first copy through shared knot or data storage.
    EXPECT_TRUE(copy == original) << "the copy is independent of " << change.what;
  }
}

}  // namespace
}  // namespace standin::shading
