// The ray-tracing library's adapter: everything that names it lives in this file.
//
// One device and one scene per RayScene, one triangle geometry holding every triangle, built with the
// robust (watertight) intersection mode so that rays do not slip through shared edges.
#include "standin/render/embree_scene.h"

#include <embree3/rtcore.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace standin::render {

struct RayScene::Impl {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;

  ~Impl() {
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
  if (triangleCount > 0) {
    RTCGeometry geometry = rtcNewGeometry(impl->device, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (geometry == nullptr) return fail("cannot create the triangle geometry");
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), vertexCount));
    auto* t = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(std::uint32_t), triangleCount));
    if (v == nullptr || t == nullptr) {
      rtcReleaseGeometry(geometry);
      return fail("out of memory for the triangle buffers");
    }
    rtcSetGeometryBuildQuality(geometry, buildQuality);
    std::memcpy(v, vertices.data(), vertexCount * 3 * sizeof(float));
    std::memcpy(t, triangles.data(), triangleCount * 3 * sizeof(std::uint32_t));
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
  hit.triangle = rayHit.hit.primID;
  hit.u = static_cast<double>(rayHit.hit.u);
  hit.v = static_cast<double>(rayHit.hit.v);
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
    hits[i].triangle = packet.hit.primID[i];
    hits[i].u = static_cast<double>(packet.hit.u[i]);
    hits[i].v = static_cast<double>(packet.hit.v[i]);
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
