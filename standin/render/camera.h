// The renderer's pinhole camera and its default framing.
#pragma once

#include <string>

#include "standin/render/prepared_scene.h"
#include "standin/render/render.h"

namespace standin::render {

struct Camera {
  Vec3 position;
  Vec3 forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};  // orthonormal; right = cross(up hint, forward)
  double tanHalfWidth = 1.0, tanHalfHeight = 1.0;     // image-plane half extents at distance 1

  // The unit direction through the image point (fx, fy): fx 0 at the left edge to 1 at the right,
  // fy 0 at the top to 1 at the bottom.
  Vec3 direction(double fx, double fy) const {
    return normalize(forward + right * ((2.0 * fx - 1.0) * tanHalfWidth) + up * ((1.0 - 2.0 * fy) * tanHalfHeight));
  }
};

// The direction from the framed target towards a default camera: 35° round from −Z towards +X,
// 25° above the horizon.
Vec3 defaultViewDirection();

// Sets up the camera for a width × height image from `options`, framing `scene` where position or
// target are unset (see CameraOptions). False with a message naming the option at fault.
bool makeCamera(const CameraOptions& options, const PreparedScene& scene, int width, int height, Camera& camera,
                std::string& error);

}  // namespace standin::render
