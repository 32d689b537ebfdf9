// Scene files with the loaded module: the examples load and save without loss, a generator
// written without layers is created as an artist creates it, and layers are addressed by label
// through the generator's description.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "standin/eval/objects.h"
#include "standin/plugins/host.h"
#include "standin/scenefile/scenefile.h"
#include "standin/util/file.h"
#include "tests/support/loaded_host.h"

namespace {

using namespace standin;
using scene::Node;
namespace fs = std::filesystem;

constexpr int32_t kMaker = korvelin::test::kMakerType;
using korvelin::test::layerId;
// Offsets inside one layer's block of parameters, not ids by themselves: layerId(n, offset), with
// n counted from 1, gives the id in the container, so layer 2's strength is layerId(2, 6).
constexpr int32_t kLayerUse = 4, kLayerStrength = 6, kLayerSelection = 10;

class ModuleScenes : public korvelin::test::LoadedHostTest {
 protected:
  // Extends the base set-up instead of replacing it, so the call to the base has to stay. Each
  // test runs on a new fixture and so starts with its own set of custom types.
  void SetUp() override {
    LoadedHostTest::SetUp();
    types = scenefile::standardCustomTypes();
  }

  // Returns null and fills `error` when the text is refused. The name scene.json is only a label
  // here, which the messages checked below begin with. The folder is empty because no scene text
  // in these tests refers to a file beside it.
  std::unique_ptr<scene::Document> read(const std::string& text, std::string& error) {
    return scenefile::readScene(text, "scene.json", "", host->kinds(), types, error);
  }
  // A failed save is recorded as a test failure but does not stop the test; the caller then
  // compares whatever text was produced.
  std::string write(scene::Document& d) {
    std::string text, error;
    EXPECT_TRUE(scenefile::writeScene(d, host->kinds(), types, text, error)) << error;
    return text;
  }

  scenefile::CustomTypes types;
};

TEST_F(ModuleScenes, EveryExampleLoadsAndSavesWithoutLoss) {
  std::vector<fs::path> examples;
  // Looks only at the folder itself, not below it, and takes the files in whatever order the file
  // system gives them. A missing folder throws, which fails the test.
  for (const auto& e : fs::directory_iterator(fs::path(KORVELIN_SOURCE_DIR) / "examples")) {
    if (e.path().extension() == ".json") examples.push_back(e.path());
  }
  // Without this check an empty folder would let the loop below pass without testing anything.
  ASSERT_FALSE(examples.empty());
  for (const fs::path& file : examples) {
    SCOPED_TRACE(file.filename().string());
    std::string error;
    auto d = scenefile::loadScene(file.string(), host->kinds(), types, error);
    ASSERT_NE(d, nullptr) << error;
    // The example's own layout and spelling of keys may differ from what a save writes, so the
    // first save is the yardstick: loading it and saving again must give the same text.
    const std::string first = write(*d);
    auto again = read(first, error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(write(*again), first);
  }
}

TEST_F(ModuleScenes, AGeneratorWithoutLayersIsCreatedAsAnArtistCreatesIt) {
  std::string error;
  // The scene has no "layers" key at all, which is what selects creation in the artist's way.
  // "Seed" is given by label and read back below by its id, 2008.
  auto artist = read(R"({"objects": [{"type": "Korvelin Maker", "name": "Rock", "parameters": {"Seed": 7}}]})", error);
  ASSERT_NE(artist, nullptr) << error;
  const Node* rock = artist->findObject("Rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->type(), kMaker);
  EXPECT_EQ(rock->params().getInt32(2008), 7);
  EXPECT_TRUE(rock->params().contains(layerId(1, kLayerUse))) << "the first description request wrote layer 1";

  // An empty list still counts as explicit layers, so no layer parameters appear. The type is
  // given as a number this time, and the object has no name, so it is reached as the first child.
  auto plain = read(R"({"objects": [{"type": 1063355, "layers": []}]})", error);
  ASSERT_NE(plain, nullptr) << error;
  EXPECT_FALSE(plain->objects().children()[0]->params().contains(layerId(1, kLayerUse)))
      << "with explicit layers the generator is only created";
}

// The Phong tag that creation gives a generator gives way to one the file lists itself; other
// tags of the file leave it in place.
TEST_F(ModuleScenes, AGeneratorsOwnPhongTagInTheFileIsItsOnlyOne) {
  struct Case {
    const char* name;
    const char* tags;
    std::vector<std::string> expected;  // the tags' names, in order
    double angle;                        // of the one Phong tag
  };
  const Case cases[] = {
      {"no tags: the one creation gives", "[]", {"Phong"}, 1.3962634015954636},
      {"its own Phong tag", R"([{"type": "Phong", "name": "Mine", "parameters": {"Phong Angle": 0.5}}])", {"Mine"}, 0.5},
      {"another tag only", R"([{"type": "Point Selection", "name": "Top"}])", {"Phong", "Top"}, 1.3962634015954636},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The case's tags are spliced in as raw JSON, so each must be a complete array.
    auto d = read(std::string(R"({"objects": [{"type": "Korvelin Maker", "name": "Rock", "tags": )") + c.tags + "}]}", error);
    ASSERT_NE(d, nullptr) << error;
    const Node* rock = d->findObject("Rock");
    ASSERT_NE(rock, nullptr);
    std::vector<std::string> names;
    const Node* phong = nullptr;
    for (const auto& t : rock->tags()) {
      names.push_back(t->name());
      // The loop keeps the last Phong tag it meets. A second one would still be noticed, because
      // the list of names would then be longer than expected, for example Phong and Mine instead
      // of Mine alone.
      if (t->type() == eval::kPhongTag) phong = t.get();
    }
    EXPECT_EQ(names, c.expected);
    ASSERT_NE(phong, nullptr);
    EXPECT_EQ(phong->params().getFloat(eval::kPhongAngle), c.angle);
  }
}

TEST_F(ModuleScenes, LayersAreAddressedByLabelInOrder) {
  std::string error;
  // "Layer Count" has to be 2 for the second entry to have a layer to go to; the first failing
  // case below leaves it out and is refused. The link in layer 2 names a tag that the text lists
  // only afterwards, under "children", and the unnamed cube is addressed by its type's name.
  auto d = read(R"({"objects": [{
    "type": "Korvelin Maker", "name": "Rock",
    "parameters": {"Layer Count": 2},
    "layers": [{"Strength": 0.25}, {"Strength": 0.75, "Use Layer": false, "Selection": "Rock/Cube#Top"}],
    "children": [{"type": "Cube", "tags": [{"type": "Polygon Selection", "name": "Top", "selection": [0]}]}]}]})",
                error);
  ASSERT_NE(d, nullptr) << error;
  const Node* rock = d->findObject("Rock");
  EXPECT_EQ(rock->params().getFloat(layerId(1, kLayerStrength)), 0.25);
  EXPECT_EQ(rock->params().getFloat(layerId(2, kLayerStrength)), 0.75);
  // The fallback is true, so a false result shows that the value was really stored and not merely
  // absent.
  EXPECT_FALSE(rock->params().getBool(layerId(2, kLayerUse), true));
  const Node* top = d->findByUid(rock->params().getLink(layerId(2, kLayerSelection)).uid);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->name(), "Top");

  // Saved by label again, and the same text after another load.
  const std::string text = write(*d);
  EXPECT_NE(text.find("\"Strength\": 0.75"), std::string::npos) << text;
  auto again = read(text, error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(write(*again), text);

  struct Case {
    const char* name;
    const char* layers;
    std::vector<const char*> says;
  };
  // Every text is one generator named Rock without a layer count. The misspelt key in the second
  // case is deliberate.
  const Case cases[] = {
      {"a layer the generator does not have", R"([{}, {"Strength": 1.0}])", {"layer 2", "parameter \"Strength\""}},
      {"an unknown layer parameter", R"([{"Strenght": 1.0}])", {"layer 1", "parameter \"Strenght\""}},
      {"a wrong type", R"([{"Strength": "strong"}])", {"layer 1", "parameter \"Strength\"", "expected a number"}},
      {"not a list", R"({"Strength": 1.0})", {"key \"layers\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `error` still holds the outcome of the loads above, so the checks below rely on this failing
    // read to put its own message there.
    auto bad = read(
        std::string(R"({"objects": [{"type": "Korvelin Maker", "name": "Rock", "layers": )") + c.layers + "}]}", error);
    EXPECT_EQ(bad, nullptr);
    EXPECT_NE(error.find("scene.json: object \"Rock\""), std::string::npos) << error;
    for (const char* s : c.says) EXPECT_NE(error.find(s), std::string::npos) << "missing \"" << s << "\" in: " << error;
  }
}

}  // namespace
