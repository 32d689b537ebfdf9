// Rays against a triangle soup: the renderer's only view of the ray-tracing library.
//
// A RayScene owns one acceleration structure (one BVH) over world-space triangles held as float32
// vertices. After build() it is immutable, and intersect() / occluded() may be called from any
// number of threads at once. Degenerate triangles are accepted (they are never hit); a scene
// without triangles is valid and hits nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/util/math.h"

namespace standin::render {

class RayScene {
 public:
  struct Hit {
    std::uint32_t triangle = 0;  // index into the triangles given to build()
    double u = 0.0, v = 0.0;     // barycentric weights of the second and third vertex
    double t = 0.0;              // distance along the (unit) ray direction
  };

  // Builds the structure over `vertices` (x, y, z per vertex) and `triangles` (three vertex indices
  // per triangle). Any parallel work of the build runs in the caller's task arena: call it in an
  // arena whose size does not depend on how many threads render (see runOnOneThread and
  // runInArenaOf in tiles.h) so that the structure — and with it which of two exactly tied hits is
  // reported — does not depend on it either. Null with a message in
  // `error` when the library cannot start or the build fails. Indices must be in range (the caller
  // checks them).
  // kThorough gives the structure whose rays are quickest; kQuick one several times quicker to
  // build, which holds a polygon's two triangles (a, b, c), (a, c, d) given one after the other as
  // one quad, and whose hits can differ from kThorough's by a rounding.
  enum class Quality { kThorough, kQuick };
  static std::unique_ptr<RayScene> build(const std::vector<float>& vertices,
                                         const std::vector<std::uint32_t>& triangles, Quality quality,
                                         std::string& error);
  ~RayScene();
  RayScene(const RayScene&) = delete;
  RayScene& operator=(const RayScene&) = delete;

  // The closest hit with t in [0, tFar]; false when there is none. `direction` must be unit length.
  bool intersect(const Vec3& origin, const Vec3& direction, double tFar, Hit& hit) const;
  // True when any triangle lies along the ray within t in [0, tFar].
  bool occluded(const Vec3& origin, const Vec3& direction, double tFar) const;

  // Up to kPacket rays traced together: the answers of intersect() and occluded() ray by ray, found
  // in one walk of the structure, which is quicker when the rays run alike (the camera rays of
  // neighbouring pixels, shadow rays towards one light). `coherent` tells the library that they do.
  static constexpr int kPacket = 16;
  struct Ray {
    Vec3 origin, direction;  // direction unit length
    double tFar = 0.0;
  };
  // found[i] says whether rays[i] hit; hits[i] is its closest hit then.
  void intersect(const Ray* rays, int count, Hit* hits, bool* found) const;
  // blocked[i] as occluded() for rays[i].
  void occluded(const Ray* rays, int count, bool coherent, bool* blocked) const;

 private:
  struct Impl;
  explicit RayScene(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin::render
