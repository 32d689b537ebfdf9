// The registry of custom data hooks, and the hook of field lists.
#include <cmath>

#include "standin/fields/fields.h"
#include "host/abi/kh_gradient.h"
#include "standin/scenefile/scenefile.h"

namespace standin::scenefile {

// Registering a type again replaces its earlier hook, so the last call for an id wins.
void CustomTypes::add(int32_t type, CustomTypeHook hook) { hooks_[type] = std::move(hook); }

// The pointer leads into the registry's own entry, so it must not outlive the registry. An
// unregistered type gives null, which callers have to test before use.
const CustomTypeHook* CustomTypes::find(int32_t type) const {
  auto it = hooks_.find(type);
  return it == hooks_.end() ? nullptr : &it->second;
}

// Scans the hooks and compares names exactly, case included. Since 0 stands for "not found", a
// hook registered under id 0 could not be told from a miss.
int32_t CustomTypes::findByName(const std::string& name) const {
  for (const auto& [type, hook] : hooks_) {
    if (hook.name == name) return type;
  }
  return 0;
}

namespace {

// Fills a local list and stops at the first bad layer with null and a message, so a caller gets a
// whole list or nothing. Keys a layer leaves out keep the FieldLayer defaults, so {} is accepted
// as a layer.
std::unique_ptr<scene::CustomData> readFieldList(const Json& v, const LinkContext& links, std::string& error) {
  if (!v.isArray()) {
    error = "expected a field list (an array of layers), got " + v.describe();
    return nullptr;
  }
  fields::FieldList list;
  for (std::size_t i = 0; i < v.items().size(); ++i) {
    const Json& j = v.items()[i];
    const std::string where = "field layer " + std::to_string(i + 1) + ": ";
    if (!j.isObject()) {
      error = where + "expected an object, got " + j.describe();
      return nullptr;
    }
    fields::FieldLayer layer;
    for (const auto& [key, value] : j.members()) {
      if (key == "object") {
        // An explicit null counts as no object: the link stays as default-constructed and nothing
        // is resolved.
        if (value.isNull()) continue;
        if (!value.isString()) {
          error = where + "\"object\": expected the path of a field object, got " + value.describe();
          return nullptr;
        }
        auto link = links.resolve(value.asString(), error);
        if (!link) {
          error = where + "\"object\": " + error;
          return nullptr;
        }
        layer.object = *link;
      } else if (key == "mode") {
        // The string test has to come first, because asString() throws on any other kind.
        if (!value.isString() || !fields::blendModeFromName(value.asString(), layer.mode)) {
          error = where + "\"mode\": expected normal, add, subtract, multiply, max or min, got " + value.describe();
          return nullptr;
        }
      } else if (key == "strength") {
        if (!value.isNumber()) {
          error = where + "\"strength\": expected a number, got " + value.describe();
          return nullptr;
        }
        layer.strength = value.asNumber();
      } else if (key == "enabled") {
        if (!value.isBool()) {
          error = where + "\"enabled\": expected true or false, got " + value.describe();
          return nullptr;
        }
        layer.enabled = value.asBool();
      } else {
        error = where + "unknown key \"" + key + "\" (object, mode, strength, enabled)";
        return nullptr;
      }
    }
    list.add(layer);
  }
  return std::make_unique<fields::FieldListData>(std::move(list));
}

bool writeFieldList(const scene::CustomData& data, const LinkContext& links, Json& out, std::string& error) {
  // The static_cast below relies on this type check alone.
  if (data.type() != fields::kFieldListType) {
    error = "not a field list";
    return false;
  }
  const auto& list = static_cast<const fields::FieldListData&>(data).value();
  out = Json::array();
  for (std::size_t i = 0; i < list.layers().size(); ++i) {
    const fields::FieldLayer& l = list.layers()[i];
    // JSON has no form for NaN or infinity. writeJson would turn them into null, which
    // readFieldList refuses as a strength.
    if (!std::isfinite(l.strength)) {
      error = "field layer " + std::to_string(i + 1) + ": the strength is not finite";
      return false;
    }
    // All four keys are written even at default values, so reading the layer back does not depend
    // on the defaults.
    Json j = Json::object();
    j.set("object", links.pathOf(l.object));
    j.set("mode", Json(std::string(fields::blendModeName(l.mode))));
    j.set("strength", Json(l.strength));
    j.set("enabled", Json(l.enabled));
    out.push(std::move(j));
  }
  return true;
}

}  // namespace

CustomTypeHook fieldListHook() { return {"field list", readFieldList, writeFieldList}; }

// Each call builds a separate registry, so a caller can add types to its own without affecting
// others.
CustomTypes standardCustomTypes() {
  CustomTypes types;
  types.add(fields::kFieldListType, fieldListHook());
  types.add(KH_CUSTOM_GRADIENT, gradientHook());
  return types;
}

}  // namespace standin::scenefile
