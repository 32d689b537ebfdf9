// Animation tracks: a track is a node of family Track in the track list of the node it animates
// (scene::Node::tracks), for one parameter's description id, holding keys (time in seconds, value).
// A vector parameter is animated per component: one track for each of (param, 23)(1000/1001/1002,
// 19). Tracks are named from the description's labels: a plain parameter's track by its label
// ("Strength"), a component's by label, " . " and the component's letter ("Noise Scale . X").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/abi/kh_types.h"
#include "standin/descriptions/description.h"
#include "standin/scene/node.h"

namespace standin::descriptions {

// The node type of animation tracks (the host's own id).
constexpr int32_t kTrackType = 7100;

struct Key {
  double time = 0.0;   // seconds
  double value = 0.0;  // the parameter's (or component's) value at that time
  bool operator==(const Key&) const = default;
};

// The payload of a track node.
class TrackData final : public scene::NodeData {
 public:
  KhDescId id{};
  std::vector<Key> keys;  // in the order they were set
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<TrackData>(*this); }
};

// The host's kind of track node (family Track). Shared and immutable.
std::shared_ptr<const scene::NodeKind> trackKind();

// A new track for `id` with `keys`, named `name`; not in any node yet.
std::unique_ptr<scene::Node> makeTrack(const KhDescId& id, std::string name, std::vector<Key> keys);

// The payload of `track`; null when it is not a track or holds none.
const TrackData* trackData(const scene::Node& track);

// The name a track for `id` gets from `description`: the element's label (with " . X/Y/Z" for a
// vector component); "Parameter 10027" when the description has no such element.
std::string trackName(const Description& description, const KhDescId& id);

// The node's track for `id`: the first whose first level has the same id and, when `id` has a
// second level, the same second level. Null when none.
scene::Node* findTrack(const scene::Node& node, const KhDescId& id);

// `Track "Noise Scale . X" of "Korvelin Maker": 2 keys`.
std::string trackInfoText(const scene::Node& track);

// Adds tracks to `node` for the parameter `key` (its label, symbolic name or id, as the node's
// description names it): one track, or one per component for a vector, each holding `keys`.
// Requests the node's description. Empty with a message in `error` when the parameter does not
// exist or stores nothing that can be animated.
std::vector<scene::Node*> addParameterTracks(scene::Node& node, const std::string& key, const std::vector<Key>& keys,
                                             std::string& error);

}  // namespace standin::descriptions
