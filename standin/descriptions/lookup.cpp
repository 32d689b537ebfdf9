#include "standin/descriptions/lookup.h"

#include <cstdlib>
#include <vector>

#include "standin/descriptions/request.h"
#include "standin/scene/kinds.h"

namespace standin::descriptions {

std::optional<ParameterRef> findParameter(const scene::Node& node, const std::string& key, std::string& error) {
  const auto& d = node.kind().staticDescription;
  if (d) {
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    for (const auto& e : d->elements) {
      const bool byId = !key.empty() && *end == '\0' && e.id == id;
      if (byId || (!e.name.empty() && e.name == key) || (!e.label.empty() && e.label == key)) {
        return ParameterRef{e.id, e.storedType, e.label, e.name};
      }
    }
  }
  error = "\"" + node.kind().name + "\" has no parameter \"" + key + "\"";
  return std::nullopt;
}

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
  scene::Node* node = document.objects().insertChild(std::move(made));
  sendMessage(*node, kMessageCreatedByArtist, nullptr);
  // The first request writes the initial values of what the description adds (the noise layers).
  requestDescription(*node);
  return node;
}

}  // namespace standin::descriptions
