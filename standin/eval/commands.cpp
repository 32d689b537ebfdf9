#include "standin/util/memory.h"
#include "standin/eval/commands.h"

#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "host/abi/kh_command.h"
#include "standin/eval/objects.h"
#include "standin/geometry/subdivide.h"

namespace standin::eval {
namespace {

using scene::Node;

// "Rock/Cube", quotes included. (Built by appending: GCC 12 warns falsely on "\"" + std::string.)
std::string quoted(const Node& n) {
  std::string q(1, '"');
  q += objectPath(n);
  q += '"';
  return q;
}

// polygonClone records the innermost failure before its callers add theirs, so the first message
// is nearest the cause; `what` serves when nothing was recorded.
std::string failureOf(const Evaluation& evaluation, const Node& object, const char* what) {
  std::string e = evaluation.firstError();
  return e.empty() ? quoted(object) + ": " + what : e;
}

// A polygon object below the top of a join, and where its points and polygons land.
struct JoinedPart {
  // The bases are the totals of all parts before this one. After a part with 8 points and 6
  // polygons the next has pointBase 8 and polygonBase 6, so its point 2 becomes point 10 of the
  // result.
  const Node* node;
  std::int64_t pointBase;
  std::int64_t polygonBase;
  std::int64_t pointCount;
  std::int64_t polygonCount;
};

// Walks parents before children and pushes to both vectors together. The bases hold because
// geometry::join gets the parts in this same order. A node without a mesh adds no part, but its
// children are still visited.
void collectParts(const Node& n, const Matrix& topFromNode, std::vector<JoinedPart>& parts,
                  std::vector<geometry::JoinPart>& joinParts, std::int64_t& points, std::int64_t& polygons) {
  if (const geometry::Mesh* mesh = meshOf(n)) {
    const auto pc = static_cast<std::int64_t>(mesh->points.size());
    const auto fc = static_cast<std::int64_t>(mesh->polygons.size());
    parts.push_back({&n, points, polygons, pc, fc});
    joinParts.push_back({mesh, topFromNode, objectUvw(n)});
    points += pc;
    polygons += fc;
  }
  for (const auto& c : n.children()) {
    collectParts(*c, compose(topFromNode, c->matrix()), parts, joinParts, points, polygons);
  }
}

}  // namespace

std::unique_ptr<scene::Node> currentState(Evaluation& evaluation, const scene::Node& object, std::string& error) {
  auto result = evaluation.polygonClone(object);
  if (!result) error = failureOf(evaluation, object, "the object cannot be converted to polygons");
  return result;
}

std::unique_ptr<scene::Node> join(Evaluation& evaluation, const scene::Node& object, std::string& error) {
  auto converted = evaluation.polygonClone(object);
  if (!converted) {
    error = failureOf(evaluation, object, "the object cannot be converted to polygons");
    return nullptr;
  }
  std::vector<JoinedPart> parts;
  std::vector<geometry::JoinPart> joinParts;
  std::int64_t points = 0, polygons = 0;
  // The top starts at identity: its own matrix is left out of the points and set on the result
  // below, so it is applied once.
  collectParts(*converted, Matrix{}, parts, joinParts, points, polygons);
  constexpr auto kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max());
  // The totals are 64-bit so that they can pass the int32 limit without overflowing, and they are
  // tested before the joined mesh is built.
  if (points > kLimit || polygons > kLimit) {
    error = quoted(object) + ": the joined object would have " + std::to_string(points) + " points and " +
            std::to_string(polygons) + " polygons, more than a polygon object can index";
    return nullptr;
  }

  auto result = makePolygonObject(evaluation.kinds(), geometry::join(joinParts), object.name());
  if (!result) {
    error = quoted(object) + ": the host has no polygon object kind";
    return nullptr;
  }
  result->setMatrix(converted->matrix());

  // The top object's tags in their order; selection tags start empty and gather the indices of
  // every part below, merged by type and name.
  std::map<std::pair<int32_t, std::string>, Node*> merged;
  // Cloning keeps the tag's name and parameters; clearing drops indices that still count in the
  // old part's numbering.
  auto emptySelectionTag = [&](const Node& tag) -> Node* {
    auto copy = tag.clone();
    if (!copy) return nullptr;
    if (Selection* s = selectionOf(*copy)) s->clear();
    return result->insertTag(std::move(copy));
  };
  for (const auto& tag : converted->tags()) {
    if (tag->type() == kUvwTag) continue;  // the joined UVWs are on the result already
    if (isSelectionTag(tag->type())) {
      // operator[] adds a null entry for a new key, so null means that no tag of this type and
      // name is on the result yet.
      Node*& slot = merged[{tag->type(), tag->name()}];
      if (slot == nullptr) slot = emptySelectionTag(*tag);
      if (slot == nullptr) {
        error = quoted(object) + ": a tag cannot be copied";
        return nullptr;
      }
    } else {
      auto copy = tag->clone();
      if (!copy) {
        error = quoted(object) + ": a tag cannot be copied";
        return nullptr;
      }
      result->insertTag(std::move(copy));
    }
  }
  // A top object with a mesh is itself the first part, with both bases 0, so its own selections
  // are filled here too.
  for (const JoinedPart& part : parts) {
    for (const auto& tag : part.node->tags()) {
      const Selection* from = selectionOf(*tag);
      if (from == nullptr) continue;
      Node*& slot = merged[{tag->type(), tag->name()}];
      if (slot == nullptr) slot = emptySelectionTag(*tag);
      if (slot == nullptr) {
        error = quoted(object) + ": a tag cannot be copied";
        return nullptr;
      }
      const bool pointTag = tag->type() == kPointSelectionTag;
      const std::int64_t base = pointTag ? part.pointBase : part.polygonBase;
      const std::int64_t count = pointTag ? part.pointCount : part.polygonCount;
      Selection* to = selectionOf(*slot);
      for (int32_t i : from->indices()) {
        // Indices past the part's own count are dropped; shifted, they would land in the next
        // part.
        if (i < count) to->select(static_cast<int32_t>(base + i));
      }
    }
  }
  return result;
}

SubdivideCommand subdivideSettings(const scene::Container* settings) {
  SubdivideCommand s;
  // The budget comes from the process, not the container, so it is set before the early return for
  // null settings.
  s.memoryBudgetBytes = util::memoryBudget();
  if (settings == nullptr) return s;
  s.smooth = settings->getBool(KH_SUBDIVIDE_SMOOTH, s.smooth);
  s.angle = settings->getFloat(KH_SUBDIVIDE_ANGLE, s.angle);
  s.levels = settings->getInt32(KH_SUBDIVIDE_LEVELS, s.levels);
  s.mode = settings->getInt32(KH_SUBDIVIDE_MODE, s.mode);
  return s;
}

bool subdivide(scene::Node& object, const SubdivideCommand& settings, std::string& error) {
  geometry::Mesh* mesh = meshOf(object);
  if (mesh == nullptr) {
    error = quoted(object) + " is not a polygon object";
    return false;
  }
  // The budget binds the whole scene, not one call: what the process already holds (the results of
  // the scene's other generators, each thread's kept topology) and what subdivisions on other
  // threads are about to take count beside this one's estimate. Edges are counted as corners (at
  // most that many), which errs toward the larger estimate.
  util::MemoryReservation reservation;
  bool overBudgetAlone = false;
  if (settings.levels > 0) {
    std::uint64_t corners = 0;
    for (const geometry::Polygon& p : mesh->polygons) corners += static_cast<std::uint64_t>(p.cornerCount());
    const geometry::SubdivisionCounts counts{mesh->points.size(), corners, mesh->polygons.size(), corners,
                                             objectUvw(object) != nullptr};
    const double bytes = geometry::estimateSubdivision(counts, settings.levels).bytes;
    const std::uint64_t whole = !(bytes < 1.8e19) ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
    const std::string what = "subdivision to level " + std::to_string(settings.levels);
    // (An estimate past the budget alone is refused below, with the counts it would make.)
    if (whole <= settings.memoryBudgetBytes) {
      if (std::string e = util::reserveMemory(whole, what, reservation); !e.empty()) {
        error = quoted(object) + ": " + e;
        util::noteBudgetRefusal(error);
        return false;
      }
    }
    overBudgetAlone = whole > settings.memoryBudgetBytes;
  }
  geometry::SubdivisionSettings s;
  s.levels = settings.levels;
  s.smooth = settings.smooth;
  s.creaseAngle = settings.angle;
  s.mode = settings.mode;
  s.memoryBudgetBytes = settings.memoryBudgetBytes;
  // The UVW tag's corners are refined with the mesh: lent to it for the call, then replaced.
  UvwData* uvwTag = objectUvw(object) != nullptr ? uvwTagData(object) : nullptr;
  if (uvwTag != nullptr) mesh->uvw = std::move(uvwTag->uvw);
  geometry::SubdivisionResult r = geometry::subdivide(*mesh, s);
  if (uvwTag != nullptr) uvwTag->uvw = std::move(mesh->uvw);
  mesh->uvw.clear();
  if (!r.ok()) {
    error = quoted(object) + ": " + r.error;
    if (overBudgetAlone) util::noteBudgetRefusal(error);
    return false;
  }
  if (uvwTag != nullptr) {
    uvwTag->uvw = std::move(r.mesh.uvw);
    r.mesh.uvw.clear();
  }
  // The selections of the result, made before anything changes.
  const auto pointCount = static_cast<int64_t>(r.mesh.points.size());
  std::vector<std::pair<Selection*, Selection>> updates;
  for (const auto& tag : object.tags()) {
    Selection* old = selectionOf(*tag);
    if (old == nullptr) continue;
    Selection next;
    if (tag->type() == kPolygonSelectionTag) {
      for (std::size_t i = 0; i < r.faceParents.size(); ++i) {
        if (old->contains(r.faceParents[i])) next.select(static_cast<int32_t>(i));
      }
    } else {
      for (int32_t i : old->indices()) {
        if (i < pointCount) next.select(i);
      }
    }
    updates.emplace_back(old, std::move(next));
  }
  *mesh = std::move(r.mesh);
  for (auto& [old, next] : updates) *old = std::move(next);
  for (const auto& tag : object.tags()) {
    if (selectionOf(*tag) != nullptr || tag->type() == kUvwTag) tag->touch();
  }
  object.touch();
  return true;
}

}  // namespace standin::eval
