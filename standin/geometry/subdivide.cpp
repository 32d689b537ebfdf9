// Size accounting for the subdivide command (the refinement itself is in subdivide_osd.cpp).
#include <cmath>
#include <cstdio>
#include <limits>

#include "standin/geometry/subdivide.h"

namespace standin::geometry {

namespace {

// Peak memory per result component. Measured: a 1-segment cube refined to levels 7..10 peaks at
// 201..207 bytes per result face over the start (points ≈ faces there): the refiner keeps the
// topology of every level, which for quads sums to about 4/3 of the last level's, plus the result
// Mesh, the face parents and two levels of point buffers. These constants give about 10% headroom.
constexpr double kBytesPerFace = 160.0;
constexpr double kBytesPerPoint = 64.0;
// With UVWs: measured 412 bytes per result face at levels 9 and 10 against 202 without (the
// face-varying topology of every level, two levels of UVW values and the result's four UVWs per
// face); this adds the difference with about 10% headroom.
constexpr double kUvwBytesPerFace = 230.0;
// What outlives the call: the thread keeps its refined topology for the next request (see
// subdivide_osd.cpp), and the generator that asked holds the result as its output beside it while
// it goes on. Measured on cubes of 20x20 to 200x200 segments at levels 3 to 5, a build peaks at
// 1.61 to 1.68 times the constants above alone, about 320 bytes more per result face; this covers
// that with about 10% headroom, so that the budget bounds the whole build and not the call alone.
constexpr double kHeldBytesPerFace = 360.0;

// "98304" below a million, "6.4e18" above.
std::string formatCount(double n) {
  if (!std::isfinite(n)) return "over 1e308";
  char text[64];
  if (n < 1e6) {
    std::snprintf(text, sizeof text, "%.0f", n);
    return text;
  }
  // "6.9e+18" -> "6.9e18", "1.0e+06" -> "1.0e6".
  std::snprintf(text, sizeof text, "%.1e", n);
  std::string s = text;
  const std::size_t e = s.find("e+");
  if (e != std::string::npos) s.erase(e + 1, 1);
  if (e != std::string::npos && s.size() > e + 2 && s[e + 1] == '0') s.erase(e + 1, 1);
  return s;
}

std::string formatBytes(double bytes) {
  char text[64];
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  constexpr double kMiB = 1024.0 * 1024.0;
  if (bytes >= 1024.0 * kGiB) return formatCount(bytes) + " bytes";
  if (bytes >= kGiB) std::snprintf(text, sizeof text, "%.3g GiB", bytes / kGiB);
  else if (bytes >= kMiB) std::snprintf(text, sizeof text, "%.3g MiB", bytes / kMiB);
  else std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  return text;
}

}  // namespace

SubdivisionEstimate estimateSubdivision(const SubdivisionCounts& base, int levels) {
  auto v = static_cast<double>(base.points);
  auto e = static_cast<double>(base.edges);
  auto f = static_cast<double>(base.faces);
  const auto corners = static_cast<double>(base.corners);
  // Past about 500 levels the counts are infinite; stop there rather than loop on.
  for (int level = 1; level <= levels && std::isfinite(v); ++level) {
    const double nextFaces = level == 1 ? corners : 4.0 * f;
    const double nextEdges = 2.0 * e + nextFaces;
    v = v + e + f;
    e = nextEdges;
    f = nextFaces;
  }
  SubdivisionEstimate estimate;
  estimate.points = v;
  estimate.faces = f;
  estimate.bytes = levels == 0 ? 0.0 : f * (kBytesPerFace + kHeldBytesPerFace + (base.uvw ? kUvwBytesPerFace : 0.0)) + v * kBytesPerPoint;
  return estimate;
}

std::string checkSubdivision(const SubdivisionCounts& base, const SubdivisionSettings& settings) {
  const int levels = settings.levels;
  if (levels < 0) return "subdivision level " + std::to_string(levels) + " is negative (levels start at 0)";
  if (levels == 0) return {};
  const SubdivisionEstimate estimate = estimateSubdivision(base, levels);
  const auto budget = static_cast<double>(settings.memoryBudgetBytes);
  const std::string size = "subdivision to level " + std::to_string(levels) + " would make " +
                           formatCount(estimate.faces) + " faces and " + formatCount(estimate.points) + " points";
  if (estimate.bytes > budget) {
    const std::string about = std::isfinite(estimate.bytes) ? "about " + formatBytes(estimate.bytes) + ", " : "";
    return size + " (" + about + "over the memory budget of " + formatBytes(budget) + ")";
  }
  constexpr auto kIndexLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (estimate.points > kIndexLimit || estimate.faces > kIndexLimit) {
    return size + " (over the limit of " + formatCount(kIndexLimit) + " a mesh can index)";
  }
  if (levels > kMaxSubdivisionLevel) {
    return "subdivision level " + std::to_string(levels) + " is above the highest supported level, " +
           std::to_string(kMaxSubdivisionLevel);
  }
  return {};
}

}  // namespace standin::geometry
