// Properties every shape in the table must have: valid and welded, closed where it should be,
// wound outward, subdivided to the predicted size with the original points kept in place, the
// face parents right, neighbours equal to a plain reference.
#include "tests/geometry/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "standin/geometry/neighbours.h"
#include "standin/geometry/normals.h"
#include "standin/geometry/subdivide.h"

namespace standin::geometry {
namespace {

using testing::NamedShape;

// gtest accepts only letters, digits and underscores in a parameterised test's name, so "cube
// 2x3x4" runs as "cube_2x3x4". Names must also be unique after this replacement: two shapes that
// differ only in punctuation would collide.
std::string testName(const ::testing::TestParamInfo<NamedShape>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    // std::isalnum is undefined for negative values other than EOF, and plain char may be signed,
    // hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Directed edges (u -> v as the polygons walk them) with their multiplicity.
std::map<std::pair<std::int32_t, std::int32_t>, int> directedEdges(const Mesh& mesh) {
  std::map<std::pair<std::int32_t, std::int32_t>, int> edges;
  for (const Polygon& p : mesh.polygons) {
    const int n = p.cornerCount();
    // The modulo closes the loop, and cornerCount() keeps a triangle to three edges: 0-1, 1-2 and
    // 2-0 for loneTriangle().
    for (int k = 0; k < n; ++k) ++edges[{p[k], p[(k + 1) % n]}];
  }
  return edges;
}

std::set<std::pair<std::int32_t, std::int32_t>> undirectedEdges(const Mesh& mesh) {
  std::set<std::pair<std::int32_t, std::int32_t>> edges;
  // std::minmax puts the smaller index first, so 3->1 and 1->3 become the one entry (1, 3). It
  // returns references into the map, which the range-for keeps alive while the set copies the
  // values.
  for (const auto& [e, count] : directedEdges(mesh)) edges.insert(std::minmax(e.first, e.second));
  return edges;
}

SubdivisionCounts countsOf(const Mesh& mesh) {
  std::uint64_t corners = 0;
  for (const Polygon& p : mesh.polygons) corners += static_cast<std::uint64_t>(p.cornerCount());
  // The order is points, edges, faces, corners: the default cube gives {8, 12, 6, 24}. Edges come
  // from the polygons, so a point that none of them uses adds to the point count alone.
  return {mesh.points.size(), undirectedEdges(mesh).size(), mesh.polygons.size(), corners};
}

bool isCornerOf(const Polygon& p, std::int32_t v) { return p.a == v || p.b == v || p.c == v || p.d == v; }

class ShapeTest : public ::testing::TestWithParam<NamedShape> {};

TEST_P(ShapeTest, IsValidAndWelded) {
  const Mesh& mesh = GetParam().mesh;
  EXPECT_EQ(validate(mesh), "");
  // Welded: no two points at the same place, so faces that meet share their points.
  std::set<std::tuple<double, double, double>> seen;
  // The comparison is exact, so points a rounding error apart count as different, while 0.0 and
  // -0.0 count as the same place.
  for (const Vec3& p : mesh.points) EXPECT_TRUE(seen.insert({p.x, p.y, p.z}).second) << "duplicate point " << p.x << " " << p.y << " " << p.z;
  for (const Polygon& p : mesh.polygons) {
    Polygon canonical;
    // The polygon must already equal its canonical form; being reducible to one is not enough.
    EXPECT_TRUE(canonicalPolygon(p, canonical) && canonical == p) << "degenerate polygon";
  }
}

TEST_P(ShapeTest, ClosedWithOneConsistentOrientation) {
  const NamedShape& shape = GetParam();
  // Each directed edge at most once means neighbouring polygons agree on their winding; for a
  // closed shape every edge must also be walked the other way by exactly one other polygon.
  const auto edges = directedEdges(shape.mesh);
  bool boundary = false;
  for (const auto& [e, count] : edges) {
    EXPECT_EQ(count, 1) << "edge " << e.first << "-" << e.second << " walked " << count << " times in one direction";
    boundary = boundary || !edges.contains({e.second, e.first});
  }
  // This checks both ways: a closed shape may have no edge without its reverse, and an open one
  // must have at least one.
  EXPECT_EQ(boundary, !shape.closed);
}

TEST_P(ShapeTest, FacesOutward) {
  const NamedShape& shape = GetParam();
  if (shape.closed) {
    // Reversing every polygon flips the sign of the volume, so one positive value settles the
    // direction of a closed shape whose polygons agree on their winding, which the test above
    // checks.
    EXPECT_GT(signedVolume(shape.mesh), 0.0);
    return;
  }
  // An open shape encloses no volume, so its table entry must supply the direction. The assertion
  // stops the test before a null function pointer is called.
  ASSERT_NE(shape.outward, nullptr);
  const std::vector<Vec3> normals = faceNormals(shape.mesh);
  for (std::size_t f = 0; f < normals.size(); ++f) {
    const Polygon& p = shape.mesh.polygons[f];
    // Three corners are enough even for a quad, as only a rough direction is needed. On the
    // 16-sided tube this centre is about 4 degrees off the middle of the face, while 0.9 between
    // unit vectors allows about 26.
    const Vec3 centre = (shape.mesh.points[p.a] + shape.mesh.points[p.b] + shape.mesh.points[p.c]) / 3.0;
    EXPECT_GT(dot(normals[f], normalize(shape.outward(centre))), 0.9) << "polygon " << f;
  }
}

TEST_P(ShapeTest, SubdivisionSizesFollowTheCountFormula) {
  const Mesh& mesh = GetParam().mesh;
  const SubdivisionCounts base = countsOf(mesh);
  // The recurrence, written out independently of estimateSubdivision.
  std::uint64_t v = base.points, e = base.edges, f = base.faces;
  for (int level = 1; level <= 3; ++level) {
    // The first level cuts an n-gon into n quads, one per corner; after that every face is a quad
    // and gives four.
    const std::uint64_t faces = level == 1 ? base.corners : 4 * f;
    // Each edge splits in two, and each new face accounts for one edge from a face centre to an
    // edge midpoint.
    const std::uint64_t edges = 2 * e + faces;
    // One point is added per old edge and old face, so this must run before e and f are
    // overwritten. The cube goes from (8, 12, 6) points, edges and faces to (26, 48, 24), then
    // (98, 192, 96).
    v += e + f;
    e = edges;
    f = faces;
    // Smoothing moves points but must not change the topology, so both schemes have to reach the
    // same counts.
    for (const bool smooth : {true, false}) {
      SubdivisionSettings settings;
      settings.levels = level;
      settings.smooth = smooth;
      const SubdivisionResult result = subdivide(mesh, settings);
      ASSERT_TRUE(result.ok()) << result.error;
      EXPECT_EQ(result.mesh.points.size(), v) << "level " << level;
      EXPECT_EQ(result.mesh.polygons.size(), f) << "level " << level;
      EXPECT_EQ(result.faceParents.size(), f);
      EXPECT_EQ(undirectedEdges(result.mesh).size(), e) << "level " << level;
      EXPECT_EQ(validate(result.mesh), "");
      const SubdivisionEstimate estimate = estimateSubdivision(base, level);
      EXPECT_EQ(estimate.points, static_cast<double>(v));
      EXPECT_EQ(estimate.faces, static_cast<double>(f));
    }
  }
}

TEST_P(ShapeTest, SubdivisionKeepsClosednessAndWinding) {
  const NamedShape& shape = GetParam();
  SubdivisionSettings settings;
  settings.levels = 2;
  const SubdivisionResult result = subdivide(shape.mesh, settings);
  ASSERT_TRUE(result.ok()) << result.error;
  const auto edges = directedEdges(result.mesh);
  bool boundary = false;
  for (const auto& [e, count] : edges) {
    // A child wound against its neighbour would walk their shared edge in the same direction and
    // raise the count to 2.
    EXPECT_EQ(count, 1);
    boundary = boundary || !edges.contains({e.second, e.first});
  }
  EXPECT_EQ(boundary, !shape.closed);
  if (shape.closed) {
    EXPECT_GT(signedVolume(result.mesh), 0.0);
  }
}

TEST_P(ShapeTest, OriginalPointsKeepTheirIndices) {
  const Mesh& mesh = GetParam().mesh;
  SubdivisionSettings settings;
  settings.levels = 2;
  settings.smooth = false;
  const SubdivisionResult linear = subdivide(mesh, settings);
  ASSERT_TRUE(linear.ok()) << linear.error;
  // Linear refinement must reproduce the coordinates exactly, with no tolerance; new points come
  // after the original ones.
  for (std::size_t i = 0; i < mesh.points.size(); ++i) EXPECT_EQ(linear.mesh.points[i], mesh.points[i]) << "point " << i;

  // Smoothed, point i is still the refined version of point i: nearer to it than to any other
  // original point.
  settings.smooth = true;
  settings.levels = 1;
  const SubdivisionResult smooth = subdivide(mesh, settings);
  ASSERT_TRUE(smooth.ok()) << smooth.error;
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const double own = length(smooth.mesh.points[i] - mesh.points[i]);
    // Comparing with every other original point catches reordered indices, which a check on the
    // distance moved could miss.
    for (std::size_t j = 0; j < mesh.points.size(); ++j) {
      if (j == i) continue;
      EXPECT_LT(own, length(smooth.mesh.points[i] - mesh.points[j])) << "point " << i << " vs " << j;
    }
  }
}

TEST_P(ShapeTest, FaceParentsAtLevelOne) {
  // At level 1 an n-gon becomes n quads, each holding exactly one original point: a corner of its
  // parent.
  const Mesh& mesh = GetParam().mesh;
  SubdivisionSettings settings;
  settings.levels = 1;
  const SubdivisionResult result = subdivide(mesh, settings);
  ASSERT_TRUE(result.ok()) << result.error;
  std::vector<int> children(mesh.polygons.size());
  const auto originalCount = static_cast<std::int32_t>(mesh.points.size());
  for (std::size_t f = 0; f < result.mesh.polygons.size(); ++f) {
    const std::int32_t parent = result.faceParents[f];
    // The parent is used as an index just below, so a bad one has to end the test here.
    ASSERT_TRUE(parent >= 0 && static_cast<std::size_t>(parent) < mesh.polygons.size());
    ++children[static_cast<std::size_t>(parent)];
    const Polygon& q = result.mesh.polygons[f];
    int originals = 0;
    for (int k = 0; k < 4; ++k) {
      // Original points keep their indices, so any index below the original count is an original
      // point and the rest were made by the refinement.
      if (q[k] < originalCount) {
        ++originals;
        EXPECT_TRUE(isCornerOf(mesh.polygons[static_cast<std::size_t>(parent)], q[k])) << "child " << f;
      }
    }
    EXPECT_EQ(originals, 1) << "child " << f;
  }
  // The corner check alone would accept a neighbour that shares the corner; the totals also
  // require three children per triangle and four per quad.
  for (std::size_t p = 0; p < mesh.polygons.size(); ++p) EXPECT_EQ(children[p], mesh.polygons[p].cornerCount());
}

TEST_P(ShapeTest, LinearSubdivisionStaysOnTheParentFaces) {
  const Mesh& mesh = GetParam().mesh;
  SubdivisionSettings settings;
  settings.levels = 3;
  settings.smooth = false;
  const SubdivisionResult result = subdivide(mesh, settings);
  ASSERT_TRUE(result.ok()) << result.error;
  // The tolerance grows with the shape: the default cube's diagonal is about 346, which allows
  // about 3.5e-7.
  const double scale = length(boundingBox(mesh).size());
  for (std::size_t f = 0; f < result.mesh.polygons.size(); ++f) {
    // faceParents refers to the polygons of the input mesh, not of the level before, so after
    // three levels 64 children share a quad and 48 a triangle.
    const Polygon& parent = mesh.polygons[static_cast<std::size_t>(result.faceParents[f])];
    const Vec3 n = faceNormal(mesh.points, parent);
    const Vec3& origin = mesh.points[parent.a];
    // Only planar parents have a plane to stay on (the hexahedron sphere's quads are bent).
    bool planar = true;
    for (int k = 0; k < 4; ++k) planar = planar && std::abs(dot(mesh.points[parent[k]] - origin, n)) < 1e-9 * scale;
    if (!planar) continue;
    const Polygon& child = result.mesh.polygons[f];
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(dot(result.mesh.points[child[k]] - origin, n), 0.0, 1e-9 * scale) << "child " << f;
    }
  }
}

TEST_P(ShapeTest, NeighboursMatchTheEdgeList) {
  const Mesh& mesh = GetParam().mesh;
  const Neighbours neighbours(static_cast<std::int32_t>(mesh.points.size()), mesh.polygons);
  // A wrong point count ends the test here, before the rows are read by point index.
  ASSERT_EQ(neighbours.pointCount(), static_cast<std::int32_t>(mesh.points.size()));
  std::vector<std::vector<std::int32_t>> expected(mesh.points.size());
  for (const auto& [u, v] : undirectedEdges(mesh)) {
    // Each edge is entered at both ends. A point that no polygon uses keeps an empty list, so its
    // row must be empty too.
    expected[static_cast<std::size_t>(u)].push_back(v);
    expected[static_cast<std::size_t>(v)].push_back(u);
  }
  for (std::size_t p = 0; p < mesh.points.size(); ++p) {
    std::sort(expected[p].begin(), expected[p].end());
    const auto row = neighbours.of(static_cast<std::int32_t>(p));
    // The vectors are compared in order, so a row must be ascending and free of duplicates, even
    // where two polygons share the edge.
    EXPECT_EQ(std::vector<std::int32_t>(row.begin(), row.end()), expected[p]) << "point " << p;
  }
  // An edge counts once although it appears in two rows: 12 for the default cube, whose rows hold
  // 24 entries.
  EXPECT_EQ(neighbours.edgeCount(), static_cast<std::int64_t>(undirectedEdges(mesh).size()));
}

// Inside this namespace, testing:: means standin::geometry::testing, so gtest's own names need the
// leading colons. A shape added to namedShapes() goes through every test above.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::ValuesIn(testing::namedShapes()), testName);

}  // namespace
}  // namespace standin::geometry
