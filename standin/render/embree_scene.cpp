// The ray-tracing library's adapter: everything that names it lives in this file.
//
// One device and one scene per RayScene, one geometry holding every triangle (a quick build holds
// them as quads, two triangles of a polygon to a quad), built with the robust (watertight)
// intersection mode so that rays do not slip through shared edges.
#include "standin/render/embree_scene.h"

#include <embree3/rtcore.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace standin::render {

struct RayScene::Impl {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  // A quick build holds the triangles as quads: by quad, the first of its triangles, and whether
  // the next one is its second half (else the quad is that one triangle alone).
  struct QuadOf {
    std::uint32_t triangle = 0;
    bool paired = false;
  };
  std::vector<QuadOf> quads;  // empty: a triangle geometry

  // The caller's triangle and its barycentric weights for the library's primitive and (u, v).
  void toTriangle(std::uint32_t primitive, float u, float v, Hit& hit) const {
    if (quads.empty()) {
      hit.triangle = primitive;
      hit.u = static_cast<double>(u);
      hit.v = static_cast<double>(v);
      return;
    }
    // The library splits quad (q0, q1, q2, q3) into (q0, q1, q3) and (q2, q3, q1) and reports
    // q0 + u (q1 − q0) + v (q3 − q0) on the first, q2 + (1 − u) (q3 − q2) + (1 − v) (q1 − q2) on the
    // second; a paired quad is laid out (b, c, d, a) for the triangles (a, b, c) and (a, c, d).
    const QuadOf& q = quads[primitive];
    const double du = static_cast<double>(u), dv = static_cast<double>(v);
    if (!q.paired) {
      hit.triangle = q.triangle;
      hit.u = du;
      hit.v = dv;
    } else if (du + dv <= 1.0) {
      hit.triangle = q.triangle;  // (b, c, a): weights 1 − u − v, u, v
      hit.u = 1.0 - du - dv;
      hit.v = du;
    } else {
      hit.triangle = q.triangle + 1;  // (d, a, c): weights u + v − 1, 1 − u, 1 − v
      hit.u = 1.0 - dv;
      hit.v = du + dv - 1.0;
    }
  }

  ~Impl() {
    // Either handle can still be null when build gives up early. The scene goes before the device
    // it was made from.
    if (scene != nullptr) rtcReleaseScene(scene);
    if (device != nullptr) rtcReleaseDevice(device);
  }
};

namespace {

// Collects the first error the library reports while building; the library may report from any of
// the build's threads.
struct ErrorSink {
  std::mutex mutex;
  std::string message;
};

void collectError(void* user, RTCError code, const char* text) {
  auto* sink = static_cast<ErrorSink*>(user);
  const std::lock_guard<std::mutex> lock(sink->mutex);
  if (!sink->message.empty()) return;
  sink->message = "ray tracing: error " + std::to_string(static_cast<int>(code)) + (text != nullptr ? std::string(": ") + text : std::string());
}

float toFloatDistance(double d) {
  // The negated test also sends NaN to infinity. A distance such as 1e300 is beyond the largest
  // float, about 3.4e38, so it becomes an unlimited ray instead of an undefined cast.
  if (!(d < static_cast<double>(std::numeric_limits<float>::max()))) return std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

void fillRay(RTCRay& ray, const Vec3& origin, const Vec3& direction, double tFar) {
  ray.org_x = static_cast<float>(origin.x);
  ray.org_y = static_cast<float>(origin.y);
  ray.org_z = static_cast<float>(origin.z);
  ray.dir_x = static_cast<float>(direction.x);
  ray.dir_y = static_cast<float>(direction.y);
  ray.dir_z = static_cast<float>(direction.z);
  // The range starts at the origin itself, so a caller that wants to skip the surface it starts on
  // must offset the origin.
  ray.tnear = 0.0f;
  ray.tfar = toFloatDistance(tFar);
  ray.time = 0.0f;
  ray.mask = std::numeric_limits<unsigned>::max();
  ray.id = 0;
  ray.flags = 0;
}

// The rays of a packet into the library's layout; lanes past `count` are switched off in `valid`.
void fillPacket(RTCRay16& packet, int (&valid)[RayScene::kPacket], const RayScene::Ray* rays, int count) {
  for (int i = 0; i < RayScene::kPacket; ++i) {
    valid[i] = i < count ? -1 : 0;
    const RayScene::Ray& r = rays[i < count ? i : 0];
    packet.org_x[i] = static_cast<float>(r.origin.x);
    packet.org_y[i] = static_cast<float>(r.origin.y);
    packet.org_z[i] = static_cast<float>(r.origin.z);
    packet.dir_x[i] = static_cast<float>(r.direction.x);
    packet.dir_y[i] = static_cast<float>(r.direction.y);
    packet.dir_z[i] = static_cast<float>(r.direction.z);
    packet.tnear[i] = 0.0f;
    packet.tfar[i] = toFloatDistance(r.tFar);
    packet.time[i] = 0.0f;
    packet.mask[i] = std::numeric_limits<unsigned>::max();
    packet.id[i] = 0;
    packet.flags[i] = 0;
  }
}

}  // namespace

RayScene::RayScene(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RayScene::~RayScene() = default;

std::unique_ptr<RayScene> RayScene::build(const std::vector<float>& vertices,
                                          const std::vector<std::uint32_t>& triangles, Quality quality,
                                          std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->device = rtcNewDevice("verbose=0");
  if (impl->device == nullptr) {
    error = "ray tracing: cannot start the library (error " + std::to_string(static_cast<int>(rtcGetDeviceError(nullptr))) + ")";
    return nullptr;
  }
  ErrorSink sink;
  rtcSetDeviceErrorFunction(impl->device, collectError, &sink);
  auto fail = [&](const char* what) -> std::unique_ptr<RayScene> {
    error = sink.message.empty() ? std::string("ray tracing: ") + what : sink.message;
    return nullptr;
  };

  impl->scene = rtcNewScene(impl->device);
  if (impl->scene == nullptr) return fail("cannot create a scene");
  rtcSetSceneFlags(impl->scene, RTC_SCENE_FLAG_ROBUST);
  // The quick build (a Morton-code tree instead of a binned surface-area one) is chosen only when
  // both the scene and its geometry ask for it.
  const RTCBuildQuality buildQuality = quality == Quality::kQuick ? RTC_BUILD_QUALITY_LOW : RTC_BUILD_QUALITY_MEDIUM;
  rtcSetSceneBuildQuality(impl->scene, buildQuality);

  const size_t vertexCount = vertices.size() / 3;
  const size_t triangleCount = triangles.size() / 3;
  // The quick build pairs each triangle (a, b, c) followed by (a, c, d) into one quad, as a polygon
  // is split: half the primitives to sort and to test.
  std::vector<std::uint32_t> quadIndices;
  if (quality == Quality::kQuick) {
    impl->quads.reserve(triangleCount / 2 + 1);
    quadIndices.reserve(4 * (triangleCount / 2 + 1));
    for (size_t i = 0; i < triangleCount; ++i) {
      const std::uint32_t* t = &triangles[3 * i];
      const std::uint32_t* next = i + 1 < triangleCount ? &triangles[3 * (i + 1)] : nullptr;
      if (next != nullptr && next[0] == t[0] && next[1] == t[2]) {
        quadIndices.insert(quadIndices.end(), {t[1], t[2], next[2], t[0]});
        impl->quads.push_back({static_cast<std::uint32_t>(i), true});
        ++i;
      } else {
        quadIndices.insert(quadIndices.end(), {t[0], t[1], t[2], t[2]});
        impl->quads.push_back({static_cast<std::uint32_t>(i), false});
      }
    }
  }
  if (triangleCount > 0) {
    const bool asQuads = !impl->quads.empty();
    RTCGeometry geometry = rtcNewGeometry(impl->device, asQuads ? RTC_GEOMETRY_TYPE_QUAD : RTC_GEOMETRY_TYPE_TRIANGLE);
    if (geometry == nullptr) return fail("cannot create the triangle geometry");
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), vertexCount));
    const size_t corners = asQuads ? 4 : 3;
    auto* t = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, asQuads ? RTC_FORMAT_UINT4 : RTC_FORMAT_UINT3, corners * sizeof(std::uint32_t),
        asQuads ? impl->quads.size() : triangleCount));
    if (v == nullptr || t == nullptr) {
      rtcReleaseGeometry(geometry);
      return fail("out of memory for the triangle buffers");
    }
    rtcSetGeometryBuildQuality(geometry, buildQuality);
    std::memcpy(v, vertices.data(), vertexCount * 3 * sizeof(float));
    if (asQuads) {
      std::memcpy(t, quadIndices.data(), quadIndices.size() * sizeof(std::uint32_t));
    } else {
      std::memcpy(t, triangles.data(), triangleCount * 3 * sizeof(std::uint32_t));
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(impl->scene, geometry);
    rtcReleaseGeometry(geometry);  // the scene holds it now
  }
  rtcCommitScene(impl->scene);
  if (!sink.message.empty()) return fail("building the scene failed");
  // The sink dies with this call; later errors (there are none on a committed scene) go unreported.
  rtcSetDeviceErrorFunction(impl->device, nullptr, nullptr);
  return std::unique_ptr<RayScene>(new RayScene(std::move(impl)));
}

bool RayScene::intersect(const Vec3& origin, const Vec3& direction, double tFar, Hit& hit) const {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRayHit rayHit;
  fillRay(rayHit.ray, origin, direction, tFar);
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.primID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(impl_->scene, &context, &rayHit);
  if (rayHit.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
  impl_->toTriangle(rayHit.hit.primID, rayHit.hit.u, rayHit.hit.v, hit);
  hit.t = static_cast<double>(rayHit.ray.tfar);
  return true;
}

bool RayScene::occluded(const Vec3& origin, const Vec3& direction, double tFar) const {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRay ray;
  fillRay(ray, origin, direction, tFar);
  rtcOccluded1(impl_->scene, &context, &ray);
  // A blocked ray comes back with tfar = −∞.
  return ray.tfar < 0.0f;
}

void RayScene::intersect(const Ray* rays, int count, Hit* hits, bool* found) const {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
  alignas(64) int valid[kPacket];
  alignas(64) RTCRayHit16 packet;
  fillPacket(packet.ray, valid, rays, count);
  for (int i = 0; i < kPacket; ++i) {
    packet.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
    packet.hit.primID[i] = RTC_INVALID_GEOMETRY_ID;
    packet.hit.instID[0][i] = RTC_INVALID_GEOMETRY_ID;
  }
  rtcIntersect16(valid, impl_->scene, &context, &packet);
  for (int i = 0; i < count; ++i) {
    found[i] = packet.hit.geomID[i] != RTC_INVALID_GEOMETRY_ID;
    if (!found[i]) continue;
    impl_->toTriangle(packet.hit.primID[i], packet.hit.u[i], packet.hit.v[i], hits[i]);
    hits[i].t = static_cast<double>(packet.ray.tfar[i]);
  }
}

void RayScene::occluded(const Ray* rays, int count, bool coherent, bool* blocked) const {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  alignas(64) int valid[kPacket];
  alignas(64) RTCRay16 packet;
  fillPacket(packet, valid, rays, count);
  rtcOccluded16(valid, impl_->scene, &context, &packet);
  for (int i = 0; i < count; ++i) blocked[i] = packet.tfar[i] < 0.0f;
}

}  // namespace standin::render
