// The host's standard material (type 5703) and what hangs on it: its channels, its shader list,
// the texture tag that puts it on an object, and the document's render settings.
//
// A material lives under Document::materials(). Its shaders are its children (the shader list,
// head first); a shader may hold shaders of its own as children. Each channel is one row of
// channels(): a switch that turns it on and a link to the shader it uses, both in the material's
// container. A link is resolved in the material's document, else among the material's own shaders,
// so a material that is in no document still finds its shaders.
//
// Threads: everything here is [ui] (the renderer resolves shaders before it renders).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "standin/scene/document.h"
#include "standin/scene/kinds.h"
#include "standin/scene/node.h"
#include "standin/util/math.h"

namespace standin::materials {

struct ChannelInfo {
  int32_t channel;   // kChannelColour, kChannelBump, ...
  const char* name;  // "Colour"
  int32_t switchId;  // int32 in the material's container: non-zero when the channel is on
  int32_t linkId;    // link in the material's container: the channel's shader
  bool onByDefault;  // the switch of a new material
};

// Every channel of the standard material, by channel id.
std::span<const ChannelInfo> channels();
// The row of `channel`; null for a channel the standard material does not have.
const ChannelInfo* findChannel(int32_t channel);

// What update_material was asked: how often and the flags of the last call.
class MaterialData final : public scene::NodeData {
 public:
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<MaterialData>(); }
  int64_t updates = 0;
  bool lastPreview = false;
  bool lastRender = false;
};

// Whether `material` is a standard material that has `channel` (whether or not it is switched on).
bool hasChannel(const scene::Node& material, int32_t channel);
// Whether the channel is switched on.
bool channelEnabled(const scene::Node& material, int32_t channel);
// The shader the channel links, resolved as said above; null when unset, unresolved, or when the
// material has no such channel.
scene::Node* channelShader(const scene::Node& material, int32_t channel);
// Links `shader` (which should be in the material's shader list) into the channel and switches it
// on. False when the material has no such channel.
bool setChannelShader(scene::Node& material, int32_t channel, const scene::Node& shader);

// Inserts `shader` into `owner`'s shader list after `predecessor`, or at the head when that is null.
// On success the list owns it (the argument is emptied) and the inserted node is answered; null
// (and `shader` kept) when `owner` is not a material or shader, `predecessor` is not in its list,
// or `shader` is empty.
scene::Node* insertShader(scene::Node& owner, std::unique_ptr<scene::Node>& shader, const scene::Node* predecessor);
// Takes `shader` out of its owner's shader list and hands it to the caller; null when it is in no
// material's or shader's list.
std::unique_ptr<scene::Node> removeShader(scene::Node& shader);

// The material that owns `shader`: the first material among the nodes that hold it, so a shader
// inside a layer shader (at any depth) answers the material that holds the layer shader. Null when
// no material holds it.
scene::Node* ownerMaterial(const scene::Node& shader);

// Records an update request of a material (counted in its MaterialData).
void updateMaterial(scene::Node& material, bool preview, bool render);
// The updates recorded so far (0 for any other node).
int64_t materialUpdates(const scene::Node& material);

// The colour a material shows without a shader: the colour channel's colour.
Vec3 materialColour(const scene::Node& material);

// The material of `object`: its first texture tag's link, resolved in `document` (null: the
// object's own document); null when it has none or the link does not resolve.
scene::Node* objectMaterial(const scene::Node& object, const scene::Document* document = nullptr);
// Gives `object` a texture tag linking `material` (or points its first texture tag there). False
// when the host has no texture tag kind in `kinds`.
bool setObjectMaterial(const scene::Kinds& kinds, scene::Node& object, const scene::Node& material);

// The render engine of a document's render settings; kRenderEngineStandard when none is stored.
int32_t renderEngine(const scene::Document& document);

}  // namespace standin::materials
