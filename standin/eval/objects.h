// The host's object and tag kinds and their payloads: the null object (a group), the polygon object
// (points and polygons), the primitives artists start rocks from (each a host generator whose output
// is a polygon object), the Phong tag and the polygon and point selection tags.
//
// Payloads are scene::NodeData subclasses, so they copy deeply with their node. Points are float64
// in the object's space; polygons are four point indices, a triangle repeating its third (c == d),
// with the layout of KhVector and KhPolygon so the boundary hands them out without copying.
//
// Every kind carries a static description built here in code: parameter ids, symbolic names,
// labels, stored types and limits, which scene files and the CLI address parameters by.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/abi/kh_node.h"
#include "host/abi/kh_object.h"
#include "standin/geometry/mesh.h"
#include "standin/geometry/primitives.h"
#include "standin/scene/kinds.h"
#include "standin/scene/node.h"

namespace standin::eval {

// ---- type ids -------------------------------------------------------------------------------

inline constexpr int32_t kNullObject = KH_TYPE_NULL_OBJECT;  // 5140
inline constexpr int32_t kPolygonObject = 9100000;
inline constexpr int32_t kCube = 9100001;
inline constexpr int32_t kSphere = 9100002;
inline constexpr int32_t kCylinder = 9100003;
inline constexpr int32_t kPlatonic = 9100004;
inline constexpr int32_t kTorus = 9100005;
inline constexpr int32_t kPlane = 9100006;
inline constexpr int32_t kPhongTag = KH_TAG_PHONG;                         // 5612
inline constexpr int32_t kPolygonSelectionTag = KH_TAG_POLYGON_SELECTION;  // 5673
inline constexpr int32_t kPointSelectionTag = 9100020;
inline constexpr int32_t kUvwTag = 5671;  // texture coordinates per polygon corner

// ---- parameter ids --------------------------------------------------------------------------

// Phong tag (angles in radians).
inline constexpr int32_t kPhongAngleLimit = KH_PHONG_ANGLE_LIMIT;         // bool
inline constexpr int32_t kPhongAngle = KH_PHONG_ANGLE;                    // float, radians
inline constexpr int32_t kPhongUseEdgeBreaks = KH_PHONG_USE_EDGE_BREAKS;  // bool
inline constexpr int32_t kPhongSmoothing = 1000;                          // bool, hidden: set_phong's smoothing flag
inline constexpr double kDefaultPhongAngle = 80.0 * kPi / 180.0;

// Primitives: every primitive numbers its own parameters from 1000, in the order of its settings.
inline constexpr int32_t kCubeSize = 1000;  // vector
inline constexpr int32_t kCubeSegmentsX = 1001, kCubeSegmentsY = 1002, kCubeSegmentsZ = 1003;
inline constexpr int32_t kSphereRadius = 1000, kSphereSegments = 1001, kSphereType = 1002;
inline constexpr int32_t kCylinderRadius = 1000, kCylinderHeight = 1001, kCylinderHeightSegments = 1002,
                         kCylinderRotationSegments = 1003, kCylinderCaps = 1004, kCylinderCapSegments = 1005;
inline constexpr int32_t kPlatonicRadius = 1000, kPlatonicType = 1001;
inline constexpr int32_t kTorusRingRadius = 1000, kTorusPipeRadius = 1001, kTorusRingSegments = 1002,
                         kTorusPipeSegments = 1003;
inline constexpr int32_t kPlaneWidth = 1000, kPlaneHeight = 1001, kPlaneWidthSegments = 1002,
                         kPlaneHeightSegments = 1003;

// ---- payloads -------------------------------------------------------------------------------

// A set of point or polygon indices, kept sorted and unique. Selecting in rising order (the usual
// way) appends; anything else inserts in place.
class Selection {
 public:
  // Adds `index`; false for a negative index.
  bool select(int32_t index);
  bool deselect(int32_t index);
  bool contains(int32_t index) const;
  void clear() { indices_.clear(); }
  const std::vector<int32_t>& indices() const { return indices_; }
  std::size_t count() const { return indices_.size(); }
  bool empty() const { return indices_.empty(); }
  bool operator==(const Selection&) const = default;

 private:
  std::vector<int32_t> indices_;
};

// The payload of a polygon object.
class PolygonData final : public scene::NodeData {
 public:
  PolygonData() = default;
  explicit PolygonData(geometry::Mesh m) : mesh(std::move(m)) {}
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<PolygonData>(mesh); }
  geometry::Mesh mesh;
};

// The payload of a polygon or point selection tag.
class SelectionData final : public scene::NodeData {
 public:
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<SelectionData>(*this); }
  Selection selection;
};

// The payload of a UVW tag: one UVW per polygon corner of the object it is on, four per polygon
// (see geometry::Mesh::uvw for the layout and the direction of u and v).
class UvwData final : public scene::NodeData {
 public:
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<UvwData>(*this); }
  std::vector<Vec3> uvw;
};

// The UVWs of `object`'s first UVW tag when they fit its polygons (four per polygon); null when it
// has none, or when its polygons changed count since (then they describe nothing).
const std::vector<Vec3>* objectUvw(const scene::Node& object);
// The first UVW tag's payload of `object`, whatever it holds; null without one.
UvwData* uvwTagData(scene::Node& object);
// A copy of polygon object `object`'s mesh with its UVWs (objectUvw) in Mesh::uvw; empty for any
// other node.
geometry::Mesh meshWithUvw(const scene::Node& object);

// The mesh of a polygon object; null for any other node.
const geometry::Mesh* meshOf(const scene::Node& node);
geometry::Mesh* meshOf(scene::Node& node);
// The selection a selection tag carries; null for any other node.
const Selection* selectionOf(const scene::Node& tag);
Selection* selectionOf(scene::Node& tag);
inline bool isSelectionTag(int32_t type) { return type == kPolygonSelectionTag || type == kPointSelectionTag; }

// ---- kinds ----------------------------------------------------------------------------------

// Adds the host's object and tag kinds (null, polygon object, primitives, Phong and selection tags)
// with their static descriptions.
void addObjectKinds(scene::Kinds& kinds);

// Whether `node` is a host primitive, and its geometry settings as its parameters say (missing or
// mistyped parameters take the primitive's defaults; the geometry clamps the rest).
bool isPrimitive(int32_t type);
std::optional<geometry::PrimitiveSettings> primitiveSettings(const scene::Node& node);
// The type id of a primitive kind.
int32_t primitiveType(geometry::PrimitiveKind kind);

// Whether `node` is a generator (host primitive or plug-in with object flag 0x4).
bool isGenerator(const scene::Node& node);

// The object's place for messages: the names from the top level down, joined by "/" ("Rock/Cube").
std::string objectPath(const scene::Node& object);

// A new polygon object holding `mesh`, named `name`; null when `kinds` has no polygon kind. The
// mesh's UVWs move into a UVW tag on it (the object's mesh then has none of its own).
std::unique_ptr<scene::Node> makePolygonObject(const scene::Kinds& kinds, geometry::Mesh mesh, const std::string& name);

}  // namespace standin::eval
