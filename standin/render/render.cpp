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
//
// Rays go to the ray scene in packets of neighbouring samples (Integrator::tile): the shadow rays
// of one light from 16 nearby hits run almost alike, and a packet walks the structure once for
// all of them. A blocked-or-not answer is the same in a packet as alone; a closest hit can come out
// a rounding apart, so camera rays go in packets only under the preview tuning.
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

// The display curve of toneChannel read from a table, for previews: a third of a pixel's time at
// the size of a contact sheet's cell went to its exponential and powers. Linear interpolation
// between 2^14 entries over 0 .. 4 keeps within 2e-5 of the exact curve (the error peaks just above
// the foot of the sRGB power), about a two-hundredth of an 8-bit step; above 4 the exact curve.
class DisplayCurveTable {
 public:
  static const DisplayCurveTable& get() {
    static const DisplayCurveTable table;
    return table;
  }
  double operator()(double c, double exposure) const {
    c *= exposure;
    if (!(c > 0.0)) return 0.0;  // also NaN
    if (!(c < kTop)) return toneChannel(c, ToneMapping::kDisplay, 1.0);
    const double x = c * (kEntries / kTop);
    const auto i = static_cast<std::size_t>(x);
    return values_[i] + (values_[i + 1] - values_[i]) * (x - static_cast<double>(i));
  }

 private:
  static constexpr int kEntries = 1 << 14;
  static constexpr double kTop = 4.0;
  DisplayCurveTable() : values_(kEntries + 1) {
    for (int i = 0; i <= kEntries; ++i)
      values_[static_cast<std::size_t>(i)] = toneChannel(i * (kTop / kEntries), ToneMapping::kDisplay, 1.0);
  }
  std::vector<double> values_;
};

struct WorldLight {
  Vec3 direction;  // unit, towards the light
  Vec3 b1, b2;     // orthonormalBasis(direction): the frame of its cone's directions
  Vec3 colour;
  double cosHalfAngle = 1.0;
};

// The sample table of these arguments. The small ones (a preview's) are kept for the renders
// after (a batch renders one preview after another, each of whose tables would cost about as much
// as building its ray scene): a table depends on its arguments alone, whatever the thread count.
std::shared_ptr<const SampleTable> sampleTable(std::uint32_t count, std::uint32_t use, std::uint32_t maxSets,
                                               int threads, SampleTable::Directions directions, double cosHalfAngle) {
  constexpr std::uint64_t kKeptPoints = 1u << 12;  // per table
  constexpr std::size_t kKeptTables = 64;
  if (static_cast<std::uint64_t>(count) * std::min<std::uint32_t>(maxSets, 1024) > kKeptPoints)
    return std::make_shared<const SampleTable>(count, use, maxSets, threads, directions, cosHalfAngle);
  struct Kept {
    std::uint32_t count, use, maxSets;
    SampleTable::Directions directions;
    double cosHalfAngle;
    std::shared_ptr<const SampleTable> table;
  };
  static std::mutex mutex;
  static std::vector<Kept> kept;
  const std::lock_guard<std::mutex> lock(mutex);
  for (const Kept& k : kept) {
    if (k.count == count && k.use == use && k.maxSets == maxSets && k.directions == directions &&
        k.cosHalfAngle == cosHalfAngle)
      return k.table;
  }
  auto table = std::make_shared<const SampleTable>(count, use, maxSets, 1, directions, cosHalfAngle);
  if (kept.size() < kKeptTables) kept.push_back({count, use, maxSets, directions, cosHalfAngle, table});
  return table;
}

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
      orthonormalBasis(w.direction, w.b1, w.b2);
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
    cameraTable_ = sampleTable(spp, kUseCamera, pixels, threads, SampleTable::Directions::kNone, 1.0);
    if (options.aoSamples > 0)
      ambientTable_ = sampleTable(spp * static_cast<std::uint32_t>(options.aoSamples), kUseAmbient, pixels, threads,
                                  SampleTable::Directions::kCosineHemisphere, 1.0);
    for (size_t l = 0; l < lights_.size(); ++l) {
      std::shared_ptr<const SampleTable> t;
      if (options.shadowSamples > 0 && lights_[l].cosHalfAngle < 1.0)
        t = sampleTable(spp * static_cast<std::uint32_t>(options.shadowSamples),
                        kUseLight + static_cast<std::uint32_t>(l), pixels, threads,
                        SampleTable::Directions::kUniformCone, lights_[l].cosHalfAngle);
      lightTables_.push_back(std::move(t));
    }
  }

  // The mean radiance of each pixel x0..x1−1, y0..y1−1 over its samples, as linear RGB, into `out`
  // (row by row, x1 − x0 to a row). The samples are taken a packet at a time: the samples of a
  // pixel and then of its neighbours (pixels in blocks of 4 × 4), their camera rays traced
  // together, their hits shaded one by one, then their shadow rays light by light and their
  // ambient rays, each kind in packets. Every sum is taken in the order of the samples and of each
  // one's rays, so a pixel comes out as if its samples were taken one by one.
  void tile(int x0, int y0, int x1, int y1, int thread, Vec3* out) const {
    const int width = x1 - x0;
    const auto spp = static_cast<std::uint32_t>(options_.samplesPerPixel);
    for (int i = 0; i < width * (y1 - y0); ++i) out[i] = Vec3{};
    Batch batch;
    for (int by = y0; by < y1; by += kBlock) {
      for (int bx = x0; bx < x1; bx += kBlock) {
        for (int py = by; py < std::min(by + kBlock, y1); ++py) {
          for (int px = bx; px < std::min(bx + kBlock, x1); ++px) {
            PixelSets sets;
            sets.px = static_cast<std::uint32_t>(px);
            sets.py = static_cast<std::uint32_t>(py);
            sets.camera = cameraTable_->forPixel(sets.px, sets.py);
            for (std::uint32_t s = 0; s < spp; ++s) {
              CameraSample& c = batch.samples[batch.count++];
              c.sets = sets;
              c.s = s;
              c.pixel = (py - y0) * width + (px - x0);
              const Sample2 j = sets.camera[s];
              const double fx = (px + j.x) / options_.width;
              c.fy = (py + j.y) / options_.height;
              c.direction = camera_.direction(fx, c.fy);
              if (batch.count == RayScene::kPacket) trace(batch, thread, out);
            }
          }
        }
      }
    }
    if (batch.count > 0) trace(batch, thread, out);
    for (int i = 0; i < width * (y1 - y0); ++i) out[i] = out[i] / static_cast<double>(spp);
  }

 private:
  static constexpr int kBlock = 4;  // pixels a side of the blocks whose samples are traced together

  Vec3 sky(const Vec3& d) const {
    const Environment& e = options_.environment;
    return d.y >= 0.0 ? mix(e.skyHorizon, e.skyZenith, std::sqrt(d.y)) : mix(e.skyHorizon, e.ground, std::sqrt(-d.y));
  }

  // The sample sets of one pixel: the camera's, and as local directions the ambient rays' and the
  // first lights' shadow rays' (further lights draw from their tables directly).
  struct PixelSets {
    static constexpr size_t kLights = 8;
    const Sample2* camera = nullptr;
    const Vec3* ambient = nullptr;
    const Vec3* lights[kLights] = {};
    std::uint32_t px = 0, py = 0;
  };

  // The sets of the secondary rays, which only hits need.
  void addRaySets(PixelSets& sets) const {
    if (ambientTable_) sets.ambient = ambientTable_->directionsForPixel(sets.px, sets.py);
    for (size_t l = 0; l < lightTables_.size() && l < PixelSets::kLights; ++l) {
      if (lightTables_[l]) sets.lights[l] = lightTables_[l]->directionsForPixel(sets.px, sets.py);
    }
  }

  const Vec3* lightSet(const PixelSets& sets, size_t l) const {
    if (l < PixelSets::kLights) return sets.lights[l];
    return lightTables_[l] ? lightTables_[l]->directionsForPixel(sets.px, sets.py) : nullptr;
  }

  // One camera sample of a packet, and what its hit shows.
  struct CameraSample {
    PixelSets sets;
    std::uint32_t s = 0;  // the sample's index in its pixel
    int pixel = 0;        // into the tile's output
    double fy = 0.0;
    Vec3 direction;
    // Of the hit:
    Vec3 albedo, origin, ns, ng;
    Vec3 light;  // the light reaching it so far
  };
  // Secondary rays waiting to be traced, each to be added to its sample's estimate when unblocked.
  struct RayQueue {
    RayScene::Ray rays[RayScene::kPacket];
    int owner[RayScene::kPacket] = {};
    Vec3 value[RayScene::kPacket];
    int count = 0;
  };
  // A packet of camera samples and the scratch of its tracing, made once per tile.
  struct Batch {
    CameraSample samples[RayScene::kPacket];
    int count = 0;
    RayScene::Ray cameraRays[RayScene::kPacket];
    RayScene::Hit hits[RayScene::kPacket];
    Vec3 sums[RayScene::kPacket];
    RayQueue queue;
  };

  // Traces the packet's samples and adds each one's radiance to its pixel in `out`.
  void trace(Batch& batch, int thread, Vec3* out) const {
    RayScene::Ray* cameraRays = batch.cameraRays;
    RayScene::Hit* hits = batch.hits;
    bool found[RayScene::kPacket];
    for (int i = 0; i < batch.count; ++i)
      cameraRays[i] = {camera_.position, batch.samples[i].direction, std::numeric_limits<double>::infinity()};
    if (options_.tuning == RenderTuning::kPreview) {
      rays_.intersect(cameraRays, batch.count, hits, found);
    } else {
      for (int i = 0; i < batch.count; ++i)
        found[i] = rays_.intersect(cameraRays[i].origin, cameraRays[i].direction, cameraRays[i].tFar, hits[i]);
    }
    int hitIndex[RayScene::kPacket];
    int hitCount = 0;
    for (int i = 0; i < batch.count; ++i) {
      if (found[i]) {
        // The samples of one pixel follow each other: its sets are looked up once.
        CameraSample& c = batch.samples[i];
        if (i > 0 && found[i - 1] && batch.samples[i - 1].pixel == c.pixel) {
          c.sets = batch.samples[i - 1].sets;
        } else {
          addRaySets(c.sets);
        }
        shade(c, hits[i], thread);
        hitIndex[hitCount++] = i;
      }
    }

    Vec3* sums = batch.sums;
    RayQueue& queue = batch.queue;
    // Adds the unblocked rays of the queue to their owners' sums and empties it.
    const auto flush = [&](bool coherent) {
      if (queue.count == 0) return;
      bool blocked[RayScene::kPacket];
      rays_.occluded(queue.rays, queue.count, coherent, blocked);
      for (int r = 0; r < queue.count; ++r) {
        if (!blocked[r]) sums[queue.owner[r]] += queue.value[r];
      }
      queue.count = 0;
    };
    const auto push = [&](int owner, const Vec3& origin, const Vec3& direction, double tFar, const Vec3& value,
                          bool coherent) {
      queue.rays[queue.count] = {origin, direction, tFar};
      queue.owner[queue.count] = owner;
      queue.value[queue.count] = value;
      if (++queue.count == RayScene::kPacket) flush(coherent);
    };

    // Each light: colour × cos θ, averaged over its shadow rays (blocked ones give 0).
    const int shadowCount = options_.shadowSamples;
    for (size_t l = 0; l < lights_.size(); ++l) {
      const WorldLight& light = lights_[l];
      if (shadowCount == 0) {
        for (int h = 0; h < hitCount; ++h) {
          CameraSample& c = batch.samples[hitIndex[h]];
          const double cosine = dot(c.ns, light.direction);
          c.light += cosine > 0.0 && dot(c.ng, light.direction) > 0.0 ? light.colour * cosine : Vec3{};
        }
        continue;
      }
      const auto n = static_cast<std::uint32_t>(shadowCount);
      for (int h = 0; h < hitCount; ++h) {
        const CameraSample& c = batch.samples[hitIndex[h]];
        sums[h] = Vec3{};
        const Vec3* set = lightSet(c.sets, l);
        for (std::uint32_t k = 0; k < n; ++k) {
          const Vec3 d =
              light.cosHalfAngle < 1.0 ? inFrame(light.b1, light.b2, light.direction, set[c.s * n + k]) : light.direction;
          const double cosine = dot(c.ns, d);
          // Directions below the geometric surface are blocked by the surface itself.
          if (cosine <= 0.0 || dot(c.ng, d) <= 0.0) continue;
          // (A light's sum is of cosines: it runs in x alone.)
          push(h, c.origin, d, std::numeric_limits<double>::infinity(), Vec3{cosine, 0.0, 0.0}, true);
        }
      }
      flush(true);
      for (int h = 0; h < hitCount; ++h) {
        CameraSample& c = batch.samples[hitIndex[h]];
        c.light += light.colour * (sums[h].x / static_cast<double>(n));
      }
    }

    // The sky, averaged over the ambient rays (0 for those blocked within aoDistance).
    const int aoCount = options_.aoSamples;
    if (aoCount == 0) {
      for (int h = 0; h < hitCount; ++h) {
        CameraSample& c = batch.samples[hitIndex[h]];
        c.light += sky(c.ns);
      }
    } else {
      const auto n = static_cast<std::uint32_t>(aoCount);
      for (int h = 0; h < hitCount; ++h) {
        const CameraSample& c = batch.samples[hitIndex[h]];
        sums[h] = Vec3{};
        Vec3 b1, b2;
        orthonormalBasis(c.ns, b1, b2);
        for (std::uint32_t k = 0; k < n; ++k) {
          const Vec3 d = inFrame(b1, b2, c.ns, c.sets.ambient[c.s * n + k]);
          if (dot(c.ng, d) <= 0.0) continue;
          push(h, c.origin, d, aoDistance_, sky(d), false);
        }
      }
      flush(false);
      for (int h = 0; h < hitCount; ++h) {
        CameraSample& c = batch.samples[hitIndex[h]];
        c.light += sums[h] / static_cast<double>(n);
      }
    }

    for (int i = 0; i < batch.count; ++i) {
      const CameraSample& c = batch.samples[i];
      out[c.pixel] += found[i] ? componentMul(c.albedo, c.light)
                               : mix(options_.environment.backgroundTop, options_.environment.backgroundBottom, c.fy);
    }
    batch.count = 0;
  }

  // What the camera sample sees at `hit`: its albedo, shading and geometric normals, and the origin
  // of its secondary rays. Calls the mesh's callbacks.
  void shade(CameraSample& sample, const RayScene::Hit& hit, int thread) const {
    const Vec3& direction = sample.direction;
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

    sample.albedo = albedo;
    sample.ns = ns;
    sample.ng = ng;
    sample.origin = sp.worldPosition + ng * offset_;
    sample.light = Vec3{};
  }

  const PreparedScene& scene_;
  const RayScene& rays_;
  const Camera& camera_;
  const RenderOptions& options_;
  std::vector<WorldLight> lights_;
  std::shared_ptr<const SampleTable> cameraTable_, ambientTable_;
  std::vector<std::shared_ptr<const SampleTable>> lightTables_;  // null for a light without shadow rays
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
  if (options.tuning == RenderTuning::kPreview) {
    // A preview renders beside others (a batch renders one on each core), so its build has no
    // cores to spread over; on one thread it is also the same on every machine.
    runOnOneThread([&] {
      rays = RayScene::build(prepared.rayVertices, prepared.rayTriangles, RayScene::Quality::kQuick, result.error);
    });
  } else {
    runInArenaOf(kStructureSlots, [&] {
      rays = RayScene::build(prepared.rayVertices, prepared.rayTriangles, RayScene::Quality::kThorough, result.error);
    });
  }
  if (rays == nullptr) return result;

  const Integrator integrator(prepared, *rays, camera, options);
  const bool tableCurve = options.tuning == RenderTuning::kPreview && options.toneMapping == ToneMapping::kDisplay;
  const DisplayCurveTable* curveTable = tableCurve ? &DisplayCurveTable::get() : nullptr;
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
      Vec3 radiance[kTileSize * kTileSize];
      integrator.tile(x0, y0, x1, y1, thread, radiance);
      const auto tone = [&](double c) {
        return static_cast<float>(curveTable != nullptr ? (*curveTable)(c, options.exposure)
                                                        : toneChannel(c, options.toneMapping, options.exposure));
      };
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const Vec3& c = radiance[(y - y0) * (x1 - x0) + (x - x0)];
          picture.at(x, y) = {tone(c.x), tone(c.y), tone(c.z)};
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
