// The preview integrator.
//
// For each pixel, samplesPerPixel camera rays through correlated multi-jittered points of the pixel.
// A ray that hits shades the point: the mesh's callback gives the albedo ρ (and its normal callback,
// when it has one, the shading normal, for relief), and the outgoing
// radiance is ρ · (Σ_lights E_l + A), where E_l is the light's colour × cos θ averaged over
// shadowSamples directions inside its cone (0 for blocked ones) and A is the sky radiance averaged
// over aoSamples cosine-weighted directions (0 for those blocked within aoDistance). With cosine
// weighting, the mean of the sky radiance over the samples is the irradiance / π that a
// Lambertian surface turns into outgoing radiance, so no further factor appears. A ray that misses
// sees the background gradient. Pixel values are the mean of the samples, then tone mapped.
//
// Sample patterns are per pixel and per use (camera, ambient, each light): the ambient directions of
// all camera samples of a pixel together form one stratified set of samplesPerPixel × aoSamples
// points, and likewise for each light's shadow rays. The sets come from tables made before the
// render starts (SampleTable: up to 1024 sets per use), each pixel taking the one its hash picks,
// so that drawing a sample costs one load.
#include "standin/render/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/render/camera.h"
#include "standin/render/embree_scene.h"
#include "standin/render/prepared_scene.h"
#include "standin/render/sampling.h"
#include "standin/render/tiles.h"

namespace standin::render {

namespace {

constexpr int kTileSize = 16;
constexpr int kMaxImageSide = 16384;
constexpr int kMaxSamplesPerPixel = 4096;
constexpr int kMaxRaySamples = 256;
constexpr double kDegrees = kPi / 180.0;
// The acceleration structure is built in an arena of this many slots whatever the render's thread
// count, so it (and with it which of two exactly tied hits is reported) is the same for every
// thread count and machine, while its build runs on up to this many cores.
constexpr int kStructureSlots = 16;

// Pattern uses, mixed into every seed.
enum Use : std::uint32_t { kUseCamera = 1, kUseAmbient = 2, kUseLight = 16 };

Vec3 mix(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }

bool finiteNonNegative(const Vec3& c) { return isFinite(c) && c.x >= 0.0 && c.y >= 0.0 && c.z >= 0.0; }

std::string rangeError(const char* what, double value, const char* range) {
  std::string v = std::to_string(value);
  if (value == std::floor(value) && std::abs(value) < 1e9) v = std::to_string(static_cast<long long>(value));
  return std::string("render options: ") + what + " " + v + " is out of range (" + range + ")";
}

bool checkOptions(const RenderOptions& o, std::string& error) {
  if (o.width < 1 || o.width > kMaxImageSide) error = rangeError("width", o.width, "1 to 16384");
  else if (o.height < 1 || o.height > kMaxImageSide) error = rangeError("height", o.height, "1 to 16384");
  else if (o.samplesPerPixel < 1 || o.samplesPerPixel > kMaxSamplesPerPixel)
    error = rangeError("samples per pixel", o.samplesPerPixel, "1 to 4096");
  else if (o.threads < 0) error = rangeError("threads", o.threads, "0 for every core, or more");
  else if (o.aoSamples < 0 || o.aoSamples > kMaxRaySamples) error = rangeError("ambient occlusion samples", o.aoSamples, "0 to 256");
  else if (o.shadowSamples < 0 || o.shadowSamples > kMaxRaySamples) error = rangeError("shadow samples", o.shadowSamples, "0 to 256");
  else if (!(o.aoDistance >= 0.0 && std::isfinite(o.aoDistance)))
    error = rangeError("ambient occlusion distance", o.aoDistance, "0 for automatic, or a finite positive distance");
  else if (!(o.exposure >= 0.0 && std::isfinite(o.exposure))) error = rangeError("exposure", o.exposure, "0 or more, finite");
  if (!error.empty()) return false;

  for (size_t i = 0; i < o.lights.size(); ++i) {
    const Light& l = o.lights[i];
    const std::string which = "render options: light " + std::to_string(i);
    if (!isFinite(l.direction) || !(length(l.direction) > 0.0)) error = which + ": direction must be finite and not zero";
    else if (!finiteNonNegative(l.colour)) error = which + ": colour must be finite and not negative";
    else if (!(l.angularRadiusDegrees >= 0.0 && l.angularRadiusDegrees < 90.0))
      error = which + ": angular radius " + std::to_string(l.angularRadiusDegrees) + "° is out of range (0 up to 90)";
    if (!error.empty()) return false;
  }
  const Environment& e = o.environment;
  for (const Vec3* c : {&e.skyZenith, &e.skyHorizon, &e.ground, &e.backgroundTop, &e.backgroundBottom}) {
    if (!finiteNonNegative(*c)) {
      error = "render options: environment colours must be finite and not negative";
      return false;
    }
  }
  return true;
}

double toneChannel(double c, ToneMapping mapping, double exposure) {
  c *= exposure;
  if (mapping == ToneMapping::kNone) return c;
  if (!(c > 0.0)) return 0.0;  // also NaN
  constexpr double knee = 0.8;
  if (c > knee) c = knee + (1.0 - knee) * (1.0 - std::exp(-(c - knee) / (1.0 - knee)));
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

struct WorldLight {
  Vec3 direction;  // unit, towards the light
  Vec3 colour;
  double cosHalfAngle = 1.0;
};

// Everything one sample needs; shared read-only by all render threads.
class Integrator {
 public:
  Integrator(const PreparedScene& scene, const RayScene& rays, const Camera& camera, const RenderOptions& options)
      : scene_(scene), rays_(rays), camera_(camera), options_(options) {
    for (const Light& l : options.lights) {
      WorldLight w;
      const Vec3 d = normalize(l.direction);
      w.direction = l.space == Light::Space::kWorld
                        ? d
                        : normalize(camera.right * d.x + camera.up * d.y - camera.forward * d.z);
      w.colour = l.colour;
      w.cosHalfAngle = std::cos(l.angularRadiusDegrees * kDegrees);
      lights_.push_back(w);
    }
    const double radius = scene.boundingRadius();
    double extent = 0.0;
    if (scene.hasGeometry) {
      for (const Vec3& b : {scene.boundsMin, scene.boundsMax})
        extent = std::max({extent, std::abs(b.x), std::abs(b.y), std::abs(b.z)});
    }
    // Secondary rays start this far off the surface: enough to clear the float32 rounding of the
    // ray scene's vertices (relative to the coordinates' size) and of the hit (relative to the scene).
    offset_ = 1e-5 * radius + 1e-6 * extent;
    aoDistance_ = options.aoDistance > 0.0 ? options.aoDistance : 0.4 * radius;

    // The sample tables, made here on the render's threads, before any pixel is drawn.
    const auto spp = static_cast<std::uint32_t>(options.samplesPerPixel);
    const auto pixels = static_cast<std::uint32_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(options.width) * options.height, std::int64_t{1} << 30));
    const int threads = options.threads;
    cameraTable_ = std::make_unique<SampleTable>(spp, kUseCamera, pixels, threads);
    if (options.aoSamples > 0)
      ambientTable_ = std::make_unique<SampleTable>(spp * static_cast<std::uint32_t>(options.aoSamples), kUseAmbient,
                                                    pixels, threads);
    for (size_t l = 0; l < lights_.size(); ++l) {
      std::unique_ptr<SampleTable> t;
      if (options.shadowSamples > 0 && lights_[l].cosHalfAngle < 1.0)
        t = std::make_unique<SampleTable>(spp * static_cast<std::uint32_t>(options.shadowSamples),
                                          kUseLight + static_cast<std::uint32_t>(l), pixels, threads);
      lightTables_.push_back(std::move(t));
    }
  }

  // The mean radiance of pixel (px, py) over its samples, as linear RGB.
  Vec3 pixel(int px, int py, int thread) const {
    const auto spp = static_cast<std::uint32_t>(options_.samplesPerPixel);
    const auto ux = static_cast<std::uint32_t>(px), uy = static_cast<std::uint32_t>(py);
    PixelSets sets;
    sets.px = ux;
    sets.py = uy;
    sets.camera = cameraTable_->forPixel(ux, uy);
    if (ambientTable_) sets.ambient = ambientTable_->forPixel(ux, uy);
    for (size_t l = 0; l < lightTables_.size() && l < PixelSets::kLights; ++l) {
      if (lightTables_[l]) sets.lights[l] = lightTables_[l]->forPixel(ux, uy);
    }
    Vec3 sum;
    for (std::uint32_t s = 0; s < spp; ++s) {
      const Sample2 j = sets.camera[s];
      const double fx = (px + j.x) / options_.width;
      const double fy = (py + j.y) / options_.height;
      sum += sample(sets, s, camera_.direction(fx, fy), fy, thread);
    }
    return sum / static_cast<double>(spp);
  }

 private:
  Vec3 sky(const Vec3& d) const {
    const Environment& e = options_.environment;
    return d.y >= 0.0 ? mix(e.skyHorizon, e.skyZenith, std::sqrt(d.y)) : mix(e.skyHorizon, e.ground, std::sqrt(-d.y));
  }

  // The sample sets of one pixel: the camera's, the ambient rays', the first lights' shadow rays'
  // (further lights draw from their tables directly).
  struct PixelSets {
    static constexpr size_t kLights = 8;
    const Sample2* camera = nullptr;
    const Sample2* ambient = nullptr;
    const Sample2* lights[kLights] = {};
    std::uint32_t px = 0, py = 0;
  };

  Vec3 sample(const PixelSets& sets, std::uint32_t s, const Vec3& direction, double fy, int thread) const {
    RayScene::Hit hit;
    if (!rays_.intersect(camera_.position, direction, std::numeric_limits<double>::infinity(), hit))
      return mix(options_.environment.backgroundTop, options_.environment.backgroundBottom, fy);

    const SceneTriangle& tri = scene_.triangles[hit.triangle];
    const PreparedMesh& mesh = scene_.meshes[static_cast<size_t>(tri.mesh)];
    const RenderMesh& source = *mesh.source;
    const double w0 = 1.0 - hit.u - hit.v, w1 = hit.u, w2 = hit.v;
    auto blend = [&](const Vec3& a, const Vec3& b, const Vec3& c) { return a * w0 + b * w1 + c * w2; };

    const Vec3& W0 = scene_.worldPoints[tri.vertex[0]];
    const Vec3& W1 = scene_.worldPoints[tri.vertex[1]];
    const Vec3& W2 = scene_.worldPoints[tri.vertex[2]];
    ShadePoint sp;
    sp.worldPosition = blend(W0, W1, W2);
    sp.objectPosition = blend(source.points[static_cast<size_t>(tri.point[0])], source.points[static_cast<size_t>(tri.point[1])],
                              source.points[static_cast<size_t>(tri.point[2])]);
    sp.worldRayDirection = direction;
    sp.meshIndex = tri.mesh;
    sp.polygonIndex = tri.polygon;
    sp.threadIndex = thread;

    // Geometric normal on the side the ray came from; the shading normal in its hemisphere.
    Vec3 ng = normalize(cross(W1 - W0, W2 - W0));
    if (dot(ng, direction) > 0.0) ng = -ng;
    Vec3 objectNormal;
    if (!source.cornerNormals.empty()) {
      const size_t base = 4 * static_cast<size_t>(tri.polygon);
      objectNormal = blend(source.cornerNormals[base + static_cast<size_t>(tri.corner[0])],
                           source.cornerNormals[base + static_cast<size_t>(tri.corner[1])],
                           source.cornerNormals[base + static_cast<size_t>(tri.corner[2])]);
    } else {
      const std::vector<Vec3>& n = source.pointNormals.empty() ? mesh.smoothNormals : source.pointNormals;
      objectNormal = blend(n[static_cast<size_t>(tri.point[0])], n[static_cast<size_t>(tri.point[1])],
                           n[static_cast<size_t>(tri.point[2])]);
    }
    const Matrix& inv = mesh.objectFromWorld;
    Vec3 ns = normalize(Vec3{dot(inv.v1, objectNormal), dot(inv.v2, objectNormal), dot(inv.v3, objectNormal)});
    if (!(dot(ns, ns) > 0.5)) {
      // No usable normal given: the geometric one, taken back to object space.
      ns = ng;
      const Matrix& m = source.worldFromObject;
      objectNormal = Vec3{dot(m.v1, ng), dot(m.v2, ng), dot(m.v3, ng)};
    }
    if (dot(ns, ng) < 0.0) {
      ns = -ns;
      objectNormal = -objectNormal;
    }
    sp.worldNormal = ns;
    sp.objectNormal = normalize(objectNormal);

    Vec3 albedo{0.5, 0.5, 0.5};
    if (source.shade) {
      image::Rgb c;
      try {
        c = source.shade(sp);
      } catch (const std::exception& e) {
        throw std::runtime_error("mesh " + std::to_string(tri.mesh) + ": " + e.what());
      } catch (...) {
        throw std::runtime_error("mesh " + std::to_string(tri.mesh) + ": an exception of unknown type");
      }
      auto clean = [](float v) { return std::isfinite(v) && v > 0.0f ? static_cast<double>(v) : 0.0; };
      albedo = {clean(c.r), clean(c.g), clean(c.b)};
    }
    if (source.shadingNormal) {
      Vec3 tilted;
      try {
        tilted = source.shadingNormal(sp);
      } catch (const std::exception& e) {
        throw std::runtime_error("mesh " + std::to_string(tri.mesh) + ": " + e.what());
      } catch (...) {
        throw std::runtime_error("mesh " + std::to_string(tri.mesh) + ": an exception of unknown type");
      }
      // Object to world by the inverse transpose, as the mesh's own normal above.
      const Vec3 world{dot(inv.v1, tilted), dot(inv.v2, tilted), dot(inv.v3, tilted)};
      const double length = std::sqrt(dot(world, world));
      if (std::isfinite(length) && length > 0.0) {
        const Vec3 unit = world / length;
        if (dot(unit, ng) > 0.0) ns = unit;
      }
    }

    const Vec3 origin = sp.worldPosition + ng * offset_;
    Vec3 light;
    for (size_t l = 0; l < lights_.size(); ++l) {
      const Sample2* set = nullptr;
      if (l < PixelSets::kLights) {
        set = sets.lights[l];
      } else if (lightTables_[l]) {
        set = lightTables_[l]->forPixel(sets.px, sets.py);
      }
      light += direct(lights_[l], set, origin, ns, ng, s);
    }
    light += ambient(sets.ambient, origin, ns, ng, s);
    return componentMul(albedo, light);
  }

  Vec3 direct(const WorldLight& light, const Sample2* set, const Vec3& origin, const Vec3& ns, const Vec3& ng,
              std::uint32_t s) const {
    const int count = options_.shadowSamples;
    if (count == 0) {
      const double cosine = dot(ns, light.direction);
      return cosine > 0.0 && dot(ng, light.direction) > 0.0 ? light.colour * cosine : Vec3{};
    }
    const auto n = static_cast<std::uint32_t>(count);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const Vec3 d =
          light.cosHalfAngle < 1.0 ? uniformCone(light.direction, light.cosHalfAngle, set[s * n + k]) : light.direction;
      const double cosine = dot(ns, d);
      // Directions below the geometric surface are blocked by the surface itself.
      if (cosine <= 0.0 || dot(ng, d) <= 0.0) continue;
      if (!rays_.occluded(origin, d, std::numeric_limits<double>::infinity())) sum += cosine;
    }
    return light.colour * (sum / static_cast<double>(n));
  }

  Vec3 ambient(const Sample2* set, const Vec3& origin, const Vec3& ns, const Vec3& ng, std::uint32_t s) const {
    const int count = options_.aoSamples;
    if (count == 0) return sky(ns);
    const auto n = static_cast<std::uint32_t>(count);
    Vec3 sum;
    for (std::uint32_t k = 0; k < n; ++k) {
      const Vec3 d = cosineHemisphere(ns, set[s * n + k]);
      if (dot(ng, d) <= 0.0) continue;
      if (!rays_.occluded(origin, d, aoDistance_)) sum += sky(d);
    }
    return sum / static_cast<double>(n);
  }

  const PreparedScene& scene_;
  const RayScene& rays_;
  const Camera& camera_;
  const RenderOptions& options_;
  std::vector<WorldLight> lights_;
  std::unique_ptr<SampleTable> cameraTable_, ambientTable_;
  std::vector<std::unique_ptr<SampleTable>> lightTables_;  // null for a light without shadow rays
  double offset_ = 0.0;
  double aoDistance_ = 0.0;
};

}  // namespace

std::vector<Light> defaultLights() {
  Light key;
  key.direction = {-0.55, 0.70, 0.45};
  key.space = Light::Space::kCamera;
  key.colour = Vec3{1.0, 0.96, 0.90} * 1.4;
  key.angularRadiusDegrees = 3.0;
  Light fill;
  fill.direction = {0.85, 0.10, 0.35};
  fill.space = Light::Space::kCamera;
  fill.colour = Vec3{0.85, 0.90, 1.0} * 0.35;
  fill.angularRadiusDegrees = 12.0;
  return {key, fill};
}

namespace {

RenderResult renderOrThrow(const RenderScene& scene, const RenderOptions& options) {
  RenderResult result;
  if (!checkOptions(options, result.error)) return result;
  PreparedScene prepared;
  if (!prepareScene(scene, prepared, result.error)) return result;
  Camera camera;
  if (!makeCamera(options.camera, prepared, options.width, options.height, camera, result.error)) return result;

  std::unique_ptr<RayScene> rays;
  runInArenaOf(kStructureSlots,
               [&] { rays = RayScene::build(prepared.rayVertices, prepared.rayTriangles, result.error); });
  if (rays == nullptr) return result;

  const Integrator integrator(prepared, *rays, camera, options);
  image::Image picture(options.width, options.height);
  const int tilesX = (options.width + kTileSize - 1) / kTileSize;
  const int tilesY = (options.height + kTileSize - 1) / kTileSize;
  const int tileCount = tilesX * tilesY;

  std::atomic<bool> failed{false};
  std::mutex reportMutex;  // guards failure and tilesDone, and serialises the progress callback
  std::string failure;
  int tilesDone = 0;
  std::vector<int> tilesDoneInRow(static_cast<std::size_t>(tilesY), 0);  // guarded by reportMutex

  parallelItems(tileCount, options.threads, [&](int tile, int thread) {
    if (failed.load(std::memory_order_relaxed)) return;
    const int x0 = (tile % tilesX) * kTileSize, y0 = (tile / tilesX) * kTileSize;
    const int x1 = std::min(x0 + kTileSize, options.width), y1 = std::min(y0 + kTileSize, options.height);
    try {
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const Vec3 c = integrator.pixel(x, y, thread);
          picture.at(x, y) = {static_cast<float>(toneChannel(c.x, options.toneMapping, options.exposure)),
                              static_cast<float>(toneChannel(c.y, options.toneMapping, options.exposure)),
                              static_cast<float>(toneChannel(c.z, options.toneMapping, options.exposure))};
        }
      }
    } catch (const std::exception& e) {
      const std::lock_guard<std::mutex> lock(reportMutex);
      if (failure.empty()) failure = std::string("render: the shading callback of ") + e.what();
      failed.store(true);
      return;
    } catch (...) {
      const std::lock_guard<std::mutex> lock(reportMutex);
      if (failure.empty()) failure = "render: an exception of unknown type stopped the render";
      failed.store(true);
      return;
    }
    bool rowDone = false;
    {
      const std::lock_guard<std::mutex> lock(reportMutex);
      ++tilesDone;
      rowDone = ++tilesDoneInRow[static_cast<std::size_t>(tile / tilesX)] == tilesX;
      if (options.progress) {
        try {
          options.progress(tilesDone, tileCount);
        } catch (...) {
          if (failure.empty()) failure = "render: the progress callback threw an exception";
          failed.store(true);
        }
      }
    }
    // Outside the lock, so that the rows' reader runs beside the other threads' tiles; their
    // pixels were written before the lock was last taken for this row.
    if (!rowDone || !options.rowsFinished || failed.load(std::memory_order_relaxed)) return;
    try {
      options.rowsFinished(picture, y0, y1);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(reportMutex);
      if (failure.empty()) failure = "render: the finished-rows callback threw an exception";
      failed.store(true);
    }
  });

  if (failed.load()) {
    result.error = failure;
    return result;
  }
  result.image = std::move(picture);
  return result;
}

}  // namespace

RenderResult render(const RenderScene& scene, const RenderOptions& options) {
  try {
    return renderOrThrow(scene, options);
  } catch (const std::bad_alloc&) {
    RenderResult result;
    result.error = "render: out of memory for a " + std::to_string(options.width) + " × " +
                   std::to_string(options.height) + " image of this scene";
    return result;
  }
}

}  // namespace standin::render
