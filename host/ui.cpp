/*
 * Forwards message boxes, file opening, render settings, redraws and track access to the host's UI
 * and track tables. Each call looks its table up again by id and checks the slot, so a host
 * without the table or the function gives 0, false, null, an empty string or no action instead of
 * a call through a null pointer.
 */
#include "host/ui.h"

namespace host {
namespace {
const KhUiTable* ui() noexcept { return static_cast<const KhUiTable*>(findLibrary(KH_TABLE_UI)); }
const KhTrackTable* tracks() noexcept { return static_cast<const KhTrackTable*>(findLibrary(KH_TABLE_TRACK)); }
}  // namespace

int32_t ShowMessageBox(const String& text, int32_t flags) noexcept {
  auto f = slot(ui(), &KhUiTable::message_box);
  return f ? f(text.get(), flags) : 0;
}

bool OpenFile(const std::string& path) noexcept {
  auto f = slot(ui(), &KhUiTable::open_file);
  return f && f(path.c_str());
}

Node RenderSettings(const Document& document) noexcept {
  auto f = slot(ui(), &KhUiTable::render_settings);
  return Node((f && document) ? f(document.get()) : nullptr);
}

void Refresh(int32_t flags) noexcept {
  if (auto f = slot(ui(), &KhUiTable::refresh)) f(flags);
}

Node FirstTrack(const Node& node) noexcept {
  auto f = slot(tracks(), &KhTrackTable::first_track);
  return Node((f && node) ? f(node.get()) : nullptr);
}

Node FindTrack(const Node& node, const KhDescId& id) noexcept {
  auto f = slot(tracks(), &KhTrackTable::find_track);
  return Node((f && node) ? f(node.get(), &id) : nullptr);
}

String TrackInfoText(const Node& track, int32_t key, bool reading) noexcept {
  auto f = slot(tracks(), &KhTrackTable::info_text);
  // The text is requested only when String::canTakeOver holds; otherwise the host's result would
  // have no owner here.
  return (f && track && String::canTakeOver()) ? String::adopt(f(track.get(), key, reading)) : String();
}

void ReleaseTrack(const Node& track) noexcept {
  auto f = slot(tracks(), &KhTrackTable::release_track);
  if (f && track) f(track.get());
}

}  // namespace host
