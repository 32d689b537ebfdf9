// Shading services, module side: host shaders by type, parameters, materials and their channels,
// the turbulence, and the layer-shader library.
#pragma once

#include <cstdint>

#include "host/abi/kh_shading.h"
#include "host/container.h"
#include "host/node.h"
#include "host/tables.h"
#include "host/vector.h"

namespace host {

// The shading table, or null. [any]
const KhShadingTable* ShadingTable() noexcept;

// The host turbulence; 0 without the call. [render]
inline double Turbulence(const KhShadingTable* t, const Vector& p, double octaves, bool absolute) noexcept {
  auto f = slot(t, &KhShadingTable::turbulence);
  return f ? f(p, octaves, absolute) : 0.0;
}
// A host shader's preparation (0 on success), sample and release. [ui] / [render] / [ui]
int32_t PrepareShader(const Node& shader, const KhRenderSetup* setup) noexcept;
inline Vector SampleShader(const KhShadingTable* t, const Node& shader, const KhSample& sample) noexcept {
  auto f = slot(t, &KhShadingTable::sample_shader);
  return f ? Vector(f(shader.get(), &sample)) : Vector{};
}
void ReleaseShader(const Node& shader) noexcept;

// Parameters by one-level description id, flags 0. [ui]
bool SetParameter(const Node& node, int32_t id, const Data& value) noexcept;
bool GetParameter(const Node& node, int32_t id, const OwnedData& out) noexcept;

// Materials. [ui]
bool HasChannel(const Node& material, int32_t channel) noexcept;
Node ChannelShader(const Node& material, int32_t channel) noexcept;
// Inserts `shader` at the head of `owner`'s shader list; the owner owns it then.
bool InsertShaderFirst(const Node& owner, OwnedNode& shader) noexcept;
// Removes a shader from its owner's list; the caller owns it from here.
OwnedNode RemoveShader(const Node& shader) noexcept;
void UpdateMaterial(const Node& material, bool preview, bool render) noexcept;
// The material that owns a shader (also through layer shaders); an empty node when there is none
// or the host lacks the call.
Node OwnerMaterial(const Node& shader) noexcept;

// The layer-shader library (450000055).
class LayerShaders {
 public:
  LayerShaders() noexcept;
  KhShaderLayer* First(const Node& layerShader) const noexcept;
  KhShaderLayer* Next(const KhShaderLayer* layer) const noexcept;
  int32_t Type(const KhShaderLayer* layer) const noexcept;
  bool Parameter(const KhShaderLayer* layer, int32_t id, const OwnedData& out) const noexcept;

 private:
  const KhLayerShaderLibrary* t_;
};

}  // namespace host
