/*
 * Wraps the host's shading calls so that a missing table, a missing entry or an empty node gives a
 * neutral answer instead of a call through null. The free functions look the table up on each
 * call, while LayerShaders keeps its library pointer from construction. Ownership changes hands in
 * two places: inserting a shader gives it to the owner, and removing one gives it to the caller.
 */
#include "host/shading.h"

#include "host/description.h"

namespace host {

const KhShadingTable* ShadingTable() noexcept { return static_cast<const KhShadingTable*>(findLibrary(KH_TABLE_SHADING)); }

int32_t PrepareShader(const Node& shader, const KhRenderSetup* setup) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::prepare_shader);
  // Since 0 means success, -1 reports that the host was never asked.
  return (f && shader) ? f(shader.get(), setup) : -1;
}

void ReleaseShader(const Node& shader) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::release_shader);
  if (f && shader) f(shader.get());
}

bool SetParameter(const Node& node, int32_t id, const Data& value) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::set_parameter);
  const KhDescId d = DescId(id);
  return f && node && value && f(node.get(), &d, value.get(), 0);
}

// `out` must already hold a data object, as the host fills that object; an empty one gives false.
bool GetParameter(const Node& node, int32_t id, const OwnedData& out) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::get_parameter);
  const KhDescId d = DescId(id);
  return f && node && out && f(node.get(), &d, out.get(), 0);
}

bool HasChannel(const Node& material, int32_t channel) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::has_channel);
  return f && material && f(material.get(), channel);
}

Node ChannelShader(const Node& material, int32_t channel) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::channel_shader);
  return Node((f && material) ? f(material.get(), channel) : nullptr);
}

bool InsertShaderFirst(const Node& owner, OwnedNode& shader) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::insert_shader);
  if (f == nullptr || !owner || !shader) return false;
  if (!f(owner.get(), shader.get(), nullptr)) return false;
  // Let go only after the host has accepted the shader. Releasing earlier would leave it without
  // an owner on failure, and not releasing would leave it with two.
  shader.release();
  return true;
}

OwnedNode RemoveShader(const Node& shader) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::remove_shader);
  // The caller will own the shader, so it is not taken out of the list unless the host can also
  // free it.
  if (f == nullptr || !shader || slot(nodeTable(), &KhNodeTable::free_node) == nullptr) return OwnedNode();
  f(shader.get());
  // `shader` still refers to the same node but does not own it; the node lives as long as the
  // returned OwnedNode keeps it.
  return OwnedNode(shader.get());
}

void UpdateMaterial(const Node& material, bool preview, bool render) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::update_material);
  if (f && material) f(material.get(), preview, render);
}

Node OwnerMaterial(const Node& shader) noexcept {
  auto f = slot(ShadingTable(), &KhShadingTable::owner_material);
  return Node((f && shader) ? f(shader.get()) : nullptr);
}

LayerShaders::LayerShaders() noexcept
    : t_(static_cast<const KhLayerShaderLibrary*>(findLibrary(KH_LIBRARY_LAYER_SHADER))) {}

// Starts a walk over the layers: pass the result to Next until that gives null. An empty shader or
// a missing library gives null at once, so such a loop simply does not run.
KhShaderLayer* LayerShaders::First(const Node& layerShader) const noexcept {
  auto f = slot(t_, &KhLayerShaderLibrary::first_layer);
  return (f && layerShader) ? f(layerShader.get()) : nullptr;
}

KhShaderLayer* LayerShaders::Next(const KhShaderLayer* layer) const noexcept {
  auto f = slot(t_, &KhLayerShaderLibrary::next_layer);
  return (f && layer) ? f(layer) : nullptr;
}

int32_t LayerShaders::Type(const KhShaderLayer* layer) const noexcept {
  auto f = slot(t_, &KhLayerShaderLibrary::layer_type);
  // A null layer or a missing call also reads as type 0.
  return (f && layer) ? f(layer) : 0;
}

bool LayerShaders::Parameter(const KhShaderLayer* layer, int32_t id, const OwnedData& out) const noexcept {
  auto f = slot(t_, &KhLayerShaderLibrary::layer_parameter);
  return f && layer && out && f(layer, id, out.get());
}

}  // namespace host
