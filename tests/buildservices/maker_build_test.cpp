// The generator's build through the loaded module: the host evaluates a Korvelin Maker over a
// cube, keeps its output, gets the same cached object back while nothing changed, and a new one
// after a change of its input; the same scene gives the same bits every time.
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

TEST_F(MakerBuild, TheCachedOutputComesBackWhileNothingChanged) {
  Node* maker = rock(*doc);
  ASSERT_NE(maker, nullptr);
  const Node* first = evaluate(*doc, *maker);
  ASSERT_NE(first, nullptr);
  const geometry::Mesh* mesh = eval::meshOf(*first);
  ASSERT_NE(mesh, nullptr) << "the rock is one polygon object";
  EXPECT_EQ(mesh->points.size(), 98u) << "a cube subdivided twice";
  EXPECT_NE(first->findTag(KH_TAG_PHONG), nullptr);

  EXPECT_EQ(evaluate(*doc, *maker), first) << "unchanged: the same cached object";

  cube->params().setVector(eval::kCubeSize, {100.0, 300.0, 100.0});
  const Node* second = evaluate(*doc, *maker);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  const geometry::Bounds b = geometry::boundingBox(*eval::meshOf(*second));
  EXPECT_GT(b.size().y, 2.0 * b.size().x) << "the rock follows its input";
}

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
