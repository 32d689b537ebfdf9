// Mesh checks and edits: validate's messages, welding, join, quad splitting.
#include <gtest/gtest.h>

#include <cmath>

#include "standin/geometry/mesh.h"
#include "standin/geometry/primitives.h"

namespace standin::geometry {
namespace {

struct ValidateCase {
  const char* name;
  Mesh mesh;
  std::string expected;  // "" for a valid mesh
};

Mesh cubeWith(void (*edit)(Mesh&)) {
  Mesh m = makeCube({});
  edit(m);
  return m;
}

class ValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateTest, NamesTheFirstProblem) { EXPECT_EQ(validate(GetParam().mesh), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Meshes, ValidateTest,
    ::testing::Values(
        ValidateCase{"valid", makeCube({}), ""},
        ValidateCase{"empty", Mesh{}, ""},
        ValidateCase{"out_of_range", cubeWith([](Mesh& m) { m.polygons[1].d = 99; }),
                     "polygon 1 refers to point 99, but the mesh has 8 points"},
        ValidateCase{"one_past_the_end", cubeWith([](Mesh& m) { m.polygons[5].a = 8; }),
                     "polygon 5 refers to point 8, but the mesh has 8 points"},
        ValidateCase{"negative", cubeWith([](Mesh& m) { m.polygons[2].b = -1; }),
                     "polygon 2 has a negative point index (-1)"},
        ValidateCase{"nan", cubeWith([](Mesh& m) { m.points[3].y = NAN; }),
                     "point 3 has a non-finite coordinate (100, nan, 100)"},
        ValidateCase{"infinite", cubeWith([](Mesh& m) { m.points[7].z = -INFINITY; }),
                     "point 7 has a non-finite coordinate (100, 100, -inf)"},
        // Points are checked first, so a bad point is named even when a polygon is also bad.
        ValidateCase{"points_first", cubeWith([](Mesh& m) {
                       m.polygons[0].a = 42;
                       m.points[6].x = NAN;
                     }),
                     "point 6 has a non-finite coordinate (nan, 100, 100)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A cube made of six loose quads (24 points) as a file without shared points arrives.
Mesh looseCube() {
  const Mesh cube = makeCube({});
  Mesh loose;
  for (const Polygon& p : cube.polygons) {
    const auto base = static_cast<std::int32_t>(loose.points.size());
    for (int k = 0; k < 4; ++k) loose.points.push_back(cube.points[p[k]]);
    loose.polygons.push_back(quad(base, base + 1, base + 2, base + 3));
  }
  return loose;
}

TEST(Weld, JoinsIdenticalPointsInFirstSeenOrder) {
  Mesh mesh = looseCube();
  EXPECT_EQ(weldIdenticalPoints(mesh), 0u);
  EXPECT_EQ(validate(mesh), "");
  EXPECT_EQ(mesh.points.size(), 8u);
  EXPECT_EQ(mesh.polygons.size(), 6u);
  EXPECT_EQ(mesh.polygons[0], quad(0, 1, 2, 3));  // the first polygon's points come first
  EXPECT_NEAR(signedVolume(mesh), 200.0 * 200.0 * 200.0, 1e-6);
}

TEST(Weld, TreatsNegativeZeroAsZeroAndCleansCollapsedPolygons) {
  Mesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-0.0, 0, -0.0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}};
  mesh.polygons = {
      quad(0, 1, 2, 4),  // stays
      quad(0, 1, 5, 2),  // 5 welds onto 2: becomes the triangle 0 1 2
      quad(3, 1, 2, 0),  // 3 welds onto 0: first and last corner agree, the triangle 0 1 2
      quad(0, 1, 2, 1),  // 1 at two corners that are not neighbours: dropped
      triangle(0, 3, 6), // a line after welding: dropped
  };
  EXPECT_EQ(weldIdenticalPoints(mesh), 2u);
  EXPECT_EQ(mesh.points.size(), 5u);
  ASSERT_EQ(mesh.polygons.size(), 3u);
  EXPECT_EQ(mesh.polygons[0], quad(0, 1, 2, 3));
  EXPECT_EQ(mesh.polygons[1], triangle(0, 1, 2));
  EXPECT_EQ(mesh.polygons[2], triangle(0, 1, 2));
}

TEST(Join, TransformsReindexesAndKeepsMirroredPartsFacingOut) {
  const Mesh cube = makeCube({});
  Matrix moved;
  moved.off = {1000, 0, 0};
  Matrix mirrored;
  mirrored.off = {-1000, 0, 0};
  mirrored.v1 = {-2, 0, 0};  // mirrored and stretched along x
  const JoinPart parts[] = {{&cube, Matrix{}}, {&cube, moved}, {nullptr, Matrix{}}, {&cube, mirrored}};
  const Mesh joined = join(parts);
  EXPECT_EQ(validate(joined), "");
  EXPECT_EQ(joined.points.size(), 24u);
  EXPECT_EQ(joined.polygons.size(), 18u);
  EXPECT_EQ(joined.points[8], cube.points[0] + Vec3(1000, 0, 0));
  EXPECT_EQ(joined.polygons[6].a, cube.polygons[0].a + 8);
  const double volume = 200.0 * 200.0 * 200.0;
  EXPECT_NEAR(signedVolume(joined), 4.0 * volume, 1e-3);  // 1 + 1 + 2 cubes, all facing out
}

TEST(SplitQuad, TakesTheShorterDiagonal) {
  const Vec3 points[] = {{0, 0, 0}, {10, 0, 0}, {11, 1, 0}, {0, 1, 0}};
  // a–c is longer than b–d here, so the split runs b–d.
  const auto split = splitQuad(points, quad(0, 1, 2, 3));
  EXPECT_EQ(split[0], (std::array<std::int32_t, 3>{0, 1, 3}));
  EXPECT_EQ(split[1], (std::array<std::int32_t, 3>{1, 2, 3}));
  const Vec3 square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const auto even = splitQuad(square, quad(0, 1, 2, 3));
  EXPECT_EQ(even[0], (std::array<std::int32_t, 3>{0, 1, 2}));
  EXPECT_EQ(even[1], (std::array<std::int32_t, 3>{0, 2, 3}));
  EXPECT_EQ(splitQuad(square, triangle(0, 1, 2))[1][0], -1);
}

}  // namespace
}  // namespace standin::geometry
