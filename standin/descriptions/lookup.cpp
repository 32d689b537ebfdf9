#include "standin/descriptions/lookup.h"

#include <cstdlib>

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
  error = "\"" + node.kind().name + "\": layer " + std::to_string(layer) + " parameter \"" + key +
          "\" cannot be resolved (no description service)";
  return std::nullopt;
}

scene::Node* createAsArtist(const scene::Kinds& kinds, scene::Document& document, int32_t type, std::string& error) {
  auto node = kinds.create(type);
  if (!node) {
    error = "cannot create a node of type " + std::to_string(type);
    return nullptr;
  }
  return document.objects().insertChild(std::move(node));
}

}  // namespace standin::descriptions
