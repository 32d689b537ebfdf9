// Neighbours are gathered in one pass over the polygons into a flat array of short rows, kRow
// slots per point: each corner of a polygon adds the two corners beside it to its row, unless the
// row holds them already (one look along the row for both). A point with more than kRow neighbours
// keeps its first kRow in the slots and sends the rest to a list of spills, sorted and merged into
// its row at the end. One pass over the points then packs the rows into the compressed rows,
// sorting each on the way. A mesh of quads alone, four or fewer at each point, takes a shorter
// path first (quadRows, below) that needs no look along the rows. PointPolygons is filled in two
// passes over the polygons (count per row, prefix sum, scatter).
#include "standin/geometry/neighbours.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace standin::geometry {

namespace {

// Puts x and y in ascending order without a branch: one step of a sorting network.
inline void order(std::int32_t& x, std::int32_t& y) {
  const std::int32_t low = std::min(x, y), high = std::max(x, y);
  x = low;
  y = high;
}

constexpr int kRow = 8;                      // slots per point; a regular quad mesh needs 4
// The count of a row that spilled past its slots. Counts are 16-bit, not bytes: a store through a
// byte type may alias anything, and would make the compiler reload the row pointers after each one.
constexpr std::uint16_t kSpilled = kRow + 1;

// The rows while they are gathered.
class Rows {
 public:
  explicit Rows(std::int32_t pointCount)
      : slots_(new std::int32_t[static_cast<std::size_t>(pointCount) * kRow]),
        counts_(new std::uint16_t[static_cast<std::size_t>(pointCount)]()) {}

  // Adds v to the row of u (once).
  void add(std::int32_t u, std::int32_t v) {
    std::int32_t* row = slots_.get() + static_cast<std::size_t>(u) * kRow;
    const int count = counts_[u];
    const int used = count == kSpilled ? kRow : count;
    for (int k = 0; k < used; ++k) {
      if (row[k] == v) return;
    }
    if (count >= kRow) {
      if (count == kRow) {
        counts_[u] = kSpilled;
        ++spilledRows_;
      }
      spills_.emplace_back(u, v);
      return;
    }
    row[count] = v;
    counts_[u] = static_cast<std::uint16_t>(count + 1);
    ++inSlots_;
  }

  // Adds v and w (v != w, neither u) to the row of u, each once, with one look along the row for
  // both.
  __attribute__((always_inline)) void addTwo(std::int32_t u, std::int32_t v, std::int32_t w) {
    std::int32_t* row = slots_.get() + static_cast<std::size_t>(u) * kRow;
    int count = counts_[u];
    if (count > kRow - 2) [[unlikely]] {
      add(u, v);
      add(u, w);
      return;
    }
    bool hasV = false, hasW = false;
    for (int k = 0; k < count; ++k) {
      hasV |= row[k] == v;
      hasW |= row[k] == w;
    }
    // Written whether new or not (the slots past count are free), counted only when new: no
    // branch on what a neighbouring polygon added before.
    const int before = count;
    row[count] = v;
    count += hasV ? 0 : 1;
    row[count] = w;
    count += hasW ? 0 : 1;
    counts_[u] = static_cast<std::uint16_t>(count);
    inSlots_ += static_cast<std::size_t>(count - before);
  }

  // Packs the rows into `offsets` (pointCount + 1 entries) and `indices`.
  void pack(std::int32_t pointCount, std::vector<std::int64_t>& offsets, std::vector<std::int32_t>& indices) {
    // The rows that spilled: their slots and their spills, sorted and made unique, each run ended
    // by −1.
    std::sort(spills_.begin(), spills_.end());
    std::vector<std::int32_t> merged;
    for (std::size_t i = 0; i < spills_.size();) {
      const std::int32_t u = spills_[i].first;
      const std::size_t begin = merged.size();
      const std::int32_t* row = slots_.get() + static_cast<std::size_t>(u) * kRow;
      merged.insert(merged.end(), row, row + kRow);
      for (; i < spills_.size() && spills_[i].first == u; ++i) merged.push_back(spills_[i].second);
      std::sort(merged.begin() + static_cast<std::ptrdiff_t>(begin), merged.end());
      merged.erase(std::unique(merged.begin() + static_cast<std::ptrdiff_t>(begin), merged.end()), merged.end());
      merged.push_back(-1);
    }
    offsets.resize(static_cast<std::size_t>(pointCount) + 1);
    indices.resize(inSlots_ - kRow * spilledRows_ + merged.size() - spilledRows_);
    offsets[0] = 0;
    std::int32_t* const first = indices.data();
    std::int32_t* out = first;
    const std::int32_t* fromMerged = merged.data();
    const std::int32_t* row = slots_.get();
    for (std::int32_t p = 0; p < pointCount; ++p, row += kRow) {
      const int count = counts_[p];
      if (count == kSpilled) {
        for (; *fromMerged >= 0; ++fromMerged) *out++ = *fromMerged;
        ++fromMerged;
      } else if (count == 4) {
        // The common row of a quad mesh: a sorting network of compare-exchanges without branches.
        std::int32_t a = row[0], b = row[1], c = row[2], d = row[3];
        order(a, b);
        order(c, d);
        order(a, c);
        order(b, d);
        order(b, c);
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = d;
        out += 4;
      } else {
        // Insertion sort while copying: rows hold a handful of entries.
        for (int k = 0; k < count; ++k) {
          const std::int32_t value = row[k];
          int j = k;
          for (; j > 0 && out[j - 1] > value; --j) out[j] = out[j - 1];
          out[j] = value;
        }
        out += count;
      }
      offsets[static_cast<std::size_t>(p) + 1] = out - first;
    }
  }

 private:
  std::unique_ptr<std::int32_t[]> slots_;   // kRow per point, the first count in use
  std::unique_ptr<std::uint16_t[]> counts_;  // entries in use per row, or kSpilled
  std::size_t inSlots_ = 0;                 // entries written into slots, over all rows
  std::size_t spilledRows_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> spills_;  // (point, neighbour) past full rows
};

// Meshes of quads only, with at most kFaces polygons at each point: each corner writes the
// corner after it and the corner before it into its point's row, with no look along the row. The
// neighbours of a point are then the distinct values of its row. In a closed mesh whose quads all
// wind the same way the corners after a point are its neighbours once each, and so are the corners
// before it; such a row is packed after two short sorts, any other after a sort of the whole row.
// Returns false, having written nothing, for a mesh outside that shape.
bool quadRows(std::int32_t pointCount, std::span<const Polygon> polygons, std::vector<std::int64_t>& offsets,
              std::vector<std::int32_t>& indices) {
  constexpr int kFaces = 4;
  const auto n = static_cast<std::uint32_t>(pointCount);
  const std::unique_ptr<std::int32_t[]> rows(new std::int32_t[static_cast<std::size_t>(pointCount) * 2 * kFaces]);
  const std::unique_ptr<std::uint16_t[]> faces(new std::uint16_t[static_cast<std::size_t>(pointCount)]());
  std::int32_t* const __restrict slots = rows.get();
  std::uint16_t* const __restrict count = faces.get();
  bool fits = true;
  // The corner u between `before` and `after`: after in the first half of its row, before in the
  // second.
  const auto corner = [&](std::int32_t u, std::int32_t before, std::int32_t after) {
    const int c = count[u];
    fits &= c < kFaces;
    const int at = std::min(c, kFaces - 1);
    std::int32_t* const row = slots + static_cast<std::size_t>(u) * 2 * kFaces;
    row[at] = after;
    row[kFaces + at] = before;
    count[u] = static_cast<std::uint16_t>(c + 1);
  };
  for (const Polygon& p : polygons) {
    const bool inRange = static_cast<std::uint32_t>(p.a) < n && static_cast<std::uint32_t>(p.b) < n &&
                         static_cast<std::uint32_t>(p.c) < n && static_cast<std::uint32_t>(p.d) < n;
    if (p.isTriangle() || !inRange || p.a == p.b || p.a == p.c || p.a == p.d || p.b == p.c || p.b == p.d ||
        p.c == p.d) [[unlikely]] {
      return false;
    }
    corner(p.a, p.d, p.b);
    corner(p.b, p.a, p.c);
    corner(p.c, p.b, p.d);
    corner(p.d, p.c, p.a);
    if (!fits) [[unlikely]] return false;
  }
  offsets.resize(static_cast<std::size_t>(pointCount) + 1);
  // At most one entry per corner written; shrunk to fit at the end.
  indices.resize(static_cast<std::size_t>(polygons.size()) * 4);
  offsets[0] = 0;
  std::int32_t* first = indices.data();
  std::int32_t* out = first;
  const std::int32_t* row = slots;
  for (std::int32_t p = 0; p < pointCount; ++p, row += 2 * kFaces) {
    // A row adds at most 2 * kFaces entries. A point may have more neighbours than polygons (at
    // the edge of an open mesh), so the output grows when it runs short.
    if (out - first + 2 * kFaces > static_cast<std::ptrdiff_t>(indices.size())) [[unlikely]] {
      const std::ptrdiff_t written = out - first;
      indices.resize(indices.size() + static_cast<std::size_t>(pointCount - p) * 2 * kFaces);
      first = indices.data();
      out = first + written;
    }
    const int c = count[p];
    if (c == kFaces) {
      std::int32_t a = row[0], b = row[1], x = row[2], d = row[3];
      std::int32_t e = row[4], f = row[5], g = row[6], h = row[7];
      order(a, b), order(x, d), order(a, x), order(b, d), order(b, x);
      order(e, f), order(g, h), order(e, g), order(f, h), order(f, g);
      if (a == e && b == f && x == g && d == h && a < b && b < x && x < d) [[likely]] {
        out[0] = a;
        out[1] = b;
        out[2] = x;
        out[3] = d;
        out += 4;
        offsets[static_cast<std::size_t>(p) + 1] = out - first;
        continue;
      }
    }
    // Any other row: its entries sorted and made unique.
    std::int32_t local[2 * kFaces];
    int used = 0;
    for (int k = 0; k < c; ++k) local[used++] = row[k];
    for (int k = 0; k < c; ++k) local[used++] = row[kFaces + k];
    // Insertion sort, then the repeats dropped: a row holds at most 2 * kFaces entries.
    for (int k = 1; k < used; ++k) {
      const std::int32_t value = local[k];
      int j = k;
      for (; j > 0 && local[j - 1] > value; --j) local[j] = local[j - 1];
      local[j] = value;
    }
    int distinct = 0;
    for (int k = 0; k < used; ++k) {
      if (distinct == 0 || local[k] != local[distinct - 1]) local[distinct++] = local[k];
    }
    out = std::copy(local, local + distinct, out);
    offsets[static_cast<std::size_t>(p) + 1] = out - first;
  }
  indices.resize(static_cast<std::size_t>(offsets[static_cast<std::size_t>(pointCount)]));
  return true;
}

}  // namespace

Neighbours::Neighbours(std::int32_t pointCount, std::span<const Polygon> polygons) {
  pointCount = std::max(pointCount, 0);
  if (quadRows(pointCount, polygons, offsets_, indices_)) return;
  Rows rows(pointCount);
  const auto n = static_cast<std::uint32_t>(pointCount);
  auto edge = [&](std::int32_t u, std::int32_t v) {
    if (u == v || u < 0 || v < 0 || u >= pointCount || v >= pointCount) return;
    rows.add(u, v);
    rows.add(v, u);
  };
  for (const Polygon& p : polygons) {
    const bool inRange = static_cast<std::uint32_t>(p.a) < n && static_cast<std::uint32_t>(p.b) < n &&
                         static_cast<std::uint32_t>(p.c) < n && static_cast<std::uint32_t>(p.d) < n;
    // Each corner with the two beside it; repeated or out-of-range corners go edge by edge.
    if (p.isTriangle()) {
      if (inRange && p.a != p.b && p.b != p.c && p.c != p.a) [[likely]] {
        rows.addTwo(p.a, p.b, p.c);
        rows.addTwo(p.b, p.a, p.c);
        rows.addTwo(p.c, p.b, p.a);
        continue;
      }
    } else if (inRange && p.a != p.b && p.a != p.c && p.a != p.d && p.b != p.c && p.b != p.d && p.c != p.d)
        [[likely]] {
      rows.addTwo(p.a, p.b, p.d);
      rows.addTwo(p.b, p.a, p.c);
      rows.addTwo(p.c, p.b, p.d);
      rows.addTwo(p.d, p.c, p.a);
      continue;
    }
    const int corners = p.cornerCount();
    for (int k = 0; k < corners; ++k) edge(p[k], p[(k + 1) % corners]);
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
