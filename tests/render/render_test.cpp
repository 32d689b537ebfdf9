// The preview renderer over small analytic scenes: each expects a mean (or a per-pixel value) within a
// stated delta. Images are 64 × 48 with few samples so that the cases stay fast in sanitizer builds.
#include "standin/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin::render {
namespace {

using image::Image;
using image::Rgb;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kDegrees = kPi / 180.0;

ShadeFunction constantAlbedo(float a) {
  return [a](const ShadePoint&) { return Rgb{a, a, a}; };
}

// The square [−half, half]² of the object plane z = 0, as one quad.
RenderMesh quad(double half, ShadeFunction shade, Matrix worldFromObject = {}) {
  RenderMesh m;
  m.points = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
  m.polygons = {{0, 1, 2, 3}};
  m.worldFromObject = worldFromObject;
  m.shade = std::move(shade);
  return m;
}

// A latitude-longitude sphere of quads (triangles at the poles).
RenderMesh sphere(double radius, int rings, int segments, ShadeFunction shade, Vec3 centre = {}) {
  RenderMesh m;
  m.points.push_back(centre + Vec3{0, radius, 0});
  for (int i = 1; i < rings; ++i) {
    const double theta = kPi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2.0 * kPi * j / segments;
      m.points.push_back(centre + Vec3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)} * radius);
    }
  }
  m.points.push_back(centre + Vec3{0, -radius, 0});
  const int south = static_cast<int>(m.points.size()) - 1;
  auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) {
    m.polygons.push_back({0, ring(1, j + 1), ring(1, j), ring(1, j)});
    for (int i = 1; i + 1 < rings; ++i) m.polygons.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
    m.polygons.push_back({south, ring(rings - 1, j), ring(rings - 1, j + 1), ring(rings - 1, j + 1)});
  }
  m.shade = std::move(shade);
  return m;
}

// Linear output, no lights, black sky and background, no occlusion or shadow rays: each case
// switches on what it measures.
RenderOptions analyticOptions() {
  RenderOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.samplesPerPixel = 4;
  o.aoSamples = 0;
  o.shadowSamples = 0;
  o.lights.clear();
  o.environment = Environment{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  o.toneMapping = ToneMapping::kNone;
  return o;
}

Environment uniformSky(double s) { return Environment{{s, s, s}, {s, s, s}, {s, s, s}, {0, 0, 0}, {0, 0, 0}}; }

// The camera at (0, 0, −5) looking at the origin; the view of the plane z = 0 spans ±0.75 across.
void lookAtOriginFromFront(RenderOptions& o) {
  o.camera.position = Vec3{0, 0, -5};
  o.camera.target = Vec3{0, 0, 0};
  o.camera.horizontalFieldOfViewDegrees = 2.0 * std::atan(0.15) / kDegrees;
}

Light cameraLight(double angleDegrees, double intensity, double radiusDegrees = 0.0) {
  Light l;
  l.direction = {std::sin(angleDegrees * kDegrees), 0.0, std::cos(angleDegrees * kDegrees)};
  l.space = Light::Space::kCamera;
  l.colour = Vec3{1, 1, 1} * intensity;
  l.angularRadiusDegrees = radiusDegrees;
  return l;
}

// Mean of the red channel over columns x0..x1−1 and rows y0..y1−1.
double meanRed(const Image& image, int x0, int x1, int y0, int y1) {
  double sum = 0.0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += image.at(x, y).r;
  return sum / ((x1 - x0) * (y1 - y0));
}
double meanRed(const Image& image) { return meanRed(image, 0, image.width(), 0, image.height()); }

RenderResult renderOk(const RenderScene& scene, const RenderOptions& options) {
  RenderResult r = render(scene, options);
  EXPECT_TRUE(r.ok()) << r.error;
  if (r.ok()) {
    EXPECT_EQ(r.image.width(), options.width);
    EXPECT_EQ(r.image.height(), options.height);
  }
  return r;
}

bool sameBits(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.pixels().data(), b.pixels().data(), a.pixels().size() * sizeof(Rgb)) == 0;
}

// ---------------------------------------------------------------------------------------------
// A quad filling the view, albedo ρ, lit head-on or at an angle: the image is ρ · (E + A) everywhere.

struct LitQuadCase {
  std::string name;
  std::function<void(RenderMesh&, RenderOptions&)> setup;
  double expected;  // every pixel, red channel
  double delta;
};

std::vector<LitQuadCase> litQuadCases() {
  const double cos10 = std::cos(10.0 * kDegrees);
  return {
      {"head_on_light", [](RenderMesh&, RenderOptions& o) { o.lights = {cameraLight(0, 1)}; }, 0.6, 1e-6},
      {"light_at_60_degrees", [](RenderMesh&, RenderOptions& o) { o.lights = {cameraLight(60, 1)}; }, 0.3, 1e-6},
      {"light_behind_the_surface", [](RenderMesh&, RenderOptions& o) { o.lights = {cameraLight(120, 1)}; }, 0.0, 1e-6},
      {"two_lights_add", [](RenderMesh&, RenderOptions& o) { o.lights = {cameraLight(0, 0.5), cameraLight(60, 1)}; }, 0.6, 1e-6},
      // Mean cos over a cone of half-angle α around the normal is (1 + cos α) / 2; no self-shadowing.
      {"soft_light_with_shadow_rays",
       [](RenderMesh&, RenderOptions& o) {
         o.lights = {cameraLight(0, 1, 10)};
         o.shadowSamples = 4;
       },
       0.6 * 0.5 * (1.0 + cos10), 2e-3},
      // An open plane under a uniform sky: no ambient ray is blocked (no self-occlusion).
      {"uniform_sky_with_occlusion_rays",
       [](RenderMesh&, RenderOptions& o) {
         o.environment = uniformSky(0.5);
         o.aoSamples = 8;
       },
       0.3, 1e-6},
      {"sky_and_light",
       [](RenderMesh&, RenderOptions& o) {
         o.environment = uniformSky(0.5);
         o.aoSamples = 4;
         o.lights = {cameraLight(0, 1)};
         o.shadowSamples = 2;
       },
       0.9, 1e-6},
      // sRGB encoding of linear 0.6: 1.055 · 0.6^(1/2.4) − 0.055.
      {"display_tone_mapping",
       [](RenderMesh&, RenderOptions& o) {
         o.lights = {cameraLight(0, 1)};
         o.toneMapping = ToneMapping::kDisplay;
       },
       1.055 * std::pow(0.6, 1.0 / 2.4) - 0.055, 1e-6},
      // Point normals tilted 45° about y under a scale of 2 along x: normals transform with the
      // inverse transpose, to (½, 0, 1)/|·|, so the head-on light gives cos = 1/√1.25.
      {"point_normals_under_non_uniform_scale",
       [](RenderMesh& m, RenderOptions& o) {
         m.pointNormals.assign(4, normalize(Vec3{1, 0, 1}));
         m.worldFromObject.v1 = {2, 0, 0};
         o.lights = {cameraLight(0, 1)};
       },
       0.6 / std::sqrt(1.25), 1e-6},
      // Corner normals win over point normals.
      {"corner_normals_win_over_point_normals",
       [](RenderMesh& m, RenderOptions& o) {
         m.pointNormals.assign(4, Vec3{0, 0, 1});
         m.cornerNormals.assign(4, Vec3{std::sin(60 * kDegrees), 0, std::cos(60 * kDegrees)});
         o.lights = {cameraLight(0, 1)};
       },
       0.3, 1e-6},
      // Zero normals fall back to the geometric normal.
      {"zero_point_normals",
       [](RenderMesh& m, RenderOptions& o) {
         m.pointNormals.assign(4, Vec3{0, 0, 0});
         o.lights = {cameraLight(60, 1)};
       },
       0.3, 1e-6},
      // A light behind the surface but within 90° of a tilted shading normal does not light it, with
      // shadow rays or without.
      {"light_below_the_surface_above_its_normal",
       [](RenderMesh& m, RenderOptions& o) {
         m.pointNormals.assign(4, Vec3{std::sin(60 * kDegrees), 0, -std::cos(60 * kDegrees)});
         o.lights = {cameraLight(100, 1)};
       },
       0.0, 1e-6},
      {"light_below_the_surface_above_its_normal_with_shadow_rays",
       [](RenderMesh& m, RenderOptions& o) {
         m.pointNormals.assign(4, Vec3{std::sin(60 * kDegrees), 0, -std::cos(60 * kDegrees)});
         o.lights = {cameraLight(100, 1, 2)};
         o.shadowSamples = 3;
       },
       0.0, 1e-6},
      // Normals pointing away from the camera are turned to the side it sees.
      {"normals_facing_away_are_flipped",
       [](RenderMesh& m, RenderOptions& o) {
         m.pointNormals.assign(4, Vec3{0, 0, 1});  // the camera is on the −z side
         o.lights = {cameraLight(0, 1)};
       },
       0.6, 1e-6},
  };
}

void PrintTo(const LitQuadCase& c, std::ostream* os) { *os << c.name; }

class LitQuad : public testing::TestWithParam<LitQuadCase> {};

TEST_P(LitQuad, GivesExpectedBrightnessEverywhere) {
  RenderScene scene;
  scene.meshes.push_back(quad(2.0, constantAlbedo(0.6f)));
  RenderOptions options = analyticOptions();
  lookAtOriginFromFront(options);
  GetParam().setup(scene.meshes[0], options);
  const RenderResult r = renderOk(scene, options);
  ASSERT_TRUE(r.ok());
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Rgb& p : r.image.pixels()) {
    lo = std::min(lo, static_cast<double>(p.r));
    hi = std::max(hi, static_cast<double>(p.r));
  }
  EXPECT_NEAR(meanRed(r.image), GetParam().expected, GetParam().delta);
  EXPECT_NEAR(lo, GetParam().expected, 2.0 * GetParam().delta + 1e-3) << "darkest pixel";
  EXPECT_NEAR(hi, GetParam().expected, 2.0 * GetParam().delta + 1e-3) << "brightest pixel";
}

INSTANTIATE_TEST_SUITE_P(Table, LitQuad, testing::ValuesIn(litQuadCases()),
                         [](const testing::TestParamInfo<LitQuadCase>& c) { return c.param.name; });

// Small renders keep their sample tables for the renders after: one after another, lights of
// different sizes (whose shadow rays' tables differ only by the cone) each get their own, and so
// does the same light with another count of rays.
TEST(Render, RendersOneAfterAnotherGetTheirOwnLightsRays) {
  RenderScene scene;
  scene.meshes.push_back(quad(2.0, constantAlbedo(0.6f)));
  const struct {
    double radius;
    int shadowSamples;
  } cases[] = {{10, 4}, {30, 4}, {10, 4}, {30, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + "° with " + std::to_string(c.shadowSamples) + " rays");
    RenderOptions o = analyticOptions();
    lookAtOriginFromFront(o);
    o.samplesPerPixel = 1;  // small tables, as a preview's
    o.lights = {cameraLight(0, 1, c.radius)};
    o.shadowSamples = c.shadowSamples;
    const RenderResult r = renderOk(scene, o);
    ASSERT_TRUE(r.ok());
    EXPECT_NEAR(meanRed(r.image), 0.6 * 0.5 * (1.0 + std::cos(c.radius * kDegrees)), 2e-3);
  }
}

// ---------------------------------------------------------------------------------------------
// A plane lit at a grazing angle, with an occluder outside the view whose shadow covers the
// image's left half: the left stays black, the right shows exactly ρ · cos θ (no shadow acne).

TEST(Render, ShadowOfAnOccluderOutsideTheView) {
  RenderScene scene;
  scene.meshes.push_back(quad(2.0, constantAlbedo(1.0f)));  // the plane z = 0
  Matrix occluderAt;  // the square x in [15, 20], y in [−5, 5] of the plane z = 5
  occluderAt.off = {17.5, 0, 5};
  occluderAt.v1 = {2.5, 0, 0};
  occluderAt.v2 = {0, 5, 0};
  scene.meshes.push_back(quad(1.0, constantAlbedo(1.0f), occluderAt));

  RenderOptions o = analyticOptions();
  o.camera.position = Vec3{0, 0, 10};
  o.camera.target = Vec3{0, 0, 0};
  o.camera.horizontalFieldOfViewDegrees = 2.0 * std::atan(0.1) / kDegrees;  // the plane's x in ±1
  Light sun;
  sun.direction = {3, 0, 1};  // the occluder's shadow lands at x in [0, 5]: the left of the image
  sun.space = Light::Space::kWorld;
  // At this grazing angle a change of the light's angle by δ moves the shadow edge by 50·δ; 0.2°
  // keeps the penumbra within 0.2 of the edge, clear of the quarters measured.
  sun.angularRadiusDegrees = 0.2;
  o.lights = {sun};
  o.shadowSamples = 4;
  const RenderResult r = renderOk(scene, o);
  ASSERT_TRUE(r.ok());
  const double lit = 1.0 / std::sqrt(10.0);
  EXPECT_NEAR(meanRed(r.image, 0, kWidth / 4, 0, kHeight), 0.0, 1e-6) << "shadowed quarter";
  EXPECT_NEAR(meanRed(r.image, 3 * kWidth / 4, kWidth, 0, kHeight), lit, 2e-3) << "lit quarter";
  EXPECT_NEAR(meanRed(r.image), 0.5 * lit, 0.02) << "whole image";
}

// ---------------------------------------------------------------------------------------------
// A sphere of albedo 1 under a uniform sky of 1 on black: the mean is the covered fraction.

struct CoverageCase {
  std::string name;
  std::function<void(RenderOptions&, const Vec3& centre)> camera;
  double radiusPixels;  // expected radius of the sphere's silhouette in the image
};

std::vector<CoverageCase> coverageCases() {
  return {
      // From distance 4 a unit sphere spans the angle asin(¼); projected radius tan(asin(¼)) against
      // the half width tan(20°) of 32 pixels.
      {"camera_at_distance_four",
       [](RenderOptions& o, const Vec3& centre) {
         o.camera.position = centre + Vec3{0, 0, -4};
         o.camera.target = centre;
         o.camera.horizontalFieldOfViewDegrees = 40.0;
       },
       32.0 * std::tan(std::asin(0.25)) / std::tan(20.0 * kDegrees)},
      // Default framing fills 70 % of the tighter direction, the height: radius 0.7 × 24 pixels.
      {"default_framing", [](RenderOptions&, const Vec3&) {}, 0.7 * kHeight / 2.0},
  };
}

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class SphereCoverage : public testing::TestWithParam<CoverageCase> {};

TEST_P(SphereCoverage, MatchesDiskAreaAndIsCentred) {
  const Vec3 centre{0.5, -0.25, 2.0};
  RenderScene scene;
  scene.meshes.push_back(sphere(1.0, 48, 96, constantAlbedo(1.0f), centre));
  RenderOptions o = analyticOptions();
  o.environment = uniformSky(1.0);
  o.samplesPerPixel = 9;
  GetParam().camera(o, centre);
  const RenderResult r = renderOk(scene, o);
  ASSERT_TRUE(r.ok());
  const double rho = GetParam().radiusPixels;
  const double expected = kPi * rho * rho / (kWidth * kHeight);
  EXPECT_NEAR(meanRed(r.image), expected, 0.01 * expected);

  double cx = 0.0, cy = 0.0, mass = 0.0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double v = r.image.at(x, y).r;
      cx += v * (x + 0.5);
      cy += v * (y + 0.5);
      mass += v;
    }
  EXPECT_NEAR(cx / mass, kWidth / 2.0, 0.5);
  EXPECT_NEAR(cy / mass, kHeight / 2.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Table, SphereCoverage, testing::ValuesIn(coverageCases()),
                         [](const testing::TestParamInfo<CoverageCase>& c) { return c.param.name; });

// ---------------------------------------------------------------------------------------------
// The callback sees object-space positions: a quad placed by a rotating, scaling, moving
// worldFromObject is coloured by its object x (red) and y (green). Seen head-on, screen position maps
// linearly to object position, so every pixel's expected colour is known.

TEST(Render, ShadingCallbackGetsObjectSpacePositions) {
  Matrix worldFromObject;  // object +x → world −z, +y → +y, +z → +x; scale 2; moved to (5, 1, −3)
  worldFromObject.off = {5, 1, -3};
  worldFromObject.v1 = {0, 0, -2};
  worldFromObject.v2 = {0, 2, 0};
  worldFromObject.v3 = {2, 0, 0};
  const Matrix objectFromWorld = inverse(worldFromObject);

  std::mutex mutex;
  double worstMismatch = 0.0, worstNormal = 0.0;
  std::atomic<int> wrongMesh{0};
  RenderScene scene;
  scene.meshes.push_back(RenderMesh{});  // an empty mesh first, so the quad is mesh 1
  scene.meshes.push_back(quad(1.0, [&](const ShadePoint& p) {
    const double mismatch = length(objectFromWorld.apply(p.worldPosition) - p.objectPosition);
    // The camera is on the world +x side, which is object +z.
    const double normal = length(p.objectNormal - Vec3{0, 0, 1}) + length(p.worldNormal - Vec3{1, 0, 0});
    if (p.meshIndex != 1) ++wrongMesh;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      worstMismatch = std::max(worstMismatch, mismatch);
      worstNormal = std::max(worstNormal, normal);
    }
    return Rgb{static_cast<float>((p.objectPosition.x + 1.0) / 2.0), static_cast<float>((p.objectPosition.y + 1.0) / 2.0),
               static_cast<float>(p.objectPosition.z)};
  }, worldFromObject));

  RenderOptions o = analyticOptions();
  o.environment = uniformSky(1.0);
  o.camera.position = Vec3{25, 1, -3};
  o.camera.target = Vec3{5, 1, -3};
  // World half-width 1.6 at distance 20: object x in ±0.8, object y in ±0.6.
  o.camera.horizontalFieldOfViewDegrees = 2.0 * std::atan(0.08) / kDegrees;
  const RenderResult r = renderOk(scene, o);
  ASSERT_TRUE(r.ok());
  EXPECT_LT(worstMismatch, 1e-9);
  EXPECT_LT(worstNormal, 1e-9);
  EXPECT_EQ(wrongMesh.load(), 0);

  double worstPixel = 0.0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The image's right is world +z, which is object −x; its top is object +y.
      const double objectX = -(2.0 * (x + 0.5) / kWidth - 1.0) * 0.8;
      const double objectY = (1.0 - 2.0 * (y + 0.5) / kHeight) * 0.6;
      const Rgb& p = r.image.at(x, y);
      worstPixel = std::max({worstPixel, std::abs(p.r - (objectX + 1.0) / 2.0), std::abs(p.g - (objectY + 1.0) / 2.0),
                             std::abs(static_cast<double>(p.b))});
    }
  }
  EXPECT_LT(worstPixel, 5e-3);
}

// ---------------------------------------------------------------------------------------------
// Without geometry the image is the background gradient, top to bottom.

TEST(Render, EmptySceneGivesBackground) {
  RenderOptions o = analyticOptions();
  o.environment.backgroundTop = {0.8, 0.4, 0.2};
  o.environment.backgroundBottom = {0.2, 0.1, 0.0};
  for (const bool explicitCamera : {false, true}) {
    if (explicitCamera) o.camera.position = Vec3{1, 2, 3};
    RenderScene scene;
    scene.meshes.push_back(RenderMesh{});  // a mesh without points or polygons
    const RenderResult r = renderOk(scene, o);
    ASSERT_TRUE(r.ok());
    double worst = 0.0;
    for (int y = 0; y < kHeight; ++y) {
      const double t = (y + 0.5) / kHeight;
      for (int x = 0; x < kWidth; ++x) {
        const Rgb& p = r.image.at(x, y);
        worst = std::max({worst, std::abs(p.r - (0.8 - 0.6 * t)), std::abs(p.g - (0.4 - 0.3 * t)),
                          std::abs(static_cast<double>(p.b) - (0.2 - 0.2 * t))});
      }
    }
    EXPECT_LT(worst, 0.01) << (explicitCamera ? "explicit camera" : "default camera");
  }
}

// ---------------------------------------------------------------------------------------------
// The image is bit-identical whatever the thread count; the thread index stays below it.

// The thread-count tests' renders: the default look (key and fill light, sky, occlusion,
// shadows, tone mapping) at the small size, under `tuning`.
RenderOptions smallRender(RenderTuning tuning, int samples) {
  RenderOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.samplesPerPixel = samples;
  o.tuning = tuning;
  return o;
}
const char* tuningName(RenderTuning tuning) { return tuning == RenderTuning::kFinal ? "final" : "preview"; }

TEST(Render, ImageDoesNotDependOnThreadCount) {
  RenderScene scene;
  auto byPosition = [](const ShadePoint& p) {
    return Rgb{static_cast<float>(0.5 + 0.4 * std::sin(7.0 * p.objectPosition.x)),
               static_cast<float>(0.5 + 0.4 * p.objectNormal.y), static_cast<float>(0.3)};
  };
  scene.meshes.push_back(sphere(1.0, 12, 24, byPosition));
  Matrix below;
  below.off = {0, -1.2, 0};
  below.v2 = {0, 0, 1};
  below.v3 = {0, -1, 0};  // the object plane z = 0 turned into the world plane y = −1.2
  scene.meshes.push_back(quad(3.0, byPosition, below));

  std::atomic<int> highestThread{-1};
  scene.meshes[0].shade = [&, byPosition](const ShadePoint& p) {
    int seen = highestThread.load();
    while (p.threadIndex > seen && !highestThread.compare_exchange_weak(seen, p.threadIndex)) {}
    return byPosition(p);
  };

  for (const RenderTuning tuning : {RenderTuning::kFinal, RenderTuning::kPreview}) {
    SCOPED_TRACE(tuningName(tuning));
    RenderOptions o = smallRender(tuning, 4);
    std::vector<Image> images;
    for (const int threads : {1, 8, 3}) {
      o.threads = threads;
      highestThread = -1;
      const RenderResult r = renderOk(scene, o);
      ASSERT_TRUE(r.ok());
      EXPECT_LT(highestThread.load(), threads);
      images.push_back(r.image);
    }
    EXPECT_TRUE(sameBits(images[0], images[1])) << "1 and 8 threads";
    EXPECT_TRUE(sameBits(images[0], images[2])) << "1 and 3 threads";
    EXPECT_GT(meanRed(images[0]), 0.05);  // not all background: the scene was rendered
  }
}

// A sphere of rings × segments seen whole and a plane behind it, coloured by their normals and
// stripes of object z.
RenderScene sphereBeforePlane(int rings, int segments) {
  RenderScene scene;
  auto byNormal = [](const ShadePoint& p) {
    return Rgb{static_cast<float>(0.5 + 0.5 * p.objectNormal.x), static_cast<float>(0.5 + 0.5 * p.objectNormal.y),
               static_cast<float>(0.5 + 0.3 * std::sin(40.0 * p.objectPosition.z))};
  };
  scene.meshes.push_back(sphere(1.0, rings, segments, byNormal));
  Matrix behind;
  behind.off = {0, 0, 1.5};
  scene.meshes.push_back(quad(4.0, byNormal, behind));
  return scene;
}

// A mesh large enough that the acceleration structure is built by several threads (160,000
// triangles, a fine sphere seen whole and a plane behind it, whose edges many rays graze): the
// image is the same for every render thread count, so the structure is too.
TEST(Render, ALargeMeshGivesTheSameImageOnEveryThreadCount) {
  const RenderScene scene = sphereBeforePlane(200, 400);
  for (const RenderTuning tuning : {RenderTuning::kFinal, RenderTuning::kPreview}) {
    SCOPED_TRACE(tuningName(tuning));
    RenderOptions o = smallRender(tuning, 2);
    std::vector<Image> images;
    for (const int threads : {1, 3, 8}) {
      o.threads = threads;
      const RenderResult r = renderOk(scene, o);
      ASSERT_TRUE(r.ok());
      images.push_back(r.image);
    }
    EXPECT_TRUE(sameBits(images[0], images[1])) << "1 and 3 threads";
    EXPECT_TRUE(sameBits(images[0], images[2])) << "1 and 8 threads";
  }
}

// ---------------------------------------------------------------------------------------------
// Rays are traced in packets of neighbouring samples; each sample must get back its own rays'
// answers, also where some camera rays of a packet miss. A sphere framed by default (its
// silhouette cuts through many packets) is lit so that each pixel's ray estimate has an exact
// counterpart without rays: a hard light with one shadow ray against the same light without shadow
// rays (nothing of a convex sphere blocks the light where it faces it), and a uniform sky with
// ambient rays against the sky without them (on a convex sphere no ambient ray is blocked; the few
// below the geometric surface make a pixel at most a little darker).

struct PacketCase {
  std::string name;
  std::function<void(RenderOptions& withRays, RenderOptions& without)> setup;
  double darkerBy;  // how much darker than its counterpart a pixel with rays may be
};

std::vector<PacketCase> packetCases() {
  return {
      {"shadow_rays",
       [](RenderOptions& withRays, RenderOptions& without) {
         withRays.lights = without.lights = {cameraLight(30, 1)};
         withRays.shadowSamples = 1;
       },
       1e-12},
      {"ambient_rays",
       [](RenderOptions& withRays, RenderOptions& without) {
         withRays.environment = without.environment = uniformSky(1.0);
         withRays.aoSamples = 3;
       },
       0.34},
  };
}

void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

class RayPackets : public testing::TestWithParam<PacketCase> {};

TEST_P(RayPackets, GiveEachSampleItsOwnRays) {
  RenderScene scene;
  scene.meshes.push_back(sphere(1.0, 48, 96, constantAlbedo(1.0f)));
  for (const RenderTuning tuning : {RenderTuning::kFinal, RenderTuning::kPreview}) {
    SCOPED_TRACE(tuning == RenderTuning::kFinal ? "final" : "preview");
    for (const int samples : {1, 3}) {
      SCOPED_TRACE(samples);
      RenderOptions withRays = analyticOptions();
      withRays.samplesPerPixel = samples;
      withRays.tuning = tuning;
      RenderOptions without = withRays;
      GetParam().setup(withRays, without);
      const RenderResult a = renderOk(scene, withRays), b = renderOk(scene, without);
      ASSERT_TRUE(a.ok() && b.ok());
      int covered = 0, wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const double got = a.image.at(x, y).r, want = b.image.at(x, y).r;
          if (want > 0.0) ++covered;
          if (!(got <= want + 1e-6 && got >= want - GetParam().darkerBy / samples - 1e-6)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_GT(covered, kWidth * kHeight / 4);
      EXPECT_LT(covered, kWidth * kHeight * 3 / 4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RayPackets, testing::ValuesIn(packetCases()),
                         [](const testing::TestParamInfo<PacketCase>& c) { return c.param.name; });

// The preview tuning (a quicker structure, camera rays in packets, the tone curve from a table)
// shows what the final one shows: the same picture but for a hit moved on a shared edge or by a
// rounding here and there, and the table's 2e-5.
TEST(Render, ThePreviewTuningShowsWhatTheFinalOneShows) {
  const RenderScene scene = sphereBeforePlane(60, 120);
  RenderOptions o;  // the default look with a batch preview's rays
  o.width = 160;
  o.height = 120;
  o.samplesPerPixel = 1;
  o.aoSamples = 1;
  o.shadowSamples = 1;
  const RenderResult finalTuned = renderOk(scene, o);
  o.tuning = RenderTuning::kPreview;
  const RenderResult preview = renderOk(scene, o);
  ASSERT_TRUE(finalTuned.ok() && preview.ok());
  int differ = 0;
  double worst = 0.0;
  for (std::size_t i = 0; i < finalTuned.image.pixels().size(); ++i) {
    const Rgb& p = finalTuned.image.pixels()[i];
    const Rgb& q = preview.image.pixels()[i];
    const double d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    if (d > 3e-5) ++differ;
    worst = std::max(worst, d);
  }
  EXPECT_LT(differ, static_cast<int>(finalTuned.image.pixels().size()) / 100) << "worst difference " << worst;
}

// The preview's tone curve from a table against the exact one, over linear values from 0 to
// beyond the table's top (4): a quad whose albedo runs from −0.1 to 5 across the image under a
// head-on light of 1.
TEST(Render, ThePreviewToneCurveIsWithinItsToleranceOfTheExactOne) {
  RenderScene scene;
  scene.meshes.push_back(quad(2.0, [](const ShadePoint& p) {
    const auto a = static_cast<float>(-0.1 + 5.1 * (p.objectPosition.x + 0.75) / 1.5);
    return Rgb{a, 0.5f * a, 0.0f};
  }));
  RenderOptions o = analyticOptions();
  lookAtOriginFromFront(o);
  o.width = 1024;
  o.height = 2;
  o.samplesPerPixel = 1;
  o.lights = {cameraLight(0, 1)};
  o.toneMapping = ToneMapping::kDisplay;
  const RenderResult exact = renderOk(scene, o);
  o.tuning = RenderTuning::kPreview;
  const RenderResult table = renderOk(scene, o);
  ASSERT_TRUE(exact.ok() && table.ok());
  double worst = 0.0;
  for (std::size_t i = 0; i < exact.image.pixels().size(); ++i) {
    const Rgb& p = exact.image.pixels()[i];
    const Rgb& q = table.image.pixels()[i];
    worst = std::max({worst, std::abs(static_cast<double>(p.r) - q.r), std::abs(static_cast<double>(p.g) - q.g),
                      std::abs(static_cast<double>(p.b) - q.b)});
  }
  EXPECT_LT(worst, 2e-5);
  EXPECT_GT(exact.image.at(1023, 0).r, 0.99f);  // the sweep reached the shoulder
  EXPECT_EQ(exact.image.at(0, 0).r, 0.0f);      // and began below 0
}

// ---------------------------------------------------------------------------------------------
// Degenerate polygons are skipped: a mesh of only such polygons renders as the empty scene, bit for
// bit, and beside a good triangle they change nothing.

struct DegenerateCase {
  std::string name;
  RenderMesh mesh;
};

std::vector<DegenerateCase> degenerateCases() {
  auto make = [](std::vector<Vec3> points, std::vector<Polygon> polygons, Matrix m = {}) {
    RenderMesh mesh;
    mesh.points = std::move(points);
    mesh.polygons = std::move(polygons);
    mesh.worldFromObject = m;
    return mesh;
  };
  Matrix flat;
  flat.v3 = {0, 0, 0};
  flat.v2 = {0, 0, 0};  // everything onto the x axis
  return {
      {"repeated_indices", make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 1}, {2, 1, 1, 1}, {0, 0, 0, 0}})},
      {"collinear_points", make({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{0, 1, 2, 2}, {0, 1, 2, 3}})},
      {"coincident_points", make({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2, 2}})},
      {"flattened_by_its_matrix", make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 3}}, flat)},
  };
}

void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

class DegeneratePolygons : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegeneratePolygons, AreSkipped) {
  RenderOptions o;  // default look, explicit camera so that framing does not change
  o.width = kWidth;
  o.height = kHeight;
  o.samplesPerPixel = 2;
  o.camera.position = Vec3{0, 0, -5};
  o.camera.target = Vec3{0, 0, 0};

  RenderScene empty;
  const RenderResult background = renderOk(empty, o);
  RenderScene scene;
  scene.meshes.push_back(GetParam().mesh);
  const RenderResult alone = renderOk(scene, o);
  ASSERT_TRUE(background.ok() && alone.ok());
  EXPECT_TRUE(sameBits(alone.image, background.image));

  RenderScene good;
  good.meshes.push_back(quad(1.0, constantAlbedo(0.5f)));
  RenderScene mixed = good;
  mixed.meshes.push_back(GetParam().mesh);
  const RenderResult a = renderOk(good, o);
  const RenderResult b = renderOk(mixed, o);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(sameBits(a.image, b.image));
}

INSTANTIATE_TEST_SUITE_P(Table, DegeneratePolygons, testing::ValuesIn(degenerateCases()),
                         [](const testing::TestParamInfo<DegenerateCase>& c) { return c.param.name; });

// ---------------------------------------------------------------------------------------------
// Bad data and bad options: an error that names the place, and no image.

struct BadInputCase {
  std::string name;
  std::function<void(RenderScene&, RenderOptions&)> spoil;
  std::string message;  // a part of the expected error
};

std::vector<BadInputCase> badInputCases() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"point_index_too_large", [](RenderScene& s, RenderOptions&) { s.meshes[1].polygons[0].c = 4; },
       "mesh 1, polygon 0: point index 4 is out of range (the mesh has 4 points)"},
      {"negative_point_index", [](RenderScene& s, RenderOptions&) { s.meshes[0].polygons[0].a = -1; },
       "mesh 0, polygon 0: point index -1 is out of range"},
      {"point_not_finite", [](RenderScene& s, RenderOptions&) { s.meshes[1].points[2].y = nan; }, "mesh 1, point 2: not finite"},
      {"matrix_not_finite", [](RenderScene& s, RenderOptions&) { s.meshes[0].worldFromObject.v2.x = nan; },
       "mesh 0: worldFromObject is not finite"},
      {"world_position_beyond_range", [](RenderScene& s, RenderOptions&) { s.meshes[0].worldFromObject.v1 = {1e300, 0, 0}; },
       "mesh 0, point 0: world position"},
      {"point_normals_count", [](RenderScene& s, RenderOptions&) { s.meshes[1].pointNormals.assign(3, Vec3{0, 0, 1}); },
       "mesh 1: 3 point normals for 4 points"},
      {"corner_normals_count", [](RenderScene& s, RenderOptions&) { s.meshes[1].cornerNormals.assign(3, Vec3{0, 0, 1}); },
       "mesh 1: 3 corner normals for 1 polygons"},
      {"normal_not_finite",
       [](RenderScene& s, RenderOptions&) {
         s.meshes[0].cornerNormals.assign(4, Vec3{0, 0, 1});
         s.meshes[0].cornerNormals[3].z = nan;
       },
       "mesh 0, corner normal 3: not finite"},
      {"width_zero", [](RenderScene&, RenderOptions& o) { o.width = 0; }, "render options: width 0 is out of range"},
      {"height_too_large", [](RenderScene&, RenderOptions& o) { o.height = 20000; }, "height 20000 is out of range"},
      {"no_samples", [](RenderScene&, RenderOptions& o) { o.samplesPerPixel = 0; }, "samples per pixel 0"},
      {"negative_threads", [](RenderScene&, RenderOptions& o) { o.threads = -2; }, "threads -2"},
      {"occlusion_samples", [](RenderScene&, RenderOptions& o) { o.aoSamples = 1000; }, "ambient occlusion samples 1000"},
      {"occlusion_distance", [](RenderScene&, RenderOptions& o) { o.aoDistance = nan; }, "ambient occlusion distance"},
      {"field_of_view", [](RenderScene&, RenderOptions& o) { o.camera.horizontalFieldOfViewDegrees = 180; }, "field of view"},
      {"camera_on_its_target",
       [](RenderScene&, RenderOptions& o) {
         o.camera.position = Vec3{1, 1, 1};
         o.camera.target = Vec3{1, 1, 1};
       },
       "the camera position is the point it looks at"},
      {"light_without_direction", [](RenderScene&, RenderOptions& o) { o.lights[1].direction = {0, 0, 0}; },
       "light 1: direction"},
      {"shading_callback_throws",
       [](RenderScene& s, RenderOptions&) {
         s.meshes[1].shade = [](const ShadePoint&) -> Rgb { throw std::runtime_error("no texture"); };
       },
       "mesh 1: no texture"},
  };
}

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, IsReportedByPlace) {
  RenderScene scene;
  scene.meshes.push_back(quad(1.0, constantAlbedo(0.5f)));
  scene.meshes.push_back(quad(0.5, constantAlbedo(0.5f)));
  scene.meshes[1].worldFromObject.off = {0, 0, -0.5};  // in front of mesh 0, seen by the camera
  RenderOptions o;
  o.width = 16;
  o.height = 12;
  o.samplesPerPixel = 1;
  GetParam().spoil(scene, o);
  const RenderResult r = render(scene, o);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find(GetParam().message), std::string::npos) << "error: " << r.error;
  EXPECT_EQ(r.image.width() * r.image.height(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(badInputCases()),
                         [](const testing::TestParamInfo<BadInputCase>& c) { return c.param.name; });

// ---------------------------------------------------------------------------------------------

TEST(Render, ProgressRisesByOneTileToTheTotal) {
  RenderScene scene;
  scene.meshes.push_back(sphere(1.0, 8, 16, constantAlbedo(0.5f)));
  RenderOptions o = analyticOptions();
  o.width = 70;  // not a multiple of any tile size
  o.height = 33;
  o.threads = 4;
  std::vector<std::pair<int, int>> calls;  // the callback is serialised: no lock needed
  o.progress = [&](int done, int total) { calls.emplace_back(done, total); };
  ASSERT_TRUE(renderOk(scene, o).ok());
  ASSERT_FALSE(calls.empty());
  const int total = calls.front().second;
  EXPECT_EQ(static_cast<int>(calls.size()), total);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, static_cast<int>(i) + 1);
    EXPECT_EQ(calls[i].second, total);
  }
}

// Every row is handed over once, in bands that tile the image, and what a band shows when it is
// handed over is what the finished image shows there: those rows are final, whatever the threads.
TEST(Render, FinishedRowsAreHandedOverOnceAndAreFinal) {
  RenderScene scene;
  scene.meshes.push_back(sphere(1.0, 8, 16, constantAlbedo(0.5f)));
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RenderOptions o = analyticOptions();
    o.width = 70;
    o.height = 53;  // a last band shorter than the others
    o.threads = threads;
    std::mutex mutex;
    std::vector<int> handed(static_cast<std::size_t>(o.height), 0);
    image::Image seen(o.width, o.height);
    o.rowsFinished = [&](const image::Image& picture, int y0, int y1) {
      ASSERT_LT(y0, y1);
      std::vector<image::Rgb> rows;
      for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < o.width; ++x) rows.push_back(picture.at(x, y));
      }
      const std::lock_guard<std::mutex> lock(mutex);
      for (int y = y0; y < y1; ++y) {
        ++handed[static_cast<std::size_t>(y)];
        for (int x = 0; x < o.width; ++x) seen.at(x, y) = rows[static_cast<std::size_t>((y - y0) * o.width + x)];
      }
    };
    const RenderResult r = renderOk(scene, o);
    ASSERT_TRUE(r.ok());
    for (int y = 0; y < o.height; ++y) EXPECT_EQ(handed[static_cast<std::size_t>(y)], 1) << "row " << y;
    int differ = 0;
    for (int y = 0; y < o.height; ++y) {
      for (int x = 0; x < o.width; ++x) {
        const image::Rgb &a = seen.at(x, y), &b = r.image.at(x, y);
        differ += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    }
    EXPECT_EQ(differ, 0) << "pixels that changed after their rows were handed over";
  }
}

}  // namespace
}  // namespace standin::render
