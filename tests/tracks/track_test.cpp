// Animation tracks in the host: naming from the description, finding by description id, the track
// table the module calls, and tracks to and from JSON.
#include <gtest/gtest.h>

#include "host/abi/kh_ui.h"
#include "standin/descriptions/json.h"
#include "standin/descriptions/tracks.h"
#include "standin/plugins/tables/tables.h"
#include "tests/descriptions/fake_plugin.h"
#include "tests/descriptions/maker_fixture.h"

namespace {

using namespace standin::descriptions;
using korvelin::test::kFakeType;
using standin::scene::Node;

// The host is declared before the document, so it is built first and destroyed last: the node's
// kind comes from the host, and the node must be gone before the host is.
struct TrackHost {
  TrackHost() : host(korvelin::test::quietHost()) {
    // The fake kind has to be known to the host before the next line can create a node of it.
    korvelin::test::addFakeKind(host);
    node = document.objects().insertChild(host.kinds().create(kFakeType));
    // These elements belong to this one node's state, on top of the kind's own parameters such as
    // Count and Offset. Each entry gives id, data type, label and parent, so Strength, Noise Scale
    // and Selection sit under group 10021. The ids follow the generator's layer scheme: layer 1
    // with offset 6 is 10000 + 20 * 1 + 6 = 10026.
    korvelin::test::fakeState(*node)->elements = {
        {10021, KH_DTYPE_GROUP, "Noise Layer", 10000},
        {10026, KH_DTYPE_REAL, "Strength", 10021},
        {10027, KH_DTYPE_VECTOR, "Noise Scale", 10021},
        {10030, KH_DTYPE_LINK, "Selection", 10021},
    };
  }
  // The cast is unchecked, so the table id asked for and the type cast to must stay a pair.
  const KhTrackTable* table() const { return static_cast<const KhTrackTable*>(host.findTable(KH_TABLE_TRACK)); }
  standin::plugins::Host host;
  standin::scene::Document document;
  // Points into the document, which holds the node, so it must not be used once the document is
  // gone.
  Node* node = nullptr;
};

// Names come in the node's track order, so comparing two lists checks the order as well as the
// content.
std::vector<std::string> names(const Node& node) {
  std::vector<std::string> r;
  for (const auto& t : node.tracks()) r.push_back(t->name());
  return r;
}

TEST(Tracks, AreNamedFromTheDescriptionsLabelsWithOnePerVectorComponent) {
  struct Case {
    const char* key;
    std::vector<std::string> names;
  };
  // A key may be a label ("Strength"), an id in decimal ("10027") or a symbolic name
  // ("FAKE_COUNT"). A vector gives three tracks, named label, " . " and component.
  const Case cases[] = {
      {"Strength", {"Strength"}},
      {"10027", {"Noise Scale . X", "Noise Scale . Y", "Noise Scale . Z"}},
      {"FAKE_COUNT", {"Count"}},
      {"Offset", {"Offset . X", "Offset . Y", "Offset . Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A new host for each case, since the names check below reads all tracks of the node and would
    // also see those of earlier cases.
    TrackHost h;
    std::string error;
    const auto added = addParameterTracks(*h.node, c.key, {{0.0, 1.0}, {1.0, 2.0}}, error);
    ASSERT_EQ(added.size(), c.names.size()) << error;
    EXPECT_EQ(names(*h.node), c.names);
    for (Node* t : added) EXPECT_EQ(t->kind().family, standin::scene::Family::Track);
  }
}

TEST(Tracks, OnlyParametersThatHoldNumbersCanBeAnimated) {
  struct Case {
    const char* key;
    const char* error;
  };
  // The first two keys are found but hold no number, so the message gives the parameter's type;
  // the last key matches nothing and gets a different message.
  const Case cases[] = {
      {"Selection", "\"Fake Maker\": parameter \"Selection\" (link) cannot be animated"},
      {"Main", "\"Fake Maker\": parameter \"Main\" (group) cannot be animated"},
      {"Nothing", "\"Fake Maker\" has no parameter \"Nothing\" to animate"},
  };
  TrackHost h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string error;
    // The empty key list is not what makes the result empty: other tests add tracks without keys
    // and get them back. An empty result therefore means refusal.
    EXPECT_TRUE(addParameterTracks(*h.node, c.key, {}, error).empty());
    EXPECT_EQ(error, c.error);
  }
  EXPECT_TRUE(h.node->tracks().empty());
}

TEST(Tracks, FindTrackMatchesTheFirstLevelAndTheComponentWhenGiven) {
  TrackHost h;
  std::string error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Strength", {}, error).empty()) << error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Noise Scale", {}, error).empty()) << error;
  struct Case {
    const char* name;
    KhDescId id;
    const char* track;  // null: none
  };
  // An id of one level is compared by that level alone, so 10027 stops at the X track, the first
  // of three. With a component given, both levels must agree: 10026 with Y finds nothing, although
  // Strength has the first level 10026, because its track has no component.
  const Case cases[] = {
      {"a plain parameter", descId(10026), "Strength"},
      {"a vector by its first level finds its first component", descId(10027), "Noise Scale . X"},
      {"a component", componentId(10027, kVectorZ), "Noise Scale . Z"},
      {"a parameter without a track", descId(2000), nullptr},
      {"a component of a plain parameter", componentId(10026, kVectorY), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KhNode* found = h.table()->find_track(standin::plugins::tables::handle(h.node), &c.id);
    if (c.track == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(standin::plugins::tables::node(found)->name(), c.track);
    }
  }
}

TEST(Tracks, TheTableWalksDescribesAndReleasesTracks) {
  TrackHost h;
  const KhTrackTable* t = h.table();
  const KhNodeTable* nodes = static_cast<const KhNodeTable*>(h.host.findTable(KH_TABLE_NODE));
  KhNode* n = standin::plugins::tables::handle(h.node);
  // A node without tracks gives null, which is also what ends the walk below.
  EXPECT_EQ(t->first_track(n), nullptr);
  std::string error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Strength", {{0.0, 1.0}}, error).empty()) << error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Noise Scale", {{0.0, 1.0}, {2.0, 3.0}}, error).empty()) << error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Count", {}, error).empty()) << error;

  std::vector<std::string> texts;
  // The track table gives only the start of the list; the steps from track to track go through the
  // node table, as tracks are nodes too.
  for (KhNode* track = t->first_track(n); track != nullptr; track = nodes->next(track)) {
    KhString* s = t->info_text(track, 0, true);
    texts.push_back(standin::plugins::tables::text(s));
    // The caller owns the string that info_text returns. Its text has been copied into the vector
    // by now, so releasing it here is in time, and must happen once per track.
    standin::plugins::tables::coreServices().string_release(s);
  }
  // One line per track in the order added: one for Strength, three for the vector, one for Count.
  // The noun is singular for exactly one key and plural for 0 and 2.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Track \"Strength\" of \"Fake Maker\": 1 key",
                       "Track \"Noise Scale . X\" of \"Fake Maker\": 2 keys",
                       "Track \"Noise Scale . Y\" of \"Fake Maker\": 2 keys",
                       "Track \"Noise Scale . Z\" of \"Fake Maker\": 2 keys",
                       "Track \"Count\" of \"Fake Maker\": 0 keys",
                   }));

  // A named variable, because find_track takes the id by address.
  const KhDescId y = componentId(10027, kVectorY);
  t->release_track(t->find_track(n, &y));
  t->release_track(nullptr);
  t->release_track(n);  // not a track: ignored
  // A single entry shows that the null and the non-track calls recorded nothing, and that
  // releasing Y left its sibling components X and Z alone.
  EXPECT_EQ(h.host.ui().releasedTracks, std::vector<std::string>{"Noise Scale . Y"});
  EXPECT_EQ(names(*h.node), (std::vector<std::string>{"Strength", "Noise Scale . X", "Noise Scale . Z", "Count"}));
  EXPECT_EQ(h.node->document(), &h.document) << "the node itself stays";
}

TEST(TracksJson, RoundTripsEveryTrackWithItsIdNameAndKeys) {
  TrackHost h;
  std::string error;
  // Values such as 0.1 and 1/3 have no exact binary form and 1e-300 is very small, so they come
  // back unchanged only if the JSON text carries enough digits.
  ASSERT_FALSE(addParameterTracks(*h.node, "Noise Scale", {{0.0, 0.1}, {0.5, -3.25}}, error).empty()) << error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Strength", {{1.0 / 3.0, 1e-300}}, error).empty()) << error;
  const nlohmann::json j = tracksToJson(*h.node);
  ASSERT_EQ(j.size(), 4u);
  // Each level is written as id, data type and creator. Index 1 is the vector's Y track: parameter
  // 10027 first, then component 1001.
  EXPECT_EQ(j[1]["id"], nlohmann::json::parse("[[10027, 23, 0], [1001, 19, 0]]"));
  EXPECT_EQ(j[1]["name"], "Noise Scale . Y");

  // The copy is not given the extra elements that TrackHost sets on its own node, so the names
  // have to come from the JSON.
  Node* copy = h.document.objects().insertChild(h.host.kinds().create(kFakeType));
  // Going through dump and parse makes the values pass through text; handing over j itself would
  // skip the number formatting.
  ASSERT_TRUE(tracksFromJson(*copy, nlohmann::json::parse(j.dump()), "scene.json", error)) << error;
  // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(copy->tracks().size(), h.node->tracks().size());
  for (std::size_t i = 0; i < copy->tracks().size(); ++i) {
    SCOPED_TRACE(i);
    const TrackData* a = trackData(*h.node->tracks()[i]);
    const TrackData* b = trackData(*copy->tracks()[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(sameId(a->id, b->id));
    EXPECT_EQ(a->id.depth, b->id.depth);
    EXPECT_EQ(a->keys, b->keys) << "keys are bit-exact";
    EXPECT_EQ(h.node->tracks()[i]->name(), copy->tracks()[i]->name());
  }
  EXPECT_EQ(tracksToJson(*copy), j);
}

TEST(TracksJson, AMissingNameComesFromTheStaticDescription) {
  TrackHost h;
  std::string error;
  // No track here has a name. The first is built from the label of 2003 and component 1002, giving
  // "Offset . Z"; the second takes the label of 2001; 55555 is in no description and falls back to
  // "Parameter" and its id. Whole numbers are accepted as keys.
  ASSERT_TRUE(tracksFromJson(*h.node, nlohmann::json::parse(R"([
      {"id": [[2003, 23, 0], [1002, 19, 0]], "keys": []},
      {"id": [[2001, 19, 0]], "keys": [[0, 1]]},
      {"id": [[55555, 19, 0]], "keys": []}])"),
                             "scene.json", error))
      << error;
  EXPECT_EQ(names(*h.node), (std::vector<std::string>{"Offset . Z", "Amount", "Parameter 55555"}));
}

TEST(TracksJson, ABrokenTrackNamesThePlaceAndAddsNothing) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The caller's prefix is extended with the index of the bad track, level or key. In the second
  // case track 0 is valid and track 1 is not, yet the node must stay empty, so nothing may be
  // added until the whole array has been read. 4294967296 is 2 to the power 32, one more than 32
  // bits can hold.
  const Case cases[] = {
      {R"({"id": 1})", "scene.json: objects[0]: \"tracks\" must be an array of tracks"},
      {R"([{"id": [[1, 19, 0]], "keys": []}, 3])",
       "scene.json: objects[0]: tracks[1]: a track must be an object with \"id\" and \"keys\""},
      {R"([{"keys": []}])", "scene.json: objects[0]: tracks[0]: missing \"id\""},
      {R"([{"id": [], "keys": []}])",
       "scene.json: objects[0]: tracks[0]: \"id\" must be an array of one to three levels [id, data type, creator]"},
      {R"([{"id": [[1, 19]], "keys": []}])",
       "scene.json: objects[0]: tracks[0]: \"id\" level 0 must be [id, data type, creator] as 32-bit integers"},
      {R"([{"id": [[1, 19, 0], [4294967296, 19, 0]], "keys": []}])",
       "scene.json: objects[0]: tracks[0]: \"id\" level 1 must be [id, data type, creator] as 32-bit integers"},
      {R"([{"id": [[1, 19, 0]]}])", "scene.json: objects[0]: tracks[0]: \"keys\" must be an array of [time, value] pairs"},
      {R"([{"id": [[1, 19, 0]], "keys": [[0, 1], [1]]}])",
       "scene.json: objects[0]: tracks[0].keys[1]: a key must be [time in seconds, value] as finite numbers"},
      {R"([{"id": [[1, 19, 0]], "keys": [["0", 1]]}])",
       "scene.json: objects[0]: tracks[0].keys[0]: a key must be [time in seconds, value] as finite numbers"},
      {R"([{"id": [[1, 19, 0]], "keys": [], "name": 5}])", "scene.json: objects[0]: tracks[0]: \"name\" must be a string"},
      {R"([{"id": [[1, 19, 0]], "keys": [], "colour": 5}])",
       "scene.json: objects[0]: tracks[0]: unknown member \"colour\" (a track has \"id\", \"name\" and \"keys\")"},
  };
  TrackHost h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    EXPECT_FALSE(tracksFromJson(*h.node, nlohmann::json::parse(c.json), "scene.json: objects[0]", error));
    EXPECT_EQ(error, c.error);
    // Checked inside the loop because the cases share one node: a track left behind is reported
    // under the case that added it.
    EXPECT_TRUE(h.node->tracks().empty());
  }
}

TEST(Tracks, CloningANodeCopiesItsTracksAndKeys) {
  TrackHost h;
  std::string error;
  ASSERT_FALSE(addParameterTracks(*h.node, "Noise Scale", {{0.0, 1.0}}, error).empty()) << error;
  auto copy = h.node->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(names(*copy), names(*h.node));
  // Index 2 is the Z track, the last of the three made for the vector.
  ASSERT_NE(trackData(*copy->tracks()[2]), nullptr);
  EXPECT_EQ(trackData(*copy->tracks()[2])->keys, (std::vector<Key>{{0.0, 1.0}}));
  // Finding the track by parameter and component shows that the clone carries the description ids
  // too, not just names and keys.
  EXPECT_NE(findTrack(*copy, componentId(10027, kVectorZ)), nullptr);
}

}  // namespace
