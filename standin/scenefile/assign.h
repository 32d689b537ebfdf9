// Setting one parameter of a node the way a scene file sets it: addressed by symbolic name, label
// or numeric id through the node's description, the value checked against the stored type and the
// limits the description gives, with the same messages. Scene files and the command line's
// "Object.Control=value" both go through here, so a value is accepted or refused alike by both.
#pragma once

#include <cstdint>
#include <string>

#include "standin/descriptions/lookup.h"
#include "standin/scene/document.h"
#include "standin/scene/node.h"
#include "standin/scenefile/json.h"
#include "standin/scenefile/scenefile.h"

namespace standin::scenefile {

// Sets parameter `key` of `node` from `value`, an explicitly typed value ({"type": "int", "value":
// 3}) included. False with the message (without the place) on failure; nothing is set then. [ui]
bool assignParameter(scene::Node& node, const std::string& key, const Json& value, const CustomTypes& types,
                     const LinkContext& links, std::string& error);

// The same for parameter `key` (label or id) of noise layer `layer` (1-based) of a generator, looked
// up in `index` (the generator's layer parameters) and held to its element's range and cycle. [ui]
bool assignLayerParameter(const descriptions::LayerParameters& index, scene::Node& node, int layer,
                          const std::string& key, const Json& value, const CustomTypes& types,
                          const LinkContext& links, std::string& error);

// The JSON a value typed on a command line stands for, read for a parameter that stores
// `storedType` (a KH_DATA_* or custom type id): a string parameter takes the text as it is; "80%"
// is the fraction 0.8; "on"/"off", "yes"/"no" are booleans; "1,2,3" is a vector; other text is read
// as JSON, and what is not JSON stays a string (a cycle's label, a link's path), for the parameter's
// own check to accept or name.
Json valueFromText(const std::string& text, int32_t storedType);

// Sets parameter `key` of `node` (or, for a key "Layer N.Control", that control of its N-th noise
// layer) from command-line text. False with the message on failure. [ui]
bool assignParameterText(scene::Document& document, scene::Node& node, const std::string& key,
                         const std::string& text, const CustomTypes& types, std::string& error);

}  // namespace standin::scenefile
