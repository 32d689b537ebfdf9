/*
 * Groups polygons into UV islands and packs the islands' boxes into a square. A union-find over
 * polygon indices merges neighbours edge by edge, and the finished roots are then numbered and
 * measured. Packing yields one offset per island plus a common side length, and the last loop
 * applies both to the stored UVs. The merging has to be complete before islands are numbered,
 * because a later merge would change the roots.
 */
#include "standin/bake/atlas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>

namespace standin::bake {
namespace {

// Halves the path while climbing: each visited entry is pointed at its grandparent, so later
// lookups are shorter. A root is an entry that is its own parent.
int findRoot(std::vector<int>& parent, int i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    i = parent[static_cast<std::size_t>(i)];
  }
  return i;
}

// Starts inverted, so the first UV taken in sets both ends of each range.
struct Box {
  double minU = 1e300, minV = 1e300, maxU = -1e300, maxV = -1e300;
  double width() const { return maxU - minU; }
  double height() const { return maxV - minV; }
};

}  // namespace

std::vector<Vec3> packIslands(const geometry::Mesh& mesh, double gap, int& islandCount) {
  const std::size_t n = mesh.polygons.size();
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  // Edges by their two points; polygons meeting there with the same UVs at both ends are one island.
  std::map<std::pair<int, int>, std::vector<std::tuple<int, Vec3, Vec3>>> edges;
  for (std::size_t p = 0; p < n; ++p) {
    const geometry::Polygon& poly = mesh.polygons[p];
    const int corners = poly.cornerCount();
    for (int c = 0; c < corners; ++c) {
      const int a = poly[c], b = poly[(c + 1) % corners];
      if (a == b) continue;
      Vec3 ua = mesh.uvw[4 * p + static_cast<std::size_t>(c)], ub = mesh.uvw[4 * p + static_cast<std::size_t>((c + 1) % corners)];
      std::pair<int, int> key{a, b};
      // Neighbours usually walk a shared edge in opposite directions. Ordering the key by point
      // index, and swapping the UVs with it, makes both sides comparable: corners 7 to 3 are
      // stored as 3 to 7.
      if (a > b) {
        key = {b, a};
        std::swap(ua, ub);
      }
      auto& list = edges[key];
      for (const auto& [q, qa, qb] : list) {
        if (qa == ua && qb == ub) parent[static_cast<std::size_t>(findRoot(parent, q))] = findRoot(parent, static_cast<int>(p));
      }
      list.emplace_back(static_cast<int>(p), ua, ub);
    }
  }
  // Islands in the order of their first polygon, and their boxes.
  std::vector<int> islandOf(n, -1);
  std::vector<int> rootIsland(n, -1);
  std::vector<Box> boxes;
  for (std::size_t p = 0; p < n; ++p) {
    const int root = findRoot(parent, static_cast<int>(p));
    if (rootIsland[static_cast<std::size_t>(root)] < 0) {
      rootIsland[static_cast<std::size_t>(root)] = static_cast<int>(boxes.size());
      boxes.emplace_back();
    }
    const int island = rootIsland[static_cast<std::size_t>(root)];
    islandOf[p] = island;
    Box& box = boxes[static_cast<std::size_t>(island)];
    // Takes in four UVs even for a triangle, since the final loop also moves four per polygon.
    for (int c = 0; c < 4; ++c) {
      const Vec3& uv = mesh.uvw[4 * p + static_cast<std::size_t>(c)];
      box.minU = std::min(box.minU, uv.x);
      box.maxU = std::max(box.maxU, uv.x);
      box.minV = std::min(box.minV, uv.y);
      box.maxV = std::max(box.maxV, uv.y);
    }
  }
  islandCount = static_cast<int>(boxes.size());

  // Shelves, tallest island first (ties by order), in a square of side `side` (island units);
  // the side grows until every island fits, the gap scaling with it.
  std::vector<int> order(boxes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return boxes[static_cast<std::size_t>(a)].height() > boxes[static_cast<std::size_t>(b)].height();
  });
  double area = 0.0, widest = 0.0;
  for (const Box& b : boxes) {
    area += std::max(b.width(), 1e-9) * std::max(b.height(), 1e-9);
    widest = std::max({widest, b.width(), b.height()});
  }
  // The square can be no smaller than the islands' total area or their longest side, so the search
  // starts there: two 1 by 1 islands start at about 1.414.
  double side = std::max(std::sqrt(area), widest);
  std::vector<Vec3> offsets(boxes.size());
  for (int attempt = 0; attempt < 200; ++attempt, side *= 1.05) {
    const double g = gap * side;
    double x = g, y = g, shelf = 0.0;
    bool fits = true;
    for (const int i : order) {
      const Box& b = boxes[static_cast<std::size_t>(i)];
      // An island that is already first on its shelf is not wrapped, because a new shelf would
      // give it no more width; the test below then rejects this side length.
      if (x + b.width() + g > side && x > g) {
        x = g;
        y += shelf + g;
        shelf = 0.0;
      }
      if (x + b.width() + g > side || y + b.height() + g > side) {
        fits = false;
        break;
      }
      offsets[static_cast<std::size_t>(i)] = {x - b.minU, y - b.minV, 0.0};
      x += b.width() + g;
      shelf = std::max(shelf, b.height());
    }
    if (fits) break;
  }
  std::vector<Vec3> uvw(mesh.uvw.size());
  for (std::size_t p = 0; p < n; ++p) {
    const Vec3& o = offsets[static_cast<std::size_t>(islandOf[p])];
    for (int c = 0; c < 4; ++c) {
      const Vec3& uv = mesh.uvw[4 * p + static_cast<std::size_t>(c)];
      // Dividing u and v by the same side keeps each island's proportions and turns the gap of gap
      // * side into `gap`.
      uvw[4 * p + static_cast<std::size_t>(c)] = {(uv.x + o.x) / side, (uv.y + o.y) / side, 0.0};
    }
  }
  return uvw;
}

}  // namespace standin::bake
