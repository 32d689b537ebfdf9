// The one adapter over qhull (its reentrant C library). The exact hull is qhull's triangulated hull
// of the points. A smaller hull is the intersection of k support half-spaces {x : d·x <= h(d)}, h
// the largest d·p over the points, for k directions d spread evenly over the sphere (a Fibonacci
// lattice): its corners are the facets of the hull of the dual points d / h (taken about a point
// inside), each facet n·y + o = 0 giving the corner n / -o. k shrinks until the triangulated
// polytope fits the limit. Every half-space holds every point, so the intersection does too.
extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "standin/assets/hull.h"

namespace standin::assets {
namespace {

// One qhull run, freed on every way out.
class Qhull {
 public:
  Qhull() : err_(std::tmpfile()) { qh_zero(&qh_, err_); }
  ~Qhull() {
    qh_freeqhull(&qh_, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(&qh_, &curlong, &totlong);
    if (err_ != nullptr) std::fclose(err_);
  }
  Qhull(const Qhull&) = delete;
  Qhull& operator=(const Qhull&) = delete;

  // False when qhull refused (too few points, all in a plane).
  bool run(std::vector<double>& coordinates, const char* options) {
    std::string command = std::string("qhull ") + options;
    return qh_new_qhull(&qh_, 3, static_cast<int>(coordinates.size() / 3), coordinates.data(), False,
                        command.data(), nullptr, err_) == 0;
  }
  qhT* get() { return &qh_; }

 private:
  FILE* err_;
  qhT qh_;
};

// The triangles of the hull of `points`, facing away from their mean. False when qhull refused.
bool triangulatedHull(const std::vector<Vec3>& points, geometry::Mesh& out) {
  std::vector<double> coordinates;
  coordinates.reserve(points.size() * 3);
  for (const Vec3& p : points) coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
  Qhull q;
  if (!q.run(coordinates, "Qt")) return false;
  qhT* qh = q.get();
  out = {};
  std::vector<int32_t> remap(points.size(), -1);
  Vec3 inside;
  vertexT* vertex;
  FORALLvertices {
    const int id = qh_pointid(qh, vertex->point);
    remap[static_cast<std::size_t>(id)] = static_cast<int32_t>(out.points.size());
    out.points.push_back(points[static_cast<std::size_t>(id)]);
    inside = inside + points[static_cast<std::size_t>(id)];
  }
  inside = inside * (1.0 / static_cast<double>(out.points.size()));
  facetT* facet;
  FORALLfacets {
    if (facet->upperdelaunay) continue;
    int32_t corner[3];
    int n = 0;
    vertexT** vertexp;
    FOREACHvertex_(facet->vertices) {
      if (n < 3) corner[n] = remap[static_cast<std::size_t>(qh_pointid(qh, vertex->point))];
      ++n;
    }
    if (n != 3) continue;
    geometry::Polygon t = geometry::triangle(corner[0], corner[1], corner[2]);
    const Vec3 centre = (out.points[corner[0]] + out.points[corner[1]] + out.points[corner[2]]) * (1.0 / 3.0);
    if (dot(geometry::faceNormalUnnormalised(out.points, t), centre - inside) < 0.0) {
      t = geometry::triangle(corner[0], corner[2], corner[1]);
    }
    out.polygons.push_back(t);
  }
  return !out.polygons.empty();
}

// The corners of the intersection of k support half-spaces of `points` about `inside`.
bool supportPolytope(const std::vector<Vec3>& points, const Vec3& inside, std::size_t k, double slack,
                     std::vector<Vec3>& corners) {
  std::vector<double> dual;
  dual.reserve(k * 3);
  const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  for (std::size_t i = 0; i < k; ++i) {
    const double y = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / static_cast<double>(k);
    const double r = std::sqrt(std::max(0.0, 1.0 - y * y));
    const Vec3 d{r * std::cos(golden * static_cast<double>(i)), y, r * std::sin(golden * static_cast<double>(i))};
    double h = -1e300;
    for (const Vec3& p : points) h = std::max(h, dot(d, p - inside));
    h += slack;
    dual.insert(dual.end(), {d.x / h, d.y / h, d.z / h});
  }
  Qhull q;
  if (!q.run(dual, "")) return false;
  qhT* qh = q.get();
  corners.clear();
  facetT* facet;
  FORALLfacets {
    if (facet->offset >= 0.0) return false;  // the origin is not inside: no bounded polytope
    const double s = -1.0 / facet->offset;
    corners.push_back(inside + Vec3{facet->normal[0] * s, facet->normal[1] * s, facet->normal[2] * s});
  }
  return corners.size() >= 4;
}

}  // namespace

bool convexHull(const geometry::Mesh& mesh, std::size_t maxTriangles, geometry::Mesh& hull, std::string& error) {
  hull = {};
  if (std::string invalid = geometry::validate(mesh); !invalid.empty()) {
    error = invalid;
    return false;
  }
  if (maxTriangles < 20) {
    error = "a hull needs a limit of at least 20 triangles";
    return false;
  }
  geometry::Mesh exact;
  if (!triangulatedHull(mesh.points, exact)) {
    error = "the rock's points span no volume (fewer than four, or all in one plane): no hull";
    return false;
  }
  if (exact.polygons.size() <= maxTriangles) {
    hull = std::move(exact);
    return true;
  }
  Vec3 inside;
  for (const Vec3& p : exact.points) inside = inside + p;
  inside = inside * (1.0 / static_cast<double>(exact.points.size()));
  const geometry::Bounds box = geometry::boundingBox(exact);
  const Vec3 size = box.size();
  const double slack = 1e-9 * std::max({size.x, size.y, size.z, 1.0});
  // A polytope of k faces has at most 4k - 12 triangles; start with more faces and shrink.
  // Eight faces give at most 20 triangles, the smallest limit allowed.
  constexpr std::size_t kFewest = 8;
  bool tried8 = false;
  std::size_t k = maxTriangles / 2 + 6;
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::vector<Vec3> corners;
    geometry::Mesh candidate;
    if (supportPolytope(exact.points, inside, k, slack, corners) && triangulatedHull(corners, candidate)) {
      if (candidate.polygons.size() <= maxTriangles) {
        hull = std::move(candidate);
        return true;
      }
      const double shrink = static_cast<double>(maxTriangles) / static_cast<double>(candidate.polygons.size());
      k = std::min(k - 1, static_cast<std::size_t>(static_cast<double>(k) * shrink * 0.98));
    } else {
      --k;
    }
    if (k < kFewest) {
      if (tried8) break;
      k = kFewest;
      tried8 = true;
    }
  }
  error = "no hull of at most " + std::to_string(maxTriangles) + " triangles was found";
  return false;
}

}  // namespace standin::assets
