/*
 * Turns a pivot choice into a single translation, measured from the mesh's bounding box and added
 * to every point, so shape, size and orientation stay as they were.
 */
#include "standin/assets/placement.h"

namespace standin::assets {

std::optional<Pivot> pivotFromName(const std::string& name) {
  if (name == "origin") return Pivot::Origin;
  if (name == "base") return Pivot::Base;
  if (name == "centre" || name == "center") return Pivot::Centre;
  return std::nullopt;
}

Vec3 placementOffset(const geometry::Mesh& mesh, Pivot pivot, bool ground) {
  const geometry::Bounds box = geometry::boundingBox(mesh);
  if (box.empty) return {};
  Vec3 offset;
  switch (pivot) {
    case Pivot::Origin:
      break;
    case Pivot::Base:
      offset = {-box.center().x, -box.min.y, -box.center().z};
      break;
    case Pivot::Centre:
      offset = box.center() * -1.0;
      break;
  }
  // Replaces y after the switch, so x and z keep the pivot's shift: for Centre with a box from y 2
  // to 6, -4 becomes -2.
  if (ground) offset.y = -box.min.y;
  return offset;
}

Vec3 place(geometry::Mesh& mesh, Pivot pivot, bool ground) {
  const Vec3 offset = placementOffset(mesh, pivot, ground);
  for (Vec3& p : mesh.points) p = p + offset;
  return offset;
}

}  // namespace standin::assets
