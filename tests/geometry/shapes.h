// The table of named shapes the geometry and mesh-file tests run over: every primitive with its
// default parameters (both sphere types, every platonic solid), a segmented cube, an uncapped
// cylinder, and a few odd meshes (a lone triangle, an open quad strip, a closed mesh with a point
// no polygon uses).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/geometry/primitives.h"

namespace standin::geometry::testing {

struct NamedShape {
  std::string name;
  Mesh mesh;
  bool closed = false;
  // Open shapes: the direction a polygon with this centre should face.
  Vec3 (*outward)(const Vec3& centre) = nullptr;
};

// Test names and failure messages show the shape's name.
inline void PrintTo(const NamedShape& shape, std::ostream* os) { *os << shape.name; }

inline Vec3 facingUp(const Vec3&) { return {0, 1, 0}; }
inline Vec3 facingZ(const Vec3&) { return {0, 0, 1}; }
inline Vec3 facingAwayFromY(const Vec3& c) { return {c.x, 0, c.z}; }

inline Mesh loneTriangle() {
  return {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {triangle(0, 1, 2)}};
}

// Three quads in a row in the XY plane, facing +Z.
inline Mesh quadStrip() {
  Mesh m;
  for (int i = 0; i <= 3; ++i) {
    m.points.push_back({10.0 * i, 0, 0});
    m.points.push_back({10.0 * i, 10, 0});
  }
  for (std::int32_t i = 0; i < 3; ++i) m.polygons.push_back(quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1));
  return m;
}

// A tetrahedron with an extra point (index 2) that no polygon uses.
inline Mesh withUnusedPoint() {
  Mesh m = makePlatonic({});
  m.points.insert(m.points.begin() + 2, Vec3{500, 500, 500});
  for (Polygon& p : m.polygons) {
    for (std::int32_t* i : {&p.a, &p.b, &p.c, &p.d}) {
      if (*i >= 2) ++*i;
    }
  }
  return m;
}

inline std::vector<NamedShape> namedShapes() {
  std::vector<NamedShape> shapes;
  for (const PrimitiveKind kind : kAllPrimitiveKinds) {
    const PrimitiveSettings settings = defaultSettings(kind);
    shapes.push_back({std::string(primitiveName(kind)), makePrimitive(settings), isClosed(settings),
                      kind == PrimitiveKind::Plane ? facingUp : nullptr});
  }
  shapes.push_back({"hexahedron sphere", makeSphere({100.0, 24, SphereType::Hexahedron}), true});
  const std::pair<const char*, PlatonicType> platonics[] = {{"hexahedron", PlatonicType::Hexahedron},
                                                            {"octahedron", PlatonicType::Octahedron},
                                                            {"dodecahedron", PlatonicType::Dodecahedron},
                                                            {"icosahedron", PlatonicType::Icosahedron}};
  for (const auto& [name, type] : platonics) shapes.push_back({name, makePlatonic({100.0, type}), true});
  shapes.push_back({"cube 2x3x4", makeCube({{200, 300, 400}, 2, 3, 4}), true});
  CylinderSettings tube;
  tube.caps = false;
  shapes.push_back({"cylinder without caps", makeCylinder(tube), false, facingAwayFromY});
  CylinderSettings rings;
  rings.capSegments = 3;
  shapes.push_back({"cylinder with 3 cap rings", makeCylinder(rings), true});
  shapes.push_back({"lone triangle", loneTriangle(), false, facingZ});
  shapes.push_back({"quad strip", quadStrip(), false, facingZ});
  shapes.push_back({"tetrahedron with an unused point", withUnusedPoint(), true});
  return shapes;
}

}  // namespace standin::geometry::testing
