/*
 * Turns a key typed by a person into a parameter's id and stored type. Lookups in the static
 * description read the node's kind directly; layer lookups first call requestDescription, because
 * the layers are groups among the described elements under kLayersGroup. LayerParameters and
 * findLayerParameter match keys the same way, but the class keeps one description and an index
 * into it. createAsArtist takes a new node through insertion, the creation message and a first
 * request, in that order.
 */
#include "standin/descriptions/lookup.h"

#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/abi/kh_container.h"

#include "standin/descriptions/request.h"
#include "standin/scene/kinds.h"

namespace standin::descriptions {

// Elements are tried in description order and the first match wins, so an earlier element's label
// can win over a later element's id. Empty names and labels are skipped, which keeps an empty key
// from matching an unnamed element.
std::optional<ParameterRef> findParameter(const scene::Node& node, const std::string& key, std::string& error) {
  const auto& d = node.kind().staticDescription;
  if (d) {
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    for (const auto& e : d->elements) {
      // The key counts as an id only if strtol consumed all of it: "2008" leaves end at the
      // terminator, while "2008x" stops at the x and can match only as text. An empty key would
      // parse as 0 with end at the terminator, hence the separate test.
      const bool byId = !key.empty() && *end == '\0' && e.id == id;
      if (byId || (!e.name.empty() && e.name == key) || (!e.label.empty() && e.label == key)) {
        return ParameterRef{e.id, e.storedType, e.label, e.name};
      }
    }
  }
  error = "\"" + node.kind().name + "\" has no parameter \"" + key + "\"";
  return std::nullopt;
}

bool countsLayers(const ParameterRef& ref) {
  constexpr std::string_view kSuffix = "LAYER_COUNT";
  // The size test must come first, or the subtraction would wrap for short names.
  // "ROCK_LAYER_COUNT" has 16 characters and the suffix 11, so the comparison starts at position
  // 5.
  return ref.storedType == KH_DATA_INT32 && ref.name.size() >= kSuffix.size() &&
         ref.name.compare(ref.name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::optional<int32_t> layerCountOf(const scene::Node& node) {
  const auto& d = node.kind().staticDescription;
  if (!d) return std::nullopt;
  for (const auto& e : d->elements) {
    if (countsLayers(ParameterRef{e.id, e.storedType, e.label, e.name})) return node.params().getInt32(e.id, 0);
  }
  return std::nullopt;
}

namespace {

// A setting of any other stored type gives nullopt, which keeps "no limit" distinct from a limit
// of 0.
std::optional<double> limit(const scene::Container& s, int32_t id) {
  switch (s.storedType(id)) {
    case KH_DATA_INT32: return s.getInt32(id);
    case KH_DATA_FLOAT: return s.getFloat(id);
    case KH_DATA_VECTOR: return s.getVector(id).x;  // a vector control's limits apply per component
    default: return std::nullopt;
  }
}

}  // namespace

// groups_ holds pointers into description_, so the description has to live as long as the index;
// this is also why the class cannot be copied.
LayerParameters::LayerParameters(scene::Node& node)
    : who_("\"" + node.name() + "\""), description_(requestDescription(node).description) {
  std::vector<int32_t> ids;
  for (const Element* e : description_.children(kLayersGroup)) {
    if (e->dtype() == KH_DTYPE_GROUP) ids.push_back(e->first());
  }
  groups_.resize(ids.size());
  // One pass over the elements sorts them into their layer.
  std::unordered_map<int32_t, std::size_t> layerOf;
  // Position in ids is the layer number minus one. emplace keeps the first position if a group id
  // occurs twice.
  for (std::size_t i = 0; i < ids.size(); ++i) layerOf.emplace(ids[i], i);
  for (const Element& e : description_.elements()) {
    // Only direct children of a layer group are indexed; an element inside a nested group has that
    // group as its parent and is passed over.
    if (auto it = layerOf.find(e.parentId()); it != layerOf.end()) groups_[it->second].push_back(&e);
  }
}

std::optional<ParameterRef> LayerParameters::find(int layer, const std::string& key, std::string& error,
                                                  resources::StaticElement* limits) const {
  // Testing for less than 1 first keeps a negative layer from becoming a huge unsigned number in
  // the cast. With 3 groups, layers 1 to 3 pass and layer 3 reads groups_[2].
  if (layer < 1 || static_cast<std::size_t>(layer) > groups_.size()) {
    error = who_ + " has no noise layer " + std::to_string(layer) + " (it has " + std::to_string(groups_.size()) +
            (groups_.size() == 1 ? " layer" : " layers") + ", counted from 1) for parameter \"" + key + "\"";
    return std::nullopt;
  }
  char* end = nullptr;
  const long id = std::strtol(key.c_str(), &end, 10);
  const bool numeric = !key.empty() && *end == '\0';
  for (const Element* e : groups_[static_cast<std::size_t>(layer) - 1]) {
    // Unlike findParameter, this compares only the id and the label; the symbolic name is returned
    // but is not a way to find the element.
    if ((numeric && e->first() == id) || (!key.empty() && e->label() == key)) {
      // Written only on a match, and from a fresh element, so a caller that reuses one object gets
      // no cycle entries from the previous key. On failure the object stays as it was.
      if (limits != nullptr) {
        *limits = resources::StaticElement{};
        limits->id = e->first();
        limits->label = e->label();
        limits->min = limit(e->settings, kSettingMin);
        limits->max = limit(e->settings, kSettingMax);
        if (const scene::Container* cycle = e->settings.getContainer(kSettingCycle)) {
          for (const auto& [value, label] : cycle->values()) {
            const std::string* text = label.as<std::string>();
            limits->cycle.emplace_back(value, text ? *text : std::string());
          }
        }
      }
      return ParameterRef{e->first(), storedTypeOf(e->dtype()), e->label(), e->name};
    }
  }
  error = who_ + ": noise layer " + std::to_string(layer) + " has no parameter \"" + key + "\"";
  return std::nullopt;
}

// Each call makes its own request, so use LayerParameters for many keys. The result holds copies
// of the strings and outlives the local description.
std::optional<ParameterRef> findLayerParameter(scene::Node& node, int layer, const std::string& key,
                                               std::string& error) {
  const DescriptionRequest request = requestDescription(node);
  const Description& d = request.description;
  std::vector<const Element*> layers;
  for (const Element* e : d.children(kLayersGroup)) {
    if (e->dtype() == KH_DTYPE_GROUP) layers.push_back(e);
  }
  const std::string who = "\"" + node.name() + "\"";
  if (layer < 1 || static_cast<std::size_t>(layer) > layers.size()) {
    error = who + " has no noise layer " + std::to_string(layer) + " (it has " + std::to_string(layers.size()) +
            (layers.size() == 1 ? " layer" : " layers") + ", counted from 1) for parameter \"" + key + "\"";
    return std::nullopt;
  }
  const int32_t group = layers[static_cast<std::size_t>(layer) - 1]->first();
  char* end = nullptr;
  const long id = std::strtol(key.c_str(), &end, 10);
  const bool numeric = !key.empty() && *end == '\0';
  for (const Element* e : d.children(group)) {
    if ((numeric && e->first() == id) || (!key.empty() && e->label() == key)) {
      return ParameterRef{e->first(), storedTypeOf(e->dtype()), e->label(), e->name};
    }
  }
  error = who + ": noise layer " + std::to_string(layer) + " has no parameter \"" + key + "\"";
  return std::nullopt;
}

scene::Node* createAsArtist(const scene::Kinds& kinds, scene::Document& document, int32_t type, std::string& error) {
  auto made = kinds.create(type);
  if (!made) {
    const auto kind = kinds.find(type);
    error = kind ? "cannot create a \"" + kind->name + "\" (its plug-in refused or ran out of memory)"
                 : "the host knows no node type " + std::to_string(type);
    return nullptr;
  }
  // The document takes ownership here; the raw pointer returned to the caller does not own the
  // node.
  scene::Node* node = document.objects().insertChild(std::move(made));
  // The answer is not checked: a node that answers false stays in the document and is still
  // returned.
  sendMessage(*node, kMessageCreatedByArtist, nullptr);
  // The first request writes the initial values of what the description adds (the noise layers).
  requestDescription(*node);
  return node;
}

}  // namespace standin::descriptions
