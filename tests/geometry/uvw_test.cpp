// Texture coordinates through the geometry: every primitive lays out its UVs in [0, 1], the
// subdivide command refines them as face-varying data (islands smooth inside, linear along their
// border, seams kept), join and weld carry each UVW with its corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "standin/geometry/mesh.h"
#include "standin/geometry/primitives.h"
#include "standin/geometry/subdivide.h"

namespace standin::geometry {
namespace {

struct NamedPrimitive {
  const char* name;
  PrimitiveSettings settings;
};

const NamedPrimitive kPrimitives[] = {
    {"cube", CubeSettings{}},
    {"segmented cube", CubeSettings{{200, 100, 50}, 3, 2, 4}},
    {"standard sphere", SphereSettings{}},
    {"hexahedron sphere", SphereSettings{100, 16, SphereType::Hexahedron}},
    {"cylinder", CylinderSettings{}},
    {"cylinder with two cap rings", CylinderSettings{50, 200, 2, 8, true, 2}},
    {"tetrahedron", PlatonicSettings{100, PlatonicType::Tetrahedron}},
    {"dodecahedron", PlatonicSettings{100, PlatonicType::Dodecahedron}},
    {"icosahedron", PlatonicSettings{100, PlatonicType::Icosahedron}},
    {"torus", TorusSettings{}},
    {"plane", PlaneSettings{}},
};

// Twice the signed area of a polygon in UV space, positive when the texture on it is not mirrored
// seen from outside (the mesh winding taken in (u, v) with v down the image).
double uvArea(const Mesh& mesh, std::size_t f) {
  const int n = mesh.polygons[f].cornerCount();
  double area = 0.0;
  for (int k = 0; k < n; ++k) {
    const Vec3& a = mesh.uvw[4 * f + static_cast<std::size_t>(k)];
    const Vec3& b = mesh.uvw[4 * f + static_cast<std::size_t>((k + 1) % n)];
    area += a.x * b.y - b.x * a.y;
  }
  return area;
}

TEST(Uvw, EveryPrimitiveLaysItsUvsInTheTextureWithoutFlippedPolygons) {
  for (const NamedPrimitive& p : kPrimitives) {
    SCOPED_TRACE(p.name);
    const Mesh mesh = makePrimitive(p.settings);
    ASSERT_EQ(mesh.uvw.size(), 4 * mesh.polygons.size());
    EXPECT_EQ(validate(mesh), "");
    double covered = 0.0;
    for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
      for (int k = 0; k < 4; ++k) {
        const Vec3& uv = mesh.uvw[4 * f + static_cast<std::size_t>(k)];
        EXPECT_TRUE(uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0 && uv.z == 0.0)
            << "polygon " << f << " corner " << k << ": (" << uv.x << ", " << uv.y << ")";
      }
      // Every polygon keeps the same orientation in UV space as on the surface (none mirrored),
      // and none collapses. The platonic solids' box projection may leave slivers but not flips.
      const double area = uvArea(mesh, f);
      EXPECT_GT(area, 0.0) << "polygon " << f << " is mirrored or collapsed in UV space";
      covered += area / 2.0;
    }
    EXPECT_GT(covered, 0.5) << "the UVs use at least half the texture";
  }
}

// The UV bounds of the polygons made from each original polygon.
std::map<std::int32_t, std::pair<Vec3, Vec3>> islandBounds(const Mesh& mesh, const std::vector<std::int32_t>& parents) {
  std::map<std::int32_t, std::pair<Vec3, Vec3>> bounds;
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    auto [it, inserted] = bounds.try_emplace(parents[f], Vec3{1e9, 1e9, 1e9}, Vec3{-1e9, -1e9, -1e9});
    for (int k = 0; k < 4; ++k) {
      it->second.first = min(it->second.first, mesh.uvw[4 * f + static_cast<std::size_t>(k)]);
      it->second.second = max(it->second.second, mesh.uvw[4 * f + static_cast<std::size_t>(k)]);
    }
  }
  return bounds;
}

TEST(Uvw, SubdivisionKeepsEachCubeSideOnTheWholeTextureAndItsBorderStraight) {
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smooth" : "linear");
    const SubdivisionResult r = subdivide(makeCube({}), {3, smooth});
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.mesh.uvw.size(), 4 * r.mesh.polygons.size());
    for (const auto& [parent, box] : islandBounds(r.mesh, r.faceParents)) {
      EXPECT_EQ(box.first.x, 0.0) << "side " << parent;
      EXPECT_EQ(box.first.y, 0.0) << "side " << parent;
      EXPECT_EQ(box.second.x, 1.0) << "side " << parent;
      EXPECT_EQ(box.second.y, 1.0) << "side " << parent;
    }
    // A point on a cube edge lies on the border of both sides' islands: u or v is 0 or 1 there,
    // exactly (the border is refined linearly, never pulled inward by the smoothing).
    const Bounds box = boundingBox(r.mesh);
    for (std::size_t f = 0; f < r.mesh.polygons.size(); ++f) {
      for (int k = 0; k < 4; ++k) {
        const Vec3& p = r.mesh.points[r.mesh.polygons[f][k]];
        const Vec3& uv = r.mesh.uvw[4 * f + static_cast<std::size_t>(k)];
        int extremes = 0;
        for (const double c : {p.x, p.y, p.z}) extremes += c == box.min.x || c == box.max.x ? 1 : 0;
        if (!smooth && extremes >= 2) {
          EXPECT_TRUE(uv.x == 0.0 || uv.x == 1.0 || uv.y == 0.0 || uv.y == 1.0) << "polygon " << f;
        }
      }
      EXPECT_GT(uvArea(r.mesh, f), 0.0) << "polygon " << f;
    }
  }
}

TEST(Uvw, SubdivisionKeepsTheLatLongSeamAndSharesValuesInsideAnIsland) {
  const Mesh sphere = makeSphere({100.0, 12, SphereType::Standard});
  const SubdivisionResult r = subdivide(sphere, {2, true});
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.mesh.uvw.size(), 4 * r.mesh.polygons.size());
  // Per point, the distinct UVs its corners carry: one inside the island, two on the seam (u = 0
  // on one side, u = 1 on the other). Around the poles every fan triangle has its own pole UV, so
  // the polar rows (v within 1/6 of 0 or 1 for 6 rings) are left out.
  std::map<std::int32_t, std::vector<Vec3>> perPoint;
  for (std::size_t f = 0; f < r.mesh.polygons.size(); ++f) {
    for (int k = 0; k < 4; ++k) {
      auto& seen = perPoint[r.mesh.polygons[f][k]];
      const Vec3& uv = r.mesh.uvw[4 * f + static_cast<std::size_t>(k)];
      if (std::find(seen.begin(), seen.end(), uv) == seen.end()) seen.push_back(uv);
    }
  }
  int seamPoints = 0;
  for (const auto& [point, uvs] : perPoint) {
    if (std::any_of(uvs.begin(), uvs.end(), [](const Vec3& uv) { return uv.y <= 1.0 / 6 || uv.y >= 5.0 / 6; })) continue;
    if (uvs.size() == 1) continue;
    ASSERT_EQ(uvs.size(), 2u) << "point " << point;
    const double lo = std::min(uvs[0].x, uvs[1].x), hi = std::max(uvs[0].x, uvs[1].x);
    EXPECT_EQ(lo, 0.0) << "point " << point;
    EXPECT_EQ(hi, 1.0) << "point " << point;
    EXPECT_EQ(uvs[0].y, uvs[1].y) << "both sides of the seam meet at one v";
    ++seamPoints;
  }
  EXPECT_GT(seamPoints, 0);
}

// UVW (x, y) of each corner equals (x, z) of its point / 100 in this fixture, so any mix-up of
// corners shows.
Mesh uvFromPosition(Mesh mesh) {
  mesh.uvw.clear();
  for (const Polygon& p : mesh.polygons) {
    for (int k = 0; k < 4; ++k) mesh.uvw.push_back({mesh.points[p[k]].x / 100.0, mesh.points[p[k]].z / 100.0, 0.0});
  }
  return mesh;
}

void expectUvFollowsPoint(const Mesh& mesh, const Matrix& pointFromOriginal) {
  ASSERT_EQ(mesh.uvw.size(), 4 * mesh.polygons.size());
  const Matrix back = inverse(pointFromOriginal);
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    for (int k = 0; k < 4; ++k) {
      const Vec3 original = back.apply(mesh.points[mesh.polygons[f][k]]);
      const Vec3& uv = mesh.uvw[4 * f + static_cast<std::size_t>(k)];
      EXPECT_NEAR(uv.x, original.x / 100.0, 1e-12) << "polygon " << f << " corner " << k;
      EXPECT_NEAR(uv.y, original.z / 100.0, 1e-12) << "polygon " << f << " corner " << k;
    }
  }
}

TEST(Uvw, JoinAndWeldCarryEachUvwWithItsCorner) {
  const Mesh cube = uvFromPosition(makeCube({}));
  Mesh triangleAndDoubledQuad = uvFromPosition(Mesh{{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}},
                                                     {triangle(0, 1, 2), quad(0, 2, 2, 3)}});
  struct Case {
    const char* name;
    Matrix placed;
  };
  const Case cases[] = {
      {"moved", Matrix{{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"mirrored (winding reversed)", Matrix{{}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JoinPart parts[] = {{&cube, c.placed}};
    expectUvFollowsPoint(join(parts), c.placed);
  }
  // A part without UVs next to one with: its corners get zeros, the other's stay as they were.
  Mesh bare = makeCube({});
  bare.uvw.clear();
  const JoinPart mixed[] = {{&bare, Matrix{}}, {&cube, Matrix{}}};
  const Mesh joined = join(mixed);
  ASSERT_EQ(joined.uvw.size(), 4 * joined.polygons.size());
  EXPECT_EQ(joined.uvw[0], Vec3{});
  EXPECT_EQ(joined.uvw[4 * bare.polygons.size()], cube.uvw[0]);

  // Weld: the doubled corner of the quad collapses (abcc after welding), its UVWs follow.
  Mesh split = triangleAndDoubledQuad;
  EXPECT_EQ(weldIdenticalPoints(split), 0u);
  expectUvFollowsPoint(split, Matrix{});
  // Two copies of a cube welded into one: the polygons stay, each UVW with its corner.
  const JoinPart twice[] = {{&cube, Matrix{}}, {&cube, Matrix{}}};
  Mesh doubled = join(twice);
  weldIdenticalPoints(doubled);
  expectUvFollowsPoint(doubled, Matrix{});
}

TEST(Uvw, AMeshWhoseUvwsDoNotFitItsPolygonsIsInvalid) {
  Mesh mesh = makeCube({});
  mesh.uvw.pop_back();
  EXPECT_NE(validate(mesh).find("UVWs"), std::string::npos) << validate(mesh);
  mesh = makeCube({});
  mesh.uvw[5].y = NAN;
  EXPECT_NE(validate(mesh).find("corner 1 of polygon 1"), std::string::npos) << validate(mesh);
  EXPECT_FALSE(subdivide(mesh, {1, true}).ok());
}

}  // namespace
}  // namespace standin::geometry

namespace standin::geometry {
namespace {

// Refining UVWs about doubles the peak memory of the subdivision itself (measured 412 against 202
// bytes per result face), so a budget that a mesh without them fits is refused for the same mesh with them.
TEST(Uvw, TheSubdivisionBudgetCountsTheUvws) {
  const SubdivisionCounts bare{8, 12, 6, 24}, withUvw{8, 12, 6, 24, true};
  const SubdivisionEstimate a = estimateSubdivision(bare, 9), b = estimateSubdivision(withUvw, 9);
  EXPECT_GE(b.bytes, 412.0 * b.faces);
  EXPECT_GE(b.bytes - a.bytes, (412.0 - 202.0) * b.faces);
  SubdivisionSettings settings;
  settings.levels = 9;
  settings.memoryBudgetBytes = static_cast<std::uint64_t>((a.bytes + b.bytes) / 2);
  EXPECT_EQ(checkSubdivision(bare, settings), "");
  EXPECT_NE(checkSubdivision(withUvw, settings).find("over the memory budget"), std::string::npos);
  // And the refinement itself asks with its UVWs.
  const SubdivisionResult r = subdivide(makeCube({}), settings);
  EXPECT_NE(r.error.find("over the memory budget"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace standin::geometry
