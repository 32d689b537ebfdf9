// Baked maps read back on the mesh they were baked for: the preview's view of a baked rock.
//
// A hit on polygon f at an object-space point finds its UV from the polygon's triangle that holds
// the point (a quad abcd as abc and acd, as the baker splits it), and reads the maps there with
// bilinear filtering between texel centres: the base colour decoded from sRGB to linear, the
// normal turned from the triangle's tangent frame (bake.h) into object space.
//
// Threads: made on one thread, then read-only; colour() and normal() may run on many at once.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/bake/bake.h"
#include "standin/image/image.h"

namespace standin::bake {

class BakedSurface {
 public:
  // `mesh`, `uvw` (4 per polygon) and `maps` must outlive this.
  BakedSurface(const geometry::Mesh& mesh, const std::vector<Vec3>& uvw, const BakedMaps& maps);

  // Linear base colour at `objectPosition` on `polygon`.
  image::Rgb colour(std::int32_t polygon, const Vec3& objectPosition) const;
  // The object-space shading normal there, around the mesh's own normal `objectNormal`.
  Vec3 normal(std::int32_t polygon, const Vec3& objectPosition, const Vec3& objectNormal) const;

 private:
  struct Where {
    int split = 0;      // 0: corners 0 1 2, 1: corners 0 2 3
    double u = 0, v = 0;
  };
  Where locate(std::int32_t polygon, const Vec3& p) const;
  Vec3 fetch(const std::vector<std::uint8_t>& map, double u, double v) const;

  const geometry::Mesh& mesh_;
  const std::vector<Vec3>& uvw_;
  const BakedMaps& maps_;
  std::vector<float> linear_;  // sRGB byte -> linear
};

}  // namespace standin::bake
