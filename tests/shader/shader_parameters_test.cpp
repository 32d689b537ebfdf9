// The Korvelin Shader's parameters through the real boundary: what a new shader holds, and what
// its render preparation hands the two host noise shaders it makes, prepares and releases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standin/materials/noise_shader.h"
#include "tests/shader/shader_fixture.h"

namespace korvelin::test {
namespace {

using standin::scene::Value;
namespace m = standin::materials;

// Reads parameters on both sides of the render preparation: those a new Korvelin Shader starts
// with, and those its two noise shaders receive. A preparation test makes a shader, changes
// parameters if needed, prepares, looks at the noise shaders through record(), and releases.
// record() returns a snapshot, so it has to be called again after each preparation or release, and
// noise pointers from before a release must not be followed. Noise settings are fixed when the
// noise shaders are made, so a later change shows only after a release and a new preparation.
TEST(ShaderParameters, ANewShaderHoldsExactlyItsInitialValuesInOrder) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  // The position in the list counts as well as the id. An empty Value marks a gradient, for which
  // this loop checks only the stored type; the contents follow further down.
  const std::vector<std::pair<int32_t, Value>> expected = {
      {2000, Value(int32_t{0})},  {2001, Value(int32_t{0})}, {2002, Value(int32_t{304})}, {2003, Value(4.0)},
      {2004, Value(0.85)},        {2005, Value(0.25)},       {5000, Value(int32_t{665})}, {5001, Value(2.0)},
      {5002, Value()},            {5003, Value(0.0)},        {5004, Value(int32_t{8})},   {5005, Value(0.0)},
      {6001, Value()},            {10000, Value(0.0)},       {10001, Value(0.0)},         {10002, Value(1.0)},
      {10003, Value(0.0)},
  };
  const auto& values = shader->params().values();
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(values[i].first, expected[i].first);
    if (expected[i].second.empty()) {
      EXPECT_EQ(values[i].second.type(), KH_CUSTOM_GRADIENT);
    } else {
      // The type is compared apart from the value, so that an integer 0 stored where a float 0.0
      // belongs is reported as such.
      EXPECT_EQ(values[i].second.type(), expected[i].second.type());
      EXPECT_TRUE(values[i].second == expected[i].second);
    }
  }

  struct GradientCase {
    int32_t id;
    Vec3 low, high;
  };
  // The first gradient covers a dark range, 0.02 to 0.25, and the second runs from black to white.
  // Everything else about them must be equal.
  for (const GradientCase& g : {GradientCase{5002, {0.02, 0.02, 0.02}, {0.25, 0.25, 0.25}},
                                GradientCase{6001, {0, 0, 0}, {1, 1, 1}}}) {
    SCOPED_TRACE(g.id);
    const standin::shading::Gradient* gradient = storedGradient(*shader, g.id);
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->knotCount(), 2);
    EXPECT_EQ(gradient->data(), (std::map<int32_t, int32_t>{{1002, 0}}));
    const Vec3 colours[] = {g.low, g.high};
    // The loop counter is also the expected position: knot 0 lies at 0.0 and knot 1 at 1.0.
    for (int32_t i = 0; i < 2; ++i) {
      const standin::shading::GradientKnot& k = *gradient->knotAt(i);
      EXPECT_EQ(k.colour, colours[i]);
      EXPECT_EQ(k.position, static_cast<double>(i));
      EXPECT_EQ(k.brightness, 1.0);
      EXPECT_EQ(k.bias, 0.5);
      // The stored index is 0 in both knots, so it does not tell them apart and is not their place
      // in the gradient.
      EXPECT_EQ(k.index, 0);
      EXPECT_EQ(k.interpolation, 2);
    }
  }
}

// What one noise shader should hold after the preparation.
struct NoiseExpectation {
  int32_t type;
  double scale, low, high;
  int32_t seed;
  double octaves;  // NaN: not set by the module
};

// The fallback values, -1 and {9, 9, 9}, differ from the numbers the cases expect, so a parameter
// that was never set fails instead of passing by chance. An ASSERT here leaves only this helper,
// and the calling test goes on.
void expectNoise(KhNode* noise, const NoiseExpectation& e) {
  ASSERT_NE(noise, nullptr);
  const Node& n = *asNode(noise);
  EXPECT_EQ(n.type(), m::kNoiseShader);
  EXPECT_EQ(n.document(), nullptr) << "the module's own node, in no document";
  const auto& c = n.params();
  EXPECT_EQ(c.getInt32(m::kNoiseType, -1), e.type);
  // The getter alone would not show whether the scale was stored as a float, so the stored type is
  // checked too.
  EXPECT_EQ(c.storedType(m::kNoiseScale), KH_DATA_FLOAT);
  EXPECT_EQ(c.getFloat(m::kNoiseScale, -1), e.scale);
  // The clips allow a small tolerance because they can come from arithmetic: with the defaults
  // 0.25 + (1 - 0.85) need not be exactly the double 0.4.
  EXPECT_NEAR(c.getFloat(m::kNoiseLowClip, -1), e.low, 1e-12);
  EXPECT_NEAR(c.getFloat(m::kNoiseHighClip, -1), e.high, 1e-12);
  EXPECT_EQ(c.getInt32(m::kNoiseSeed, -1), e.seed);
  EXPECT_EQ(c.getInt32(m::kNoiseSpace, -1), m::kNoiseSpaceTexture);
  EXPECT_EQ(c.getVector(m::kNoiseOffset, {9, 9, 9}), Vec3(0, 0, 0));
  EXPECT_EQ(c.getVector(m::kNoiseAxisScale, {9, 9, 9}), Vec3(1, 1, 1));
  if (!std::isnan(e.octaves)) {
    EXPECT_EQ(c.storedType(m::kNoiseOctaves), KH_DATA_FLOAT);
    EXPECT_EQ(c.getFloat(m::kNoiseOctaves, -1), e.octaves);
  }
  // Expects exactly one preparation, so this helper suits a noise shader only after the first
  // preparation of its owner.
  EXPECT_EQ(m::noisePreparations(n), 1);
}

TEST(ShaderPreparation, HandsTheNoiseShadersTheirSettings) {
  // NaN equals nothing, itself included, so expectNoise() has to recognise this marker with
  // isnan() and then skips the octaves.
  const double unset = std::nan("");
  struct Case {
    const char* name;
    std::function<void(Node&)> change;
    NoiseExpectation noise1, noise2;
  };
  // The high clips of the first noise fit low + (1 - threshold), stopped at 1: the defaults give
  // 0.25 + 0.15 = 0.4, and 0.5 + 0.8 = 1.3 becomes 1. The second noise keeps the clips 0 and 1
  // throughout.
  const Case cases[] = {
      {"defaults", [](Node&) {}, {2027, 4.0, 0.25, 0.4, 304, unset}, {2008, 2.0, 0.0, 1.0, 665, 5.0}},
      {"threshold 0.2, low 0.5: the high clip stops at 1",
       [](Node& s) {
         s.params().setFloat(2004, 0.2);
         s.params().setFloat(2005, 0.5);
       },
       {2027, 4.0, 0.5, 1.0, 304, unset}, {2008, 2.0, 0.0, 1.0, 665, 5.0}},
      {"threshold 1, low 0: the high clip is 0",
       [](Node& s) {
         s.params().setFloat(2004, 1.0);
         s.params().setFloat(2005, 0.0);
       },
       {2027, 4.0, 0.0, 0.0, 304, unset}, {2008, 2.0, 0.0, 1.0, 665, 5.0}},
      {"the variant switch, seeds, scales and the second type",
       [](Node& s) {
         // The variant switch changes the first type from 2027 to 2025. The second type is 2000
         // plus the parameter: the default 8 gives 2008, and 27 gives 2027.
         s.params().setInt32(2001, 1);
         s.params().setInt32(2002, 11);
         s.params().setFloat(2003, 0.5);
         s.params().setInt32(5000, -3);
         s.params().setFloat(5001, 7.5);
         s.params().setInt32(5004, 27);
       },
       {2025, 0.5, 0.25, 0.4, 11, unset}, {2027, 7.5, 0.0, 1.0, -3, 5.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* shader = h.shader();
    ASSERT_NE(shader, nullptr);
    c.change(*shader);
    ASSERT_EQ(h.prepare(*shader), 0);
    RenderRecord r = record(*shader);
    expectNoise(r.noise1, c.noise1);
    expectNoise(r.noise2, c.noise2);
    EXPECT_EQ(r.noise1InitCount, 1);
    EXPECT_EQ(r.noise2InitCount, 1);
    h.release(*shader);
    // The earlier snapshot still holds the old pointers, so the record is read again to see that
    // the release cleared them.
    r = record(*shader);
    EXPECT_EQ(r.noise1, nullptr);
    EXPECT_EQ(r.noise2, nullptr);
  }
}

TEST(ShaderPreparation, PreparingTwiceKeepsTheFirstSettingsAndPreparesEachNoiseAgain) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(h.prepare(*shader), 0);
  RenderRecord r = record(*shader);
  KhNode* first1 = r.noise1;
  KhNode* first2 = r.noise2;
  // Changed between two preparations without a release. The existing noise shaders must not pick
  // it up, so their seed stays 304.
  shader->params().setInt32(2002, 999);
  ASSERT_EQ(h.prepare(*shader), 0);
  r = record(*shader);
  EXPECT_EQ(r.noise1, first1) << "the same noise shaders";
  EXPECT_EQ(r.noise2, first2);
  EXPECT_EQ(asNode(r.noise1)->params().getInt32(m::kNoiseSeed), 304) << "settings from the first preparation";
  EXPECT_EQ(m::noisePreparations(*asNode(r.noise1)), 2);
  EXPECT_EQ(m::noisePreparations(*asNode(r.noise2)), 2);
  // The module's own counts stay at 1 while each noise shader has been prepared twice, so the two
  // numbers do not measure the same thing.
  EXPECT_EQ(r.noise1InitCount, 1);
  EXPECT_EQ(r.noise2InitCount, 1);
  // A single release undoes both preparations: the pointers, the count and the created flag are
  // all reset.
  h.release(*shader);
  r = record(*shader);
  EXPECT_EQ(r.noise1, nullptr);
  EXPECT_EQ(r.noise1InitCount, 0);
  EXPECT_FALSE(r.noisesCreated);

  // The next preparation makes new noise shaders from the settings of then.
  ASSERT_EQ(h.prepare(*shader), 0);
  r = record(*shader);
  // The seed, not the address, shows that the noise shader is new, since a freed address may be
  // used again.
  EXPECT_EQ(asNode(r.noise1)->params().getInt32(m::kNoiseSeed), 999);
  h.release(*shader);
}

TEST(ShaderPreparation, AReleaseWithoutAPreparationChangesNothing) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  const standin::scene::Container before = shader->params();
  h.release(*shader);
  // The second call checks that releasing twice in a row is harmless even though nothing was ever
  // prepared.
  h.release(*shader);
  RenderRecord r = record(*shader);
  EXPECT_EQ(r.noise1, nullptr);
  EXPECT_EQ(r.noise2, nullptr);
  EXPECT_FALSE(r.noisesCreated);
  EXPECT_TRUE(shader->params() == before);
  EXPECT_EQ(h.sample(*shader, {0.1, 0.2, 0.3}).x, 0.0) << "never prepared: no gradient services found, black";
}

TEST(ShaderPreparation, AHostThatRefusesNoiseShadersLeavesBothAbsent) {
  standin::plugins::HostOptions o = quietHost();
  // Has to be set before the host is constructed from these options.
  o.refusedNodeTypes = {m::kNoiseShader};
  ShaderHost h(o);
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  // The refusal is not an error for the caller: preparation still answers 0, and only the record
  // shows that the noise shaders are missing.
  EXPECT_EQ(h.prepare(*shader), 0);
  RenderRecord r = record(*shader);
  EXPECT_EQ(r.noise1, nullptr);
  EXPECT_EQ(r.noise2, nullptr);
  EXPECT_EQ(r.noise1InitCount, 0);
  // The release runs with both pointers null and has to cope with that.
  h.release(*shader);
}

// The host asks the shader before a render what it needs: the fixed flag set 16, in either mode,
// prepared or not.
TEST(ShaderPreparation, TheRenderInformationIsTheFixedFlagSet) {
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  // Calls the registered function table directly, because the fixture has no helper for this
  // question.
  const auto* functions = shader->kind().functions.get();
  ASSERT_NE(functions->render_info, nullptr);
  KhNode* node = reinterpret_cast<KhNode*>(shader);
  EXPECT_EQ(functions->render_info(node), 16);
  // Mode and preparation change together here, so the second query differs from the first in both
  // respects.
  shader->params().setInt32(SHADER_MODE, SHADER_MODE_GREY);
  ASSERT_EQ(h.prepare(*shader), 0);
  EXPECT_EQ(functions->render_info(node), 16);
  h.release(*shader);
}

}  // namespace
}  // namespace korvelin::test
