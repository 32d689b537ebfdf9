// Builds without the ray-tracing library (the Windows stand-in host: Debian ships it for Linux
// only): every scene fails to build with a message that says so, and the preview render and the
// baking of ambient occlusion report it.
#include "standin/render/embree_scene.h"

namespace standin::render {

struct RayScene::Impl {};

std::unique_ptr<RayScene> RayScene::build(const std::vector<float>&, const std::vector<std::uint32_t>&, Quality,
                                          std::string& error) {
  error = "the preview renderer is not part of this build (it was built without the ray-tracing library)";
  return nullptr;
}

RayScene::RayScene(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RayScene::~RayScene() = default;

bool RayScene::intersect(const Vec3&, const Vec3&, double, Hit&) const { return false; }
bool RayScene::occluded(const Vec3&, const Vec3&, double) const { return false; }
void RayScene::intersect(const Ray*, int count, Hit*, bool* found) const {
  for (int i = 0; i < count; ++i) found[i] = false;
}
void RayScene::occluded(const Ray*, int count, bool, bool* blocked) const {
  for (int i = 0; i < count; ++i) blocked[i] = false;
}

}  // namespace standin::render
