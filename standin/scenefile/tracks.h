// A node's animation tracks in scene files, in the descriptions part's track format (see
// standin/descriptions/json.h), bridged to scene file JSON values.
#pragma once

#include <string>

#include "standin/scene/node.h"
#include "standin/scenefile/json.h"

namespace standin::scenefile {

// The node's tracks as a JSON array (empty when it has none).
Json tracksOf(const scene::Node& node);

// Appends the tracks described by `tracks` to `node`; false with a message naming `where` when
// they are not valid (nothing is added then).
bool readTracks(scene::Node& node, const Json& tracks, const std::string& where, std::string& error);

}  // namespace standin::scenefile
