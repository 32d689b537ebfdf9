// The primitives artists start rocks from, as the host's polygon conversion makes them.
//
// Every primitive is centred on the origin with +Y up, welded by construction (a point shared by
// faces is one point, so subdivision stays watertight even for a zero size), quad-dominant, and
// wound counter-clockwise seen from outside (see mesh.h). The closed ones (cube, sphere, cylinder
// with caps, platonic, torus) have every edge shared by exactly two polygons; the plane and an
// uncapped cylinder have a boundary.
//
// Parameters are clamped the way the host's parameter descriptions clamp them: lengths below
// zero, NaN or infinite count as zero, segment counts go to [minimum, kMaxSegments]. So every call
// returns a valid mesh; an impossible request never reaches here as an error.
//
// Units are the host's scene units (centimetres by convention); angles are radians.
#pragma once

#include <string_view>
#include <variant>

#include "standin/geometry/mesh.h"

namespace standin::geometry {

// Upper limit of every segment count (a 1000-segment cube has six million faces).
inline constexpr int kMaxSegments = 1000;

struct CubeSettings {
  Vec3 size{200.0, 200.0, 200.0};  // edge lengths along x, y, z
  int segmentsX = 1, segmentsY = 1, segmentsZ = 1;  // >= 1; 1 gives exactly 8 points and 6 quads
};

enum class SphereType {
  Standard,    // latitude/longitude: quads, triangle fans at the poles (±Y)
  Hexahedron,  // a subdivided cube projected onto the sphere: all quads, no poles
};

struct SphereSettings {
  double radius = 100.0;
  // Standard: segments around the equator (>= 3), half as many (>= 2) from pole to pole.
  // Hexahedron: also about this many around the equator, i.e. max(1, segments / 4) per cube edge.
  int segments = 24;
  SphereType type = SphereType::Standard;
};

struct CylinderSettings {
  double radius = 50.0;
  double height = 200.0;      // along Y, from -height/2 to +height/2
  int heightSegments = 4;     // >= 1
  int rotationSegments = 16;  // >= 3
  bool caps = true;           // closed with a disc at each end
  int capSegments = 1;        // >= 1 rings per disc; the innermost ring is a triangle fan
};

enum class PlatonicType { Tetrahedron, Hexahedron, Octahedron, Dodecahedron, Icosahedron };

struct PlatonicSettings {
  double radius = 100.0;  // of the circumscribed sphere
  PlatonicType type = PlatonicType::Tetrahedron;
};

struct TorusSettings {
  double ringRadius = 100.0;  // centre of the pipe from the Y axis
  double pipeRadius = 20.0;
  int ringSegments = 36;  // >= 3, around Y
  int pipeSegments = 18;  // >= 3, around the pipe
};

struct PlaneSettings {
  double width = 400.0;   // along X
  double height = 400.0;  // along Z
  int widthSegments = 20, heightSegments = 20;  // >= 1
};

// Cube: (sx+1)(sy+1)(sz+1) - (sx-1)(sy-1)(sz-1) points, 2(sx·sy + sy·sz + sz·sx) quads.
Mesh makeCube(const CubeSettings& settings);
Mesh makeSphere(const SphereSettings& settings);
Mesh makeCylinder(const CylinderSettings& settings);
// The dodecahedron's pentagons are each split into a quad and a triangle (20 points, 24 polygons).
Mesh makePlatonic(const PlatonicSettings& settings);
Mesh makeTorus(const TorusSettings& settings);
// An open grid in the XZ plane facing +Y.
Mesh makePlane(const PlaneSettings& settings);

// The primitive kinds as one enum; the settings variant holds its alternatives in the same order.
enum class PrimitiveKind { Cube, Sphere, Cylinder, Platonic, Torus, Plane };
using PrimitiveSettings =
    std::variant<CubeSettings, SphereSettings, CylinderSettings, PlatonicSettings, TorusSettings, PlaneSettings>;

inline constexpr PrimitiveKind kAllPrimitiveKinds[] = {PrimitiveKind::Cube,     PrimitiveKind::Sphere,
                                                       PrimitiveKind::Cylinder, PrimitiveKind::Platonic,
                                                       PrimitiveKind::Torus,    PrimitiveKind::Plane};

PrimitiveKind kindOf(const PrimitiveSettings& settings);
// Lower-case name as used in scene files and messages ("cube", "sphere", ...).
std::string_view primitiveName(PrimitiveKind kind);
// The default settings of `kind` (the values the host gives a new object).
PrimitiveSettings defaultSettings(PrimitiveKind kind);
// Whether the primitive with these settings is closed (no boundary edges).
bool isClosed(const PrimitiveSettings& settings);
Mesh makePrimitive(const PrimitiveSettings& settings);

}  // namespace standin::geometry
