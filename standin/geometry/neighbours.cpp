// Neighbours are gathered in one pass over the polygons into a flat array of short rows, kRow
// slots per point: each edge is added to both of its rows unless the row holds it already. A point with more than kRow
// neighbours keeps its first kRow in the slots and sends the rest to a list of spills, sorted and
// merged into its row at the end. A second pass over the points packs the rows into the compressed
// rows, sorting each on the way. PointPolygons is filled in two passes over the polygons (count per row, prefix sum, scatter).
#include "standin/geometry/neighbours.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace standin::geometry {

namespace {

constexpr int kRow = 8;                 // slots per point; a regular quad mesh needs 4
constexpr std::uint8_t kSpilled = kRow + 1;  // the count of a row that spilled past its slots

// The rows while they are gathered.
class Rows {
 public:
  explicit Rows(std::int32_t pointCount)
      : slots_(new std::int32_t[static_cast<std::size_t>(pointCount) * kRow]),
        counts_(new std::uint8_t[static_cast<std::size_t>(pointCount)]()) {}

  // Adds v to the row of u (once).
  void add(std::int32_t u, std::int32_t v) {
    std::int32_t* row = slots_.get() + static_cast<std::size_t>(u) * kRow;
    const int count = counts_[u];
    if (count == kSpilled) {
      for (int k = 0; k < kRow; ++k) {
        if (row[k] == v) return;
      }
      spills_.emplace_back(u, v);
      return;
    }
    for (int k = 0; k < count; ++k) {
      if (row[k] == v) return;
    }
    if (count == kRow) {
      counts_[u] = kSpilled;
      spills_.emplace_back(u, v);
      return;
    }
    row[count] = v;
    counts_[u] = static_cast<std::uint8_t>(count + 1);
  }

  // Packs the rows into `offsets` (pointCount + 1 entries) and `indices`.
  void pack(std::int32_t pointCount, std::vector<std::int64_t>& offsets, std::vector<std::int32_t>& indices) {
    // The rows that spilled: their slots and their spills, sorted and made unique.
    std::sort(spills_.begin(), spills_.end());
    std::vector<std::int32_t> merged;
    std::vector<std::pair<std::int32_t, std::size_t>> spilledRows;  // point, end of its run in merged
    for (std::size_t i = 0; i < spills_.size();) {
      const std::int32_t u = spills_[i].first;
      const std::size_t begin = merged.size();
      const std::int32_t* row = slots_.get() + static_cast<std::size_t>(u) * kRow;
      merged.insert(merged.end(), row, row + kRow);
      for (; i < spills_.size() && spills_[i].first == u; ++i) merged.push_back(spills_[i].second);
      std::sort(merged.begin() + static_cast<std::ptrdiff_t>(begin), merged.end());
      merged.erase(std::unique(merged.begin() + static_cast<std::ptrdiff_t>(begin), merged.end()), merged.end());
      spilledRows.emplace_back(u, merged.size());
    }
    offsets.resize(static_cast<std::size_t>(pointCount) + 1);
    offsets[0] = 0;
    std::size_t spilled = 0;
    std::size_t mergedAt = 0;
    for (std::int32_t p = 0; p < pointCount; ++p) {
      std::int64_t size = counts_[p];
      if (size == kSpilled) {
        size = static_cast<std::int64_t>(spilledRows[spilled].second - mergedAt);
        mergedAt = spilledRows[spilled++].second;
      }
      offsets[static_cast<std::size_t>(p) + 1] = offsets[static_cast<std::size_t>(p)] + size;
    }
    indices.resize(static_cast<std::size_t>(offsets[static_cast<std::size_t>(pointCount)]));
    std::int32_t* out = indices.data();
    const std::int32_t* fromMerged = merged.data();
    for (std::int32_t p = 0; p < pointCount; ++p) {
      const int count = counts_[p];
      if (count == kSpilled) {
        const std::size_t size = static_cast<std::size_t>(offsets[static_cast<std::size_t>(p) + 1] -
                                                          offsets[static_cast<std::size_t>(p)]);
        out = std::copy(fromMerged, fromMerged + size, out);
        fromMerged += size;
      } else {
        // Insertion sort while copying: rows hold a handful of entries.
        const std::int32_t* row = slots_.get() + static_cast<std::size_t>(p) * kRow;
        for (int k = 0; k < count; ++k) {
          const std::int32_t value = row[k];
          int j = k;
          for (; j > 0 && out[j - 1] > value; --j) out[j] = out[j - 1];
          out[j] = value;
        }
        out += count;
      }
    }
  }

 private:
  std::unique_ptr<std::int32_t[]> slots_;   // kRow per point, the first count in use
  std::unique_ptr<std::uint8_t[]> counts_;  // entries in use per row, or kSpilled
  std::vector<std::pair<std::int32_t, std::int32_t>> spills_;  // (point, neighbour) past full rows
};

}  // namespace

Neighbours::Neighbours(std::int32_t pointCount, std::span<const Polygon> polygons) {
  pointCount = std::max(pointCount, 0);
  Rows rows(pointCount);
  auto edge = [&](std::int32_t u, std::int32_t v) {
    if (u == v || u < 0 || v < 0 || u >= pointCount || v >= pointCount) return;
    rows.add(u, v);
    rows.add(v, u);
  };
  for (const Polygon& p : polygons) {
    edge(p.a, p.b);
    edge(p.b, p.c);
    if (p.isTriangle()) {
      edge(p.c, p.a);
    } else {
      edge(p.c, p.d);
      edge(p.d, p.a);
    }
  }
  rows.pack(pointCount, offsets_, indices_);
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
