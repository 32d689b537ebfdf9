// Bad input to the rock through the loaded module: the host's subdivide command refuses it with one
// log line, and the build answers with an empty null object after its summary line (the start
// values: no noise was met). Nothing crashes, and the same scene builds again once repaired.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "standin/geometry/primitives.h"
#include "tests/rock/rock_fixture.h"

namespace {

using namespace standin;
using korvelin::test::Layer;
using scene::Node;

class RockFailures : public korvelin::test::RockFixture {};

TEST_F(RockFailures, BadInputGivesAnEmptyNullTheHostsMessageAndTheStartValues) {
  struct Case {
    const char* name;
    int32_t subdivisions;
    std::function<void(RockFailures&, Node& maker)> input;
    std::vector<const char*> says;  // in the host's line
  };
  auto cubeWith = [](std::function<void(geometry::Mesh&)> spoil) {
    return [spoil](RockFailures& t, Node& maker) {
      geometry::Mesh m = geometry::makeCube({});
      spoil(m);
      t.addPolygon(maker, std::move(m), "Pebble");
    };
  };
  const Case cases[] = {
      {"a subdivision of 30", 30, [](RockFailures& t, Node& maker) { t.addCube(maker, 200.0, "Base"); },
       {"command 242 (subdivide) failed", "30"}},
      {"a NaN coordinate", 1, cubeWith([](geometry::Mesh& m) { m.points[3].y = std::nan(""); }),
       {"command 242 (subdivide) failed", "Pebble", "point 3", "non-finite"}},
      {"an infinite coordinate at level 0", 0,
       cubeWith([](geometry::Mesh& m) { m.points[5].z = std::numeric_limits<double>::infinity(); }),
       {"command 242 (subdivide) failed", "Pebble", "point 5", "non-finite"}},
      {"a polygon index out of range", 1, cubeWith([](geometry::Mesh& m) { m.polygons[2].c = 99; }),
       {"command 242 (subdivide) failed", "Pebble", "polygon 2", "99"}},
      {"a negative polygon index", 1, cubeWith([](geometry::Mesh& m) { m.polygons[0].a = -1; }),
       {"command 242 (subdivide) failed", "Pebble", "polygon 0"}},
      {"a null without children", 1, [](RockFailures& t, Node& maker) { t.add(maker, eval::kNullObject, "Empty"); },
       {"command 242 (subdivide) failed", "Empty", "not a polygon object"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newDocument();
    Node* maker = addMaker(true);
    setRock(*maker, c.subdivisions);
    setLayers(*maker, {Layer{}});
    c.input(*this, *maker);
    clearLog();
    const Node* out = build(*maker);
    EXPECT_TRUE(isEmptyNull(out));
    const std::vector<standin::plugins::LogLine> log = host->log().lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, standin::plugins::LogLine::Kind::Host);
    for (const char* s : c.says) EXPECT_NE(log[0].text.find(s), std::string::npos) << "missing \"" << s << "\" in: " << log[0].text;
    EXPECT_EQ(log[1].text, korvelin::test::kStartSummary);
  }
}

TEST_F(RockFailures, ARepairedInputBuildsAgain) {
  Node* maker = addMaker(true);
  setRock(*maker, 30);
  addCube(*maker, 200.0);
  EXPECT_TRUE(isEmptyNull(build(*maker)));
  maker->params().setInt32(korvelin::test::kSubdivisions, 2);
  const Node* out = build(*maker);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(meshOf(out).polygons.size(), 6u * 16u);
}

}  // namespace
