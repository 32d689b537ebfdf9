/*
 * Reads and edits the links between objects, materials and shaders: a link is a uid stored in a
 * parameter container, and the node is looked up again on each query. The channel functions take
 * their ids from one constant table. Ownership is separate from linking: insertShader and
 * removeShader move nodes in and out of a child list, while setChannelShader just writes a link
 * and a switch, so neither does the other's work.
 */
#include "standin/materials/material.h"

#include <array>

#include "standin/materials/ids.h"

namespace standin::materials {
namespace {

constexpr std::array<ChannelInfo, 3> kChannels = {{
    {kChannelColour, "Colour", kMaterialColourSwitch, kMaterialColourShader, true},
    {kChannelBump, "Bump", kMaterialBumpSwitch, kMaterialBumpShader, false},
    {kChannelDisplacement, "Displacement", kMaterialDisplacementSwitch, kMaterialDisplacementShader, false},
}};

bool holdsShaders(const scene::Node& n) {
  const scene::Family f = n.kind().family;
  return f == scene::Family::Material || f == scene::Family::Shader;
}

const scene::Node* findBelow(const scene::Node& holder, uint64_t uid) {
  const scene::Node* found = nullptr;
  for (const auto& c : holder.children()) {
    scene::visit(*c, [&](const scene::Node& n) {
      if (n.uid() != uid) return true;
      found = &n;
      return false;
    });
    if (found != nullptr) break;
  }
  return found;
}

}  // namespace

std::span<const ChannelInfo> channels() { return kChannels; }

const ChannelInfo* findChannel(int32_t channel) {
  for (const ChannelInfo& c : kChannels) {
    if (c.channel == channel) return &c;
  }
  return nullptr;
}

bool hasChannel(const scene::Node& material, int32_t channel) {
  return material.type() == kStandardMaterial && findChannel(channel) != nullptr;
}

bool channelEnabled(const scene::Node& material, int32_t channel) {
  if (!hasChannel(material, channel)) return false;
  const ChannelInfo* c = findChannel(channel);
  // A missing switch counts as the table's default: colour on, bump and displacement off. A stored
  // value other than 0 means on.
  return material.params().getInt32(c->switchId, c->onByDefault ? 1 : 0) != 0;
}

scene::Node* channelShader(const scene::Node& material, int32_t channel) {
  if (!hasChannel(material, channel)) return nullptr;
  const scene::Link link = material.params().getLink(findChannel(channel)->linkId);
  if (link.uid == 0) return nullptr;
  if (const scene::Document* d = material.document()) {
    if (scene::Node* n = d->findByUid(link.uid)) return n;
  }
  // Reached when the material is in no document or the document has no such uid. The cast gives
  // back the same mutable pointer type as findByUid.
  return const_cast<scene::Node*>(findBelow(material, link.uid));
}

bool setChannelShader(scene::Node& material, int32_t channel, const scene::Node& shader) {
  if (!hasChannel(material, channel)) return false;
  const ChannelInfo* c = findChannel(channel);
  material.params().setLink(c->linkId, scene::Link{shader.uid()});
  material.params().setInt32(c->switchId, 1);
  return true;
}

scene::Node* insertShader(scene::Node& owner, std::unique_ptr<scene::Node>& shader, const scene::Node* predecessor) {
  if (!shader || !holdsShaders(owner) || shader.get() == &owner) return nullptr;
  int at = 0;
  if (predecessor != nullptr) {
    if (predecessor->holder() != &owner) return nullptr;
    const auto& list = owner.children();
    // Stays -1 unless the predecessor turns up in the child list; otherwise the new place is one
    // past it, so a predecessor at index 2 gives 3.
    at = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].get() == predecessor) at = static_cast<int>(i) + 1;
    }
    if (at < 0) return nullptr;
  }
  // The pointer is moved from only here, after the checks, so a refused call leaves the shader
  // with the caller.
  return owner.insertChild(std::move(shader), at);
}

std::unique_ptr<scene::Node> removeShader(scene::Node& shader) {
  const scene::Node* owner = shader.holder();
  if (owner == nullptr || !holdsShaders(*owner)) return nullptr;
  return shader.detach();
}

scene::Node* ownerMaterial(const scene::Node& shader) {
  for (scene::Node* n = shader.holder(); n != nullptr; n = n->holder()) {
    if (n->kind().family == scene::Family::Material) return n;
    // The climb passes through shaders only; another kind of holder ends it. A noise in a layer
    // shader in a material takes two steps.
    if (n->kind().family != scene::Family::Shader) return nullptr;
  }
  return nullptr;
}

void updateMaterial(scene::Node& material, bool preview, bool render) {
  auto* d = material.dataAs<MaterialData>();
  // The payload is made on the first request if it is absent, so the count then starts at 1.
  if (d == nullptr) {
    material.setData(std::make_unique<MaterialData>());
    d = material.dataAs<MaterialData>();
  }
  ++d->updates;
  d->lastPreview = preview;
  d->lastRender = render;
}

int64_t materialUpdates(const scene::Node& material) {
  const auto* d = material.dataAs<MaterialData>();
  return d ? d->updates : 0;
}

Vec3 materialColour(const scene::Node& material) {
  return material.params().getVector(kMaterialColour, {0.8, 0.8, 0.8});
}

scene::Node* objectMaterial(const scene::Node& object, const scene::Document* document) {
  const scene::Node* tag = object.findTag(kTextureTag);
  // A document passed in replaces the object's own, with no second try in the other one.
  const scene::Document* d = document ? document : object.document();
  if (tag == nullptr || d == nullptr) return nullptr;
  const scene::Link link = tag->params().getLink(kTextureMaterial);
  return link.uid == 0 ? nullptr : d->findByUid(link.uid);
}

bool setObjectMaterial(const scene::Kinds& kinds, scene::Node& object, const scene::Node& material) {
  scene::Node* tag = object.findTag(kTextureTag);
  if (tag == nullptr) {
    // An existing tag is reused, so calling this again repoints the link and adds no second tag.
    auto made = kinds.create(kTextureTag);
    if (!made) return false;
    tag = object.insertTag(std::move(made));
  }
  tag->params().setLink(kTextureMaterial, scene::Link{material.uid()});
  return true;
}

int32_t renderEngine(const scene::Document& document) {
  // The cast lets renderSettings() be called on a non-const document; the engine id is just read
  // from it.
  return const_cast<scene::Document&>(document).renderSettings().params().getInt32(kRenderEngine,
                                                                                  kRenderEngineStandard);
}

}  // namespace standin::materials
