/*
 * Routes prepare, sample and release by node type: the two built-in kinds go straight to their own
 * functions, and other nodes go through the function table of their kind. Each entry point is
 * checked separately, so a table may fill in only some of them.
 */
#include "standin/materials/shader.h"

#include "standin/materials/ids.h"
#include "standin/materials/layer_shader.h"
#include "standin/materials/noise_shader.h"
#include "standin/scene/document.h"

namespace standin::materials {
namespace {

// The handle is the node's own address with const removed to fit the C interface; no ownership
// passes with it.
KhNode* handleOf(const scene::Node& n) { return reinterpret_cast<KhNode*>(const_cast<scene::Node*>(&n)); }

}  // namespace

int32_t prepareShader(scene::Node& shader, const KhRenderSetup* setup) {
  switch (shader.type()) {
    case kNoiseShader: return prepareNoiseShader(shader);
    // A null setup reaches the layer shader as null, since the substitute below is built only for
    // table calls.
    case kLayerShader: return prepareLayerShader(shader, setup);
    default: break;
  }
  const auto& f = shader.kind().functions;
  if (!f || f->render_prepare == nullptr) return 0;
  // This record lives on the stack, so its pointer is valid only until render_prepare returns.
  KhRenderSetup fallback{};
  if (setup == nullptr) {
    fallback.size = sizeof(KhRenderSetup);
    fallback.document = reinterpret_cast<KhDocument*>(shader.document());
    setup = &fallback;
  }
  return f->render_prepare(handleOf(shader), setup);
}

Vec3 sampleShader(const scene::Node& shader, const KhSample& sample) {
  switch (shader.type()) {
    case kNoiseShader: return sampleNoiseShader(shader, {sample.p.x, sample.p.y, sample.p.z});
    case kLayerShader: return sampleLayerShader(shader, sample);
    default: break;
  }
  const auto& f = shader.kind().functions;
  if (!f || f->sample == nullptr) return {};
  const KhVector c = f->sample(handleOf(shader), &sample);
  return {c.x, c.y, c.z};
}

void releaseShader(scene::Node& shader) {
  switch (shader.type()) {
    case kNoiseShader: releaseNoiseShader(shader); return;
    case kLayerShader: releaseLayerShader(shader); return;
    default: break;
  }
  const auto& f = shader.kind().functions;
  if (f && f->render_release != nullptr) f->render_release(handleOf(shader));
}

KhSample makeSample(const Vec3& p, const Vec3& n, double time, int32_t thread) {
  // Zero-initialised, so fields not assigned below read as zero.
  KhSample s{};
  s.size = sizeof(KhSample);
  s.p = {p.x, p.y, p.z};
  s.n = {n.x, n.y, n.z};
  s.time = time;
  s.thread = thread;
  return s;
}

}  // namespace standin::materials
