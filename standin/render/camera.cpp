#include "standin/render/camera.h"

#include <algorithm>
#include <cmath>

namespace standin::render {

namespace {

constexpr double kDegrees = kPi / 180.0;

// forward, right and up from a unit forward direction; +Y is up unless the camera looks straight
// along it, then +Z stands in.
void orient(const Vec3& forward, Camera& camera) {
  camera.forward = forward;
  Vec3 right = cross(Vec3{0, 1, 0}, forward);
  if (length(right) < 1e-9) right = cross(Vec3{0, 0, 1}, forward);
  camera.right = normalize(right);
  camera.up = cross(forward, camera.right);
}

}  // namespace

Vec3 defaultViewDirection() {
  const double azimuth = 35.0 * kDegrees, elevation = 25.0 * kDegrees;
  return {std::sin(azimuth) * std::cos(elevation), std::sin(elevation), -std::cos(azimuth) * std::cos(elevation)};
}

bool makeCamera(const CameraOptions& options, const PreparedScene& scene, int width, int height, Camera& camera,
                std::string& error) {
  const double fov = options.horizontalFieldOfViewDegrees;
  if (!(fov > 0.0 && fov < 180.0)) {
    error = "render options: camera field of view " + std::to_string(fov) + "° is out of range (between 0 and 180)";
    return false;
  }
  if (!(options.frameFill > 0.0 && options.frameFill <= 1.0)) {
    error = "render options: camera frame fill " + std::to_string(options.frameFill) + " is out of range (0 to 1)";
    return false;
  }
  if ((options.position && !isFinite(*options.position)) || (options.target && !isFinite(*options.target))) {
    error = "render options: camera position or target is not finite";
    return false;
  }
  camera.tanHalfWidth = std::tan(0.5 * fov * kDegrees);
  camera.tanHalfHeight = camera.tanHalfWidth * static_cast<double>(height) / static_cast<double>(width);

  const Vec3 centre = scene.hasGeometry ? (scene.boundsMin + scene.boundsMax) * 0.5 : Vec3{};
  if (options.position) {
    camera.position = *options.position;
    Vec3 target = options.target ? *options.target : centre;
    if (!options.target && !scene.hasGeometry) target = camera.position + Vec3{0, 0, 1};
    const Vec3 toTarget = target - camera.position;
    if (!(length(toTarget) > 0.0)) {
      error = "render options: the camera position is the point it looks at";
      return false;
    }
    orient(normalize(toTarget), camera);
    return true;
  }

  // Framing: the camera sits at target + d·D on the default direction d; a point q (relative to the
  // target) at depth z along forward and offset x, y across it projects to x / (z + D), which must stay
  // within frameFill of the half extent. D is the smallest distance that satisfies every point.
  const Vec3 target = options.target ? *options.target : centre;
  const Vec3 back = defaultViewDirection();
  orient(-back, camera);
  const double limitX = options.frameFill * camera.tanHalfWidth;
  const double limitY = options.frameFill * camera.tanHalfHeight;
  const double margin = 1e-3 * std::max(scene.boundingRadius(), 1e-12);
  double distance = 0.0;
  for (size_t i = 0; i < scene.worldPoints.size(); ++i) {
    if (scene.vertexUsed[i] == 0) continue;
    const Vec3 q = scene.worldPoints[i] - target;
    const double x = std::abs(dot(q, camera.right));
    const double y = std::abs(dot(q, camera.up));
    const double z = dot(q, camera.forward);
    distance = std::max({distance, x / limitX - z, y / limitY - z, margin - z});
  }
  if (!(distance > 0.0)) distance = 1.0;  // nothing to frame
  camera.position = target + back * distance;
  return true;
}

}  // namespace standin::render
