// The user interface and animation tracks, module side.
#pragma once

#include <cstdint>

#include "host/abi/kh_ui.h"
#include "host/node.h"
#include "host/string.h"

namespace host {

// Shows `text` in the host's modal message box; 0 without the call. [ui]
int32_t ShowMessageBox(const String& text, int32_t flags) noexcept;
// Has the system open the file at `path`; false when it cannot. [ui]
bool OpenFile(const std::string& path) noexcept;
// The document's active render settings, or null. [ui]
Node RenderSettings(const Document& document) noexcept;
// Asks the host to redraw. [ui]
void Refresh(int32_t flags) noexcept;

// Animation tracks of a node. [ui]
Node FirstTrack(const Node& node) noexcept;
Node FindTrack(const Node& node, const KhDescId& id) noexcept;
String TrackInfoText(const Node& track, int32_t key, bool reading) noexcept;
void ReleaseTrack(const Node& track) noexcept;

}  // namespace host
