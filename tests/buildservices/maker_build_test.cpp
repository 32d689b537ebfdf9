// The generator's build through the loaded module: the same scene, built twice in one process,
// gives the same bits. (The host's cache of the output is the rock suite's RockCache.)
#include <gtest/gtest.h>

#include <cstring>

#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "tests/support/loaded_host.h"

namespace {

using namespace standin;
using scene::Node;

constexpr int32_t kMaker = korvelin::test::kMakerType;

class MakerBuild : public korvelin::test::LoadedHostTest {
 protected:
  // The default rock: a Maker created as an artist creates it over a 1-segment cube of size 200.
  Node* rock(scene::Document& d) {
    std::string error;
    Node* maker = descriptions::createAsArtist(host->kinds(), d, kMaker, error);
    EXPECT_NE(maker, nullptr) << error;
    if (maker == nullptr) return nullptr;
    maker->params().setInt32(2000, 2);  // two subdivision levels keep the test quick
    cube = maker->insertChild(host->kinds().create(eval::kCube));
    return maker;
  }
  const Node* evaluate(scene::Document& d, Node& maker) {
    const eval::EvaluateResult r = eval::evaluate(d, host->kinds());
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front());
    return eval::cachedOutput(maker);
  }
  Node* cube = nullptr;
};

TEST_F(MakerBuild, TheSameSceneGivesTheSameBits) {
  auto build = [&] {
    scene::Document d;
    Node* maker = rock(d);
    evaluate(d, *maker);
    return eval::documentMesh(d);
  };
  const geometry::Mesh a = build();
  const geometry::Mesh b = build();
  ASSERT_FALSE(a.points.empty());
  ASSERT_EQ(a.points.size(), b.points.size());
  EXPECT_EQ(std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(Vec3)), 0);
  EXPECT_EQ(a.polygons, b.polygons);
}

}  // namespace
