// One parameter set as a scene file sets it; see assign.h.
#include "standin/scenefile/assign.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <charconv>

#include "host/abi/kh_container.h"
#include "standin/descriptions/lookup.h"
#include "standin/scenefile/links.h"
#include "standin/scenefile/values.h"

namespace standin::scenefile {
namespace {

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "80%" as 0.8; nullopt for anything else.
std::optional<double> percent(const std::string& t) {
  if (t.size() < 2 || t.back() != '%') return std::nullopt;
  const std::string digits = trim(t.substr(0, t.size() - 1));
  // strtod in the C locale (the program never sets another), held to what from_chars takes: a
  // sign or a digit or a point first, the whole text consumed. libc++ has no from_chars for double.
  if (digits.empty() || std::strchr("-.0123456789", digits.front()) == nullptr) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(digits.c_str(), &end);
  if (errno == ERANGE || end != digits.c_str() + digits.size()) return std::nullopt;
  return v / 100.0;
}

// A layer count past what the host takes is refused where it is written.
bool checkLayerCount(const scene::Node& node, const descriptions::ParameterRef& ref, std::string& error) {
  if (!descriptions::countsLayers(ref)) return true;
  const int32_t count = node.params().getInt32(ref.id, 0);
  if (count <= descriptions::kMaxNoiseLayers) return true;
  error = std::to_string(count) + " noise layers, more than the " + std::to_string(descriptions::kMaxNoiseLayers) +
          " this host takes";
  return false;
}

}  // namespace

bool assignParameter(scene::Node& node, const std::string& key, const Json& value, const CustomTypes& types,
                     const LinkContext& links, std::string& error) {
  const auto id = numericKey(key);
  if (id && isTypedValue(value)) {
    std::string unknown;
    if (!descriptions::findParameter(node, key, unknown)) {
      // An explicitly typed value under an id the description does not know: stored as it says.
      return readTypedValue(node.params(), *id, value, types, links, error);
    }
    // A parameter the description knows is held to its stored type and limits however it is
    // written: the typed value's type must match, and its value is read as a plain one.
    scene::Container scratch;
    if (!readTypedValue(scratch, *id, value, types, links, error)) return false;
    auto known = descriptions::findParameter(node, key, error);
    if (scratch.storedType(*id) != known->storedType) {
      error = "the typed value's type does not match what the parameter stores";
      return false;
    }
    const auto& description = node.kind().staticDescription;
    const resources::StaticElement* element = description ? description->find(known->id) : nullptr;
    if (!readDescribedValue(node.params(), known->id, known->storedType, element, *value.find("value"), types, links,
                            error)) {
      return false;
    }
    return checkLayerCount(node, *known, error);
  }
  auto ref = descriptions::findParameter(node, key, error);
  if (!ref) {
    error = "no such parameter: " + error +
            (id ? " (a value under an id the description does not know is written typed: "
                  "{\"type\": \"int\", \"value\": 3})"
                : "");
    return false;
  }
  const auto& description = node.kind().staticDescription;
  const resources::StaticElement* element = description ? description->find(ref->id) : nullptr;
  if (!readDescribedValue(node.params(), ref->id, ref->storedType, element, value, types, links, error)) return false;
  return checkLayerCount(node, *ref, error);
}

bool assignLayerParameter(const descriptions::LayerParameters& index, scene::Node& node, int layer,
                          const std::string& key, const Json& value, const CustomTypes& types,
                          const LinkContext& links, std::string& error) {
  // A layer's value is held to the range and cycle its element has in the description, as
  // `describe` shows them, however it is written.
  resources::StaticElement limits;
  auto ref = index.find(layer, key, error, &limits);
  if (!ref) return false;
  const Json* plain = &value;
  if (isTypedValue(value) && numericKey(key)) {
    scene::Container scratch;
    if (!readTypedValue(scratch, ref->id, value, types, links, error)) return false;
    if (scratch.storedType(ref->id) != ref->storedType) {
      error = "the typed value's type does not match what the parameter stores";
      return false;
    }
    plain = value.find("value");
  }
  return readDescribedValue(node.params(), ref->id, ref->storedType, &limits, *plain, types, links, error);
}

Json valueFromText(const std::string& text, int32_t storedType) {
  if (storedType == KH_DATA_STRING) return Json(text);
  const std::string t = trim(text);
  if (storedType == KH_DATA_BOOL) {
    const std::string w = lower(t);
    if (w == "true" || w == "on" || w == "yes") return Json(true);
    if (w == "false" || w == "off" || w == "no") return Json(false);
    return Json(t);
  }
  if (storedType == KH_DATA_LINK && (t.empty() || t == "null")) return Json(nullptr);
  if (const auto p = percent(t)) return Json(*p);
  if (storedType == KH_DATA_VECTOR && !t.empty() && t.front() != '[') {
    Json::Array components;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = t.find(',', start);
      components.push_back(valueFromText(t.substr(start, comma - start), KH_DATA_FLOAT));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (components.size() == 3) return Json(std::move(components));
    return Json(t);
  }
  Json parsed;
  std::string ignored;
  if (!t.empty() && parseJson(t, parsed, ignored)) return parsed;
  return Json(t);
}

bool assignParameterText(scene::Document& document, scene::Node& node, const std::string& key,
                         const std::string& text, const CustomTypes& types, std::string& error) {
  const DocumentLinks links(document);
  // "Layer 2.Strength": a control of the second noise layer.
  if (key.rfind("Layer ", 0) == 0) {
    const std::size_t dot = key.find('.');
    int layer = 0;
    const char* first = key.data() + 6;
    const char* last = key.data() + (dot == std::string::npos ? key.size() : dot);
    const auto r = std::from_chars(first, last, layer);
    if (dot != std::string::npos && r.ec == std::errc() && r.ptr == last && layer >= 1) {
      const std::string control = key.substr(dot + 1);
      const descriptions::LayerParameters index(node);
      auto ref = index.find(layer, control, error);
      if (!ref) return false;
      return assignLayerParameter(index, node, layer, control, valueFromText(text, ref->storedType), types, links,
                                  error);
    }
  }
  std::string unknown;
  const auto ref = descriptions::findParameter(node, key, unknown);
  const Json value = valueFromText(text, ref ? ref->storedType : KH_DATA_NONE);
  return assignParameter(node, key, value, types, links, error);
}

}  // namespace standin::scenefile
