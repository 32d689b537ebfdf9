// JSON for descriptions and tracks (the one place that uses nlohmann_json in this part).
//
// A node's tracks are an array, one object per track in the node's order:
//   [{"id": [[10027, 23, 0], [1000, 19, 0]], "name": "Noise Scale . X", "keys": [[0.0, 1.0], [1.0, 2.5]]}]
// "id" holds one to three levels of [id, data type, creator]; "keys" pairs of [time in seconds,
// value]; "name" may be left out (the static description's label, else "Parameter N", is used).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "standin/descriptions/view.h"
#include "standin/scene/node.h"

namespace standin::descriptions {

// The node's tracks as JSON (an empty array when it has none).
nlohmann::json tracksToJson(const scene::Node& node);

// Appends the tracks in `json` to `node`. On a problem nothing is added and `error` names `where`
// (a file and a place in it) and the offending entry.
bool tracksFromJson(scene::Node& node, const nlohmann::json& json, const std::string& where, std::string& error);

// The described controls of a node as JSON (what `korvelin describe --json` prints).
nlohmann::json viewToJson(const NodeView& view);

}  // namespace standin::descriptions
