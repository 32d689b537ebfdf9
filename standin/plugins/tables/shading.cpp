// KH_TABLE_SHADING: host shaders by type (materials::prepareShader and friends, which also drive
// plug-in shaders through their entry points), parameters by description id, the standard
// material's channels and shader list, and the host turbulence (noise::turbulence, unchanged).
#include "standin/materials/material.h"
#include "standin/materials/shader.h"
#include "standin/noise/noise.h"
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

// Passes shader, material and noise calls from the module on to the host's own code, turning
// handles into scene nodes and vectors into the host's type. A missing node is answered here with
// a neutral result, such as -1, black, false or null, and where guard is used an exception ends
// the same way. Parameters are kept in the node's own store, while insertShader and removeShader
// move whole shader nodes in and out of an owner.
double turbulence(KhVector p, double octaves, bool absolute) noexcept {
  return noise::turbulence({p.x, p.y, p.z}, octaves, absolute);
}

int32_t prepareShader(KhNode* shader, const KhRenderSetup* setup) noexcept {
  if (shader == nullptr) return -1;
  return guard<int32_t>(-1, [&] { return materials::prepareShader(*node(shader), setup); });
}

KhVector sampleShader(KhNode* shader, const KhSample* sample) noexcept {
  if (shader == nullptr || sample == nullptr) return {0.0, 0.0, 0.0};
  return guard<KhVector>({0.0, 0.0, 0.0}, [&] {
    const Vec3 c = materials::sampleShader(*node(shader), *sample);
    return KhVector{c.x, c.y, c.z};
  });
}

void releaseShader(KhNode* shader) noexcept {
  if (shader != nullptr) guardVoid([&] { materials::releaseShader(*node(shader)); });
}

// The first level of a description id names the parameter.
bool firstLevel(const KhDescId* id, int32_t& out) {
  // Depth is tested before level[0] is read, and out stays untouched on failure. Deeper levels are
  // ignored: an id with levels 1000 and 5 reaches the same parameter as one with 1000 alone.
  if (id == nullptr || id->depth < 1 || id->depth > 3) return false;
  out = id->level[0].id;
  return true;
}

bool setParameter(KhNode* n, const KhDescId* id, const KhData* v, int32_t) noexcept {
  int32_t pid = 0;
  // An empty value is refused, so a parameter cannot be cleared by setting it to one.
  if (n == nullptr || v == nullptr || !firstLevel(id, pid) || value(v)->empty()) return false;
  return guard(false, [&] {
    node(n)->params().set(pid, *value(v));
    return true;
  });
}

bool getParameter(const KhNode* n, const KhDescId* id, KhData* out, int32_t) noexcept {
  int32_t pid = 0;
  if (n == nullptr || out == nullptr || !firstLevel(id, pid)) return false;
  const scene::Value* stored = node(n)->params().find(pid);
  // A parameter that is not found leaves the caller's out as it was.
  if (stored == nullptr) return false;
  return guard(false, [&] {
    *value(out) = *stored;
    return true;
  });
}

bool hasChannel(const KhNode* material, int32_t channel) noexcept {
  return material != nullptr && materials::hasChannel(*node(material), channel);
}

KhNode* channelShader(const KhNode* material, int32_t channel) noexcept {
  if (material == nullptr) return nullptr;
  return guard<KhNode*>(nullptr, [&] { return handle(materials::channelShader(*node(material), channel)); });
}

bool insertShader(KhNode* owner, KhNode* shader, KhNode* predecessor) noexcept {
  // A shader that sits in a tree is not the caller's to hand over.
  if (owner == nullptr || shader == nullptr || node(shader)->holder() != nullptr) return false;
  return guard(false, [&] {
    std::unique_ptr<scene::Node> owned(node(shader));
    // The answer is kept in ok first, because owned must let go of a node that was not taken
    // before the scope ends, or the caller's shader would be deleted.
    const bool ok = materials::insertShader(*node(owner), owned, predecessor ? node(predecessor) : nullptr) != nullptr;
    (void)owned.release();  // on failure the caller keeps it
    return ok;
  });
}

void removeShader(KhNode* shader) noexcept {
  if (shader == nullptr) return;
  // The removed node comes back in an owning pointer. Releasing it keeps the node alive for the
  // caller, who still holds the handle.
  guardVoid([&] { (void)materials::removeShader(*node(shader)).release(); });
}

void updateMaterial(KhNode* material, bool preview, bool render) noexcept {
  if (material == nullptr) return;
  guardVoid([&] { materials::updateMaterial(*node(material), preview, render); });
}

KhNode* ownerMaterial(const KhNode* shader) noexcept {
  if (shader == nullptr || node(shader)->kind().family != scene::Family::Shader) return nullptr;
  return handle(materials::ownerMaterial(*node(shader)));
}

}  // namespace

const KhShadingTable& shadingTable() {
  // Entries are matched to fields by position. releaseShader and removeShader have the same
  // signature, so the compiler would not notice if they were swapped.
  static const KhShadingTable table = {
      sizeof(KhShadingTable), turbulence,  prepareShader, sampleShader, releaseShader, setParameter, getParameter,
      hasChannel,             channelShader, insertShader, removeShader, updateMaterial, ownerMaterial,
  };
  return table;
}

}  // namespace standin::plugins::tables
