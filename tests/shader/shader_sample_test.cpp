// The Korvelin Shader's samples through the real boundary. Where a case needs a known pattern value,
// it makes the module's two host noise shaders sample constants (forceNoise), so that every step
// after them (the mapping onto the gradient, the turbulence, the adjustments) is checked exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin/noise/noise.h"
#include "tests/shader/shader_fixture.h"

namespace korvelin::test {
namespace {

// Default tolerance of expectNear, for results that differ from the expected value by rounding
// alone. The two mapping tests pass the wider 1e-9 instead.
constexpr double kTolerance = 1e-12;

// Tests with forced noise or a constant gradient expect one colour at all of these points, which
// shows that the position has dropped out; the turbulence test computes an expected value per
// point. The static is built once, so the returned reference stays valid between calls.
const std::vector<Vec3>& points() {
  static const std::vector<Vec3> p = {{0, 0, 0}, {0.31, 0.72, -0.15}, {1.5, -2.25, 0.125}, {-7.1, 0.02, 11.9}};
  return p;
}

void expectNear(const Vec3& got, const Vec3& expected, double tolerance = kTolerance) {
  EXPECT_NEAR(got.x, expected.x, tolerance);
  EXPECT_NEAR(got.y, expected.y, tolerance);
  EXPECT_NEAR(got.z, expected.z, tolerance);
}

Vec3 grey(double v) { return {v, v, v}; }
const Vec3 kBlack{0, 0, 0};
const Vec3 kWhite{1, 1, 1};

// The refused node type must be in the options before the ShaderHost is built from them. Prepare
// still answers 0 without the noise shaders, the pattern counts as 1, and position 1 of the
// default colour gradient is grey 0.25.
TEST(ShaderSample, WithoutNoiseShadersThePatternIsOneAndTheDefaultColourTheGradientsTop) {
  standin::plugins::HostOptions o = quietHost();
  o.refusedNodeTypes = {standin::materials::kNoiseShader};
  ShaderHost h(o);
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(h.prepare(*shader), 0);
  for (const Vec3& p : points()) expectNear(h.sample(*shader, p), grey(0.25));
  h.release(*shader);
}

// The gradient position t that the colour mode reaches from a pattern value x, read back through a
// linear black-to-white colour gradient (its colour is t itself).
struct MappingCase {
  const char* name;
  double noise1, noise2;  // forced values; x is their product
  // Taken off both ends of the pattern range: 0.25 maps x from 0.25..0.75, and 0.5 leaves a range
  // of no width.
  double margin;
  double expected;  // t
};

// The expected position is 0.05 + 0.95 * u with u = (x - margin) / (1 - 2 * margin). Two noises of
// 0.5 give x = 0.25 and t = 0.2875; margin 0.25 with x = 0.5 gives u = 0.5 and t = 0.525. At
// margin 0.5 the divisor is 0, so those cases expect a step and stay off x = 0.5 itself.
TEST(ShaderSample, ColourModeMapsThePatternFromTheMarginsOntoTheLowEndToOne) {
  const MappingCase cases[] = {
      {"x = 0 gives the low end", 0.0, 1.0, 0.0, 0.05},
      {"x = 1 gives 1", 1.0, 1.0, 0.0, 1.0},
      {"the pattern is the product", 0.5, 0.5, 0.0, 0.05 + 0.95 * 0.25},
      {"margin 0.25: x = 0.25 gives the low end", 0.25, 1.0, 0.25, 0.05},
      {"margin 0.25: x = 0.75 gives 1", 0.75, 1.0, 0.25, 1.0},
      {"margin 0.25: x = 0.5 gives the middle", 0.5, 1.0, 0.25, 0.525},
      {"margin 0.5: a step at 0.5, below", 0.25, 1.0, 0.5, 0.05},
      {"margin 0.5: a step at 0.5, above", 0.75, 1.0, 0.5, 1.0},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so that no forced noise or parameter carries over to the next one.
    ShaderHost h;
    Node* shader = h.shader();
    ASSERT_NE(shader, nullptr);
    storeGradient(*shader, SHADER_COLOUR_GRADIENT, {{0.0, kBlack}, {1.0, kWhite}});
    shader->params().setFloat(SHADER_MARGIN, c.margin);
    ASSERT_EQ(h.prepare(*shader), 0);
    // The forcing goes through the noise entries of the shader's record, so it comes after prepare
    // has succeeded and before the first sample.
    forceNoise(record(*shader).noise1, c.noise1);
    forceNoise(record(*shader).noise2, c.noise2);
    for (const Vec3& p : points()) expectNear(h.sample(*shader, p), grey(c.expected), 1e-9);
    h.release(*shader);
  }
}

TEST(ShaderSample, ColourModeReachesTheLowEndWhenTheFirstNoiseClipsEverythingAway) {
  // Threshold 1 and low 1 give the first noise shader low = high = 1: a step that keeps all of 0..1
  // at 0, so x = 0 everywhere without touching the noise shaders.
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  storeGradient(*shader, SHADER_COLOUR_GRADIENT, {{0.0, kBlack}, {1.0, kWhite}});
  shader->params().setFloat(SHADER_NOISE1_THRESHOLD, 1.0);
  shader->params().setFloat(SHADER_NOISE1_LOW, 1.0);
  ASSERT_EQ(h.prepare(*shader), 0);
  // A first factor of 0 makes the product 0 whatever the second noise returns, so nothing needs
  // forcing, and 0.05 + 0.95 * 0 is the low end.
  for (const Vec3& p : points()) expectNear(h.sample(*shader, p), grey(0.05));
  h.release(*shader);
}

TEST(ShaderSample, GreyModeMapsThePatternOntoZeroToOneWithTheGreyGradient) {
  const MappingCase cases[] = {
      {"x = 0", 0.0, 1.0, 0.0, 0.0},
      {"x = 0.3", 0.3, 1.0, 0.0, 0.3},
      {"margin 0.25, x = 0.5", 0.5, 1.0, 0.25, 0.5},
      {"margin 0.25, x = 0.3", 0.3, 1.0, 0.25, 0.1},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* shader = h.shader();
    ASSERT_NE(shader, nullptr);
    shader->params().setInt32(SHADER_MODE, SHADER_MODE_GREY);
    storeGradient(*shader, SHADER_GREY_GRADIENT, {{0.0, kBlack}, {1.0, kWhite}});
    // Constant red, because the expected colours are greys: a lookup in the wrong gradient cannot
    // match by chance.
    storeGradient(*shader, SHADER_COLOUR_GRADIENT, {{0.0, {1, 0, 0}}, {1.0, {1, 0, 0}}});  // must not be used
    shader->params().setFloat(SHADER_MARGIN, c.margin);
    // In colour mode a mix of 1 would replace the pattern by the turbulence. Results that still
    // follow the forced noise show that grey mode ignores the setting.
    shader->params().setFloat(SHADER_TURBULENCE_MIX, 1.0);  // colour mode only
    ASSERT_EQ(h.prepare(*shader), 0);
    forceNoise(record(*shader).noise1, c.noise1);
    forceNoise(record(*shader).noise2, c.noise2);
    for (const Vec3& p : points()) expectNear(h.sample(*shader, p), grey(c.expected), 1e-9);
    h.release(*shader);
  }
}

// At mix 1 the turbulence value is the gradient position as it stands, without the low end: the
// expected colour is grey(g), not 0.05 + 0.95 * g. The pattern drops out, so no noise is forced.
TEST(ShaderSample, TurbulenceMixOneMakesThePositionTheHostTurbulence) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  storeGradient(*shader, SHADER_COLOUR_GRADIENT, {{0.0, kBlack}, {1.0, kWhite}});
  shader->params().setFloat(SHADER_TURBULENCE_MIX, 1.0);
  shader->params().setFloat(SHADER_NOISE2_SCALE, 3.0);  // the turbulence is taken at 3 p
  ASSERT_EQ(h.prepare(*shader), 0);
  for (const Vec3& p : points()) {
    const double g = standin::noise::turbulence(p * 3.0, 5.0, true);
    expectNear(h.sample(*shader, p), grey(g));
  }
  h.release(*shader);
}

TEST(ShaderSample, TheAdjustmentsWorkOnTheGradientColour) {
  struct Case {
    const char* name;
    Vec3 colour;  // of a constant colour gradient
    double contrast, brightness, saturation, power;
    Vec3 expected;
  };
  // Saturation 1 takes (0.4, 0.5, 0.6) from a saturation of 1/3 to 2/3 at value 0.6, so the lowest
  // channel falls to 0.6 * 1/3 = 0.2. Contrast 1 doubles the distance from one half: (0.15, 0.5,
  // 0.65) becomes (-0.2, 0.5, 0.8). Keeping that hue and value with saturation held to 1 raises
  // the lowest channel to 0 and moves green to 0.8 * 0.7 = 0.56, which is why it is not 0.5.
  const Case cases[] = {
      {"neutral settings keep the colour", {0.2, 0.4, 0.6}, 0.0, 0.0, 0.0, 1.0, {0.2, 0.4, 0.6}},
      {"neutral settings keep a dark colour", {0.03, 0.01, 0.02}, 0.0, 0.0, 0.0, 1.0, {0.03, 0.01, 0.02}},
      {"a near grey comes out as its minimum", {0.5, 0.5, 0.5002}, 0.0, 0.0, 0.0, 1.0, grey(0.5)},
      {"brightness lifts every channel", grey(0.25), 0.0, 0.1, 0.0, 1.0, grey(0.35)},
      {"contrast spreads about one half", {0.15, 0.5, 0.65}, 1.0, 0.0, 0.0, 1.0, {0.0, 0.56, 0.8}},
      {"saturation -1 leaves the value", {0.2, 0.4, 0.6}, 0.0, 0.0, -1.0, 1.0, grey(0.6)},
      {"saturation 1 doubles it, up to full", {0.4, 0.5, 0.6}, 0.0, 0.0, 1.0, 1.0, {0.2, 0.4, 0.6}},
      {"power 2 squares", grey(0.5), 0.0, 0.0, 0.0, 2.0, grey(0.25)},
      {"power 0 gives white", {0.2, 0.4, 0.6}, 0.0, 0.0, 0.0, 0.0, kWhite},
      {"power 0 gives white also from black", kBlack, 0.0, 0.0, 0.0, 0.0, kWhite},
      {"black stays black", kBlack, 0.0, 0.0, 0.0, 1.0, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* shader = h.shader();
    ASSERT_NE(shader, nullptr);
    // Equal colours at both ends make the lookup independent of the pattern, so the noise shaders
    // run unforced and the adjustments alone shape the result.
    storeGradient(*shader, SHADER_COLOUR_GRADIENT, {{0.0, c.colour}, {1.0, c.colour}});
    shader->params().setFloat(SHADER_CONTRAST, c.contrast);
    shader->params().setFloat(SHADER_BRIGHTNESS, c.brightness);
    shader->params().setFloat(SHADER_SATURATION, c.saturation);
    shader->params().setFloat(SHADER_POWER, c.power);
    ASSERT_EQ(h.prepare(*shader), 0);
    for (const Vec3& p : points()) expectNear(h.sample(*shader, p), c.expected);
    h.release(*shader);
  }
}

TEST(ShaderSample, AGradientThatCannotBePreparedGivesBlack) {
  struct Case {
    const char* name;
    std::set<int32_t> missingTables;
    // Applied to the fresh node before prepare. It does nothing in the case without the gradient
    // library, where the host options carry the change.
    std::function<void(Node&)> change;
  };
  const Case cases[] = {
      {"no colour gradient stored", {}, [](Node& s) { s.params().remove(SHADER_COLOUR_GRADIENT); }},
      {"no grey gradient stored, grey mode", {},
       [](Node& s) {
         s.params().remove(SHADER_GREY_GRADIENT);
         s.params().setInt32(SHADER_MODE, SHADER_MODE_GREY);
       }},
      {"a colour gradient of another type", {}, [](Node& s) { s.params().setFloat(SHADER_COLOUR_GRADIENT, 1.0); }},
      {"a host without the gradient library", {KH_LIBRARY_GRADIENT}, [](Node&) {}},
  };
  // The adjustments are skipped, not run on black: each of these would turn black into another
  // colour (power 0 into white, brightness 0.4 into grey 0.4, contrast -1 into grey 0.5).
  struct Adjustment {
    const char* name;
    int32_t id;
    double value;
  };
  const Adjustment adjustments[] = {
      {"neutral adjustments", SHADER_POWER, 1.0},
      {"power 0", SHADER_POWER, 0.0},
      {"brightness 0.4", SHADER_BRIGHTNESS, 0.4},
      {"contrast -1", SHADER_CONTRAST, -1.0},
  };
  for (const Case& c : cases) {
    for (const Adjustment& a : adjustments) {
      SCOPED_TRACE(std::string(c.name) + ", " + a.name);
      standin::plugins::HostOptions o = quietHost();
      o.missingTables = c.missingTables;
      ShaderHost h(o);
      Node* shader = h.shader();
      ASSERT_NE(shader, nullptr);
      c.change(*shader);
      shader->params().setFloat(a.id, a.value);
      // A gradient that cannot be prepared does not fail the shader: prepare still answers 0, and
      // the samples turn black.
      ASSERT_EQ(h.prepare(*shader), 0);
      for (const Vec3& p : points()) EXPECT_EQ(h.sample(*shader, p), kBlack);
      h.release(*shader);
    }
  }
}

// With a range of 1 - 2 * 0.5 = 0, a plain division would give an infinity, or NaN at x = 0.5. The
// noise is not forced here, so the step meets whatever pattern values the points produce.
TEST(ShaderSample, AMarginOfOneHalfGivesFiniteColoursEverywhere) {
  for (int32_t mode : {SHADER_MODE_COLOUR, SHADER_MODE_GREY}) {
    SCOPED_TRACE(mode);
    ShaderHost h;
    Node* shader = h.shader();
    ASSERT_NE(shader, nullptr);
    shader->params().setInt32(SHADER_MODE, mode);
    shader->params().setFloat(SHADER_MARGIN, 0.5);
    ASSERT_EQ(h.prepare(*shader), 0);
    for (int i = 0; i < 200; ++i) {
      const Vec3 p{0.037 * i, std::sin(0.1 * i), 0.5 - 0.011 * i};
      const Vec3 c = h.sample(*shader, p);
      ASSERT_TRUE(standin::isFinite(c)) << i;
    }
    h.release(*shader);
  }
}

TEST(ShaderSample, ManyThreadsSamplingAtOnceGiveTheColoursOfOne) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  // A mix between 0 and 1 brings both the pattern and the turbulence into each colour, so the
  // threads run both paths.
  shader->params().setFloat(SHADER_TURBULENCE_MIX, 0.3);
  shader->params().setFloat(SHADER_MARGIN, 0.1);
  shader->params().setFloat(SHADER_CONTRAST, 0.4);
  ASSERT_EQ(h.prepare(*shader), 0);

  std::vector<Vec3> grid;
  for (int i = 0; i < 24; ++i) {
    for (int j = 0; j < 24; ++j) grid.push_back({i * 0.043 - 0.5, j * 0.057 - 0.6, 0.013 * (i - j)});
  }
  std::vector<Vec3> one(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) one[i] = h.sample(*shader, grid[i]);

  constexpr int kThreads = 8;
  // Each thread writes to its own row, and the rows have their full size before any thread starts,
  // so the writes need no lock.
  std::vector<std::vector<Vec3>> many(kThreads, std::vector<Vec3>(grid.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the grid from another start, so that different points run at once.
      for (size_t k = 0; k < grid.size(); ++k) {
        // Thread 7 starts at 497 of the 576 points and wraps around; every thread still visits
        // each point once.
        const size_t i = (k + static_cast<size_t>(t) * 71) % grid.size();
        many[static_cast<size_t>(t)][i] = standin::materials::sampleShader(
            *shader, standin::materials::makeSample(grid[i], {}, 0.0, t));
      }
    });
  }
  // The threads must be done before release takes the shader's render data away and before the
  // rows are read.
  for (auto& t : threads) t.join();
  h.release(*shader);

  // A flat pattern would make the comparison below pass without proving anything, so at least one
  // colour has to differ from the first.
  bool varied = false;
  for (size_t i = 1; i < one.size(); ++i) varied = varied || !(one[i] == one[0]);
  EXPECT_TRUE(varied) << "the pattern should not be flat";
  for (int t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < grid.size(); ++i) {
      ASSERT_EQ(many[static_cast<size_t>(t)][i], one[i]) << "thread " << t << ", point " << i;
    }
  }
}

}  // namespace
}  // namespace korvelin::test

namespace korvelin::test {
namespace {

// The host's sample record is read only as far as its size says: a record too short for the
// point is black, one that ends after the point shades that point like a whole record.
TEST(ShaderSample, TheSampleRecordIsReadOnlyAsFarAsItsSize) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(h.prepare(*shader), 0);
  // Calls the module's sample function straight from its table, because the test needs to set the
  // record's size itself.
  const auto& functions = *shader->kind().functions;
  ASSERT_NE(functions.sample, nullptr);
  KhNode* node = reinterpret_cast<KhNode*>(shader);
  const Vec3 p{12.5, -3.0, 40.0};
  KhSample whole = standin::materials::makeSample(p, {0.0, 1.0, 0.0});
  const KhVector expected = functions.sample(node, &whole);
  struct Case {
    const char* name;
    uint32_t size;
    bool black;
  };
  const Case cases[] = {
      {"nothing but the size", sizeof(uint32_t), true},
      {"one byte short of the point", static_cast<uint32_t>(offsetof(KhSample, p) + sizeof(KhVector) - 1), true},
      {"up to the point", static_cast<uint32_t>(offsetof(KhSample, p) + sizeof(KhVector)), false},
      {"up to the normal", static_cast<uint32_t>(offsetof(KhSample, time)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy keeps all of its data and changes the size alone, so a black result can come from
    // nothing but the size check.
    KhSample s = whole;
    s.size = c.size;
    const KhVector got = functions.sample(node, &s);
    if (c.black) {
      EXPECT_EQ(got.x, 0.0);
      EXPECT_EQ(got.y, 0.0);
      EXPECT_EQ(got.z, 0.0);
    } else {
      EXPECT_EQ(got.x, expected.x);
      EXPECT_EQ(got.y, expected.y);
      EXPECT_EQ(got.z, expected.z);
    }
  }
  // If the whole record were black too, the short records could not be told from the complete
  // ones.
  EXPECT_GT(expected.x, 0.0) << "the whole record shades a colour";
  h.release(*shader);
}

}  // namespace
}  // namespace korvelin::test
