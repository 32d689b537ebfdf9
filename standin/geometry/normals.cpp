#include "standin/geometry/normals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>

#include "standin/util/cores.h"

namespace standin::geometry {

namespace {

constexpr Vec3 kFallbackNormal{0.0, 1.0, 0.0};
constexpr double kAngleTolerance = 1e-9;

Vec3 normalizeOr(const Vec3& v, const Vec3& fallback) {
  const double l = length(v);
  return l > 0.0 ? v / l : fallback;
}

}  // namespace

double angleBetween(const Vec3& u, const Vec3& v) { return std::atan2(length(cross(u, v)), dot(u, v)); }

std::vector<Vec3> faceNormals(const Mesh& mesh) {
  std::vector<Vec3> normals;
  normals.reserve(mesh.polygons.size());
  for (const Polygon& p : mesh.polygons) normals.push_back(faceNormal(mesh.points, p));
  return normals;
}

std::vector<Vec3> pointNormals(const Mesh& mesh) {
  std::vector<Vec3> sums(mesh.points.size());
  for (const Polygon& p : mesh.polygons) {
    const Vec3 n = faceNormal(mesh.points, p);
    sums[p.a] += n;
    sums[p.b] += n;
    sums[p.c] += n;
    if (!p.isTriangle()) sums[p.d] += n;
  }
  for (Vec3& n : sums) n = normalizeOr(n, kFallbackNormal);
  return sums;
}

std::vector<Vec3> cornerNormals(const Mesh& mesh, std::optional<double> angleLimit) {
  const PhongNormals phong = phongNormals(mesh, angleLimit);
  std::vector<Vec3> corners(phong.cornerNormal.size());
  for (std::size_t c = 0; c < corners.size(); ++c) {
    corners[c] = phong.normals[static_cast<std::size_t>(phong.cornerNormal[c])];
  }
  return corners;
}

namespace {

// Per point, the first corner (4·polygon + k) of each polygon that uses it, polygons ascending, in
// two passes over the polygons (count, then place). The polygons that use a point more than once
// (every triangle: its fourth corner is its third) are listed apart: their later corners take the
// first one's result.
class CornersAround {
 public:
  explicit CornersAround(const Mesh& mesh) {
    const std::size_t points = mesh.points.size(), polygons = mesh.polygons.size();
    // offsets_[p + 1] counts point p's corners, then (summed) ends its run; the corners are placed
    // from the last polygon back, each run filled from its end, so that offsets_[p + 1] ends as
    // the start of p's run (and offsets_[p + 2] as its end), the runs in polygon order.
    offsets_.assign(points + 2, 0);
    for (std::size_t f = 0; f < polygons; ++f) {
      const Polygon& p = mesh.polygons[f];
      bool repeats = false;
      for (int k = 0; k < 4; ++k) {
        if (firstUse(p, k)) {
          ++offsets_[static_cast<std::size_t>(p[k]) + 1];
        } else {
          repeats = true;
        }
      }
      if (repeats) repeated_.push_back(static_cast<std::int32_t>(f));
    }
    for (std::size_t i = 1; i <= points; ++i) offsets_[i] += offsets_[i - 1];
    offsets_[points + 1] = offsets_[points];
    corners_.resize(static_cast<std::size_t>(offsets_[points]));
    for (std::size_t f = polygons; f-- > 0;) {
      const Polygon& p = mesh.polygons[f];
      for (int k = 4; k-- > 0;) {
        if (!firstUse(p, k)) continue;
        std::uint32_t& start = offsets_[static_cast<std::size_t>(p[k]) + 1];
        corners_[--start] = static_cast<std::int32_t>(4 * f) + k;
      }
    }
  }
  std::span<const std::int32_t> of(std::int32_t point) const {
    const auto i = static_cast<std::size_t>(point) + 1;
    return {corners_.data() + offsets_[i], static_cast<std::size_t>(offsets_[i + 1] - offsets_[i])};
  }
  std::span<const std::int32_t> repeated() const { return repeated_; }
  // The first corner of polygon p with the point of its corner k.
  static int firstCorner(const Polygon& p, int k) {
    int j = 0;
    while (p[j] != p[k]) ++j;
    return j;
  }

 private:
  static bool firstUse(const Polygon& p, int k) { return firstCorner(p, k) == k; }
  std::vector<std::uint32_t> offsets_;  // corners are int32, so their count fits
  std::vector<std::int32_t> corners_;
  std::vector<std::int32_t> repeated_;
};

template <class Normal>
Normal stored(const Vec3& n) {
  if constexpr (std::is_same_v<Normal, Vec3>) {
    return n;
  } else {
    return {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
  }
}

// Per point: the corners' normals are decided together, from the polygons around the point. When
// every pair of them lies within the limit (as on almost every point of a smooth surface), each
// corner's sum takes all of them in the same order, so the point has one normal, made once. Else
// (a hard edge, a degenerate polygon) each polygon's corner sum is made as the definition says and
// the point keeps each distinct result once. Each point's normals and its corners' indices depend
// on nothing but its polygons, so the result is the same for any number of threads.
template <class Normal>
PhongNormalsOf<Normal> makePhongNormals(const Mesh& mesh, std::optional<double> angleLimit, std::size_t threads) {
  PhongNormalsOf<Normal> out;
  const std::size_t polygonCount = mesh.polygons.size(), pointCount = mesh.points.size();
  out.cornerNormal.resize(4 * polygonCount);
  if (threads == 0) threads = static_cast<std::size_t>(util::usableCores());
  threads = polygonCount < kPhongThreadedPolygons ? 1 : std::clamp<std::size_t>(threads, 1, 8);
  // The face normals on a thread of their own while the corners around each point are listed.
  std::vector<Vec3> face(polygonCount);
  const auto faceNormals = [&] {
    for (std::size_t f = 0; f < polygonCount; ++f) face[f] = faceNormal(mesh.points, mesh.polygons[f]);
  };
  std::optional<CornersAround> listed;
  if (threads > 1) {
    std::thread faceWork(faceNormals);
    listed.emplace(mesh);
    faceWork.join();
  } else {
    faceNormals();
    listed.emplace(mesh);
  }
  const CornersAround& around = *listed;
  const double limit = angleLimit ? *angleLimit + kAngleTolerance : 0.0;
  // The angle test without an arc tangent per neighbour: unit normals within the limit have a dot
  // product of at least cos(limit). Only dot products within a hair of that bound are decided by
  // the angle itself, so the answer is the angle test's. The test is symmetric in its arguments.
  const double cosLimit = std::cos(std::min(limit, kPi));
  constexpr double kHair = 1e-9;
  const auto within = [&](const Vec3& g, const Vec3& own) {
    const double d = dot(g, own);
    if (d > cosLimit + kHair) return true;
    if (d < cosLimit - kHair) return false;
    return angleBetween(g, own) <= limit;
  };
  // Faces within half the limit (less a margin) of a unit vector are pairwise within the limit:
  // a cosine of the half angle, exact enough for half angles of a milliradian and more.
  constexpr double kHalfMargin = 1e-6;
  const bool coneTest = limit / 2.0 - kHalfMargin >= 1e-3;
  const double cosHalfLimit = coneTest ? std::cos(std::min(limit, kPi) / 2.0 - kHalfMargin) : 2.0;
  const auto faceOf = [&](std::int32_t corner) -> const Vec3& { return face[static_cast<std::size_t>(corner >> 2)]; };
  // pointNormals' normal of point p from its corners: each polygon's normal once per corner it
  // has at p, polygons in order, as that sum runs (so the same value, bit for bit).
  const auto pointNormalOf = [&](std::int32_t p, std::span<const std::int32_t> corners) {
    Vec3 sum;
    for (const std::int32_t c : corners) {
      const Polygon& polygon = mesh.polygons[static_cast<std::size_t>(c >> 2)];
      for (int k = 0; k < polygon.cornerCount(); ++k) {
        if (polygon[k] == p) sum += faceOf(c);
      }
    }
    return normalizeOr(sum, kFallbackNormal);
  };
  // True when every corner at the point takes every polygon around it: none degenerate, all
  // pairwise within the limit.
  const auto allWithin = [&](std::span<const std::int32_t> corners) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vec3& n = faceOf(corners[i]);
      if (n == Vec3{}) return false;
      for (std::size_t j = 0; j < i; ++j) {
        if (!within(faceOf(corners[j]), n)) return false;
      }
    }
    return true;
  };
  // The normals of points [begin, end), each point's in order, go to sink(point's normals); with
  // `assignCorners` the corners get their indices, counted from `index`. Gives the count.
  const auto run = [&](std::int32_t begin, std::int32_t end, std::int32_t index, bool assignCorners, auto&& sink) {
    std::vector<Vec3> local;          // one point's distinct normals
    std::vector<std::int32_t> entry;  // per polygon around it, its index among them
    const std::int32_t start = index;
    for (std::int32_t p = begin; p < end; ++p) {
      const std::span<const std::int32_t> corners = around.of(p);
      if (corners.empty()) continue;
      local.clear();
      bool shared = true;  // one normal for every corner of the point
      if (!angleLimit) {
        local.push_back(pointNormalOf(p, corners));
      } else {
        // The shared normal would be the sum of all, normalised. Every face within half the
        // limit of it (less a margin far above rounding) puts every pair within the limit, so
        // the pairwise test is only needed where that fails.
        Vec3 sum;
        bool degenerate = false;
        for (const std::int32_t c : corners) {
          const Vec3& n = faceOf(c);
          degenerate = degenerate || n == Vec3{};
          sum += n;
        }
        const double l = length(sum);
        shared = !degenerate && l > 0.0;
        if (shared) {
          const Vec3 m = sum / l;
          bool nearMean = coneTest;
          for (const std::int32_t c : corners) nearMean = nearMean && dot(faceOf(c), m) >= cosHalfLimit;
          if (nearMean || allWithin(corners)) {
            local.push_back(m);
          } else {
            shared = false;
          }
        }
      }
      if (!shared) {
        entry.clear();
        for (const std::int32_t own : corners) {
          const Vec3& ownNormal = faceOf(own);
          Vec3 n;
          if (ownNormal == Vec3{}) {
            n = pointNormalOf(p, corners);
          } else {
            Vec3 sum;
            for (const std::int32_t c : corners) {
              if (c == own || within(faceOf(c), ownNormal)) sum += faceOf(c);
            }
            n = normalizeOr(sum, ownNormal);
          }
          const auto at = static_cast<std::int32_t>(std::find(local.begin(), local.end(), n) - local.begin());
          if (static_cast<std::size_t>(at) == local.size()) local.push_back(n);
          entry.push_back(at);
        }
      }
      if (assignCorners) {
        for (std::size_t i = 0; i < corners.size(); ++i) {
          out.cornerNormal[static_cast<std::size_t>(corners[i])] = index + (shared ? 0 : entry[i]);
        }
      }
      sink(local);
      index += static_cast<std::int32_t>(local.size());
    }
    return index - start;
  };
  // The later corners of a polygon at one point take the first one's index.
  const auto copyRepeated = [&] {
    for (const std::int32_t f : around.repeated()) {
      const Polygon& polygon = mesh.polygons[static_cast<std::size_t>(f)];
      std::int32_t* corner = out.cornerNormal.data() + 4 * static_cast<std::size_t>(f);
      for (int k = 1; k < 4; ++k) corner[k] = corner[CornersAround::firstCorner(polygon, k)];
    }
  };

  if (threads == 1) {
    out.normals.reserve(pointCount + pointCount / 8);
    run(0, static_cast<std::int32_t>(pointCount), 0, true, [&](const std::vector<Vec3>& n) {
      std::transform(n.begin(), n.end(), std::back_inserter(out.normals), stored<Normal>);
    });
    copyRepeated();
    return out;
  }
  // On several threads, points in blocks taken in turn: each block's normals are made into a list
  // of its own, with its corners' indices counted from the block's first; then each block's list
  // is copied into place and its corners' indices moved by where it starts.
  constexpr std::size_t kBlockPoints = 16384;
  const std::size_t blocks = (pointCount + kBlockPoints - 1) / kBlockPoints;
  std::vector<std::int32_t> base(blocks + 1, 0);
  const auto inParallel = [&](const auto& perBlock) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t b = next++; b < blocks; b = next++) {
        perBlock(b, static_cast<std::int32_t>(b * kBlockPoints),
                 static_cast<std::int32_t>(std::min(pointCount, (b + 1) * kBlockPoints)));
      }
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& w : workers) w.join();
  };
  std::vector<std::vector<Normal>> made(blocks);
  inParallel([&](std::size_t b, std::int32_t begin, std::int32_t end) {
    std::vector<Normal>& own = made[b];
    own.reserve(static_cast<std::size_t>(end - begin) + static_cast<std::size_t>(end - begin) / 8);
    base[b + 1] = run(begin, end, 0, true, [&](const std::vector<Vec3>& n) {
      std::transform(n.begin(), n.end(), std::back_inserter(own), stored<Normal>);
    });
  });
  for (std::size_t b = 0; b < blocks; ++b) base[b + 1] += base[b];
  out.normals.resize(static_cast<std::size_t>(base[blocks]));
  inParallel([&](std::size_t b, std::int32_t begin, std::int32_t end) {
    std::copy(made[b].begin(), made[b].end(), out.normals.data() + base[b]);
    std::vector<Normal>().swap(made[b]);
    if (base[b] == 0) return;
    for (std::int32_t p = begin; p < end; ++p) {
      for (const std::int32_t c : around.of(p)) out.cornerNormal[static_cast<std::size_t>(c)] += base[b];
    }
  });
  copyRepeated();
  return out;
}

}  // namespace

PhongNormals phongNormals(const Mesh& mesh, std::optional<double> angleLimit, std::size_t threads) {
  return makePhongNormals<Vec3>(mesh, angleLimit, threads);
}

PhongNormalsOf<Float3> phongNormalsFloat(const Mesh& mesh, std::optional<double> angleLimit, std::size_t threads) {
  return makePhongNormals<Float3>(mesh, angleLimit, threads);
}

}  // namespace standin::geometry
