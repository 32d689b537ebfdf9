// KH_TABLE_TRACK: a node's animation tracks (descriptions/tracks.h holds the track model).
#include "standin/descriptions/tracks.h"
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

KhNode* firstTrack(const KhNode* n) noexcept {
  if (n == nullptr || node(n)->tracks().empty()) return nullptr;
  return handle(node(n)->tracks().front().get());
}

KhNode* findTrack(const KhNode* n, const KhDescId* id) noexcept {
  if (n == nullptr || id == nullptr) return nullptr;
  return handle(descriptions::findTrack(*node(n), *id));
}

KhString* infoText(const KhNode* track, int32_t, bool) noexcept {
  if (track == nullptr) return newString("");
  return guard<KhString*>(nullptr, [&] { return newString(descriptions::trackInfoText(*node(track))); });
}

void releaseTrack(KhNode* track) noexcept {
  if (track == nullptr || node(track)->kind().family != scene::Family::Track) return;
  guardVoid([&] {
    Host* host = Host::current();
    if (host != nullptr) host->ui().releasedTracks.push_back(node(track)->name());
    // Only a track that sits in a node's list is freed here: that node owned it.
    std::unique_ptr<scene::Node> owned = node(track)->detach();
    owned.reset();
  });
}

}  // namespace

const KhTrackTable& trackTable() {
  static const KhTrackTable table = {sizeof(KhTrackTable), firstTrack, findTrack, infoText, releaseTrack};
  return table;
}

}  // namespace standin::plugins::tables
