// Where a rock's pivot sits: the mesh is moved (never rotated or scaled) so that the point an
// engine places it by is the origin of the exported object. Host space: Y is up.
#pragma once

#include <optional>
#include <string>

#include "standin/geometry/mesh.h"

namespace standin::assets {

enum class Pivot {
  Origin,  // as built: the scene's own origin
  Base,    // the middle of the bounding box's floor: x and z centred, the lowest point at y 0
  Centre,  // the bounding box's centre
};

// The pivot `name` spells ("origin", "base", "centre" or "center"); nullopt for anything else.
std::optional<Pivot> pivotFromName(const std::string& name);

// The offset that `place` adds to every point of `mesh`.
Vec3 placementOffset(const geometry::Mesh& mesh, Pivot pivot, bool ground);

// Moves `mesh` so its pivot is the origin; with `ground` also so its lowest point is at height 0.
// A mesh without points stays as it is. Returns the offset added.
Vec3 place(geometry::Mesh& mesh, Pivot pivot, bool ground);

}  // namespace standin::assets
