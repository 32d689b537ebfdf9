// Adjacency of a polygon mesh in compressed rows (CSR): for each point a contiguous run of indices.
//
// Neighbours: the points joined to a point by an edge, each once, in ascending order. A triangle
// abc has the edges ab, bc, ca; a quad abcd has ab, bc, cd, da. A point in no polygon has none.
// PointPolygons: the polygons that use a point, each once, in ascending order.
//
// Both are built once per mesh in O(corners) (a point with more than 8 neighbours adds a sort of
// its row) and are read-only afterwards: any number of threads may read one at once. Edges that join a point to itself and
// corners whose index lies outside [0, pointCount) are ignored, so the structures are well formed
// for any input; validate() the mesh first to report such data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "standin/geometry/mesh.h"

namespace standin::geometry {

class Neighbours {
 public:
  Neighbours() = default;
  Neighbours(std::int32_t pointCount, std::span<const Polygon> polygons);

  std::int32_t pointCount() const { return static_cast<std::int32_t>(offsets_.size()) - 1; }
  // The neighbours of `point` (0 <= point < pointCount()).
  std::span<const std::int32_t> of(std::int32_t point) const {
    return {indices_.data() + offsets_[point], static_cast<std::size_t>(offsets_[point + 1] - offsets_[point])};
  }
  std::int32_t count(std::int32_t point) const { return static_cast<std::int32_t>(offsets_[point + 1] - offsets_[point]); }

  // The raw rows: of(p) is indices()[offsets()[p] .. offsets()[p + 1]). offsets() has pointCount()+1 entries.
  std::span<const std::int64_t> offsets() const { return offsets_; }
  std::span<const std::int32_t> indices() const { return indices_; }

  // The number of distinct edges (each undirected edge once).
  std::int64_t edgeCount() const { return static_cast<std::int64_t>(indices_.size()) / 2; }

 private:
  std::vector<std::int64_t> offsets_ = {0};
  std::vector<std::int32_t> indices_;
};

class PointPolygons {
 public:
  PointPolygons() = default;
  PointPolygons(std::int32_t pointCount, std::span<const Polygon> polygons);

  std::int32_t pointCount() const { return static_cast<std::int32_t>(offsets_.size()) - 1; }
  std::span<const std::int32_t> of(std::int32_t point) const {
    return {indices_.data() + offsets_[point], static_cast<std::size_t>(offsets_[point + 1] - offsets_[point])};
  }

 private:
  std::vector<std::int64_t> offsets_ = {0};
  std::vector<std::int32_t> indices_;
};

}  // namespace standin::geometry
