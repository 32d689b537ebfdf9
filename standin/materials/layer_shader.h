// The host's layer shader (type 1011123): a stack of layers, first at the bottom.
//
// A layer has a kind and a container of parameters. A shader layer (kind 2) links a shader node
// in the same document under kLayerShaderLink (the shaders usually sit under the layer shader as
// its children); a colour layer (kind 1) holds one colour under kLayerColour. Other kinds may be
// stored and are skipped by everything here. Every layer covers what is below it (normal blending,
// full opacity), so the shader's colour is that of its topmost layer that gives one.
//
// The layers are the node's payload (LayerShaderData) and copy with it. A layer is reached through
// a stable pointer that lives as long as the layer shader holds it.
//
// Threads: building, walking, prepare and release are [ui]; sampleLayerShader is [render].
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/abi/kh_registration.h"
#include "standin/scene/container.h"
#include "standin/scene/node.h"
#include "standin/util/math.h"

namespace standin::materials {

class LayerShaderData;

struct ShaderLayer {
  int32_t kind = 0;
  scene::Container params;
  const LayerShaderData* owner = nullptr;  // the list that holds this layer
};

class LayerShaderData final : public scene::NodeData {
 public:
  LayerShaderData() = default;
  std::unique_ptr<scene::NodeData> clone() const override;

  // Appends a layer of `kind` and answers it.
  ShaderLayer& addLayer(int32_t kind);
  const std::vector<std::unique_ptr<ShaderLayer>>& layers() const { return layers_; }
  // The layer after `layer` in this list; null at the end or for a layer of another list.
  const ShaderLayer* next(const ShaderLayer& layer) const;

  // What one preparation did: the shaders it prepared (to release them), and per layer the shader
  // a sample reads (null for a layer without one).
  struct Preparation {
    std::vector<scene::Node*> prepared;
    std::vector<const scene::Node*> byLayer;
  };
  // Preparations not yet released, newest last; samples read the newest. A copy of the node starts
  // unprepared.
  std::vector<Preparation> preparations;
  bool preparing = false;  // set while this layer shader prepares (a cycle of links stops here)

 private:
  std::vector<std::unique_ptr<ShaderLayer>> layers_;
};

// The layers of a layer shader node; null for any other node.
const LayerShaderData* layersOf(const scene::Node& node);
LayerShaderData* layersOf(scene::Node& node);

// Adds a shader layer to `layerShader` that links `shader`, or a colour layer. Null when
// `layerShader` is not a layer shader.
ShaderLayer* addShaderLayer(scene::Node& layerShader, const scene::Node& shader);
ShaderLayer* addColourLayer(scene::Node& layerShader, const Vec3& colour);

// The first layer and the one after; null at the end or for another node.
const ShaderLayer* firstLayer(const scene::Node& layerShader);
const ShaderLayer* nextLayer(const ShaderLayer& layer);

// The shader a shader layer links, resolved in the layer shader's document, else among the layer
// shader's own children; null when unset or not found.
scene::Node* layerShader(const scene::Node& layerShaderNode, const ShaderLayer& layer);

// Prepares every shader layer's shader and records one preparation; a layer whose shader is
// missing or fails to prepare samples nothing. 0, or -1 (and nothing recorded) for a node that is
// not a layer shader or that is preparing already (a cycle of links ends there).
int32_t prepareLayerShader(scene::Node& layerShader, const KhRenderSetup* setup);
// Releases what the newest preparation prepared.
void releaseLayerShader(scene::Node& layerShader);
// The colour of the topmost layer that gives one; black when unprepared or empty. [render]
Vec3 sampleLayerShader(const scene::Node& layerShader, const KhSample& sample);

}  // namespace standin::materials
