// Both structures are filled in two passes over the polygons (count per row, prefix sum, scatter).
// Neighbours scatters every edge into both of its rows, so an edge shared by two polygons lands
// twice; each row is then sorted (insertion sort: rows hold a handful of entries) and made unique
// while the rows are compacted in place.
#include "standin/geometry/neighbours.h"

#include <algorithm>

namespace standin::geometry {

namespace {

// Calls f(u, v) for every edge of every polygon whose ends are distinct and in range.
template <class F>
void forEachEdge(std::int32_t pointCount, std::span<const Polygon> polygons, F&& f) {
  for (const Polygon& p : polygons) {
    const int n = p.cornerCount();
    for (int k = 0; k < n; ++k) {
      const std::int32_t u = p[k];
      const std::int32_t v = p[(k + 1) % n];
      if (u == v || u < 0 || v < 0 || u >= pointCount || v >= pointCount) continue;
      f(u, v);
    }
  }
}

void insertionSort(std::int32_t* first, std::int32_t* last) {
  for (std::int32_t* i = first + 1; i < last; ++i) {
    const std::int32_t value = *i;
    std::int32_t* j = i;
    while (j > first && *(j - 1) > value) {
      *j = *(j - 1);
      --j;
    }
    *j = value;
  }
}

}  // namespace

Neighbours::Neighbours(std::int32_t pointCount, std::span<const Polygon> polygons) {
  pointCount = std::max(pointCount, 0);
  offsets_.assign(static_cast<std::size_t>(pointCount) + 1, 0);
  forEachEdge(pointCount, polygons, [&](std::int32_t u, std::int32_t v) {
    ++offsets_[u + 1];
    ++offsets_[v + 1];
  });
  for (std::int32_t p = 0; p < pointCount; ++p) offsets_[p + 1] += offsets_[p];
  indices_.resize(static_cast<std::size_t>(offsets_[pointCount]));
  std::vector<std::int64_t> cursor(offsets_.begin(), offsets_.end() - 1);
  forEachEdge(pointCount, polygons, [&](std::int32_t u, std::int32_t v) {
    indices_[cursor[u]++] = v;
    indices_[cursor[v]++] = u;
  });
  cursor.clear();
  cursor.shrink_to_fit();

  std::int64_t write = 0;
  for (std::int32_t p = 0; p < pointCount; ++p) {
    std::int32_t* first = indices_.data() + offsets_[p];
    std::int32_t* last = indices_.data() + offsets_[p + 1];
    if (last - first > 32) std::sort(first, last);
    else insertionSort(first, last);
    offsets_[p] = write;
    for (std::int32_t* i = first; i < last; ++i) {
      if (i == first || *i != *(i - 1)) indices_[write++] = *i;
    }
  }
  offsets_[pointCount] = write;
  indices_.resize(static_cast<std::size_t>(write));
  indices_.shrink_to_fit();
}

PointPolygons::PointPolygons(std::int32_t pointCount, std::span<const Polygon> polygons) {
  pointCount = std::max(pointCount, 0);
  offsets_.assign(static_cast<std::size_t>(pointCount) + 1, 0);
  // Calls f(point) once for each distinct in-range corner of the polygon.
  const auto forEachCorner = [pointCount](const Polygon& p, auto&& f) {
    const int n = p.cornerCount();
    for (int k = 0; k < n; ++k) {
      const std::int32_t v = p[k];
      if (v < 0 || v >= pointCount) continue;
      bool seen = false;
      for (int j = 0; j < k; ++j) seen = seen || p[j] == v;
      if (!seen) f(v);
    }
  };
  for (const Polygon& p : polygons) forEachCorner(p, [&](std::int32_t v) { ++offsets_[v + 1]; });
  for (std::int32_t p = 0; p < pointCount; ++p) offsets_[p + 1] += offsets_[p];
  indices_.resize(static_cast<std::size_t>(offsets_[pointCount]));
  std::vector<std::int64_t> cursor(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    forEachCorner(polygons[i], [&](std::int32_t v) { indices_[cursor[v]++] = static_cast<std::int32_t>(i); });
  }
}

}  // namespace standin::geometry
