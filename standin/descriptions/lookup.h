// Parameters of a node by the names people use: what scene files and the CLI address parameters
// with. A key is a numeric id ("2008"), a symbolic name from the description ("ROCK_SEED") or a
// label ("Seed"); the node's description (static, and the dynamic elements a plug-in adds) says
// which parameter it is and what it stores.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/descriptions/description.h"
#include "standin/resources/resource.h"
#include "standin/scene/document.h"
#include "standin/scene/kinds.h"
#include "standin/scene/node.h"

namespace standin::descriptions {

// The group that holds a generator's noise layer groups: layer n is its n-th group, in order.
constexpr int32_t kLayersGroup = 10000;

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
// whose description groups its layers: requests the node's full description (which writes the
// initial values of layers that have none yet) and looks in the layer-th group under kLayersGroup.
// Nullopt with a message naming the layer and the key when there is none. [ui]
std::optional<ParameterRef> findLayerParameter(scene::Node& node, int layer, const std::string& key,
                                               std::string& error);

// The most noise layers this host lets a generator have. A generator's description, build and
// render each loop over its layers, so a count from a file (2147483647 in a few bytes) would hold
// the host for as long as the count says; scene files and button presses past it are refused.
constexpr int32_t kMaxNoiseLayers = 1000;

// Whether `ref` is a generator's count of noise layers: an integer whose symbolic name ends in
// "LAYER_COUNT".
bool countsLayers(const ParameterRef& ref);
// The number of noise layers `node` says it has (its layer count parameter); nullopt when its
// description has no such parameter.
std::optional<int32_t> layerCountOf(const scene::Node& node);

// The noise layers' parameters of one generator, from one description request: looking up every
// key of every layer costs one request instead of one per key. The index is valid while the
// node's layer count stays as it was. [ui]
class LayerParameters {
 public:
  // Requests `node`'s full description once.
  explicit LayerParameters(scene::Node& node);
  LayerParameters(const LayerParameters&) = delete;
  LayerParameters& operator=(const LayerParameters&) = delete;
  // As findLayerParameter. `limits` (may be null) receives the element's range and cycle as its
  // description gives them, in the form scene files check values with.
  std::optional<ParameterRef> find(int layer, const std::string& key, std::string& error,
                                   resources::StaticElement* limits = nullptr) const;
  std::size_t layers() const { return groups_.size(); }

 private:
  std::string who_;
  Description description_;
  std::vector<std::vector<const Element*>> groups_;  // the elements of layer n at n - 1
};

// Creates a node of `type` in `document` as an artist does: the node is created and inserted, it
// receives the creation message, and its description is requested once (which writes the
// initial values of what the description adds). Null with a message on failure. [ui]
scene::Node* createAsArtist(const scene::Kinds& kinds, scene::Document& document, int32_t type, std::string& error);

}  // namespace standin::descriptions
