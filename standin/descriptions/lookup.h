// Parameters of a node by the names people use: what scene files and the CLI address parameters
// with. A key is a numeric id ("2008"), a symbolic name from the description ("ROCK_SEED") or a
// label ("Seed"); the node's description (static, and the dynamic elements a plug-in adds) says
// which parameter it is and what it stores.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "standin/scene/document.h"
#include "standin/scene/node.h"

namespace standin::descriptions {

struct ParameterRef {
  int32_t id = 0;
  int32_t storedType = 0;  // KH_DATA_* or a custom type id; 0 when the element stores nothing
  std::string label;
  std::string name;
};

// The parameter of `node` that `key` names among its static description. Nullopt with a message in
// `error` when there is none.
std::optional<ParameterRef> findParameter(const scene::Node& node, const std::string& key, std::string& error);

// The parameter `key` (an element's label or id) of noise layer `layer` (1-based) of a generator
// whose description groups its layers. Nullopt with a message in `error` when there is none.
std::optional<ParameterRef> findLayerParameter(scene::Node& node, int layer, const std::string& key,
                                               std::string& error);

// Creates a node of `type` in `document` as an artist does: the node is created and inserted, it
// receives the creation message, and its description is requested once (which writes the
// initial values of what the description adds). Null with a message on failure.
scene::Node* createAsArtist(const scene::Kinds& kinds, scene::Document& document, int32_t type, std::string& error);

}  // namespace standin::descriptions
