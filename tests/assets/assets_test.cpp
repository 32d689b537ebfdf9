// Placement, levels of detail and collision hulls over a table of named meshes: a bumpy sphere (a
// rock-like, non-convex blob), a torus (deeply non-convex), a cube (coplanar faces) and a fine
// hexahedron sphere (thousands of points on a convex surface).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/assets/hull.h"
#include "standin/assets/lod.h"
#include "standin/assets/placement.h"
#include "standin/geometry/primitives.h"

namespace {

using namespace standin;
using geometry::Mesh;

// The bump factor stays between 0.65 and 1.35, so points only slide along their ray from the
// centre and the surface keeps its connections and stays closed. The shift at the end moves the
// rock off the origin; without it the placement tests could hardly tell a moved pivot from an
// untouched one.
Mesh bumpySphere() {
  geometry::SphereSettings s;
  s.radius = 100.0;
  s.segments = 160;
  s.type = geometry::SphereType::Hexahedron;
  Mesh m = geometry::makeSphere(s);
  for (Vec3& p : m.points) {
    const double bump = 1.0 + 0.25 * std::sin(p.x * 0.07) * std::cos(p.y * 0.05) + 0.1 * std::sin(p.z * 0.13);
    p = p * bump + Vec3{30.0, 55.0, -12.0};
  }
  return m;
}

std::vector<std::pair<std::string, Mesh>> shapes() {
  geometry::TorusSettings torus;
  geometry::CubeSettings cube;
  cube.size = {300.0, 120.0, 80.0};
  cube.segmentsX = cube.segmentsY = cube.segmentsZ = 4;
  geometry::SphereSettings fine;
  fine.segments = 120;
  fine.type = geometry::SphereType::Hexahedron;
  return {{"bumpy sphere", bumpySphere()},
          {"torus", geometry::makeTorus(torus)},
          {"cube", geometry::makeCube(cube)},
          {"fine sphere", geometry::makeSphere(fine)}};
}

// The longest side of the box, used to scale tolerances to the mesh: for the 300-wide cube a
// relative 1e-7 allows 3e-5.
double extent(const Mesh& m) {
  const Vec3 s = geometry::boundingBox(m).size();
  return std::max({s.x, s.y, s.z});
}

// Every directed edge has its reverse exactly once: closed, consistently wound.
bool closedAndConsistent(const Mesh& m) {
  // Counts edges by direction. Triangles 0 1 2 and 0 2 3 share an edge as 2 to 0 and 0 to 2, which
  // match, but 0 to 1 has no reverse, so the pair is open. A count above one means a flipped
  // neighbour or more than two faces on an edge. A mesh without polygons passes, so callers check
  // for that themselves.
  std::map<std::pair<int, int>, int> edges;
  for (const auto& p : m.polygons) {
    for (int i = 0; i < p.cornerCount(); ++i) ++edges[{p[i], p[(i + 1) % p.cornerCount()]}];
  }
  for (const auto& [e, n] : edges) {
    if (n != 1) return false;
    const auto back = edges.find({e.second, e.first});
    if (back == edges.end() || back->second != 1) return false;
  }
  return true;
}

// The limits run from a very coarse hull to one far above what is needed. Four triangles is the
// least a closed solid can have, and it also rules out an empty hull, which would pass the
// closedness test.
TEST(CollisionHull, ContainsEveryPointIsClosedOutwardAndKeepsItsLimit) {
  for (const auto& [name, mesh] : shapes()) {
    for (std::size_t limit : {20u, 64u, 255u, 1000000u}) {
      SCOPED_TRACE(name + ", at most " + std::to_string(limit) + " triangles");
      Mesh hull;
      std::string error;
      ASSERT_TRUE(assets::convexHull(mesh, limit, hull, error)) << error;
      EXPECT_LE(hull.polygons.size(), limit);
      EXPECT_GE(hull.polygons.size(), 4u);
      EXPECT_TRUE(closedAndConsistent(hull));
      EXPECT_GT(geometry::signedVolume(hull), 0.0) << "faces point inward";
      const double tolerance = 1e-7 * extent(mesh);
      // The largest signed distance of a mesh point in front of a hull face. Points behind a face
      // give negative values, so the start is far below anything real; the normal's length is
      // asserted first because a zero normal would make each distance zero and hide a point
      // outside.
      double worst = -1e300;
      for (const auto& t : hull.polygons) {
        const Vec3 n = geometry::faceNormal(hull.points, t);
        ASSERT_GT(length(n), 0.5) << "a degenerate hull triangle";
        for (const Vec3& p : mesh.points) worst = std::max(worst, dot(n, p - hull.points[t.a]));
      }
      EXPECT_LE(worst, tolerance) << "a point lies outside the hull by " << worst;
    }
  }
}

TEST(CollisionHull, TheExactHullIsMadeOfTheRocksOwnPoints) {
  const Mesh rock = bumpySphere();
  Mesh hull;
  std::string error;
  ASSERT_TRUE(assets::convexHull(rock, 1000000, hull, error)) << error;
  // Points are compared as exact doubles, so this holds only while the hull copies its input
  // coordinates without recomputing them.
  std::set<std::tuple<double, double, double>> points;
  for (const Vec3& p : rock.points) points.insert({p.x, p.y, p.z});
  for (const Vec3& p : hull.points) EXPECT_TRUE(points.count({p.x, p.y, p.z})) << p.x << " " << p.y << " " << p.z;
  // Larger limits never give a looser fit than smaller ones.
  Mesh small;
  ASSERT_TRUE(assets::convexHull(rock, 64, small, error)) << error;
  // A hull with fewer triangles must still contain all the points, so it can only be as large as
  // the exact one or larger. The factor leaves room for rounding in the volume sums.
  EXPECT_GE(geometry::signedVolume(small), geometry::signedVolume(hull) * (1.0 - 1e-9));
}

TEST(CollisionHull, PointsThatSpanNoVolumeHaveNoHull) {
  geometry::PlaneSettings plane;
  const Mesh flat = geometry::makePlane(plane);
  Mesh hull;
  std::string error;
  EXPECT_FALSE(assets::convexHull(flat, 255, hull, error));
  // Callers show this message, so its wording is part of the test, and a refusal must leave the
  // output mesh without polygons.
  EXPECT_NE(error.find("no volume"), std::string::npos) << error;
  EXPECT_TRUE(hull.polygons.empty());
}

TEST(LevelsOfDetail, HitTheirTriangleCountsWithinTenPercentAndKeepTheRocksPoints) {
  const Mesh rock = bumpySphere();
  const std::size_t full = assets::triangleCount(rock);
  // Makes the ten percent meaningful at the smallest ratio: above 10000 triangles, 0.02 asks for
  // at least 200 and so leaves a margin of 20 or more.
  ASSERT_GT(full, 10000u);
  std::set<std::tuple<double, double, double>> points;
  for (const Vec3& p : rock.points) points.insert({p.x, p.y, p.z});
  for (double ratio : {1.0, 0.5, 0.25, 0.125, 0.02}) {
    SCOPED_TRACE(ratio);
    Mesh level;
    std::string error;
    ASSERT_TRUE(assets::simplify(rock, ratio, level, error)) << error;
    const double target = static_cast<double>(full) * ratio;
    // A level's polygons are counted as triangles, so the output must already be triangulated,
    // even at ratio 1.0. For a target of 10000 anything from 9000 to 11000 passes.
    EXPECT_NEAR(static_cast<double>(level.polygons.size()), target, 0.1 * target);
    EXPECT_TRUE(geometry::validate(level).empty());
    EXPECT_TRUE(closedAndConsistent(level)) << "a level of a closed rock stays closed";
    for (const Vec3& p : level.points) ASSERT_TRUE(points.count({p.x, p.y, p.z}));
    // Still the same rock: its box shrinks by little.
    const geometry::Bounds a = geometry::boundingBox(rock), b = geometry::boundingBox(level);
    EXPECT_LT(length(a.size() - b.size()), 0.1 * extent(rock));
  }
}

// Every corner of a level carries a UVW that one of its point's corners had on the full mesh, so
// textures stay where they were, seams included.
TEST(LevelsOfDetail, KeepEachCornersUvw) {
  const Mesh rock = bumpySphere();
  ASSERT_EQ(rock.uvw.size(), rock.polygons.size() * 4) << "the sphere comes with UVWs";
  // On a seam one point has several UVWs, one for each side. Keeping point and UVW together
  // accepts each of those pairs but not a UVW borrowed from another point.
  std::set<std::tuple<double, double, double, double, double, double>> corners;  // point, uvw
  for (std::size_t i = 0; i < rock.polygons.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      const Vec3& p = rock.points[static_cast<std::size_t>(rock.polygons[i][k])];
      const Vec3& t = rock.uvw[i * 4 + static_cast<std::size_t>(k)];
      corners.insert({p.x, p.y, p.z, t.x, t.y, t.z});
    }
  }
  Mesh level;
  std::string error;
  ASSERT_TRUE(assets::simplify(rock, 0.25, level, error)) << error;
  ASSERT_EQ(level.uvw.size(), level.polygons.size() * 4);
  for (std::size_t i = 0; i < level.polygons.size(); ++i) {
    // UVWs are stored four to a polygon even for triangles, so the stride stays 4 while only the
    // three real corners are compared.
    for (int k = 0; k < 3; ++k) {
      const Vec3& p = level.points[static_cast<std::size_t>(level.polygons[i][k])];
      const Vec3& t = level.uvw[i * 4 + static_cast<std::size_t>(k)];
      ASSERT_TRUE(corners.count({p.x, p.y, p.z, t.x, t.y, t.z})) << "polygon " << i << " corner " << k;
    }
  }
}

TEST(LevelsOfDetail, RefuseSharesOutsideZeroToOne) {
  const Mesh rock = bumpySphere();
  // Zero is refused while 1.0 is accepted in the test above. NaN needs its own case because every
  // ordered comparison with it is false, so a plain test for too small or too large would let it
  // through.
  for (double ratio : {0.0, -0.5, 1.5, std::nan("")}) {
    Mesh level;
    std::string error;
    EXPECT_FALSE(assets::simplify(rock, ratio, level, error)) << ratio;
  }
}

TEST(Placement, PutsThePivotWhereAskedAndTheLowestPointOnTheGround) {
  const Mesh rock = bumpySphere();
  const geometry::Bounds before = geometry::boundingBox(rock);
  struct Case {
    assets::Pivot pivot;
    bool ground;
    Vec3 min, max;  // of the placed rock, as expressions of the original box
  };
  const Vec3 c = before.center(), s = before.size();
  // Grounding moves only the height: with the pivot at the origin x and z keep their values while
  // y runs from 0 to the rock's height. A centred pivot with grounding ends in the same box as the
  // base pivot.
  const Case cases[] = {
      {assets::Pivot::Origin, false, before.min, before.max},
      {assets::Pivot::Origin, true, {before.min.x, 0.0, before.min.z}, {before.max.x, s.y, before.max.z}},
      {assets::Pivot::Base, false, {-s.x / 2, 0.0, -s.z / 2}, {s.x / 2, s.y, s.z / 2}},
      {assets::Pivot::Centre, false, s * -0.5, s * 0.5},
      {assets::Pivot::Centre, true, {-s.x / 2, 0.0, -s.z / 2}, {s.x / 2, s.y, s.z / 2}},
  };
  (void)c;
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.pivot) * 2 + (k.ground ? 1 : 0));
    // place works on the mesh it is given, so each case starts from a fresh copy of the rock.
    Mesh placed = rock;
    assets::place(placed, k.pivot, k.ground);
    const geometry::Bounds after = geometry::boundingBox(placed);
    // Checking both corners of the box shows that the rock was moved and not resized.
    EXPECT_NEAR(length(after.min - k.min), 0.0, 1e-9);
    EXPECT_NEAR(length(after.max - k.max), 0.0, 1e-9);
  }
  // A mesh without points has no lowest point to put on the ground and must come back still empty.
  Mesh empty;
  assets::place(empty, assets::Pivot::Base, true);
  EXPECT_TRUE(empty.points.empty());
  EXPECT_EQ(assets::pivotFromName("center"), assets::Pivot::Centre);
  EXPECT_FALSE(assets::pivotFromName("top"));
}

}  // namespace
