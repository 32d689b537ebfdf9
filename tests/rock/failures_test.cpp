// Bad input to the rock through the loaded module: the host's subdivide command refuses it with one
// log line, and the build answers with an empty null object after its summary line (the start
// values: no noise was met). Nothing crashes, and the same scene builds again once repaired.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/abi/kh_fields.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_object.h"
#include "standin/fields/fields.h"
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

// A rock whose one layer is limited by a selection and weighted by a field: what the build does
// when the host's selection changer or field services fail. A changer that cannot take the tag is
// one logger line and the layer acts on every point; a field service that fails is one line on the
// diagnostic console and the empty result, with no summary line.
TEST_F(RockFailures, AFailingSelectionChangerOrFieldServiceIsReportedAsItsOwnLine) {
  using standin::plugins::LogLine;
  struct Case {
    const char* name;
    std::function<void(standin::plugins::HostOptions&)> host;
    bool linkSelection, fieldList;
    // The first log line (the summary follows it unless the build failed); empty: only the summary.
    LogLine::Kind kind;
    const char* line;
    bool failed;
  };
  const Case cases[] = {
      {"no selection changer library", [](auto& o) { o.missingTables = {KH_LIBRARY_SELECTION_CHANGER}; }, true,
       false, LogLine::Kind::Logger, "Selection changer not inited correctly.", false},
      {"a selection changer table without init",
       [](auto& o) {
         o.tableSizes[KH_LIBRARY_SELECTION_CHANGER] = static_cast<uint32_t>(offsetof(KhSelectionChangerLibrary, init));
       },
       true, false, LogLine::Kind::Logger, "Selection changer not inited correctly.", false},
      {"no selection changer, but no layer has a selection",
       [](auto& o) { o.missingTables = {KH_LIBRARY_SELECTION_CHANGER}; }, false, false, LogLine::Kind::Logger, "",
       false},
      {"no field library", [](auto& o) { o.missingTables = {KH_LIBRARY_FIELDS}; }, false, false,
       LogLine::Kind::Console, "List sampling error: the host has no field output", true},
      {"a field table that cannot sample, with a linked field list",
       [](auto& o) { o.tableSizes[KH_LIBRARY_FIELDS] = static_cast<uint32_t>(offsetof(KhFieldsLibrary, sample)); },
       false, true, LogLine::Kind::Console, "List sampling error: the host cannot sample field lists", true},
      {"a field table that cannot sample, and no field list",
       [](auto& o) { o.tableSizes[KH_LIBRARY_FIELDS] = static_cast<uint32_t>(offsetof(KhFieldsLibrary, sample)); },
       false, false, LogLine::Kind::Logger, "", false},
  };
  // The rock of a case; on the host as it is now.
  auto rock = [this](const Case& c) -> Node* {
    newDocument();
    Node* maker = addMaker();
    setRock(*maker, 0);
    Layer l;
    l.absolute = true;
    l.useFields = true;
    setLayers(*maker, {l});
    Node* pebble = addPolygon(*maker, geometry::makeCube({}), "Pebble");
    Node* top = addTag(*pebble, eval::kPolygonSelectionTag, "Top");
    eval::selectionOf(*top)->select(2);
    if (c.linkSelection) maker->params().setLink(korvelin::test::layerId(1, 10), scene::Link{top->uid()});
    if (c.fieldList) {
      Node* field = add(doc->objects(), fields::kLinearField, "Ramp");
      fields::FieldList list;
      fields::FieldLayer layer;
      layer.object = scene::Link{field->uid()};
      list.add(layer);
      maker->params().setCustom(2006, std::make_unique<fields::FieldListData>(list));
    }
    return maker;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the same rock gives without its selection on a host that lacks nothing.
    ASSERT_TRUE(restart(korvelin::test::quietHost()));
    Case unlimited = c;
    unlimited.linkSelection = false;
    const std::vector<Vec3> everywhere = buildPoints(*rock(unlimited));

    standin::plugins::HostOptions o = korvelin::test::quietHost();
    c.host(o);
    ASSERT_TRUE(restart(o));
    Node* maker = rock(c);
    clearLog();
    const Node* out = build(*maker);
    const std::vector<LogLine> log = host->log().lines();
    const std::size_t lines = (c.line[0] != '\0' ? 1u : 0u) + (c.failed ? 0u : 1u);
    ASSERT_EQ(log.size(), lines) << (log.empty() ? std::string() : log[0].text);
    if (c.line[0] != '\0') {
      EXPECT_EQ(log[0].kind, c.kind);
      EXPECT_EQ(log[0].text, c.line);
      if (c.kind == LogLine::Kind::Logger) {
        EXPECT_EQ(log[0].targetMask, 14);
        EXPECT_EQ(log[0].metaFlags, 1);
        EXPECT_NE(log[0].file.find("rockmaker"), std::string::npos) << log[0].file;
        EXPECT_GT(log[0].line, 0);
      } else {
        EXPECT_EQ(log[0].metaFlags, 1) << "the console's flags";
      }
    }
    if (c.failed) {
      EXPECT_TRUE(isEmptyNull(out));
      continue;
    }
    ASSERT_TRUE(korvelin::test::parseSummary(log.back().text).has_value()) << log.back().text;
    EXPECT_EQ(meshOf(out).points, everywhere) << "the layer acts on every point";
  }
}

}  // namespace
