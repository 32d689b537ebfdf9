// The host asking a node about its controls: its description, whether a control is enabled, and
// the messages the user interface sends (a pressed button, the node created by an artist).
//
// For a plug-in node each question goes to the plug-in's entry point, which answers through the
// description library of the boundary; a host node answers from its kind's static description.
// All of it runs on the host's one user-interface thread. [ui]
#pragma once

#include <cstdint>
#include <optional>

#include "standin/descriptions/description.h"
#include "standin/scene/node.h"

namespace standin::descriptions {

// Messages the host sends to nodes.
constexpr int32_t kMessageUpdate = 7;          // no data: the node's parameters changed
constexpr int32_t kMessageCommand = 18;        // data: a KhDescId*, the pressed control
constexpr int32_t kMessageCreatedByArtist = 22;  // no data: an artist has just created the node

struct DescriptionRequest {
  Description description;
  int32_t flags = 0;    // what the node set; KH_DESCRIPTION_LOADED when it loaded a description
  bool answer = false;  // the node's answer
  bool loaded() const { return (flags & KH_DESCRIPTION_LOADED) != 0; }
};

// Requests `node`'s description, with a single-id filter when `filter` is given. A plug-in node
// fills it through its entry point (which may write initial values of new controls into the
// node's container); a host node, or a plug-in without that entry point, gets its static
// description and the loaded flag (no flag when it has none).
DescriptionRequest requestDescription(scene::Node& node, std::optional<KhDescId> filter = std::nullopt);

// Whether the control `id` of `node` is enabled: the plug-in's answer, true for host nodes.
bool isEnabled(scene::Node& node, const KhDescId& id);

// Sends message `id` with `data` to `node`; the plug-in's answer, true for host nodes.
bool sendMessage(scene::Node& node, int32_t id, void* data);

// Presses the control `id` (message 18 with a pointer to the id). The plug-in's answer.
bool pressControl(scene::Node& node, const KhDescId& id);

}  // namespace standin::descriptions
