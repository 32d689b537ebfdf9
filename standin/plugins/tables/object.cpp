// KH_TABLE_OBJECT: matrices, the geometry of polygon objects, tags, selections, neighbours.
//
// A KhSelection is an eval::Selection; a KhNeighbours a geometry::Neighbours. Points and polygons
// are handed out in place: Vec3 and geometry::Polygon have the layout of KhVector and KhPolygon.
#include <cstddef>
#include <type_traits>

#include "standin/eval/objects.h"
#include "standin/geometry/neighbours.h"
#include "standin/plugins/tables/tables.h"

// Gives plug-ins an object's matrix, points, polygons, tags and selections, and builds point
// neighbour tables. Points and polygons are lent as pointers into the host's mesh, so writing
// through points changes the object itself, and resizing the mesh can leave such pointers
// dangling. Selections and neighbours made here belong to the caller until freed, whereas
// insertTag and setPhong put a tag under the object's ownership.
struct KhNeighbours {
  standin::geometry::Neighbours neighbours;
};

namespace standin::plugins::tables {
namespace {

// These checks back the in-place casts below: equal size and equal offset of the last member mean
// that arrays of both types step alike. If either layout changes, the build stops instead of
// coordinates or indices being misread.
static_assert(sizeof(Vec3) == sizeof(KhVector) && offsetof(Vec3, z) == offsetof(KhVector, z));
static_assert(sizeof(geometry::Polygon) == sizeof(KhPolygon) &&
              offsetof(geometry::Polygon, d) == offsetof(KhPolygon, d));
static_assert(std::is_standard_layout_v<Vec3> && std::is_standard_layout_v<geometry::Polygon>);

using eval::Selection;

Selection* selection(KhSelection* s) { return reinterpret_cast<Selection*>(s); }
const Selection* selection(const KhSelection* s) { return reinterpret_cast<const Selection*>(s); }
KhSelection* handle(Selection* s) { return reinterpret_cast<KhSelection*>(s); }
const KhSelection* handle(const Selection* s) { return reinterpret_cast<const KhSelection*>(s); }
using tables::handle;

KhMatrix toKh(const Matrix& m) {
  return {{m.off.x, m.off.y, m.off.z}, {m.v1.x, m.v1.y, m.v1.z}, {m.v2.x, m.v2.y, m.v2.z}, {m.v3.x, m.v3.y, m.v3.z}};
}
Vec3 toVec(const KhVector& v) { return {v.x, v.y, v.z}; }

// A null object gives a default-constructed Matrix, so the caller still receives a complete value.
KhMatrix matrix(const KhNode* object) noexcept { return toKh(object ? node(object)->matrix() : Matrix{}); }

void setMatrix(KhNode* object, KhMatrix m) noexcept {
  if (object == nullptr) return;
  node(object)->setMatrix({toVec(m.off), toVec(m.v1), toVec(m.v2), toVec(m.v3)});
}

KhVector* points(KhNode* object, int32_t* count) noexcept {
  // An object without a mesh and a mesh without points look the same to the caller: null and a
  // count of 0. polygons follows the same rule.
  geometry::Mesh* mesh = object ? eval::meshOf(*node(object)) : nullptr;
  if (count != nullptr) *count = mesh ? static_cast<int32_t>(mesh->points.size()) : 0;
  return (mesh && !mesh->points.empty()) ? reinterpret_cast<KhVector*>(mesh->points.data()) : nullptr;
}

const KhPolygon* polygons(const KhNode* object, int32_t* count) noexcept {
  const geometry::Mesh* mesh = object ? eval::meshOf(*node(object)) : nullptr;
  if (count != nullptr) *count = mesh ? static_cast<int32_t>(mesh->polygons.size()) : 0;
  return (mesh && !mesh->polygons.empty()) ? reinterpret_cast<const KhPolygon*>(mesh->polygons.data()) : nullptr;
}

KhNode* firstTag(const KhNode* object) noexcept {
  if (object == nullptr || node(object)->tags().empty()) return nullptr;
  return handle(node(object)->tags().front().get());
}

KhNode* tagOfType(const KhNode* object, int32_t type) noexcept {
  return object ? handle(node(object)->findTag(type)) : nullptr;
}

bool insertTag(KhNode* object, KhNode* tag, KhNode* predecessor) noexcept {
  if (object == nullptr || tag == nullptr || tag == object) return false;
  scene::Node* o = node(object);
  scene::Node* t = node(tag);
  // Only a free tag (in no tree) can be given, and only after one of this object's tags.
  if (t->kind().family != scene::Family::Tag || t->holder() != nullptr || t->document() != nullptr) return false;
  // Position 0, the front, is used when no predecessor is given. Otherwise the tag goes right
  // behind it: a predecessor at index 2 gives position 3. If the loop finds no match, -1 remains
  // and the call is refused with nothing changed.
  int at = 0;
  if (predecessor != nullptr) {
    const auto& tags = o->tags();
    at = -1;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (tags[i].get() == node(predecessor)) at = static_cast<int>(i) + 1;
    }
    if (at < 0) return false;
  }
  return guard(false, [&] {
    // Ownership of the tag passes to the object, so after a true result the caller must not free
    // it.
    o->insertTag(std::unique_ptr<scene::Node>(t), at);
    return true;
  });
}

const KhSelection* tagSelection(const KhNode* tag) noexcept {
  // The selection still belongs to the tag: it is lent for reading and must not go to
  // freeSelection.
  return tag ? handle(eval::selectionOf(*node(tag))) : nullptr;
}

// Replaces the phong tag with a freshly made one instead of editing it. The new tag is created and
// filled in before the old one is removed, so a failure up to that point leaves the object as it
// was.
bool setPhong(KhNode* object, bool smoothing, bool angleLimit, double angle) noexcept {
  Host* host = Host::current();
  if (object == nullptr || host == nullptr) return false;
  return guard(false, [&] {
    scene::Node* o = node(object);
    if (o->kind().family != scene::Family::Object) return false;
    auto tag = host->kinds().create(eval::kPhongTag);
    if (!tag) return false;
    scene::Node* old = o->findTag(eval::kPhongTag);
    // Stays -1 when the object has no phong tag yet; otherwise it becomes the old tag's index, so
    // that the new one takes the same place.
    int at = -1;
    bool edgeBreaks = true;
    if (old != nullptr) {
      // Edge breaks are not among the arguments, so the old tag's setting is carried over, with
      // true when it has none. It must be read before the old tag is freed.
      edgeBreaks = old->params().getBool(eval::kPhongUseEdgeBreaks, true);
      const auto& tags = o->tags();
      for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].get() == old) at = static_cast<int>(i);
      }
    }
    tag->params().setBool(eval::kPhongAngleLimit, angleLimit);
    tag->params().setFloat(eval::kPhongAngle, angle);
    tag->params().setBool(eval::kPhongUseEdgeBreaks, edgeBreaks);
    tag->params().setBool(eval::kPhongSmoothing, smoothing);
    // Detaching comes before inserting because it closes the gap. With tags A, old, B the index is
    // 1; detaching leaves A, B, and inserting at 1 gives A, new, B.
    if (old != nullptr) old->detach();  // freed here
    o->insertTag(std::move(tag), at);
    return true;
  });
}

KhSelection* createSelection() noexcept {
  return guard<KhSelection*>(nullptr, [] { return handle(new Selection()); });
}

void freeSelection(KhSelection* s) noexcept { delete selection(s); }

bool copySelection(const KhSelection* from, KhSelection* to) noexcept {
  if (from == nullptr || to == nullptr) return false;
  // Copying a selection onto itself has nothing to do and counts as success.
  if (from == to) return true;
  return guard(false, [&] {
    *selection(to) = *selection(from);
    return true;
  });
}

bool isSelected(const KhSelection* s, int32_t index) noexcept { return s && selection(s)->contains(index); }

bool select(KhSelection* s, int32_t index) noexcept {
  return s && guard(false, [&] { return selection(s)->select(index); });
}

KhNeighbours* createNeighbours(int32_t pointCount, const KhPolygon* polygons, int32_t polygonCount,
                               const KhSelection* only) noexcept {
  // Negative counts are refused before they are cast to a size. Null polygons are accepted only
  // with a polygon count of 0.
  if (pointCount < 0 || polygonCount < 0 || (polygonCount > 0 && polygons == nullptr)) return nullptr;
  return guard<KhNeighbours*>(nullptr, [&]() -> KhNeighbours* {
    // All four corners must be valid point indices: with 4 points, 0 to 3 pass while -1 and 4
    // fail. One bad polygon makes the whole call return null, so out-of-range indices do not reach
    // Neighbours.
    const auto inRange = [pointCount](const KhPolygon& p) {
      return p.a >= 0 && p.a < pointCount && p.b >= 0 && p.b < pointCount && p.c >= 0 && p.c < pointCount &&
             p.d >= 0 && p.d < pointCount;
    };
    if (only == nullptr) {
      // All polygons: checked, then read where they lie (the layouts match), not copied.
      for (int32_t i = 0; i < polygonCount; ++i) {
        if (!inRange(polygons[i])) return nullptr;
      }
      const auto* all = reinterpret_cast<const geometry::Polygon*>(polygons);
      return new KhNeighbours{geometry::Neighbours(pointCount, {all, static_cast<std::size_t>(polygonCount)})};
    }
    std::vector<geometry::Polygon> used;
    // The polygon count is the most that can be selected, so the vector does not have to grow in
    // the loop.
    used.reserve(static_cast<std::size_t>(polygonCount));
    for (int32_t i = 0; i < polygonCount; ++i) {
      // Polygons outside the selection are skipped before the range check, so a bad index in one
      // of them does not fail the call.
      if (!selection(only)->contains(i)) continue;
      const KhPolygon& p = polygons[i];
      if (!inRange(p)) return nullptr;
      used.push_back({p.a, p.b, p.c, p.d});
    }
    return new KhNeighbours{geometry::Neighbours(pointCount, used)};
  });
}

void freeNeighbours(KhNeighbours* n) noexcept { delete n; }

const int32_t* neighboursOf(const KhNeighbours* n, int32_t point, int32_t* count) noexcept {
  // Set first so that the early return below also reports 0.
  if (count != nullptr) *count = 0;
  if (n == nullptr || point < 0 || point >= n->neighbours.pointCount()) return nullptr;
  const auto row = n->neighbours.of(point);
  if (count != nullptr) *count = static_cast<int32_t>(row.size());
  // A point without neighbours gives null and 0, just like a bad point, so callers should loop by
  // count.
  return row.empty() ? nullptr : row.data();
}

}  // namespace

const KhObjectTable& objectTable() {
  // Entries are matched by position and must follow the order of the fields in KhObjectTable.
  static const KhObjectTable table = {
      sizeof(KhObjectTable),
      matrix,
      setMatrix,
      points,
      polygons,
      firstTag,
      tagOfType,
      insertTag,
      tagSelection,
      setPhong,
      createSelection,
      freeSelection,
      copySelection,
      isSelected,
      select,
      createNeighbours,
      freeNeighbours,
      neighboursOf,
  };
  return table;
}

}  // namespace standin::plugins::tables
