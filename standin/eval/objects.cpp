// The host's object and tag kinds. The primitives are one table (kPrimitives) and one reader and
// one writer of their settings; each kind's static description is built here in code.
#include "standin/eval/objects.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_registration.h"

namespace standin::eval {

using resources::DescriptionResource;
using resources::StaticElement;

// ---- Selection ------------------------------------------------------------------------------

bool Selection::select(int32_t index) {
  // Keeps indices_ ascending and free of duplicates, which the binary searches in this class rely
  // on. The result tells whether the index is valid, not whether it was new: selecting 5 twice
  // returns true both times.
  if (index < 0) return false;
  // Indices given in ascending order are appended without a search, which is how the join and
  // subdivide loops mostly feed it. The empty test comes first because back() needs an element.
  if (indices_.empty() || indices_.back() < index) {
    indices_.push_back(index);
    return true;
  }
  auto it = std::lower_bound(indices_.begin(), indices_.end(), index);
  // In {2, 5, 9} an index of 7 finds the 9 and is inserted before it, giving {2, 5, 7, 9}; an
  // index of 5 finds itself and changes nothing.
  if (it == indices_.end() || *it != index) indices_.insert(it, index);
  return true;
}

bool Selection::deselect(int32_t index) {
  // lower_bound gives the first element not less than the index, so a missing index shows as the
  // end or as a larger value; both return false.
  auto it = std::lower_bound(indices_.begin(), indices_.end(), index);
  if (it == indices_.end() || *it != index) return false;
  indices_.erase(it);
  return true;
}

bool Selection::contains(int32_t index) const { return std::binary_search(indices_.begin(), indices_.end(), index); }

// ---- payload access -------------------------------------------------------------------------

const geometry::Mesh* meshOf(const scene::Node& node) {
  // Both the payload and the node type must fit, so another kind of node that happens to carry
  // polygon data is not taken for a polygon object.
  const auto* d = node.dataAs<PolygonData>();
  return (d != nullptr && node.type() == kPolygonObject) ? &d->mesh : nullptr;
}

geometry::Mesh* meshOf(scene::Node& node) {
  auto* d = node.dataAs<PolygonData>();
  return (d != nullptr && node.type() == kPolygonObject) ? &d->mesh : nullptr;
}

const Selection* selectionOf(const scene::Node& tag) {
  // Null for anything but a selection tag with its payload, so callers can loop over all tags and
  // skip on null.
  const auto* d = tag.dataAs<SelectionData>();
  return (d != nullptr && isSelectionTag(tag.type())) ? &d->selection : nullptr;
}

Selection* selectionOf(scene::Node& tag) {
  auto* d = tag.dataAs<SelectionData>();
  return (d != nullptr && isSelectionTag(tag.type())) ? &d->selection : nullptr;
}

const std::vector<Vec3>* objectUvw(const scene::Node& object) {
  const geometry::Mesh* mesh = meshOf(object);
  const scene::Node* tag = object.findTag(kUvwTag);
  if (mesh == nullptr || tag == nullptr) return nullptr;
  const auto* d = tag->dataAs<UvwData>();
  // The layout is four corners per polygon, so 6 polygons need exactly 24 entries and 20 give
  // null. The test for no polygons is separate because 0 entries would otherwise match 4 * 0 and
  // pass as valid UVWs.
  if (d == nullptr || mesh->polygons.empty() || d->uvw.size() != 4 * mesh->polygons.size()) return nullptr;
  return &d->uvw;
}

// Unlike objectUvw this does not compare the size with the mesh; a caller that needs matching
// corners asks objectUvw first, as subdivide does.
UvwData* uvwTagData(scene::Node& object) {
  scene::Node* tag = object.findTag(kUvwTag);
  return tag != nullptr ? tag->dataAs<UvwData>() : nullptr;
}

// An object's UVWs live in its tag rather than in its mesh, so they are put together here in a
// copy. A missing or mismatched tag leaves the copy without UVWs, and an object without a mesh
// gives an empty one.
geometry::Mesh meshWithUvw(const scene::Node& object) {
  const geometry::Mesh* mesh = meshOf(object);
  if (mesh == nullptr) return {};
  geometry::Mesh copy{mesh->points, mesh->polygons};
  if (const std::vector<Vec3>* uvw = objectUvw(object)) copy.uvw = *uvw;
  return copy;
}

namespace {

// ---- description elements ------------------------------------------------------------------

StaticElement element(int32_t id, const char* name, const char* kind, const char* label) {
  return resources::makeElement(id, name, kind, label);
}

// Lengths share a lower limit of 0 and have no upper limit.
StaticElement lengthElement(int32_t id, const char* name, const char* label) {
  StaticElement e = element(id, name, "float", label);
  e.min = 0.0;
  e.step = 1.0;
  e.unit = "meter";
  return e;
}

// The minimum depends on the shape: 3 where segments run around a closed ring, which needs three
// to enclose an area, and 1 for straight divisions.
StaticElement countElement(int32_t id, const char* name, const char* label, int minimum) {
  StaticElement e = element(id, name, "integer", label);
  e.min = minimum;
  e.max = geometry::kMaxSegments;
  e.step = 1.0;
  return e;
}

StaticElement boolElement(int32_t id, const char* name, const char* label) {
  return element(id, name, "bool", label);
}

StaticElement cycleElement(int32_t id, const char* name, const char* label,
                           std::vector<std::pair<int32_t, std::string>> entries) {
  StaticElement e = element(id, name, "cycle", label);
  e.cycle = std::move(entries);
  // The range is taken from the first and last entry, so the entries must be non-empty and in
  // ascending order. It is read from e.cycle because `entries` has been moved from. The platonic
  // cycle, 0 to 4, gets min 0 and max 4.
  e.min = e.cycle.front().first;
  e.max = e.cycle.back().first;
  return e;
}

// The result is shared as const, so a kind's copies can hold the same description without one
// changing it for the others.
std::shared_ptr<const DescriptionResource> describe(const char* name, std::vector<StaticElement> elements) {
  auto d = std::make_shared<DescriptionResource>();
  d->name = name;
  d->elements = std::move(elements);
  return d;
}

// ---- primitives: one table ------------------------------------------------------------------

struct PrimitiveEntry {
  // Ties a geometry kind to its node type, its display name and the name of its description
  // resource.
  geometry::PrimitiveKind kind;
  int32_t type;
  const char* name;
  const char* resource;
};

// Lookup in both directions and registration run over this table. A new primitive needs a row here
// and also a case in primitiveElements, writeSettings and readSettings.
constexpr PrimitiveEntry kPrimitives[] = {
    {geometry::PrimitiveKind::Cube, kCube, "Cube", "cube"},
    {geometry::PrimitiveKind::Sphere, kSphere, "Sphere", "sphere"},
    {geometry::PrimitiveKind::Cylinder, kCylinder, "Cylinder", "cylinder"},
    {geometry::PrimitiveKind::Platonic, kPlatonic, "Platonic", "platonic"},
    {geometry::PrimitiveKind::Torus, kTorus, "Torus", "torus"},
    {geometry::PrimitiveKind::Plane, kPlane, "Plane", "plane"},
};

// Null for a type that is not in the table; that is how isPrimitive and primitiveSettings tell
// primitives from other nodes.
const PrimitiveEntry* primitiveEntry(int32_t type) {
  for (const auto& p : kPrimitives) {
    if (p.type == type) return &p;
  }
  return nullptr;
}

// The ids used here must be the ones writeSettings and readSettings use, or a control would edit a
// value that the geometry never reads.
std::vector<StaticElement> primitiveElements(geometry::PrimitiveKind kind) {
  using geometry::PrimitiveKind;
  switch (kind) {
    case PrimitiveKind::Cube: {
      StaticElement size = element(kCubeSize, "CUBE_SIZE", "vector", "Size");
      size.min = 0.0;
      size.unit = "meter";
      return {size, countElement(kCubeSegmentsX, "CUBE_SEGMENTS_X", "Segments X", 1),
              countElement(kCubeSegmentsY, "CUBE_SEGMENTS_Y", "Segments Y", 1),
              countElement(kCubeSegmentsZ, "CUBE_SEGMENTS_Z", "Segments Z", 1)};
    }
    case PrimitiveKind::Sphere:
      // The cycle ends at 1, the same last value readSettings accepts for this id; a new entry has
      // to raise both.
      return {lengthElement(kSphereRadius, "SPHERE_RADIUS", "Radius"),
              countElement(kSphereSegments, "SPHERE_SEGMENTS", "Segments", 3),
              cycleElement(kSphereType, "SPHERE_TYPE", "Type", {{0, "Standard"}, {1, "Hexahedron"}})};
    case PrimitiveKind::Cylinder:
      return {lengthElement(kCylinderRadius, "CYLINDER_RADIUS", "Radius"),
              lengthElement(kCylinderHeight, "CYLINDER_HEIGHT", "Height"),
              countElement(kCylinderHeightSegments, "CYLINDER_HEIGHT_SEGMENTS", "Height Segments", 1),
              countElement(kCylinderRotationSegments, "CYLINDER_ROTATION_SEGMENTS", "Rotation Segments", 3),
              boolElement(kCylinderCaps, "CYLINDER_CAPS", "Caps"),
              countElement(kCylinderCapSegments, "CYLINDER_CAP_SEGMENTS", "Cap Segments", 1)};
    case PrimitiveKind::Platonic:
      // Five entries, 0 to 4, matching the last value of 4 in readSettings.
      return {lengthElement(kPlatonicRadius, "PLATONIC_RADIUS", "Radius"),
              cycleElement(
                  kPlatonicType, "PLATONIC_TYPE", "Type",
                  {{0, "Tetrahedron"}, {1, "Hexahedron"}, {2, "Octahedron"}, {3, "Dodecahedron"}, {4, "Icosahedron"}})};
    case PrimitiveKind::Torus:
      return {lengthElement(kTorusRingRadius, "TORUS_RING_RADIUS", "Ring Radius"),
              lengthElement(kTorusPipeRadius, "TORUS_PIPE_RADIUS", "Pipe Radius"),
              countElement(kTorusRingSegments, "TORUS_RING_SEGMENTS", "Ring Segments", 3),
              countElement(kTorusPipeSegments, "TORUS_PIPE_SEGMENTS", "Pipe Segments", 3)};
    case PrimitiveKind::Plane:
      return {lengthElement(kPlaneWidth, "PLANE_WIDTH", "Width"), lengthElement(kPlaneHeight, "PLANE_HEIGHT", "Height"),
              countElement(kPlaneWidthSegments, "PLANE_WIDTH_SEGMENTS", "Width Segments", 1),
              countElement(kPlaneHeightSegments, "PLANE_HEIGHT_SEGMENTS", "Height Segments", 1)};
  }
  // Reached only by a value outside the cases above; the primitive would then have no controls.
  return {};
}

// Joins several lambdas into one callable with one overload each, so std::visit picks the lambda
// by the type of settings held. A settings type without a matching lambda does not compile, which
// catches a forgotten primitive.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the lambda types be deduced from the braces; they have no names that could be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The counterpart of readSettings: ids and value types must agree between the two, or a value
// written here would not be read back. The kind itself is not stored, as it follows from the node
// type.
void writeSettings(const geometry::PrimitiveSettings& settings, scene::Container& c) {
  std::visit(Overloaded{
                 [&](const geometry::CubeSettings& s) {
                   c.setVector(kCubeSize, s.size);
                   c.setInt32(kCubeSegmentsX, s.segmentsX);
                   c.setInt32(kCubeSegmentsY, s.segmentsY);
                   c.setInt32(kCubeSegmentsZ, s.segmentsZ);
                 },
                 [&](const geometry::SphereSettings& s) {
                   c.setFloat(kSphereRadius, s.radius);
                   c.setInt32(kSphereSegments, s.segments);
                   // Enumerations are stored as their integer value, so renumbering the
                   // enumerators would change what stored nodes mean.
                   c.setInt32(kSphereType, static_cast<int32_t>(s.type));
                 },
                 [&](const geometry::CylinderSettings& s) {
                   c.setFloat(kCylinderRadius, s.radius);
                   c.setFloat(kCylinderHeight, s.height);
                   c.setInt32(kCylinderHeightSegments, s.heightSegments);
                   c.setInt32(kCylinderRotationSegments, s.rotationSegments);
                   c.setBool(kCylinderCaps, s.caps);
                   c.setInt32(kCylinderCapSegments, s.capSegments);
                 },
                 [&](const geometry::PlatonicSettings& s) {
                   c.setFloat(kPlatonicRadius, s.radius);
                   c.setInt32(kPlatonicType, static_cast<int32_t>(s.type));
                 },
                 [&](const geometry::TorusSettings& s) {
                   c.setFloat(kTorusRingRadius, s.ringRadius);
                   c.setFloat(kTorusPipeRadius, s.pipeRadius);
                   c.setInt32(kTorusRingSegments, s.ringSegments);
                   c.setInt32(kTorusPipeSegments, s.pipeSegments);
                 },
                 [&](const geometry::PlaneSettings& s) {
                   c.setFloat(kPlaneWidth, s.width);
                   c.setFloat(kPlaneHeight, s.height);
                   c.setInt32(kPlaneWidthSegments, s.widthSegments);
                   c.setInt32(kPlaneHeightSegments, s.heightSegments);
                 },
             },
             settings);
}

// A cycle value in [0, last]; anything else takes the fallback.
template <class E>
E enumIn(int32_t v, int32_t last, E fallback) {
  // Tested before the cast, so no enumeration value without an enumerator reaches the geometry
  // code. With last = 4, a stored 7 or -1 gives the fallback.
  return (v >= 0 && v <= last) ? static_cast<E>(v) : fallback;
}

geometry::PrimitiveSettings readSettings(geometry::PrimitiveKind kind, const scene::Container& c) {
  // Starting from the defaults sets the right alternative for the visit and supplies the
  // fallbacks: each getter is passed the field's present value, so an id missing from the
  // container keeps its default.
  geometry::PrimitiveSettings settings = geometry::defaultSettings(kind);
  std::visit(Overloaded{
                 [&](geometry::CubeSettings& s) {
                   s.size = c.getVector(kCubeSize, s.size);
                   s.segmentsX = c.getInt32(kCubeSegmentsX, s.segmentsX);
                   s.segmentsY = c.getInt32(kCubeSegmentsY, s.segmentsY);
                   s.segmentsZ = c.getInt32(kCubeSegmentsZ, s.segmentsZ);
                 },
                 [&](geometry::SphereSettings& s) {
                   s.radius = c.getFloat(kSphereRadius, s.radius);
                   s.segments = c.getInt32(kSphereSegments, s.segments);
                   // The default type serves twice: as the value when the id is missing and as the
                   // fallback when the stored number is out of range.
                   s.type = enumIn(c.getInt32(kSphereType, static_cast<int32_t>(s.type)), 1, s.type);
                 },
                 [&](geometry::CylinderSettings& s) {
                   s.radius = c.getFloat(kCylinderRadius, s.radius);
                   s.height = c.getFloat(kCylinderHeight, s.height);
                   s.heightSegments = c.getInt32(kCylinderHeightSegments, s.heightSegments);
                   s.rotationSegments = c.getInt32(kCylinderRotationSegments, s.rotationSegments);
                   s.caps = c.getBool(kCylinderCaps, s.caps);
                   s.capSegments = c.getInt32(kCylinderCapSegments, s.capSegments);
                 },
                 [&](geometry::PlatonicSettings& s) {
                   s.radius = c.getFloat(kPlatonicRadius, s.radius);
                   // The last accepted value is 4, the icosahedron in the cycle of this control.
                   s.type = enumIn(c.getInt32(kPlatonicType, static_cast<int32_t>(s.type)), 4, s.type);
                 },
                 [&](geometry::TorusSettings& s) {
                   s.ringRadius = c.getFloat(kTorusRingRadius, s.ringRadius);
                   s.pipeRadius = c.getFloat(kTorusPipeRadius, s.pipeRadius);
                   s.ringSegments = c.getInt32(kTorusRingSegments, s.ringSegments);
                   s.pipeSegments = c.getInt32(kTorusPipeSegments, s.pipeSegments);
                 },
                 [&](geometry::PlaneSettings& s) {
                   s.width = c.getFloat(kPlaneWidth, s.width);
                   s.height = c.getFloat(kPlaneHeight, s.height);
                   s.widthSegments = c.getInt32(kPlaneWidthSegments, s.widthSegments);
                   s.heightSegments = c.getInt32(kPlaneHeightSegments, s.heightSegments);
                 },
             },
             settings);
  return settings;
}

}  // namespace

bool isPrimitive(int32_t type) { return primitiveEntry(type) != nullptr; }

// Settings are read afresh from the parameters at each call. An empty result sends
// Evaluation::output on to the plug-in build.
std::optional<geometry::PrimitiveSettings> primitiveSettings(const scene::Node& node) {
  const PrimitiveEntry* p = primitiveEntry(node.type());
  if (p == nullptr) return std::nullopt;
  return readSettings(p->kind, node.params());
}

int32_t primitiveType(geometry::PrimitiveKind kind) {
  for (const auto& p : kPrimitives) {
    if (p.kind == kind) return p.type;
  }
  // 0 stands for a kind without a row in the table.
  return 0;
}

bool isGenerator(const scene::Node& node) {
  // The family is tested as well, so a tag kind with the same bit in its info is not taken for a
  // generator.
  return node.kind().family == scene::Family::Object && (node.kind().info & KH_OBJECT_GENERATOR) != 0;
}

std::string objectPath(const scene::Node& object) {
  std::string path = object.name();
  // Names are put in front while climbing: a bolt in a wheel in a car goes from "Bolt" to
  // "Wheel/Bolt" to "Car/Wheel/Bolt".
  for (const scene::Node* p = object.parent(); p != nullptr; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

std::unique_ptr<scene::Node> makePolygonObject(const scene::Kinds& kinds, geometry::Mesh mesh,
                                               const std::string& name) {
  // Null when the polygon kind is not registered; callers turn that into their own message.
  auto node = kinds.create(kPolygonObject);
  if (!node) return nullptr;
  node->setName(name);
  // The corners are taken out before the mesh moves into the payload, so the object holds them
  // once, in its tag. The clear leaves the moved-from vector in a known empty state.
  std::vector<Vec3> uvw = std::move(mesh.uvw);
  mesh.uvw.clear();
  // Replaces the empty payload that the kind's initialise sets up.
  node->setData(std::make_unique<PolygonData>(std::move(mesh)));
  if (!uvw.empty()) {
    // Without a registered UVW kind the object is still returned, only without its UVWs.
    if (auto tag = kinds.create(kUvwTag)) {
      if (auto* d = tag->dataAs<UvwData>()) d->uvw = std::move(uvw);
      node->insertTag(std::move(tag));
    }
  }
  return node;
}

// Must run before makePolygonObject is used with these kinds, since that creates its nodes by type
// from them.
void addObjectKinds(scene::Kinds& kinds) {
  scene::NodeKind null;
  null.type = kNullObject;
  null.name = "Null";
  null.family = scene::Family::Object;
  null.staticDescription = describe("null", {});
  kinds.add(std::move(null));

  scene::NodeKind polygon;
  polygon.type = kPolygonObject;
  polygon.name = "Polygon";
  polygon.family = scene::Family::Object;
  polygon.info = KH_OBJECT_INPUT;  // points and polygons: what generators take as input
  polygon.staticDescription = describe("polygon", {});
  // The empty payload means meshOf finds a mesh on a new polygon object, with no points or
  // polygons, rather than null.
  polygon.initialise = [](scene::Node& n) { n.setData(std::make_unique<PolygonData>()); };
  kinds.add(std::move(polygon));

  for (const PrimitiveEntry& p : kPrimitives) {
    scene::NodeKind k;
    k.type = p.type;
    k.name = p.name;
    k.family = scene::Family::Object;
    k.info = KH_OBJECT_GENERATOR;
    k.description = p.resource;
    k.staticDescription = describe(p.resource, primitiveElements(p.kind));
    // Copied into a local so that the lambda holds the value itself; the kind keeps the lambda
    // long after this loop has ended.
    const geometry::PrimitiveKind kind = p.kind;
    // Writes every default into the new node, so its controls have values to show from the start.
    // readSettings falls back to the same defaults, so removing a value later gives the same
    // shape.
    k.initialise = [kind](scene::Node& n) { writeSettings(geometry::defaultSettings(kind), n.params()); };
    kinds.add(std::move(k));
  }

  scene::NodeKind phong;
  phong.type = kPhongTag;
  phong.name = "Phong";
  phong.family = scene::Family::Tag;
  StaticElement angle = element(kPhongAngle, "PHONG_ANGLE", "float", "Phong Angle");
  angle.min = 0.0;
  // The limit is in radians, half a turn, although the unit is named "degree"; values stored under
  // this id have to be radians too.
  angle.max = kPi;
  angle.unit = "degree";
  StaticElement smoothing = boolElement(kPhongSmoothing, "PHONG_SMOOTHING", "Smoothing");
  smoothing.hidden = true;
  phong.staticDescription =
      describe("phong", {boolElement(kPhongAngleLimit, "PHONG_ANGLE_LIMIT", "Angle Limit"), angle,
                          boolElement(kPhongUseEdgeBreaks, "PHONG_USE_EDGE_BREAKS", "Use Edge Breaks"), smoothing});
  phong.initialise = [](scene::Node& n) {
    // The angle limit and edge breaks start switched on, with the default angle in effect.
    n.params().setBool(kPhongAngleLimit, true);
    n.params().setFloat(kPhongAngle, kDefaultPhongAngle);
    n.params().setBool(kPhongUseEdgeBreaks, true);
  };
  kinds.add(std::move(phong));

  scene::NodeKind uvw;
  uvw.type = kUvwTag;
  uvw.name = "UVW";
  uvw.family = scene::Family::Tag;
  uvw.staticDescription = describe("uvw", {});
  // A new UVW tag starts with an empty payload, which makePolygonObject fills; until then
  // objectUvw treats the tag as not matching any mesh.
  uvw.initialise = [](scene::Node& n) { n.setData(std::make_unique<UvwData>()); };
  kinds.add(std::move(uvw));

  // The two kinds differ in type and name but share one payload class. Whether the indices mean
  // polygons or points is known from the tag's type alone, which is what join and subdivide branch
  // on.
  for (const auto& [type, name, resource] : {std::tuple{kPolygonSelectionTag, "Polygon Selection", "polygon selection"},
                                             std::tuple{kPointSelectionTag, "Point Selection", "point selection"}}) {
    scene::NodeKind tag;
    tag.type = type;
    tag.name = name;
    tag.family = scene::Family::Tag;
    tag.staticDescription = describe(resource, {});
    // selectionOf needs this payload; a selection tag without it would be skipped as if it were no
    // selection at all.
    tag.initialise = [](scene::Node& n) { n.setData(std::make_unique<SelectionData>()); };
    kinds.add(std::move(tag));
  }
}

}  // namespace standin::eval
