/*
 * Registers four node kinds with the scene's kind table: two shaders, a material and a tag. Each
 * is filled in as a local NodeKind, given a description assembled by the small element helpers,
 * and moved into the table. The initialise callbacks take a node, write its starting parameters
 * where it has some and attach the payload that the sampling and update code works on. The
 * material's description and its starting switches both walk channels(), so a channel's ids come
 * from one table.
 */
#include "standin/materials/kinds.h"

#include <utility>
#include <vector>

#include "host/abi/kh_description.h"
#include "standin/materials/ids.h"
#include "standin/materials/layer_shader.h"
#include "standin/materials/material.h"
#include "standin/materials/noise_shader.h"

namespace standin::materials {
namespace {

using resources::DescriptionResource;
using resources::StaticElement;

StaticElement element(int32_t id, const char* name, const char* kind, const char* label) {
  return resources::makeElement(id, name, kind, label);
}

StaticElement floatElement(int32_t id, const char* name, const char* label) {
  return element(id, name, "float", label);
}
StaticElement intElement(int32_t id, const char* name, const char* label) {
  return element(id, name, "integer", label);
}
StaticElement vectorElement(int32_t id, const char* name, const char* label) {
  return element(id, name, "vector", label);
}
// An empty accept list is the default; the texture tag passes one type id to name the kind of node
// its link is meant for.
StaticElement linkElement(int32_t id, const char* name, const char* label, std::vector<int32_t> accept = {}) {
  StaticElement e = element(id, name, "link", label);
  e.accept = std::move(accept);
  return e;
}

std::shared_ptr<const DescriptionResource> describe(const char* name, std::vector<StaticElement> elements) {
  auto d = std::make_shared<DescriptionResource>();
  d->name = name;
  d->elements = std::move(elements);
  return d;
}

std::vector<StaticElement> noiseElements() {
  StaticElement scale = floatElement(kNoiseScale, "NOISE_SCALE", "Global Scale");
  StaticElement octaves = floatElement(kNoiseOctaves, "NOISE_OCTAVES", "Octaves");
  octaves.min = 0.0;
  octaves.max = 32.0;
  return {intElement(kNoiseType, "NOISE_TYPE", "Noise"),
          scale,
          octaves,
          vectorElement(kNoiseOffset, "NOISE_OFFSET", "Offset"),
          vectorElement(kNoiseAxisScale, "NOISE_AXIS_SCALE", "Scale"),
          floatElement(kNoiseLowClip, "NOISE_LOW_CLIP", "Low Clip"),
          floatElement(kNoiseHighClip, "NOISE_HIGH_CLIP", "High Clip"),
          intElement(kNoiseSpace, "NOISE_SPACE", "Space"),
          intElement(kNoiseSeed, "NOISE_SEED", "Seed")};
}

std::vector<StaticElement> materialElements() {
  std::vector<StaticElement> e = {vectorElement(kMaterialColour, "MATERIAL_COLOUR", "Colour")};
  for (const ChannelInfo& c : channels()) {
    // An id other than colour and bump ends up as DISPLACEMENT, so a further row in channels()
    // needs its own case here, or two elements would share a name.
    const std::string upper = c.channel == kChannelColour ? "COLOUR" : (c.channel == kChannelBump ? "BUMP" : "DISPLACEMENT");
    StaticElement on = intElement(c.switchId, "", c.name);
    // The names are put together at run time: the bump row gives MATERIAL_USE_BUMP,
    // MATERIAL_BUMP_SHADER and the label "Bump Shader".
    on.name = "MATERIAL_USE_" + upper;
    StaticElement link = linkElement(c.linkId, "", "");
    link.name = "MATERIAL_" + upper + "_SHADER";
    link.label = std::string(c.name) + " Shader";
    e.push_back(std::move(on));
    e.push_back(std::move(link));
  }
  e.push_back(floatElement(kMaterialBumpStrength, "MATERIAL_BUMP_STRENGTH", "Bump Strength"));
  e.push_back(floatElement(kMaterialDisplacementHeight, "MATERIAL_DISPLACEMENT_HEIGHT", "Displacement Height"));
  return e;
}

}  // namespace

void addShadingKinds(scene::Kinds& kinds) {
  scene::NodeKind noise;
  noise.type = kNoiseShader;
  noise.name = "Noise";
  noise.family = scene::Family::Shader;
  noise.description = "Xnoise";
  noise.staticDescription = describe("Xnoise", noiseElements());
  noise.initialise = [](scene::Node& n) {
    writeNoiseSettings(NoiseSettings{}, n.params());
    n.setData(std::make_unique<NoiseShaderState>());
  };
  kinds.add(std::move(noise));

  scene::NodeKind layer;
  layer.type = kLayerShader;
  layer.name = "Layer";
  layer.family = scene::Family::Shader;
  layer.description = "Xlayer";
  // No elements: the layers sit in the node's payload, each with a container of its own, not in
  // the node's parameters.
  layer.staticDescription = describe("Xlayer", {});
  layer.initialise = [](scene::Node& n) { n.setData(std::make_unique<LayerShaderData>()); };
  kinds.add(std::move(layer));

  scene::NodeKind material;
  material.type = kStandardMaterial;
  material.name = "Material";
  material.family = scene::Family::Material;
  material.description = "Mmaterial";
  material.staticDescription = describe("Mmaterial", materialElements());
  material.initialise = [](scene::Node& n) {
    // The same grey is the fallback in materialColour; change both together, or a material without
    // a stored colour would look different from a new one.
    n.params().setVector(kMaterialColour, {0.8, 0.8, 0.8});
    // Colour starts at 1, bump and displacement at 0, the same flags channelEnabled falls back on
    // when a switch is not stored.
    for (const ChannelInfo& c : channels()) n.params().setInt32(c.switchId, c.onByDefault ? 1 : 0);
    n.params().setFloat(kMaterialBumpStrength, 1.0);
    n.params().setFloat(kMaterialDisplacementHeight, 2.0);
    n.setData(std::make_unique<MaterialData>());
  };
  kinds.add(std::move(material));

  scene::NodeKind texture;
  texture.type = kTextureTag;
  texture.name = "Texture";
  texture.family = scene::Family::Tag;
  texture.description = "Ttexture";
  texture.staticDescription =
      describe("Ttexture", {linkElement(kTextureMaterial, "TEXTURE_MATERIAL", "Material", {kStandardMaterial})});
  kinds.add(std::move(texture));
}

}  // namespace standin::materials
