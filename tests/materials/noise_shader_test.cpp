// The host's noise shader on its own: the clip, the mapping from settings to the noise library,
// and the preparation count that decides between a pattern and black.
#include "standin/materials/noise_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "standin/materials/ids.h"
#include "standin/materials/kinds.h"
#include "standin/scene/kinds.h"

namespace standin::materials {
namespace {

// Pins down the noise shader from its clip function to its sampled colour. Settings are written to
// a node's parameters, preparing the shader reads them and sets up the noise, and sampling returns
// a grey value until the matching release. Several tests use type 0, whose raw value is 0, so that
// the clip bounds alone decide the result and can be compared exactly. The pattern itself is
// compared with a separately built generator from the noise library.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result is (v - low) / (high - low), limited to 0..1: 0.5 between 0.25 and 0.75 gives 0.25 /
// 0.5 = 0.5. When high is not above low, the result is 1 for values strictly above low and 0
// otherwise, which avoids a division by zero. NaN in the value or a bound gives 0.
TEST(NoiseClip, MapsLowToHighOntoZeroToOneAndStepsWhenTheIntervalIsEmpty) {
  struct Case {
    const char* name;
    double v, low, high, expected;
  };
  const Case cases[] = {
      {"inside", 0.5, 0.25, 0.75, 0.5},
      {"at low", 0.25, 0.25, 0.75, 0.0},
      {"at high", 0.75, 0.25, 0.75, 1.0},
      {"below low", 0.1, 0.25, 0.75, 0.0},
      {"above high", 0.9, 0.25, 0.75, 1.0},
      {"empty interval, below", 0.3, 0.4, 0.4, 0.0},
      {"empty interval, at the step", 0.4, 0.4, 0.4, 0.0},
      {"empty interval, above", 0.41, 0.4, 0.4, 1.0},
      {"low = high = 1 keeps every value of 0..1 at 0", 1.0, 1.0, 1.0, 0.0},
      {"inverted interval steps at low", 0.5, 0.6, 0.2, 0.0},
      {"inverted interval, above low", 0.7, 0.6, 0.2, 1.0},
      {"NaN value", kNaN, 0.0, 1.0, 0.0},
      {"NaN bound", 0.5, kNaN, 1.0, 0.0},
      {"shifted interval gives an exact constant", 0.0, -0.25, 0.75, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = clipNoise(c.v, c.low, c.high);
    EXPECT_EQ(r, c.expected);
  }
}

// A host with the shading kinds, making noise shader nodes.
struct NoiseFixture {
  NoiseFixture() { addShadingKinds(kinds); }
  std::unique_ptr<scene::Node> shader(const NoiseSettings& s) {
    auto n = kinds.create(kNoiseShader);
    // The written settings replace the defaults that a new node already holds.
    writeNoiseSettings(s, n->params());
    return n;
  }
  scene::Kinds kinds;
};

TEST(NoiseShader, ANewShaderHoldsTheDefaultSettings) {
  NoiseFixture f;
  auto n = f.kinds.create(kNoiseShader);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind().family, scene::Family::Shader);
  const NoiseSettings s = readNoiseSettings(n->params());
  // A default-constructed settings object is the reference, so the type and octaves here follow a
  // change of defaults, while the literal values below would have to be updated.
  const NoiseSettings d;
  EXPECT_EQ(s.type, d.type);
  EXPECT_EQ(s.scale, 1.0);
  EXPECT_EQ(s.octaves, d.octaves);
  EXPECT_EQ(s.offset, Vec3(0, 0, 0));
  EXPECT_EQ(s.axisScale, Vec3(1, 1, 1));
  EXPECT_EQ(s.lowClip, 0.0);
  EXPECT_EQ(s.highClip, 1.0);
  EXPECT_EQ(s.space, kNoiseSpaceTexture);
  // Octaves are stored as a float, so a reader has to ask for that type.
  EXPECT_EQ(n->params().storedType(kNoiseOctaves), KH_DATA_FLOAT);
}

// Scale and axis scale divide the point before the offset is added, so the offset is not scaled.
// In the third case, point (2.5, -1.25, 3.75) becomes (5 + 0.3, -1.25 - 1, 1.875 + 2) = (5.3,
// -2.25, 3.875).
TEST(NoiseShader, SamplesTheLibraryNoiseAtThePointDividedByTheScales) {
  struct Case {
    const char* name;
    int32_t kind;
    double scale;
    Vec3 axis, offset;
    double octaves;
    int32_t seed;
  };
  const Case cases[] = {
      {"voronoi 1, scale 4", 27, 4.0, {1, 1, 1}, {0, 0, 0}, 5.0, 304},
      {"fbm, scale 2, five octaves", 8, 2.0, {1, 1, 1}, {0, 0, 0}, 5.0, 665},
      {"displaced voronoi, per-axis scale and offset", 25, 0.5, {1, 2, 4}, {0.3, -1.0, 2.0}, 3.0, 7},
      {"turbulence, twelve octaves (deeper tables)", 21, 1.0, {1, 1, 1}, {0, 0, 0}, 12.0, 1},
  };
  const std::vector<Vec3> points = {{0, 0, 0}, {0.31, 0.72, -0.15}, {2.5, -1.25, 3.75}, {-7.1, 0.02, 11.9}};
  NoiseFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoiseSettings s;
    // The stored type is the library's kind number plus a base, so kind 8 is written as 2008.
    s.type = kNoiseTypeBase + c.kind;
    s.scale = c.scale;
    s.axisScale = c.axis;
    s.offset = c.offset;
    s.octaves = c.octaves;
    s.seed = c.seed;
    auto n = f.shader(s);
    ASSERT_EQ(prepareNoiseShader(*n), 0);
    noise::SeededNoise reference(c.seed);
    // The tables cover at least eight octaves and grow beyond that: 5 octaves use 8, and 12 use
    // 12. The reference has to be set up with the same depth as the shader.
    reference.initFbm(c.octaves > 8 ? static_cast<int32_t>(std::ceil(c.octaves)) : 8, 2.0, 0.5);
    for (const Vec3& p : points) {
      const Vec3 q{p.x / (c.scale * c.axis.x) + c.offset.x, p.y / (c.scale * c.axis.y) + c.offset.y,
                   p.z / (c.scale * c.axis.z) + c.offset.z};
      // The expected value is not clipped. The default bounds of 0 and 1 leave values in that
      // range as they are, so the two can be compared directly.
      const double expected = reference.noise(c.kind, false, q, 0.0, c.octaves, false, 0.0, 0.0, 0);
      const Vec3 got = sampleNoiseShader(*n, p);
      EXPECT_NEAR(got.x, expected, 1e-12) << p.x << " " << p.y << " " << p.z;
      EXPECT_EQ(got.x, got.y);
      EXPECT_EQ(got.x, got.z);
    }
    releaseNoiseShader(*n);
  }
}

// Preparation still succeeds for such settings, and the raw value is 0. One unusable axis is
// enough, and an infinite scale counts as unusable too.
TEST(NoiseShader, UnknownTypesAndUnusableScalesSampleZeroBeforeTheClip) {
  struct Case {
    const char* name;
    int32_t type;
    double scale;
    Vec3 axis;
  };
  const Case cases[] = {
      {"type 0", 0, 1.0, {1, 1, 1}},
      {"2018 (no kind 18)", 2018, 1.0, {1, 1, 1}},
      {"2034 (past the last kind)", 2034, 1.0, {1, 1, 1}},
      {"a bare kind number", 8, 1.0, {1, 1, 1}},
      {"scale 0", 2008, 0.0, {1, 1, 1}},
      {"axis scale 0", 2008, 1.0, {1, 0, 1}},
      {"infinite scale", 2008, kInf, {1, 1, 1}},
      {"NaN scale", 2008, kNaN, {1, 1, 1}},
  };
  NoiseFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoiseSettings s;
    s.type = c.type;
    s.scale = c.scale;
    s.axisScale = c.axis;
    // These bounds also tell the case apart from an unprepared shader, which would give black
    // instead of 0.25.
    s.lowClip = -0.25;  // raw 0 maps to exactly 0.25
    s.highClip = 0.75;
    auto n = f.shader(s);
    ASSERT_EQ(prepareNoiseShader(*n), 0);
    for (const Vec3& p : {Vec3{0.3, 0.1, 0.7}, Vec3{-4.0, 2.0, 9.5}}) EXPECT_EQ(sampleNoiseShader(*n, p), Vec3(0.25, 0.25, 0.25));
  }
}

// Each preparation raises a count and each release lowers it, stopping at 0. The shader gives its
// pattern while the count is above 0, so two users can prepare it independently and the first
// release does not turn it black for the other.
TEST(NoiseShader, PreparationsCountAndOnlyThePreparedShaderGivesAPattern) {
  NoiseFixture f;
  NoiseSettings s;
  s.type = 0;  // raw 0; the clip below makes it a constant 0.5
  s.lowClip = -0.5;
  s.highClip = 0.5;
  auto n = f.shader(s);
  const Vec3 p{0.1, 0.2, 0.3};
  const Vec3 half{0.5, 0.5, 0.5};

  EXPECT_EQ(sampleNoiseShader(*n, p), Vec3()) << "before any preparation";
  releaseNoiseShader(*n);  // a release without a preparation does nothing
  EXPECT_EQ(noisePreparations(*n), 0);

  ASSERT_EQ(prepareNoiseShader(*n), 0);
  ASSERT_EQ(prepareNoiseShader(*n), 0);
  EXPECT_EQ(noisePreparations(*n), 2);
  EXPECT_EQ(sampleNoiseShader(*n, p), half);
  releaseNoiseShader(*n);
  EXPECT_EQ(noisePreparations(*n), 1);
  EXPECT_EQ(sampleNoiseShader(*n, p), half) << "one preparation is still open";
  releaseNoiseShader(*n);
  EXPECT_EQ(noisePreparations(*n), 0);
  EXPECT_EQ(sampleNoiseShader(*n, p), Vec3());

  // A copy of a prepared shader starts unprepared.
  ASSERT_EQ(prepareNoiseShader(*n), 0);
  // The clone takes over the parameters but not the open preparation of its source, so it needs
  // its own prepare call before it gives a pattern.
  auto copy = n->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(noisePreparations(*copy), 0);
  EXPECT_EQ(sampleNoiseShader(*copy, p), Vec3());
  releaseNoiseShader(*n);
}

// Preparing takes a snapshot of the settings. The first bounds give (0 + 0.25) / 1 = 0.25, and
// this holds after the container changes. Preparing again reads the new bounds, -1 and 0, and
// gives (0 + 1) / 1 = 1, although the first preparation is still open.
TEST(NoiseShader, APreparationReadsTheSettingsOfThatMoment) {
  NoiseFixture f;
  NoiseSettings s;
  s.type = 0;
  s.lowClip = -0.25;
  s.highClip = 0.75;
  auto n = f.shader(s);
  ASSERT_EQ(prepareNoiseShader(*n), 0);
  n->params().setFloat(kNoiseLowClip, -1.0);
  n->params().setFloat(kNoiseHighClip, 0.0);
  EXPECT_EQ(sampleNoiseShader(*n, {}).x, 0.25) << "a sample reads the prepared settings, not the container";
  ASSERT_EQ(prepareNoiseShader(*n), 0);
  EXPECT_EQ(sampleNoiseShader(*n, {}).x, 1.0);
  // Two preparations were made, so two releases are needed to close them.
  releaseNoiseShader(*n);
  releaseNoiseShader(*n);
}

}  // namespace
}  // namespace standin::materials
