// The stand-in host's preview renderer.
//
// A small path for judging a surface shader by its picture: a pinhole camera, rays against the
// scene's triangles, and at every camera hit a Lambertian surface whose albedo is the mesh's shading
// callback. Light comes from directional lights of finite angular size (soft shadows from several
// stratified shadow rays) and from a sky whose visibility is estimated with cosine-weighted ambient
// occlusion rays of limited reach. Camera rays that miss see a neutral background gradient.
//
// Coordinates: +Y is up. The camera looks along `forward`; the image's right is cross(up, forward),
// so looking down +Z, +X points right (left-handed axes). Pixel (0, 0) is the top-left corner.
//
// The picture depends only on the scene and the options: every random number is a hash of the pixel,
// the sample index and the use (or a table of such made before the render starts), never drawn
// from a generator with state, and the acceleration structure is built in the same way whatever
// the thread count (in an arena of a fixed size, or for a preview on one thread), so the image is
// bit-identical for every thread count.
//
// Threads: render() renders on `threads` threads and returns when the image is done. It calls the
// meshes' shading callbacks and the progress callback from those threads (see there).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/image/image.h"
#include "standin/util/math.h"

namespace standin::render {

// A polygon's point indices; a triangle repeats its third index as the fourth (c == d). A quad
// (a, b, c, d) is split into the triangles (a, b, c) and (a, c, d).
struct Polygon {
  std::int32_t a = 0, b = 0, c = 0, d = 0;
};

// What a shading callback learns about one camera hit.
struct ShadePoint {
  Vec3 objectPosition;  // the hit in the mesh's object space: the shader's sample point
  Vec3 worldPosition;
  Vec3 worldNormal;     // unit shading normal, on the side the camera sees
  Vec3 objectNormal;    // the same normal in object space (unit; from the given or smooth normals)
  Vec3 worldRayDirection;  // unit direction of the camera ray
  std::int32_t meshIndex = 0;
  std::int32_t polygonIndex = 0;  // the polygon of the mesh that was hit
  std::int32_t threadIndex = 0;   // 0..threads−1; no two calls running at once share one
};

// The surface colour (linear albedo, nominally 0..1) at a hit. Called from many render threads at
// once, so it must be safe to call concurrently and must not change shared state without locking;
// it should give the same colour for the same point whatever the thread. Non-finite and negative
// channels are taken as 0. An exception thrown by it stops the render with an error.
using ShadeFunction = std::function<image::Rgb(const ShadePoint&)>;

// The shading normal at a hit, in object space (need not be unit length): relief such as a bump
// map tilts ShadePoint::objectNormal. Called like the shading callback, from many threads at once.
// A zero or non-finite answer, or one that faces away from the side the camera sees, keeps the
// mesh's own normal.
using NormalFunction = std::function<Vec3(const ShadePoint&)>;

// One mesh to render. Points and normals are in object space.
struct RenderMesh {
  std::vector<Vec3> points;
  std::vector<Polygon> polygons;
  // Normals, optional. cornerNormals (four per polygon, in the order a, b, c, d; a triangle's fourth
  // is unused) win over pointNormals (one per point); with neither, smooth normals are computed per
  // point from the surrounding polygons, weighted by area.
  std::vector<Vec3> pointNormals;
  std::vector<Vec3> cornerNormals;
  Matrix worldFromObject;
  ShadeFunction shade;  // empty: a neutral grey albedo of 0.5
  NormalFunction shadingNormal;  // empty: the mesh's normals
};

struct RenderScene {
  std::vector<RenderMesh> meshes;
};

struct CameraOptions {
  // Unset position and target frame the scene: the camera looks at the centre of the scene's
  // bounding box from a three-quarter view above, far enough back that the scene fills `frameFill`
  // of the frame (in its tighter direction). A set target is looked at from that direction; a set
  // position looks at the set target or else at the box centre.
  std::optional<Vec3> position;
  std::optional<Vec3> target;
  double horizontalFieldOfViewDegrees = 40.0;  // (0, 180)
  double frameFill = 0.7;                      // (0, 1]
};

// A directional light of finite angular size, such as the sun: all points see it from the same
// directions, a cone of half-angle `angularRadiusDegrees` around `direction`.
struct Light {
  enum class Space { kCamera, kWorld };
  // Towards the light. In camera space x points right, y up and z back towards the viewer, so the
  // lighting stays put when the camera moves; in world space it is fixed in the scene.
  Vec3 direction{0.0, 0.0, 1.0};
  Space space = Space::kCamera;
  // Linear RGB. A white surface facing an unshadowed light shows exactly this colour.
  Vec3 colour{1.0, 1.0, 1.0};
  double angularRadiusDegrees = 2.0;  // [0, 90); 0 gives hard shadows
};

// The key and fill light of the default look.
std::vector<Light> defaultLights();

// The surroundings: the sky and ground that light the scene and the background camera rays see.
struct Environment {
  // Sky radiance (linear RGB) by world direction: horizon blending to zenith upwards, to ground
  // downwards. A white unoccluded surface facing up under a uniform sky of colour c shows c.
  Vec3 skyZenith{0.36, 0.40, 0.46};
  Vec3 skyHorizon{0.30, 0.30, 0.30};
  Vec3 ground{0.10, 0.095, 0.09};
  // The background behind the scene, top of the image to bottom (linear RGB).
  Vec3 backgroundTop{0.23, 0.235, 0.25};
  Vec3 backgroundBottom{0.055, 0.055, 0.06};
};

enum class ToneMapping {
  kNone,     // pixels are linear radiance × exposure
  kDisplay,  // × exposure, a soft shoulder above 0.8 that reaches 1 only at infinity, sRGB encoding
};

// What a render is tuned for.
enum class RenderTuning {
  // Images of many rays a pixel: an acceleration structure that gives the quickest rays, camera
  // rays traced one by one, the exact tone curve.
  kFinal,
  // Small previews of a ray or so a pixel, where setting up costs as much as tracing: a structure
  // about three times quicker to build, on the calling thread alone (its rays about a tenth
  // slower), the camera rays of neighbouring pixels traced together (which can move a hit on a
  // shared edge or by a rounding, and with it a pixel by a step of its 8-bit value), and the
  // display tone curve from a table (within 2e-5 of the exact one).
  kPreview,
};

struct RenderOptions {
  int width = 640;            // pixels, 1..16384
  int height = 480;           // pixels, 1..16384
  int samplesPerPixel = 16;   // camera rays per pixel, stratified jitter; 1..4096
  int threads = 0;            // 0: every core
  int aoSamples = 4;          // ambient-occlusion rays per camera hit, 0..256; 0: the sky is never occluded
  double aoDistance = 0.0;    // reach of those rays in world units; 0: 0.4 × the scene's bounding radius
  int shadowSamples = 2;      // shadow rays per light per camera hit, 0..256; 0: no shadows
  CameraOptions camera;
  std::vector<Light> lights = defaultLights();
  Environment environment;
  ToneMapping toneMapping = ToneMapping::kDisplay;
  double exposure = 1.0;
  RenderTuning tuning = RenderTuning::kFinal;
  // Progress, optional: called after each finished tile with the tiles done so far and the total.
  // Called from the render threads, one call at a time, with `done` rising by one per call; it must
  // be quick and must not throw.
  std::function<void(int done, int total)> progress;
  // Finished rows, optional: called once for each band of rows that a row of tiles makes, when every
  // pixel of rows y0 .. y1 − 1 of `picture` (the image being rendered) is final, in no particular
  // order of bands, from the render thread that finished the band's last tile. It may read those
  // rows of `picture` (only those: others are still being written) while later tiles render, so
  // that writing the picture overlaps rendering it; it must not throw.
  std::function<void(const image::Image& picture, int y0, int y1)> rowsFinished;
};

struct RenderResult {
  image::Image image;  // width × height when ok(), else empty
  std::string error;   // names the mesh, polygon or option at fault

  bool ok() const { return error.empty(); }
};

// Renders `scene`. Bad data (an index out of range, a normal list of the wrong length, a non-finite
// point or matrix, an option out of range) gives an error naming it and no image; degenerate
// polygons are skipped; an empty scene gives the background.
RenderResult render(const RenderScene& scene, const RenderOptions& options);

}  // namespace standin::render
