// The nlohmann_json adapter of the descriptions part: tracks to and from JSON, and the described
// controls of a node as JSON.
#include "standin/descriptions/json.h"

#include <cmath>
#include <limits>

#include "standin/descriptions/description.h"
#include "standin/descriptions/tracks.h"

namespace standin::descriptions {
namespace {

using nlohmann::json;

// Writes the form idFromJson reads, data type and creator included. An id without levels gives an
// empty array, which idFromJson refuses.
json idToJson(const KhDescId& id) {
  json levels = json::array();
  for (int i = 0; i < id.depth && i < 3; ++i) levels.push_back({id.level[i].id, id.level[i].dtype, id.level[i].creator});
  return levels;
}

// Reads 64 bits before comparing, so 2147483648 is refused instead of wrapping when narrowed. A
// number written as 1.0 is a float and is refused too.
bool isInt32(const json& v) {
  if (!v.is_number_integer()) return false;
  const auto i = v.get<int64_t>();
  return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
}

bool idFromJson(const json& j, KhDescId& id, std::string& problem) {
  if (!j.is_array() || j.empty() || j.size() > 3) {
    problem = "\"id\" must be an array of one to three levels [id, data type, creator]";
    return false;
  }
  // Clears what the caller passed in, so levels beyond those in the file stay zero. The depth is
  // set last, so after a bad level it is still 0.
  id = KhDescId{};
  for (std::size_t i = 0; i < j.size(); ++i) {
    const json& level = j[i];
    if (!level.is_array() || level.size() != 3 || !isInt32(level[0]) || !isInt32(level[1]) || !isInt32(level[2])) {
      problem = "\"id\" level " + std::to_string(i) + " must be [id, data type, creator] as 32-bit integers";
      return false;
    }
    id.level[i] = {level[0].get<int32_t>(), level[1].get<int32_t>(), level[2].get<int32_t>()};
  }
  id.depth = static_cast<int32_t>(j.size());
  return true;
}

// The name a track gets when the file gives none: from the static description only, so that
// loading a scene never asks a plug-in for its description.
std::string defaultName(const scene::Node& node, const KhDescId& id) {
  // For a kind without a static description, d stays empty and trackName gets nothing but the id
  // to go on.
  Description d;
  if (node.kind().staticDescription) d.loadStatic(*node.kind().staticDescription);
  return trackName(d, id);
}

// Optional members are left out when they have no value, while "hidden" and "enabled" are written
// for each control. Groups recurse through their children, so the JSON nests as the controls do.
json controlToJson(const ControlView& c) {
  json j = {{"id", idToJson(c.id)}, {"type", dtypeName(c.dtype)}, {"label", c.label}};
  if (!c.name.empty()) j["name"] = c.name;
  // The test is for presence, not for the number, so a minimum of 0 is still written.
  if (c.min) j["min"] = *c.min;
  if (c.max) j["max"] = *c.max;
  if (c.step) j["step"] = *c.step;
  if (c.sliderMin) j["sliderMin"] = *c.sliderMin;
  if (c.sliderMax) j["sliderMax"] = *c.sliderMax;
  switch (c.unit) {
    case kUnitPercent: j["unit"] = "percent"; break;
    case kUnitDegree: j["unit"] = "degree"; break;
    case kUnitMeter: j["unit"] = "meter"; break;
    default: break;
  }
  if (!c.cycle.empty()) {
    json cycle = json::array();
    // Pairs in an array keep the cycle's order and its numeric values; a JSON object would turn
    // the values into string keys and sort "10" before "2".
    for (const auto& [value, label] : c.cycle) cycle.push_back({value, label});
    j["cycle"] = cycle;
  }
  if (!c.accept.empty()) j["accept"] = c.accept;
  if (c.columns > 0) j["columns"] = c.columns;
  j["hidden"] = c.hidden;
  j["enabled"] = c.enabled;
  if (!c.value.empty()) j["value"] = c.value;
  if (!c.children.empty()) {
    json children = json::array();
    for (const ControlView& child : c.children) children.push_back(controlToJson(child));
    j["controls"] = children;
  }
  return j;
}

}  // namespace

json tracksToJson(const scene::Node& node) {
  json tracks = json::array();
  for (const auto& t : node.tracks()) {
    const TrackData* d = trackData(*t);
    // An entry of the track list without track data is skipped, so the array can be shorter than
    // the node's list.
    if (d == nullptr) continue;
    json keys = json::array();
    for (const Key& k : d->keys) keys.push_back({k.time, k.value});
    tracks.push_back({{"id", idToJson(d->id)}, {"name", t->name()}, {"keys", keys}});
  }
  return tracks;
}

// Works in two phases: every track is checked and built into a local list, and the node is touched
// only after the last one passes. On failure the node is unchanged and error holds the place, such
// as tracks[0].keys[2], counted from 0.
bool tracksFromJson(scene::Node& node, const json& j, const std::string& where, std::string& error) {
  if (!j.is_array()) {
    error = where + ": \"tracks\" must be an array of tracks";
    return false;
  }
  std::vector<std::unique_ptr<scene::Node>> made;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string place = where + ": tracks[" + std::to_string(i) + "]";
    const json& t = j[i];
    if (!t.is_object()) {
      error = place + ": a track must be an object with \"id\" and \"keys\"";
      return false;
    }
    for (const auto& [member, value] : t.items()) {
      // Refusing unknown members reports a misspelt "key" by its own name, rather than as missing
      // "keys".
      if (member != "id" && member != "name" && member != "keys") {
        error = place + ": unknown member \"" + member + "\" (a track has \"id\", \"name\" and \"keys\")";
        return false;
      }
    }
    KhDescId id{};
    std::string problem;
    if (!t.contains("id")) {
      error = place + ": missing \"id\"";
      return false;
    }
    if (!idFromJson(t["id"], id, problem)) {
      error = place + ": " + problem;
      return false;
    }
    std::string name;
    // Only an absent name gets the default; an empty string in the file is kept as the name.
    if (t.contains("name")) {
      if (!t["name"].is_string()) {
        error = place + ": \"name\" must be a string";
        return false;
      }
      name = t["name"].get<std::string>();
    } else {
      name = defaultName(node, id);
    }
    std::vector<Key> keys;
    // A null pointer lets a missing "keys" and one of the wrong type share a message. An empty
    // array passes and makes a track without keys.
    const json* k = t.contains("keys") ? &t["keys"] : nullptr;
    if (k == nullptr || !k->is_array()) {
      error = place + ": \"keys\" must be an array of [time, value] pairs";
      return false;
    }
    for (std::size_t n = 0; n < k->size(); ++n) {
      const json& key = (*k)[n];
      // The array and size tests must come first, since the later ones index both entries. Order
      // and repeated times are not checked: keys go to makeTrack as listed.
      if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number() ||
          !std::isfinite(key[0].get<double>()) || !std::isfinite(key[1].get<double>())) {
        error = place + ".keys[" + std::to_string(n) + "]: a key must be [time in seconds, value] as finite numbers";
        return false;
      }
      keys.push_back({key[0].get<double>(), key[1].get<double>()});
    }
    made.push_back(makeTrack(id, std::move(name), std::move(keys)));
  }
  // Nothing can be refused by the checks any more, so ownership of the finished tracks passes to
  // the node in file order.
  for (auto& t : made) node.insertTrack(std::move(t));
  return true;
}

// "controls" is written here even when empty, unlike the nested "controls" of a single control,
// which is left out when it has no children.
json viewToJson(const NodeView& view) {
  json controls = json::array();
  for (const ControlView& c : view.controls) controls.push_back(controlToJson(c));
  return {{"name", view.name}, {"kind", view.kind}, {"type", view.type}, {"answer", view.answer},
          {"loaded", view.loaded}, {"controls", controls}};
}

}  // namespace standin::descriptions
