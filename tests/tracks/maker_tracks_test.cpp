// The generator's Remove Layer through the real boundary: it logs every track of the node, then
// releases the removed layer's tracks (a vector's X with the Y and Z that follow it) and keeps the rest.
#include <gtest/gtest.h>

#include <algorithm>

#include "standin/descriptions/tracks.h"
#include "tests/descriptions/maker_fixture.h"

namespace {

using namespace standin::descriptions;
using korvelin::test::describe;
using korvelin::test::kAddLayer;
using korvelin::test::kRemoveLayer;
using korvelin::test::layerId;
using korvelin::test::LoadedHost;
using korvelin::test::press;
using standin::scene::Node;

// A track by its description id, "10026" or "10027.1000".
std::string idOf(const Node& track) { return formatId(trackData(track)->id); }

std::vector<std::string> ids(const Node& node) {
  std::vector<std::string> r;
  for (const auto& t : node.tracks()) r.push_back(idOf(*t));
  return r;
}

TEST(MakerTracks, RemoveReleasesOnlyTheLastLayersAnimatedControlsAndLogsEveryTrackFirst) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  press(*maker, kAddLayer);
  press(*maker, kAddLayer);
  describe(*maker);

  // Layers 1 and 3 animated alike, interleaved; Flatten (L+12) and a static parameter too.
  std::string error;
  const std::vector<Key> keys = {{0.0, 0.0}, {1.0, 1.0}};
  for (int32_t n : {1, 3}) {
    for (int32_t k : {4, 5, 6, 7, 8, 12}) {
      ASSERT_FALSE(addParameterTracks(*maker, std::to_string(layerId(n, k)), keys, error).empty()) << error;
    }
  }
  ASSERT_FALSE(addParameterTracks(*maker, "2008", keys, error).empty()) << error;
  ASSERT_FALSE(addParameterTracks(*maker, std::to_string(layerId(2, 6)), keys, error).empty()) << error;

  std::vector<std::string> expectedLog;
  std::vector<std::string> kept;
  std::vector<std::string> released;
  for (const auto& t : maker->tracks()) {
    expectedLog.push_back(trackInfoText(*t));
    const int32_t id = trackData(*t)->id.level[0].id;
    const bool removed = id >= layerId(3, 4) && id <= layerId(3, 8);
    if (removed) {
      released.push_back(t->name());
    } else {
      kept.push_back(idOf(*t));
    }
  }
  ASSERT_EQ(released.size(), 7u);

  h.host.log().clear();
  press(*maker, kRemoveLayer);
  EXPECT_EQ(h.host.log().texts(), expectedLog) << "one line per track, all written before any was removed";
  std::vector<std::string> got = h.host.ui().releasedTracks;
  std::sort(got.begin(), got.end());
  std::sort(released.begin(), released.end());
  EXPECT_EQ(got, released);
  EXPECT_EQ(ids(*maker), kept);
  EXPECT_EQ(maker->params().getInt32(korvelin::test::kLayerCount), 2);
  EXPECT_FALSE(maker->params().getBool(layerId(3, 3), false)) << "the removed layer is no longer initialised";
}

}  // namespace
