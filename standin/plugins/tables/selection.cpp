// KH_LIBRARY_SELECTION_CHANGER: turns a selection tag of an object into the points it stands for.
// A polygon selection gives the points of its polygons; a point selection gives its points (those
// the object has).
#include <algorithm>

#include "standin/eval/objects.h"
#include "standin/plugins/tables/tables.h"

struct KhSelectionChanger {
  standin::eval::Selection points;
  bool ready = false;  // an init succeeded since the last failure
};

namespace standin::plugins::tables {
namespace {

KhSelectionChanger* createConverter() noexcept {
  return guard<KhSelectionChanger*>(nullptr, [] { return new KhSelectionChanger(); });
}

void freeConverter(KhSelectionChanger* c) noexcept { delete c; }

bool init(KhSelectionChanger* c, const KhNode* tag, const KhNode* object) noexcept {
  if (c == nullptr) return false;
  c->ready = false;
  c->points.clear();
  if (tag == nullptr || object == nullptr || node(tag)->holder() != node(object)) return false;
  const eval::Selection* from = eval::selectionOf(*node(tag));
  const geometry::Mesh* mesh = eval::meshOf(*node(object));
  if (from == nullptr || mesh == nullptr) return false;
  return guard(false, [&] {
    const auto pointCount = static_cast<int64_t>(mesh->points.size());
    if (node(tag)->type() == eval::kPolygonSelectionTag) {
      std::vector<int32_t> corners;
      for (int32_t i : from->indices()) {
        if (static_cast<std::size_t>(i) >= mesh->polygons.size()) continue;
        const geometry::Polygon& p = mesh->polygons[static_cast<std::size_t>(i)];
        for (int32_t v : {p.a, p.b, p.c, p.d}) {
          if (v >= 0 && v < pointCount) corners.push_back(v);
        }
      }
      std::sort(corners.begin(), corners.end());
      for (int32_t v : corners) c->points.select(v);
    } else {
      for (int32_t i : from->indices()) {
        if (i < pointCount) c->points.select(i);
      }
    }
    c->ready = true;
    return true;
  });
}

const KhSelection* pointSelection(const KhSelectionChanger* c) noexcept {
  return (c != nullptr && c->ready) ? reinterpret_cast<const KhSelection*>(&c->points) : nullptr;
}

}  // namespace

const KhSelectionChangerLibrary& selectionChanger() {
  static const KhSelectionChangerLibrary table = {
      sizeof(KhSelectionChangerLibrary), createConverter, freeConverter, init, pointSelection,
  };
  return table;
}

}  // namespace standin::plugins::tables
