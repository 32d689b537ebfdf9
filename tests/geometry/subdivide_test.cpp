// The subdivide command beyond the shape-wide properties in shapes_test.cpp: smoothing toward the
// limit, creases, boundary modes, face parents at depth, and every way a request can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <thread>

#include "standin/geometry/normals.h"
#include "standin/geometry/primitives.h"
#include "standin/geometry/subdivide.h"

namespace standin::geometry {
namespace {

SubdivisionResult run(const Mesh& mesh, int levels, bool smooth = true, double creaseAngle = kPi, int mode = 1) {
  SubdivisionSettings settings;
  settings.levels = levels;
  settings.smooth = smooth;
  settings.creaseAngle = creaseAngle;
  settings.mode = mode;
  return subdivide(mesh, settings);
}

double maxAbsCoordinate(const Vec3& p) { return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}); }

TEST(Subdivide, CubeLevelSevenSizeFromTheFormula) {
  // 8 points, 12 edges, 6 quads (24 corners): 6·4^6 faces and, closed and of genus 0, faces + 2
  // points (the formula itself is checked against real refinements at levels 1..3 for every
  // shape in shapes_test.cpp).
  const SubdivisionEstimate estimate = estimateSubdivision({8, 12, 6, 24}, 7);
  EXPECT_EQ(estimate.faces, 98304.0);
  EXPECT_EQ(estimate.points, 98306.0);
}

TEST(Subdivide, CatmullClarkCubeShrinksTowardARoundLimit) {
  const Mesh cube = makeCube({});
  // Level 1 corner: (face points + 2·edge midpoints + 0·corner) / 3 = 5/9 of the corner.
  const SubdivisionResult one = run(cube, 1);
  ASSERT_TRUE(one.ok()) << one.error;
  for (std::size_t i = 0; i < cube.points.size(); ++i) {
    const Vec3 expected = cube.points[i] * (5.0 / 9.0);
    EXPECT_NEAR(length(one.mesh.points[i] - expected), 0.0, 1e-9) << "corner " << i;
  }

  // Every level pulls the corners and the outermost point further in, while the radii close up to
  // within a few percent of each other (the limit surface is round but not a sphere: about 3%).
  std::vector<double> previousCorner(cube.points.size(), length(cube.points[0]));
  double previousMax = length(cube.points[0]);
  for (int level = 1; level <= 4; ++level) {
    const SubdivisionResult result = run(cube, level);
    ASSERT_TRUE(result.ok()) << result.error;
    double lo = INFINITY, hi = 0.0;
    for (const Vec3& p : result.mesh.points) {
      lo = std::min(lo, length(p));
      hi = std::max(hi, length(p));
    }
    EXPECT_LT(hi, previousMax) << "level " << level;
    previousMax = hi;
    for (std::size_t i = 0; i < cube.points.size(); ++i) {
      const double r = length(result.mesh.points[i]);
      EXPECT_LT(r, previousCorner[i]) << "level " << level << " corner " << i;
      previousCorner[i] = r;
    }
    if (level >= 2) {
      EXPECT_LT((hi - lo) / hi, 0.04) << "level " << level;
    }
  }
}

TEST(Subdivide, CreasesKeepHardEdgesHard) {
  const Mesh cube = makeCube({});
  // Every cube edge is at 90°: with a 45° limit all are creases and the cube keeps its shape;
  // with π nothing is a crease and every point leaves the cube's surface.
  const SubdivisionResult sharp = run(cube, 3, true, kPi / 4.0);
  ASSERT_TRUE(sharp.ok()) << sharp.error;
  for (std::size_t i = 0; i < sharp.mesh.points.size(); ++i) {
    EXPECT_NEAR(maxAbsCoordinate(sharp.mesh.points[i]), 100.0, 1e-9) << "point " << i;
  }
  for (std::size_t i = 0; i < cube.points.size(); ++i) EXPECT_EQ(sharp.mesh.points[i], cube.points[i]);

  const SubdivisionResult round = run(cube, 3, true, kPi);
  ASSERT_TRUE(round.ok()) << round.error;
  for (const Vec3& p : round.mesh.points) EXPECT_LT(maxAbsCoordinate(p), 100.0 - 1e-6);

  // A cylinder's rims are at 90°, its side edges at 22.5°: a 60° limit sharpens only the rims,
  // whose points then stay in the cap planes and on the side's circle.
  const CylinderSettings settings{50.0, 200.0, 2, 16, true, 1};
  const Mesh cylinder = makeCylinder(settings);
  const SubdivisionResult rims = run(cylinder, 2, true, kPi / 3.0);
  const SubdivisionResult soft = run(cylinder, 2, true, kPi);
  ASSERT_TRUE(rims.ok() && soft.ok());
  const std::int32_t topRing = 2 * settings.rotationSegments;  // side ring j = heightSegments
  for (std::int32_t s = 0; s < settings.rotationSegments; ++s) {
    const Vec3& rim = rims.mesh.points[static_cast<std::size_t>(topRing + s)];
    EXPECT_NEAR(rim.y, 100.0, 1e-9);
    EXPECT_LT(soft.mesh.points[static_cast<std::size_t>(topRing + s)].y, 100.0 - 1.0);
    // A crease along a regular polygon keeps its points on a circle, pulled in slightly.
    EXPECT_GT(std::hypot(rim.x, rim.z), 45.0);
  }
}

TEST(Subdivide, BoundaryModes) {
  // A single quad: with "edges and corners" its corners stay; "edges only" smooths them along the
  // boundary; unknown modes act as edges only. "None" makes the full set of faces too.
  const Mesh plane = makePlane({100, 100, 1, 1});
  const SubdivisionResult corners = run(plane, 2, true, kPi, 2);
  const SubdivisionResult edges = run(plane, 2, true, kPi, 1);
  const SubdivisionResult none = run(plane, 2, true, kPi, 0);
  const SubdivisionResult unknown = run(plane, 2, true, kPi, 7);
  ASSERT_TRUE(corners.ok() && edges.ok() && none.ok() && unknown.ok());
  for (std::size_t i = 0; i < plane.points.size(); ++i) {
    EXPECT_EQ(corners.mesh.points[i], plane.points[i]);
    EXPECT_LT(length(edges.mesh.points[i]), length(plane.points[i]) - 1.0);
  }
  EXPECT_EQ(unknown.mesh.points, edges.mesh.points);
  EXPECT_EQ(none.mesh.polygons.size(), 16u);
  // Every mode keeps a flat mesh flat.
  for (const SubdivisionResult* r : {&corners, &edges, &none}) {
    for (const Vec3& p : r->mesh.points) EXPECT_EQ(p.y, 0.0);
  }
}

TEST(Subdivide, FaceParentsAtDepth) {
  // The 2×2×2 cube's 24 faces are axis-aligned squares; after linear refinement every child lies
  // inside its parent's square (a wrong parent, even a neighbouring one, would not contain it).
  const Mesh cube = makeCube({{200, 200, 200}, 2, 2, 2});
  for (int level = 1; level <= 3; ++level) {
    const SubdivisionResult result = run(cube, level, false);
    ASSERT_TRUE(result.ok()) << result.error;
    std::vector<int> perParent(cube.polygons.size());
    for (std::size_t f = 0; f < result.mesh.polygons.size(); ++f) {
      const Polygon& parent = cube.polygons[static_cast<std::size_t>(result.faceParents[f])];
      ++perParent[static_cast<std::size_t>(result.faceParents[f])];
      Vec3 lo = cube.points[parent.a], hi = lo;
      for (int k = 1; k < 4; ++k) {
        lo = min(lo, cube.points[parent[k]]);
        hi = max(hi, cube.points[parent[k]]);
      }
      const Polygon& child = result.mesh.polygons[f];
      Vec3 centre;
      for (int k = 0; k < 4; ++k) centre += result.mesh.points[child[k]] * 0.25;
      for (int axis = 0; axis < 3; ++axis) {
        const bool flat = lo[axis] == hi[axis];
        if (flat) {
          EXPECT_EQ(centre[axis], lo[axis]) << "level " << level << " child " << f;
        } else {
          EXPECT_GT(centre[axis], lo[axis]) << "level " << level << " child " << f;
          EXPECT_LT(centre[axis], hi[axis]) << "level " << level << " child " << f;
        }
      }
    }
    for (const int n : perParent) EXPECT_EQ(n, 1 << (2 * level));
  }
}

TEST(Subdivide, PointsComeAsCornersThenFaceCentresThenEdgeMidpoints) {
  // Linear level 1 of the cube: 8 corners (three non-zero coordinates), 6 face centres (one),
  // 12 edge midpoints (two), in that order.
  const SubdivisionResult result = run(makeCube({}), 1, false);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.mesh.points.size(), 26u);
  for (std::size_t i = 0; i < 26; ++i) {
    const Vec3& p = result.mesh.points[i];
    const int nonZero = (p.x != 0) + (p.y != 0) + (p.z != 0);
    EXPECT_EQ(nonZero, i < 8 ? 3 : (i < 14 ? 1 : 2)) << "point " << i;
  }
}

TEST(Subdivide, LevelZeroReturnsTheMeshUnchanged) {
  const Mesh mesh = makeSphere({});
  const SubdivisionResult result = run(mesh, 0);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.mesh.points, mesh.points);
  EXPECT_EQ(result.mesh.polygons, mesh.polygons);
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) EXPECT_EQ(result.faceParents[f], static_cast<std::int32_t>(f));
}

TEST(Subdivide, MeshWithoutPolygonsKeepsItsPoints) {
  Mesh points;
  points.points = {{1, 2, 3}, {4, 5, 6}};
  const SubdivisionResult result = run(points, 3);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.mesh.points, points.points);
  EXPECT_TRUE(result.mesh.polygons.empty());
}

TEST(Subdivide, CollapsesRepeatedNeighbouringCorners) {
  // abbc is refined as the triangle abc.
  Mesh mesh{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {quad(0, 1, 1, 2)}};
  const SubdivisionResult result = run(mesh, 1, false);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.mesh.polygons.size(), 3u);
}

// Topology that is legal data but not a clean manifold must still refine (OpenSubdiv tags such
// edges and points as non-manifold) with the predicted size, and never crash.
struct OddTopologyCase {
  const char* name;
  Mesh mesh;
};

Mesh oddTopology(std::vector<Vec3> points, std::vector<Polygon> polygons) { return {std::move(points), std::move(polygons)}; }

class OddTopologyTest : public ::testing::TestWithParam<OddTopologyCase> {};

TEST_P(OddTopologyTest, RefinesToThePredictedSize) {
  const Mesh& mesh = GetParam().mesh;
  for (const bool smooth : {true, false}) {
    SubdivisionSettings settings;
    settings.levels = 2;
    settings.smooth = smooth;
    settings.creaseAngle = 0.5;
    const SubdivisionResult result = subdivide(mesh, settings);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(validate(result.mesh), "");
    std::uint64_t corners = 0;
    for (const Polygon& p : mesh.polygons) corners += static_cast<std::uint64_t>(p.cornerCount());
    EXPECT_EQ(result.mesh.polygons.size(), corners * 4);
    for (const Vec3& p : result.mesh.points) EXPECT_TRUE(isFinite(p));
  }
}

Mesh twoCubesSharingACorner() {
  const Mesh a = makeCube({});
  Matrix moved;
  moved.off = {200, 200, 200};  // a's corner (100, 100, 100) is b's corner (-100, -100, -100)
  const JoinPart parts[] = {{&a, Matrix{}}, {&a, moved}};
  Mesh joined = join(parts);
  weldIdenticalPoints(joined);
  return joined;
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, OddTopologyTest,
    ::testing::Values(
        // Three quads on one edge (0-1).
        OddTopologyCase{"fin", oddTopology({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}, {1, -1, 0}, {0, -1, 0}},
                                           {quad(0, 1, 2, 3), quad(1, 0, 5, 4), quad(0, 1, 6, 7)})},
        // The second quad walks the shared edge the same way as the first (flipped neighbour).
        OddTopologyCase{"flipped_neighbour", oddTopology({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, -1, 0}, {0, -1, 0}},
                                                         {quad(0, 1, 2, 3), quad(0, 1, 4, 5)})},
        OddTopologyCase{"shared_corner", twoCubesSharingACorner()},
        OddTopologyCase{"same_quad_twice", oddTopology({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                       {quad(0, 1, 2, 3), quad(0, 1, 2, 3)})},
        OddTopologyCase{"zero_size_cube", makeCube({Vec3{0, 0, 0}, 1, 1, 1})}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct FailureCase {
  const char* name;
  Mesh mesh;
  SubdivisionSettings settings;
  std::vector<std::string> messageParts;
};

SubdivisionSettings withLevels(int levels, std::uint64_t budget = std::uint64_t{4} << 30) {
  SubdivisionSettings s;
  s.levels = levels;
  s.memoryBudgetBytes = budget;
  return s;
}

class SubdivideFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SubdivideFailureTest, FailsWithOneClearMessage) {
  const FailureCase& c = GetParam();
  const SubdivisionResult result = subdivide(c.mesh, c.settings);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.mesh.points.empty() && result.mesh.polygons.empty() && result.faceParents.empty());
  for (const std::string& part : c.messageParts) EXPECT_NE(result.error.find(part), std::string::npos) << result.error;
}

Mesh badIndexCube() {
  Mesh m = makeCube({});
  m.polygons[4].c = 99;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SubdivideFailureTest,
    ::testing::Values(
        // 6·4^29 faces: counted, not allocated.
        FailureCase{"level_30", makeCube({}), withLevels(30),
                    {"subdivision to level 30 would make 6.9e18 faces", "over the memory budget of 4 GiB"}},
        FailureCase{"level_1000", makeCube({}), withLevels(1000), {"level 1000", "over the memory budget"}},
        FailureCase{"small_budget", makeCube({}), withLevels(6, 1 << 20), {"level 6 would make 24576 faces", "1 MiB"}},
        FailureCase{"negative", makeCube({}), withLevels(-1), {"subdivision level -1 is negative"}},
        // 3·4^15 faces pass 32-bit indices before a budget of 4 TiB.
        FailureCase{"index_limit", Mesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {triangle(0, 1, 2)}},
                    withLevels(16, std::uint64_t{1} << 42), {"3.2e9 faces", "limit"}},
        FailureCase{"bad_index", badIndexCube(), withLevels(1),
                    {"cannot subdivide: polygon 4 refers to point 99, but the mesh has 8 points"}},
        FailureCase{"nan_point", Mesh{{{0, 0, NAN}, {1, 0, 0}, {0, 1, 0}}, {triangle(0, 1, 2)}}, withLevels(1),
                    {"point 0 has a non-finite coordinate"}},
        FailureCase{"degenerate", Mesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {triangle(0, 1, 2), quad(0, 1, 0, 2)}},
                    withLevels(1), {"cannot subdivide: polygon 1 is degenerate"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace standin::geometry

namespace standin::geometry {
namespace {

// FNV-1a over the bytes of the doubles.
std::uint64_t hashBits(std::span<const Vec3> values) {
  std::uint64_t h = 14695981039346656037ull;
  for (const Vec3& v : values) {
    for (const double d : {v.x, v.y, v.z}) {
      const auto bits = std::bit_cast<std::uint64_t>(d);
      for (int i = 0; i < 8; ++i) {
        h ^= (bits >> (8 * i)) & 0xffu;
        h *= 1099511628211ull;
      }
    }
  }
  return h;
}

TEST(Subdivide, SameBitsOnEveryBuild) {
  // A rock base refined and shaded: the result must not depend on the build type (Release,
  // Debug, sanitizers) or on the compiler fusing multiply-adds. The constants were taken from a
  // Release build and match Debug and address+UB sanitizer builds; a change here means the
  // arithmetic changed (or a library under it: OpenSubdiv, libm).
  const Mesh base = makeSphere({100.0, 24, SphereType::Hexahedron});
  SubdivisionSettings settings;
  settings.levels = 3;
  const SubdivisionResult result = subdivide(base, settings);
  ASSERT_TRUE(result.ok()) << result.error;
  settings.smooth = false;
  const SubdivisionResult linear = subdivide(base, settings);
  ASSERT_TRUE(linear.ok()) << linear.error;
  EXPECT_EQ(hashBits(result.mesh.points), 0x4082af08e0cea89aull);
  EXPECT_EQ(hashBits(linear.mesh.points), 0xd14608e9f56d7dc5ull);
  EXPECT_EQ(hashBits(cornerNormals(result.mesh, 0.5)), 0xc28d87f592e052d2ull);
}

}  // namespace
}  // namespace standin::geometry

namespace standin::geometry {
namespace {

// One request after another on a thread: the second must come out exactly as it does on a thread
// that has refined nothing before, whatever the first one was (same polygons with other points,
// other levels, scheme, creases, boundary mode or UVWs; a budget that now refuses it).
struct RepeatCase {
  const char* name;
  Mesh first;
  SubdivisionSettings firstSettings;
  Mesh second;
  SubdivisionSettings secondSettings;
};

class SubdivideRepeatTest : public testing::TestWithParam<RepeatCase> {};

void expectSame(const SubdivisionResult& got, const SubdivisionResult& fresh) {
  EXPECT_EQ(got.error, fresh.error);
  EXPECT_EQ(got.mesh.polygons, fresh.mesh.polygons);
  EXPECT_EQ(got.faceParents, fresh.faceParents);
  EXPECT_EQ(hashBits(got.mesh.points), hashBits(fresh.mesh.points));
  EXPECT_EQ(got.mesh.uvw.size(), fresh.mesh.uvw.size());
  EXPECT_EQ(hashBits(got.mesh.uvw), hashBits(fresh.mesh.uvw));
}

TEST_P(SubdivideRepeatTest, TheSecondRequestIsRefinedAsIfItWereTheFirst) {
  const RepeatCase& c = GetParam();
  SubdivisionResult fresh;
  std::thread([&] { fresh = subdivide(c.second, c.secondSettings); }).join();
  SubdivisionResult second;
  std::thread([&] {
    const SubdivisionResult first = subdivide(c.first, c.firstSettings);
    ASSERT_TRUE(first.ok()) << first.error;
    second = subdivide(c.second, c.secondSettings);
  }).join();
  expectSame(second, fresh);
  // And the same request again on one thread.
  SubdivisionResult again;
  std::thread([&] {
    (void)subdivide(c.second, c.secondSettings);
    again = subdivide(c.second, c.secondSettings);
  }).join();
  expectSame(again, fresh);
}

SubdivisionSettings levels(int n, bool smooth = true, double creaseAngle = kPi, int mode = 1) {
  SubdivisionSettings s;
  s.levels = n;
  s.smooth = smooth;
  s.creaseAngle = creaseAngle;
  s.mode = mode;
  return s;
}

Mesh moved(Mesh m) {
  for (Vec3& p : m.points) p = Vec3{p.x * 1.5 + 3.0, p.y * 0.75, p.z - 7.0};
  return m;
}

// The cube with its +y side shrunk to a fifth: the sides lean in, so the edges around the top
// fold by about 68 degrees instead of 90 while the side edges still fold by about 82.
Mesh frustum(Mesh m) {
  for (Vec3& p : m.points) {
    if (p.y > 0) p = Vec3{p.x * 0.2, p.y, p.z * 0.2};
  }
  return m;
}

Mesh withoutUvw(Mesh m) {
  m.uvw.clear();
  return m;
}

// UVWs continuous over the whole cube (no seams): each corner's UVW is its point's position.
Mesh seamless(Mesh m) {
  for (std::size_t f = 0; f < m.polygons.size(); ++f) {
    for (int k = 0; k < 4; ++k) m.uvw[4 * f + static_cast<std::size_t>(k)] = m.points[static_cast<std::size_t>(m.polygons[f][k])] * 0.005;
  }
  return m;
}

// The first polygon starts at its second corner: the same surface, other face-vertex order.
Mesh rotatedFirstPolygon(Mesh m) {
  const Polygon p = m.polygons[0];
  m.polygons[0] = quad(p.b, p.c, p.d, p.a);
  if (m.hasUvw()) std::rotate(m.uvw.begin(), m.uvw.begin() + 1, m.uvw.begin() + 4);
  return m;
}

SubdivisionSettings tinyBudget(int n) {
  SubdivisionSettings s = levels(n);
  s.memoryBudgetBytes = 1 << 16;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubdivideRepeatTest,
    testing::Values(
        RepeatCase{"moved_points", makeCube({}), levels(3), moved(makeCube({})), levels(3)},
        RepeatCase{"fewer_levels", makeCube({}), levels(3), makeCube({}), levels(2)},
        RepeatCase{"more_levels", makeCube({}), levels(2), makeCube({}), levels(3)},
        RepeatCase{"smooth_then_linear", makeCube({}), levels(2), makeCube({}), levels(2, false)},
        RepeatCase{"linear_then_smooth", makeCube({}), levels(2, false), makeCube({}), levels(2)},
        RepeatCase{"creases_change_with_the_points", makeCube({}), levels(3, true, 1.3), frustum(makeCube({})),
                   levels(3, true, 1.3)},
        RepeatCase{"creases_then_none", makeCube({}), levels(3, true, 1.3), makeCube({}), levels(3)},
        RepeatCase{"other_boundary_mode", makePlane({400, 400, 3, 3}), levels(2, true, kPi, 1), makePlane({400, 400, 3, 3}),
                   levels(2, true, kPi, 2)},
        RepeatCase{"uvw_then_none", makeCube({}), levels(2), withoutUvw(makeCube({})), levels(2)},
        RepeatCase{"none_then_uvw", withoutUvw(makeCube({})), levels(2), makeCube({}), levels(2)},
        RepeatCase{"other_seams", makeCube({}), levels(2), seamless(makeCube({})), levels(2)},
        RepeatCase{"other_corner_order", makeCube({}), levels(2), rotatedFirstPolygon(makeCube({})), levels(2)},
        RepeatCase{"budget_now_refuses", makeCube({}), levels(3), makeCube({}), tinyBudget(3)}),
    [](const testing::TestParamInfo<RepeatCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace standin::geometry
