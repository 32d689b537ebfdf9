// Relief in the preview through the loaded module: a flat plane wearing a Korvelin Shader, rendered
// before and after Copy to Bump (and Copy to Displacement, shown as bump). Lit by one light from
// the side with no sky, a pixel's ratio after / before is the light's cosine on the tilted normal
// over the cosine on the flat one, so it moves with the bump's slope along the light, and the
// slope of a grey copy is the slope of the colour pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "host/abi/kh_description.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/request.h"
#include "standin/materials/ids.h"
#include "standin/render/surface.h"
#include "tests/shader/shader_fixture.h"

namespace korvelin::test {
namespace {

namespace m = standin::materials;
namespace r = standin::render;

constexpr int kSide = 96;
constexpr double kHalf = 50.0;  // the plane spans −50 .. 50 in x and z

// Renders the plane with `material`'s look; an empty image when the render or a preparation fails.
standin::image::Image renderPlane(ShaderHost& h, const Node& material) {
  r::RenderScene scene;
  r::RenderMesh mesh;
  mesh.points = {{-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, {kHalf, 0, kHalf}, {-kHalf, 0, kHalf}};
  mesh.polygons = {{0, 3, 2, 1}};
  mesh.pointNormals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  KhRenderSetup setup{sizeof(KhRenderSetup), reinterpret_cast<KhDocument*>(&h.document), 0.0, kSide, kSide};
  r::PreparedShaders shaders;
  const std::string e = r::applyMaterial(mesh, material, shaders, setup, r::reliefStep(mesh.points));
  EXPECT_EQ(e, "");
  scene.meshes.push_back(std::move(mesh));

  r::RenderOptions o;
  o.width = kSide;
  o.height = kSide;
  o.samplesPerPixel = 1;
  o.threads = 2;
  o.aoSamples = 0;
  o.shadowSamples = 0;
  o.toneMapping = r::ToneMapping::kNone;
  o.environment.skyZenith = o.environment.skyHorizon = o.environment.ground = {0, 0, 0};
  o.camera.position = standin::Vec3{0, 200, 0.001};
  o.camera.target = standin::Vec3{0, 0, 0};
  o.camera.horizontalFieldOfViewDegrees = 20.0;  // the plane fills the frame
  r::Light light;
  light.space = r::Light::Space::kWorld;
  light.direction = normalize(standin::Vec3{1, 1, 0});
  light.angularRadiusDegrees = 0.0;
  o.lights = {light};
  const r::RenderResult result = r::render(scene, o);
  EXPECT_TRUE(result.ok()) << result.error;
  return result.image;
}

double luminance(const standin::image::Rgb& c) { return (c.r + c.g + c.b) / 3.0; }

// The Pearson correlation of f and g over the image's inner pixels.
double correlation(const std::function<double(int, int)>& f, const std::function<double(int, int)>& g) {
  double sf = 0, sg = 0, sff = 0, sgg = 0, sfg = 0, n = 0;
  for (int y = 2; y < kSide - 2; ++y) {
    for (int x = 2; x < kSide - 2; ++x) {
      const double a = f(x, y), b = g(x, y);
      sf += a, sg += b, sff += a * a, sgg += b * b, sfg += a * b, n += 1;
    }
  }
  const double cov = sfg / n - sf / n * sg / n;
  return cov / std::sqrt((sff / n - sf / n * sf / n) * (sgg / n - sg / n * sg / n));
}

bool press(Node& node, int32_t id) {
  return standin::descriptions::pressControl(node, standin::descriptions::descId(id, KH_DTYPE_BUTTON));
}

TEST(Relief, CopyingToAReliefChannelTiltsTheLightAlongTheColourPattern) {
  struct Case {
    const char* name;
    int32_t button, channel, heightId;
  };
  const Case cases[] = {
      {"bump", SHADER_COPY_TO_BUMP, m::kChannelBump, m::kMaterialBumpStrength},
      {"displacement, shown as bump", SHADER_COPY_TO_DISPLACEMENT, m::kChannelDisplacement,
       m::kMaterialDisplacementHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* material = h.material();
    Node* shader = h.shaderIn(*material);
    ASSERT_NE(shader, nullptr);
    // Patterns some 20 units across, a few per plane; no turbulence, so the colour follows it alone.
    shader->params().setFloat(SHADER_NOISE1_SCALE, 20.0);
    shader->params().setFloat(SHADER_NOISE2_SCALE, 25.0);
    shader->params().setFloat(SHADER_TURBULENCE_MIX, 0.0);
    ASSERT_TRUE(m::setChannelShader(*material, m::kChannelColour, *shader));
    material->params().setFloat(c.heightId, 4.0);

    const standin::image::Image flat = renderPlane(h, *material);
    ASSERT_EQ(flat.width(), kSide);
    press(*shader, c.button);
    Node* copy = m::channelShader(*material, c.channel);
    ASSERT_NE(copy, nullptr);
    const standin::image::Image bumped = renderPlane(h, *material);
    ASSERT_EQ(bumped.width(), kSide);

    // The ratio after / before at each pixel, and the colour's slope along the light (image x).
    const auto tilt = [&](int x, int y) { return luminance(bumped.at(x, y)) / luminance(flat.at(x, y)) - 1.0; };
    const auto slope = [&](int x, int y) { return luminance(flat.at(x + 1, y)) - luminance(flat.at(x - 1, y)); };
    const auto across = [&](int x, int y) { return luminance(flat.at(x, y + 1)) - luminance(flat.at(x, y - 1)); };
    double changed = 0.0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) changed = std::max(changed, std::fabs(tilt(x, y)));
    }
    EXPECT_GT(changed, 0.05) << "the relief changes the picture";
    const double along = correlation(tilt, slope);
    // Image right is world −x and the light comes from +x: where the colour brightens to the right
    // the bump rises away from the light, the surface faces it more and the pixel brightens. An
    // inverted bump would turn the sign.
    EXPECT_GT(along, 0.6) << "the light moves with the pattern's slope toward the light";
    EXPECT_LT(std::fabs(correlation(tilt, across)), std::fabs(along) / 2) << "and hardly with the slope across it";

    // A bump of another pattern (other seeds) does not follow the colour.
    copy->params().setInt32(SHADER_NOISE1_SEED, 9001);
    copy->params().setInt32(SHADER_NOISE2_SEED, 9002);
    const standin::image::Image other = renderPlane(h, *material);
    const auto otherTilt = [&](int x, int y) { return luminance(other.at(x, y)) / luminance(flat.at(x, y)) - 1.0; };
    EXPECT_LT(std::fabs(correlation(otherTilt, slope)), std::fabs(along) / 2);

    // With the channel switched off the picture is the flat one again, bit for bit.
    material->params().setInt32(c.channel == m::kChannelBump ? m::kMaterialBumpSwitch : m::kMaterialDisplacementSwitch, 0);
    const standin::image::Image off = renderPlane(h, *material);
    bool same = off.width() == flat.width();
    for (std::size_t i = 0; same && i < flat.pixels().size(); ++i) {
      same = off.pixels()[i].r == flat.pixels()[i].r && off.pixels()[i].g == flat.pixels()[i].g &&
             off.pixels()[i].b == flat.pixels()[i].b;
    }
    EXPECT_TRUE(same) << "a switched-off channel adds no relief";
  }
}

}  // namespace
}  // namespace korvelin::test
