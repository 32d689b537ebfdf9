// Sizes and placement of each primitive, and the clamping of parameters out of range. Shape-wide
// properties (closed, outward, welded) are in shapes_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "standin/geometry/primitives.h"

namespace standin::geometry {
namespace {

struct PrimitiveCase {
  const char* name;
  PrimitiveSettings settings;
  std::size_t points;
  std::size_t quads;
  std::size_t triangles;
  std::optional<double> radius;  // every point at this distance from the origin
  Vec3 size;                     // of the bounding box (zero: not checked)
  bool centred = true;           // the bounding box centred on the origin
};

const PrimitiveCase kCases[] = {
    {"cube", CubeSettings{}, 8, 6, 0, std::nullopt, {200, 200, 200}},
    // (3·4·5) - (1·2·3) surface lattice points, 2(2·3 + 3·4 + 4·2) quads.
    {"cube_2x3x4", CubeSettings{{10, 20, 30}, 2, 3, 4}, 54, 52, 0, std::nullopt, {10, 20, 30}},
    // 2 poles + 11 rings of 24; 10 bands of quads, a fan of 24 triangles at each pole.
    {"sphere", SphereSettings{}, 266, 240, 48, 100.0, {200, 200, 200}},
    // 6 per cube edge: 7³ - 5³ points, 6·36 quads.
    {"hexahedron_sphere", SphereSettings{100.0, 24, SphereType::Hexahedron}, 218, 216, 0, 100.0, {200, 200, 200}},
    {"hexahedron_sphere_4", SphereSettings{50.0, 4, SphereType::Hexahedron}, 8, 6, 0, 50.0, {}},
    // 5 rings of 16 + two cap centres; 4·16 side quads, 2·16 cap triangles.
    {"cylinder", CylinderSettings{}, 82, 64, 32, std::nullopt, {100, 200, 100}},
    {"cylinder_open", CylinderSettings{50, 200, 4, 16, false, 1}, 80, 64, 0, std::nullopt, {100, 200, 100}},
    // Each cap gains two inner rings of 16 points and 2·16 quads.
    {"cylinder_cap_rings", CylinderSettings{50, 200, 4, 16, true, 3}, 146, 128, 32, std::nullopt, {100, 200, 100}},
    {"tetrahedron", PlatonicSettings{100.0, PlatonicType::Tetrahedron}, 4, 0, 4, 100.0, {}},
    {"hexahedron", PlatonicSettings{100.0, PlatonicType::Hexahedron}, 8, 6, 0, 100.0, {}},
    {"octahedron", PlatonicSettings{100.0, PlatonicType::Octahedron}, 6, 0, 8, 100.0, {200, 200, 200}},
    {"dodecahedron", PlatonicSettings{100.0, PlatonicType::Dodecahedron}, 20, 12, 12, 100.0, {}},
    {"icosahedron", PlatonicSettings{100.0, PlatonicType::Icosahedron}, 12, 0, 20, 100.0, {}},
    // 18 pipe segments miss the pipe's top and bottom by 10°.
    {"torus", TorusSettings{}, 648, 648, 0, std::nullopt, {240, 40 * std::sin(kPi * 80 / 180), 240}},
    {"plane", PlaneSettings{}, 441, 400, 0, std::nullopt, {400, 0, 400}},
    {"plane_3x2", PlaneSettings{30, 20, 3, 2}, 12, 6, 0, std::nullopt, {30, 0, 20}},
    // Out of range: segment counts go to their minimum, negative and NaN lengths to zero.
    {"cube_clamped", CubeSettings{{-5, NAN, 10}, 0, -3, 1}, 8, 6, 0, std::nullopt, {0, 0, 10}},
    {"sphere_clamped", SphereSettings{-1.0, 1, SphereType::Standard}, 5, 0, 6, 0.0, {}},
    {"torus_clamped", TorusSettings{100, 20, 2, 1}, 9, 9, 0, std::nullopt, {}, false},
    {"cylinder_clamped", CylinderSettings{50, 200, 0, 2, true, 0}, 8, 3, 6, std::nullopt, {}, false},
    {"plane_clamped", PlaneSettings{10, 10, 0, 0}, 4, 1, 0, std::nullopt, {10, 0, 10}},
};

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveTest, SizesAndPlacement) {
  const PrimitiveCase& c = GetParam();
  const Mesh mesh = makePrimitive(c.settings);
  EXPECT_EQ(validate(mesh), "");
  EXPECT_EQ(mesh.points.size(), c.points);
  std::size_t quads = 0, triangles = 0;
  for (const Polygon& p : mesh.polygons) ++(p.isTriangle() ? triangles : quads);
  EXPECT_EQ(quads, c.quads);
  EXPECT_EQ(triangles, c.triangles);
  if (c.radius) {
    for (const Vec3& p : mesh.points) EXPECT_NEAR(length(p), *c.radius, 1e-9);
  }
  const Bounds box = boundingBox(mesh);
  if (c.centred) {
    EXPECT_NEAR(length(box.center()), 0.0, 1e-9);
  }
  if (c.size != Vec3{}) {
    EXPECT_NEAR(box.size().x, c.size.x, 1e-9);
    EXPECT_NEAR(box.size().y, c.size.y, 1e-9);
    EXPECT_NEAR(box.size().z, c.size.z, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Primitives, PrimitiveTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Primitives, DefaultsAndNamesCoverEveryKind) {
  for (const PrimitiveKind kind : kAllPrimitiveKinds) {
    EXPECT_EQ(kindOf(defaultSettings(kind)), kind);
    EXPECT_NE(primitiveName(kind), "unknown");
  }
  EXPECT_TRUE(isClosed(CylinderSettings{}));
  EXPECT_FALSE(isClosed(CylinderSettings{50, 200, 4, 16, false, 1}));
  EXPECT_FALSE(isClosed(PlaneSettings{}));
}

TEST(Primitives, HexahedronSphereSpreadsItsPointsEvenly) {
  // The equal-angle warp keeps the longest edge within 1.5 times the shortest (a plain projected
  // cube is near 2 at the face centres against the corners).
  const Mesh mesh = makeSphere({100.0, 48, SphereType::Hexahedron});
  double shortest = INFINITY, longest = 0.0;
  for (const Polygon& p : mesh.polygons) {
    for (int k = 0; k < 4; ++k) {
      const double l = length(mesh.points[p[k]] - mesh.points[p[(k + 1) % 4]]);
      shortest = std::min(shortest, l);
      longest = std::max(longest, l);
    }
  }
  EXPECT_LT(longest / shortest, 1.5);
}

TEST(Primitives, TorusAndPlaneGeometry) {
  // Every torus point is pipeRadius away from the ring circle.
  const TorusSettings torus{80.0, 15.0, 12, 8};
  for (const Vec3& p : makeTorus(torus).points) {
    const double fromAxis = std::hypot(p.x, p.z);
    EXPECT_NEAR(std::hypot(fromAxis - torus.ringRadius, p.y), torus.pipeRadius, 1e-9);
  }
  for (const Vec3& p : makePlane({}).points) EXPECT_EQ(p.y, 0.0);
}

TEST(Primitives, CylinderCapsAreFlatDiscs) {
  const CylinderSettings settings{30.0, 80.0, 3, 10, true, 2};
  const Mesh mesh = makeCylinder(settings);
  for (const Vec3& p : mesh.points) {
    const bool onCap = std::abs(p.y) == settings.height / 2.0;
    const double r = std::hypot(p.x, p.z);
    if (!onCap) {
      EXPECT_NEAR(r, settings.radius, 1e-9);
    }
    EXPECT_LE(r, settings.radius + 1e-9);
  }
}

}  // namespace
}  // namespace standin::geometry
