// Normals (face, point, Phong corners) and the neighbour structures on small fixtures whose answer
// is known. The neighbour rows of every shape are also compared with a plain reference in
// shapes_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <optional>
#include <set>
#include <string>

#include "standin/geometry/neighbours.h"
#include "standin/geometry/normals.h"
#include "standin/geometry/primitives.h"

namespace standin::geometry {
namespace {

void expectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-12) {
  EXPECT_NEAR(length(a - b), 0.0, tolerance) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                             << b.y << ", " << b.z << ")";
}

// A triangle and a quad side by side in one tilted plane; the triangle is much larger than the
// quad, which must not matter.
Mesh triangleAndQuadInOnePlane() {
  const Vec3 u = normalize(Vec3{1, 2, 0}), v = normalize(cross(Vec3{0, 0, 1}, u));
  const auto at = [&](double s, double t) { return u * s + v * t; };
  return {{at(0, 0), at(1, 0), at(1, 1), at(0, 1), at(-50, 0.5)}, {quad(0, 1, 2, 3), triangle(0, 3, 4)}};
}

TEST(Normals, TriangleAndQuadInOnePlaneAgree) {
  const Mesh mesh = triangleAndQuadInOnePlane();
  const Vec3 expected = normalize(cross(normalize(Vec3{1, 2, 0}), normalize(cross(Vec3{0, 0, 1}, normalize(Vec3{1, 2, 0})))));
  const std::vector<Vec3> faces = faceNormals(mesh);
  expectNear(faces[0], expected);
  expectNear(faces[1], expected);
  for (const Vec3& n : pointNormals(mesh)) expectNear(n, expected);
  // Flat (limit 0), a usual limit, and fully smooth all give the plane's normal at every corner.
  for (const std::optional<double> limit : {std::optional<double>(0.0), std::optional<double>(0.5), std::optional<double>()}) {
    for (const Vec3& n : cornerNormals(mesh, limit)) expectNear(n, expected);
  }
}

TEST(Normals, CubeCornersAreFlatUnderTheLimitAndDiagonalWithout) {
  const Mesh cube = makeCube({});
  const std::vector<Vec3> faces = faceNormals(cube);
  const std::vector<Vec3> sharp = cornerNormals(cube, 80.0 * kPi / 180.0);
  const std::vector<Vec3> smooth = cornerNormals(cube, std::nullopt);
  const std::vector<Vec3> wide = cornerNormals(cube, 100.0 * kPi / 180.0);
  for (std::size_t f = 0; f < cube.polygons.size(); ++f) {
    for (int k = 0; k < 4; ++k) {
      const std::size_t corner = 4 * f + static_cast<std::size_t>(k);
      const Vec3 diagonal = normalize(cube.points[cube.polygons[f][k]]);
      expectNear(sharp[corner], faces[f]);
      expectNear(smooth[corner], diagonal);
      expectNear(wide[corner], diagonal);  // all three faces are within 100° of each other
    }
  }
}

TEST(Normals, PhongSplitsOnlyAtHardEdges) {
  // A cylinder with a 40° limit: the side is smooth (22.5° steps) and the caps are flat, and
  // the rim points carry two different normals, one per side of the 90° edge.
  const Mesh cylinder = makeCylinder({50.0, 200.0, 1, 16, true, 1});
  const std::vector<Vec3> corners = cornerNormals(cylinder, 40.0 * kPi / 180.0);
  for (std::size_t f = 0; f < cylinder.polygons.size(); ++f) {
    const Polygon& p = cylinder.polygons[f];
    for (int k = 0; k < p.cornerCount(); ++k) {
      const Vec3& point = cylinder.points[p[k]];
      const Vec3& n = corners[4 * f + static_cast<std::size_t>(k)];
      if (p.isTriangle()) {
        expectNear(n, {0, point.y > 0 ? 1.0 : -1.0, 0});
      } else {
        expectNear(n, normalize(Vec3{point.x, 0, point.z}), 1e-9);
      }
    }
  }
}

TEST(Normals, SphereCornersPointAwayFromTheCentre) {
  const Mesh sphere = makeSphere({});
  const std::vector<Vec3> corners = cornerNormals(sphere, 30.0 * kPi / 180.0);
  const std::vector<Vec3> points = pointNormals(sphere);
  for (std::size_t f = 0; f < sphere.polygons.size(); ++f) {
    for (int k = 0; k < 4; ++k) {
      const Vec3 radial = normalize(sphere.points[sphere.polygons[f][k]]);
      EXPECT_GT(dot(corners[4 * f + static_cast<std::size_t>(k)], radial), 0.999);
    }
  }
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_GT(dot(points[i], normalize(sphere.points[i])), 0.999);
}

TEST(Normals, NothingToAverageGivesUp) {
  // A collapsed triangle and a point in no polygon: +Y, never a zero normal.
  const Mesh mesh{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 5, 5}}, {triangle(0, 1, 2)}};
  for (const Vec3& n : pointNormals(mesh)) expectNear(n, {0, 1, 0});
  for (const Vec3& n : cornerNormals(mesh, 0.5)) expectNear(n, {0, 1, 0});
  EXPECT_EQ(faceNormals(mesh)[0], Vec3{});
}

// A mesh large enough for the corner normals to be made on several threads, with every kind of
// edge: a segmented cube whose points are pushed about, so some corners are smoothed and some
// split, and a few degenerate polygons.
Mesh bumpyCube() {
  Mesh mesh = makeCube({Vec3{200, 200, 200}, 110, 110, 110});
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const auto t = static_cast<double>(i);
    mesh.points[i] += Vec3{std::sin(0.37 * t), std::cos(0.11 * t), std::sin(0.05 * t)} * 0.8;
  }
  for (std::size_t f = 0; f < 50; ++f) mesh.polygons[f * 997].b = mesh.polygons[f * 997].a;  // degenerate
  return mesh;
}

// The normal of corner k of polygon f reckoned one by one, as the definition says.
struct PlainCornerNormals {
  explicit PlainCornerNormals(const Mesh& m)
      : mesh(m), face(faceNormals(m)), point(pointNormals(m)),
        around(static_cast<std::int32_t>(m.points.size()), m.polygons) {}
  Vec3 operator()(std::size_t f, int k, std::optional<double> limit) const {
    const std::int32_t p = mesh.polygons[f][k];
    if (!limit || face[f] == Vec3{}) return point[p];
    Vec3 sum;
    for (const std::int32_t g : around.of(p)) {
      if (static_cast<std::size_t>(g) == f || angleBetween(face[g], face[f]) <= *limit + 1e-9) sum += face[g];
    }
    return length(sum) > 0.0 ? sum / length(sum) : face[f];
  }
  const Mesh& mesh;
  std::vector<Vec3> face, point;
  PointPolygons around;
};

// Every corner must equal a plain one-by-one reckoning.
TEST(Normals, LargeMeshesGiveTheCornersOfThePlainDefinition) {
  const Mesh mesh = bumpyCube();
  ASSERT_GT(mesh.polygons.size(), 65536u);
  const PlainCornerNormals plain(mesh);
  for (const std::optional<double> limit : {std::optional<double>(0.3), std::optional<double>()}) {
    const std::vector<Vec3> corners = cornerNormals(mesh, limit);
    for (std::size_t f = 0; f < mesh.polygons.size(); f += 7) {
      const Polygon& p = mesh.polygons[f];
      for (int k = 0; k < p.cornerCount(); ++k) {
        ASSERT_NEAR(length(corners[4 * f + static_cast<std::size_t>(k)] - plain(f, k, limit)), 0.0, 1e-12)
            << "polygon " << f << " corner " << k << (limit ? " with a limit" : " smooth");
      }
    }
  }
}

// The distinct normals the exporters write a vertex each for: every corner's entry holds the normal
// the plain per-corner reckoning gives it (bit for bit, so that files keep their bytes), entries
// are grouped by point in point order, and no point holds one normal twice, on shapes with hard
// edges, poles, triangles, degenerate polygons, and limits from flat to past a half turn.
TEST(Normals, PhongNormalsHoldEachDistinctCornerNormalOnce) {
  Mesh collapsed = makeCube({});
  for (Vec3& p : collapsed.points) p.y = 0.0;  // every polygon flat or degenerate
  const struct {
    const char* name;
    Mesh mesh;
  } shapes[] = {
      {"cube", makeCube({})},
      {"collapsed cube", collapsed},
      {"sphere", makeSphere({100.0, 24, SphereType::Standard})},
      {"cylinder", makeCylinder({})},
      {"triangle and quad", triangleAndQuadInOnePlane()},
      {"bumpy cube with degenerate polygons", bumpyCube()},
  };
  for (const auto& [name, mesh] : shapes) {
    for (const std::optional<double> limit :
         {std::optional<double>(0.0), std::optional<double>(0.3), std::optional<double>(80.0 * kPi / 180.0),
          std::optional<double>(kPi), std::optional<double>()}) {
      SCOPED_TRACE(std::string(name) + (limit ? ", limit " + std::to_string(*limit) : ", smooth"));
      const PhongNormals phong = phongNormals(mesh, limit, 1);
      ASSERT_EQ(phong.cornerNormal.size(), 4 * mesh.polygons.size());
      // The same on several threads (the bumpy cube is large enough to be shared out).
      for (const std::size_t threads : {2u, 5u}) {
        const PhongNormals shared = phongNormals(mesh, limit, threads);
        ASSERT_TRUE(shared.normals == phong.normals && shared.cornerNormal == phong.cornerNormal)
            << threads << " threads";
      }
      const PlainCornerNormals plain(mesh);
      std::vector<std::int32_t> pointOfEntry(phong.normals.size(), -1);
      for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
        const Polygon& p = mesh.polygons[f];
        for (int k = 0; k < 4; ++k) {
          const std::int32_t entry = phong.cornerNormal[4 * f + static_cast<std::size_t>(k)];
          ASSERT_GE(entry, 0);
          ASSERT_LT(static_cast<std::size_t>(entry), phong.normals.size());
          const Vec3 expected = plain(f, k, limit);
          const Vec3& n = phong.normals[static_cast<std::size_t>(entry)];
          ASSERT_TRUE(n.x == expected.x && n.y == expected.y && n.z == expected.z) << "polygon " << f << " corner " << k;
          std::int32_t& owner = pointOfEntry[static_cast<std::size_t>(entry)];
          ASSERT_TRUE(owner < 0 || owner == p[k]) << "entry " << entry << " serves points " << owner << " and " << p[k];
          owner = p[k];
        }
      }
      for (std::size_t e = 0; e < phong.normals.size(); ++e) {
        ASSERT_GE(pointOfEntry[e], 0) << "entry " << e << " serves no corner";
        if (e == 0) continue;
        ASSERT_LE(pointOfEntry[e - 1], pointOfEntry[e]) << "entries out of point order at " << e;
        if (pointOfEntry[e - 1] == pointOfEntry[e]) {
          for (std::size_t d = e; d-- > 0 && pointOfEntry[d] == pointOfEntry[e];) {
            ASSERT_FALSE(phong.normals[d] == phong.normals[e]) << "point " << pointOfEntry[e] << " holds a normal twice";
          }
        }
      }
    }
  }
}

TEST(Neighbours, EveryCubeCornerHasItsThreeEdgeNeighbours) {
  const Mesh cube = makeCube({});
  const Neighbours neighbours(8, cube.polygons);
  EXPECT_EQ(neighbours.edgeCount(), 12);
  for (std::int32_t p = 0; p < 8; ++p) {
    ASSERT_EQ(neighbours.count(p), 3) << "corner " << p;
    for (const std::int32_t q : neighbours.of(p)) {
      // Joined by an edge: the two corners differ in exactly one coordinate.
      const Vec3 d = cube.points[q] - cube.points[p];
      EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1) << p << "-" << q;
    }
  }
}

TEST(Neighbours, TriangleEdgesUnusedPointsAndBadCorners) {
  // Triangle 0 1 2 (edges 01 12 20, not 2-2), point 3 unused, and a quad whose corner 9 is out
  // of range: only its in-range edges 1-4 count; the edges touching 9 are left out.
  const Polygon polygons[] = {triangle(0, 1, 2), quad(1, 4, 9, 4)};
  const Neighbours neighbours(5, polygons);
  const auto row = [&](std::int32_t p) {
    const auto r = neighbours.of(p);
    return std::vector<std::int32_t>(r.begin(), r.end());
  };
  EXPECT_EQ(row(0), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(row(1), (std::vector<std::int32_t>{0, 2, 4}));
  EXPECT_EQ(row(2), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(row(3), (std::vector<std::int32_t>{}));
  EXPECT_EQ(row(4), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(neighbours.offsets().size(), 6u);
}

// Polygon lists that take the neighbour rows off their plain path, against the rule itself (a
// triangle's edges ab, bc, ca, a quad's ab, bc, cd, da; edges from a point to itself and corners
// out of range left out; each neighbour once, ascending).
struct NeighbourCase {
  const char* name;
  std::int32_t points;
  std::vector<Polygon> polygons;
};

std::vector<NeighbourCase> neighbourCases() {
  std::vector<NeighbourCase> cases;
  NeighbourCase fan{"fan_of_twelve_triangles_both_ways", 13, {}};
  for (std::int32_t k = 1; k <= 12; ++k) {
    fan.polygons.push_back(triangle(0, k, k % 12 + 1));
    fan.polygons.push_back(triangle(0, k % 12 + 1, k));
  }
  cases.push_back(fan);
  NeighbourCase quads{"fan_of_quads_past_the_slots", 18, {}};
  for (std::int32_t k = 0; k < 8; ++k) quads.polygons.push_back(quad(0, 1 + 2 * k, 2 + 2 * k, 1 + (2 * k + 2) % 16));
  cases.push_back(quads);
  NeighbourCase seven{"seven_and_eight_neighbours", 10, {}};
  for (std::int32_t k = 1; k <= 7; ++k) seven.polygons.push_back(triangle(0, k, k));  // a triangle of one edge
  for (std::int32_t k = 1; k <= 8; ++k) seven.polygons.push_back(triangle(9, k, k));
  cases.push_back(seven);
  cases.push_back({"repeated_corners", 5,
                   {quad(0, 0, 1, 2), quad(0, 1, 0, 2), quad(3, 1, 2, 3), quad(4, 4, 4, 4), quad(1, 2, 1, 2),
                    triangle(3, 3, 4)}});
  cases.push_back({"corners_out_of_range", 4,
                   {quad(0, 1, -5, 2), quad(0, 1, 2, 100), triangle(-1, 2, 3), quad(3, 2, 1, 4)}});
  cases.push_back({"one_quad_twice_once_reversed", 4, {quad(0, 1, 2, 3), quad(3, 2, 1, 0), quad(0, 1, 2, 3)}});
  // Quads only, four at each point: a closed torus wound one way; the same with one quad
  // reversed (its corners' rows no longer match corner for corner); an open grid, whose edge
  // points have more neighbours than polygons, with a point left unused.
  const auto torus = [](std::int32_t across, std::int32_t around) {
    std::vector<Polygon> polygons;
    for (std::int32_t i = 0; i < across; ++i) {
      for (std::int32_t j = 0; j < around; ++j) {
        const auto at = [&](std::int32_t x, std::int32_t y) { return (x % across) * around + y % around; };
        polygons.push_back(quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
      }
    }
    return polygons;
  };
  cases.push_back({"closed_torus_of_quads", 20, torus(5, 4)});
  NeighbourCase flipped{"torus_with_one_quad_reversed", 20, torus(5, 4)};
  const Polygon q = flipped.polygons[7];
  flipped.polygons[7] = quad(q.d, q.c, q.b, q.a);
  cases.push_back(flipped);
  NeighbourCase grid{"open_grid_of_quads", 21, {}};
  for (std::int32_t i = 0; i < 4; ++i) {
    for (std::int32_t j = 0; j < 3; ++j) {
      grid.polygons.push_back(quad(i * 4 + j, i * 4 + j + 1, i * 4 + j + 5, i * 4 + j + 4));
    }
  }
  cases.push_back(grid);
  // Four quads about point 0 that do not close around it: the corners after it are distinct but
  // leave out one of its five neighbours.
  NeighbourCase openFan{"open_fan_of_four_quads", 10, {}};
  for (std::int32_t k = 0; k < 4; ++k) openFan.polygons.push_back(quad(0, 1 + 2 * k, 2 + 2 * k, 3 + 2 * k));
  cases.push_back(openFan);
  // Every kind of corner at random over a few points: most rows spill, many polygons are degenerate.
  NeighbourCase noise{"random_polygons_over_twenty_points", 20, {}};
  std::uint32_t state = 7u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>(state >> 27) - 6;  // -6 .. 25, a few out of range either side
  };
  for (int k = 0; k < 400; ++k) {
    const std::int32_t a = next(), b = next(), c = next();
    noise.polygons.push_back(k % 3 == 0 ? triangle(a, b, c) : quad(a, b, c, next()));
  }
  cases.push_back(noise);
  return cases;
}

class NeighbourRows : public testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourRows, FollowTheEdgeRule) {
  const NeighbourCase& c = GetParam();
  std::vector<std::set<std::int32_t>> expected(static_cast<std::size_t>(c.points));
  const auto edge = [&](std::int32_t u, std::int32_t v) {
    if (u == v || u < 0 || v < 0 || u >= c.points || v >= c.points) return;
    expected[static_cast<std::size_t>(u)].insert(v);
    expected[static_cast<std::size_t>(v)].insert(u);
  };
  for (const Polygon& p : c.polygons) {
    const int n = p.cornerCount();
    for (int k = 0; k < n; ++k) edge(p[k], p[(k + 1) % n]);
  }
  const Neighbours neighbours(c.points, c.polygons);
  ASSERT_EQ(neighbours.pointCount(), c.points);
  std::int64_t ends = 0;
  for (std::int32_t p = 0; p < c.points; ++p) {
    const auto row = neighbours.of(p);
    const std::set<std::int32_t>& want = expected[static_cast<std::size_t>(p)];
    EXPECT_EQ(std::vector<std::int32_t>(row.begin(), row.end()), std::vector<std::int32_t>(want.begin(), want.end()))
        << "point " << p;
    ends += static_cast<std::int64_t>(want.size());
  }
  EXPECT_EQ(neighbours.edgeCount() * 2, ends);
  EXPECT_EQ(static_cast<std::int64_t>(neighbours.indices().size()), ends);
}

INSTANTIATE_TEST_SUITE_P(Table, NeighbourRows, testing::ValuesIn(neighbourCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(PointPolygons, EachPolygonOncePerPoint) {
  const Polygon polygons[] = {triangle(0, 1, 2), quad(2, 1, 3, 4), triangle(4, 3, 5)};
  const PointPolygons around(7, polygons);
  const auto row = [&](std::int32_t p) {
    const auto r = around.of(p);
    return std::vector<std::int32_t>(r.begin(), r.end());
  };
  EXPECT_EQ(row(2), (std::vector<std::int32_t>{0, 1}));  // the triangle's repeated corner counts once
  EXPECT_EQ(row(4), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(row(5), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(row(6), (std::vector<std::int32_t>{}));
}

}  // namespace
}  // namespace standin::geometry
