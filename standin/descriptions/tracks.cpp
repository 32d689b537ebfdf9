/*
 * Builds, names and finds animation tracks, which are nodes carrying a TrackData payload.
 * addParameterTracks ties the steps together: it requests the description, resolves the key,
 * derives one id per animated value, then names and inserts a track for each. findTrack and
 * trackInfoText read the payload through trackData, which yields null for other nodes.
 */
#include "standin/descriptions/tracks.h"

#include "standin/descriptions/request.h"

namespace standin::descriptions {

std::shared_ptr<const scene::NodeKind> trackKind() {
  // Built once and never changed: every track node shares it.
  static const std::shared_ptr<const scene::NodeKind> kind = [] {
    scene::NodeKind k;
    k.type = kTrackType;
    k.name = "Track";
    k.family = scene::Family::Track;
    return std::make_shared<const scene::NodeKind>(std::move(k));
  }();
  return kind;
}

std::unique_ptr<scene::Node> makeTrack(const KhDescId& id, std::string name, std::vector<Key> keys) {
  std::unique_ptr<scene::Node> track = scene::Node::create(trackKind());
  auto data = std::make_unique<TrackData>();
  data->id = id;
  data->keys = std::move(keys);
  track->setData(std::move(data));
  track->setName(std::move(name));
  return track;
}

const TrackData* trackData(const scene::Node& track) {
  if (track.kind().family != scene::Family::Track) return nullptr;
  return track.dataAs<TrackData>();
}

std::string trackName(const Description& description, const KhDescId& id) {
  const int32_t first = id.depth > 0 ? id.level[0].id : 0;
  const Element* e = description.find(first);
  std::string label = e ? e->label() : std::string();
  if (label.empty()) label = "Parameter " + std::to_string(first);
  // A component suffix is added for vectors and for unknown elements, while a known plain
  // parameter keeps its bare label even with a two-level id. Without an element, id 10027 with
  // component kVectorX becomes "Parameter 10027 . X".
  if (id.depth >= 2 && (e == nullptr || e->dtype() == KH_DTYPE_VECTOR)) {
    switch (id.level[1].id) {
      case kVectorX: return label + " . X";
      case kVectorY: return label + " . Y";
      case kVectorZ: return label + " . Z";
      default: return label + " . " + std::to_string(id.level[1].id);
    }
  }
  return label;
}

scene::Node* findTrack(const scene::Node& node, const KhDescId& id) {
  if (id.depth < 1 || id.depth > 3) return nullptr;
  for (const auto& t : node.tracks()) {
    const TrackData* d = trackData(*t);
    if (d == nullptr || d->id.depth < 1 || d->id.level[0].id != id.level[0].id) continue;
    // A one-level id matches on the parameter alone, so for a vector it finds whichever
    // component's track comes first. A two-level id passes over tracks that have no component. The
    // third level is not compared.
    if (id.depth >= 2 && (d->id.depth < 2 || d->id.level[1].id != id.level[1].id)) continue;
    return t.get();
  }
  return nullptr;
}

std::string trackInfoText(const scene::Node& track) {
  const TrackData* d = trackData(track);
  const std::size_t keys = d ? d->keys.size() : 0;
  const scene::Node* owner = track.holder();
  return "Track \"" + track.name() + "\" of \"" + (owner ? owner->name() : std::string()) + "\": " +
         std::to_string(keys) + (keys == 1 ? " key" : " keys");
}

std::vector<scene::Node*> addParameterTracks(scene::Node& node, const std::string& key, const std::vector<Key>& keys,
                                             std::string& error) {
  const DescriptionRequest request = requestDescription(node);
  const Element* e = request.description.findByKey(key);
  if (e == nullptr) {
    error = "\"" + node.name() + "\" has no parameter \"" + key + "\" to animate";
    return {};
  }
  // All ids are worked out before anything is inserted, so a type that cannot be animated returns
  // without adding a track.
  std::vector<KhDescId> ids;
  switch (e->dtype()) {
    case KH_DTYPE_VECTOR:
      for (int32_t c : {kVectorX, kVectorY, kVectorZ}) ids.push_back(componentId(e->first(), c));
      break;
    case KH_DTYPE_LONG:
    case KH_DTYPE_REAL:
    case KH_DTYPE_BOOL:
      ids.push_back(descId(e->first(), e->dtype()));
      break;
    default:
      error = "\"" + node.name() + "\": parameter \"" + key + "\" (" + dtypeName(e->dtype()) + ") cannot be animated";
      return {};
  }
  std::vector<scene::Node*> added;
  for (const KhDescId& id : ids) {
    // Each track gets its own copy of the keys, so the three components of a vector start with
    // equal values. No search is made here for a track that already animates the parameter.
    added.push_back(node.insertTrack(makeTrack(id, trackName(request.description, id), keys)));
  }
  return added;
}

}  // namespace standin::descriptions
