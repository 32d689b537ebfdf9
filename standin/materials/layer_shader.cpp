/*
 * Keeps a layer shader's stack in its node payload and turns it into one colour per sample. Layers
 * refer to shaders by uid, and prepareLayerShader resolves these to node pointers beforehand, so
 * that sampleLayerShader needs no lookup of its own. A successful prepare pushes one record,
 * sampling reads the newest, and releaseLayerShader pops it, so prepares and releases have to be
 * paired and the linked shader nodes must stay alive in between.
 */
#include "standin/materials/layer_shader.h"

#include "standin/materials/ids.h"
#include "standin/materials/shader.h"
#include "standin/scene/document.h"

namespace standin::materials {

std::unique_ptr<scene::NodeData> LayerShaderData::clone() const {
  auto copy = std::make_unique<LayerShaderData>();
  // Layers are rebuilt through addLayer so that owner points at the copy; copying a ShaderLayer
  // whole would leave it pointing at the old list.
  for (const auto& layer : layers_) copy->addLayer(layer->kind).params = layer->params;
  return copy;
}

ShaderLayer& LayerShaderData::addLayer(int32_t kind) {
  auto layer = std::make_unique<ShaderLayer>();
  layer->kind = kind;
  layer->owner = this;
  layers_.push_back(std::move(layer));
  return *layers_.back();
}

const ShaderLayer* LayerShaderData::next(const ShaderLayer& layer) const {
  // Writing i + 1 < size() leaves out the last layer and avoids the wrap-around of size() - 1 on
  // an empty list.
  for (size_t i = 0; i + 1 < layers_.size(); ++i) {
    if (layers_[i].get() == &layer) return layers_[i + 1].get();
  }
  return nullptr;
}

const LayerShaderData* layersOf(const scene::Node& node) {
  return node.type() == kLayerShader ? node.dataAs<LayerShaderData>() : nullptr;
}

LayerShaderData* layersOf(scene::Node& node) {
  if (node.type() != kLayerShader) return nullptr;
  if (auto* d = node.dataAs<LayerShaderData>()) return d;
  node.setData(std::make_unique<LayerShaderData>());
  return node.dataAs<LayerShaderData>();
}

ShaderLayer* addShaderLayer(scene::Node& layerShader, const scene::Node& shader) {
  LayerShaderData* d = layersOf(layerShader);
  if (d == nullptr) return nullptr;
  ShaderLayer& layer = d->addLayer(kLayerKindShader);
  layer.params.setLink(kLayerShaderLink, scene::Link{shader.uid()});
  layerShader.touch();
  return &layer;
}

ShaderLayer* addColourLayer(scene::Node& layerShader, const Vec3& colour) {
  LayerShaderData* d = layersOf(layerShader);
  if (d == nullptr) return nullptr;
  ShaderLayer& layer = d->addLayer(kLayerKindColour);
  layer.params.setVector(kLayerColour, colour);
  layerShader.touch();
  return &layer;
}

const ShaderLayer* firstLayer(const scene::Node& layerShader) {
  const LayerShaderData* d = layersOf(layerShader);
  return (d != nullptr && !d->layers().empty()) ? d->layers().front().get() : nullptr;
}

const ShaderLayer* nextLayer(const ShaderLayer& layer) { return layer.owner ? layer.owner->next(layer) : nullptr; }

namespace {

scene::Node* findChild(const scene::Node& holder, uint64_t uid) {
  const scene::Node* found = nullptr;
  for (const auto& c : holder.children()) {
    scene::visit(*c, [&](const scene::Node& n) {
      if (n.uid() != uid) return true;
      found = &n;
      return false;
    });
    if (found != nullptr) break;
  }
  return const_cast<scene::Node*>(found);
}

}  // namespace

scene::Node* layerShader(const scene::Node& layerShaderNode, const ShaderLayer& layer) {
  if (layer.kind != kLayerKindShader) return nullptr;
  const scene::Link link = layer.params.getLink(kLayerShaderLink);
  if (link.uid == 0) return nullptr;
  // The document comes first; the search among the children serves a node in no document, or a uid
  // the document does not know.
  if (const scene::Document* d = layerShaderNode.document()) {
    if (scene::Node* n = d->findByUid(link.uid)) return n;
  }
  return findChild(layerShaderNode, link.uid);
}

int32_t prepareLayerShader(scene::Node& node, const KhRenderSetup* setup) {
  LayerShaderData* d = layersOf(node);
  if (d == nullptr || d->preparing) return -1;
  // Set before the shaders are prepared: if a link leads back here, the inner call returns -1 and
  // that layer is recorded as null instead of recursing without end.
  d->preparing = true;
  LayerShaderData::Preparation p;
  for (const auto& layer : d->layers()) {
    scene::Node* shader = layerShader(node, *layer);
    const bool prepared = shader != nullptr && prepareShader(*shader, setup) == 0;
    if (prepared) p.prepared.push_back(shader);
    // One entry per layer, null included, so that index i here is index i in layers().
    p.byLayer.push_back(prepared ? shader : nullptr);
  }
  d->preparing = false;
  d->preparations.push_back(std::move(p));
  return 0;
}

void releaseLayerShader(scene::Node& node) {
  LayerShaderData* d = layersOf(node);
  if (d == nullptr || d->preparations.empty()) return;
  // Taken off the stack first, then released in the reverse order of preparation.
  LayerShaderData::Preparation p = std::move(d->preparations.back());
  d->preparations.pop_back();
  for (auto it = p.prepared.rbegin(); it != p.prepared.rend(); ++it) releaseShader(**it);
}

Vec3 sampleLayerShader(const scene::Node& node, const KhSample& sample) {
  const LayerShaderData* d = layersOf(node);
  if (d == nullptr || d->preparations.empty()) return {};
  const LayerShaderData::Preparation& p = d->preparations.back();
  const auto& layers = d->layers();
  for (size_t i = layers.size(); i-- > 0;) {
    const ShaderLayer& layer = *layers[i];
    if (layer.kind == kLayerKindColour) return layer.params.getVector(kLayerColour);
    // A layer added since the prepare has no entry, hence the size check. With a red colour layer
    // at 0 and a failed shader at 1, index 1 is skipped and red is returned.
    if (i < p.byLayer.size() && p.byLayer[i] != nullptr) return sampleShader(*p.byLayer[i], sample);
  }
  return {};
}

}  // namespace standin::materials
