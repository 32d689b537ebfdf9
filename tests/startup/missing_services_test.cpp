// A host that lacks a table or library, or hands out a table shorter than a function, is never
// called past it: the module's wrappers answer null, false or 0 and the module goes on as far as it
// can. Every table is cut at every slot, one at a time, and the whole life of the module runs
// through the boundary exercise (standin/plugins/exercise.h).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_resources.h"
#include "standin/eval/objects.h"
#include "standin/plugins/exercise.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/plugin_folder.h"

namespace {

using standin::plugins::Host;
using standin::plugins::HostOptions;

constexpr int32_t kShader = 1065197;
constexpr int32_t kMaker = 1063355;

// Loads the module, creates and frees a generator and a shader, unloads. Returns the start result.
int32_t runLife(Host& host) {
  std::string error;
  auto* m = host.loadModule(korvelin::test::moduleFile(), error);
  if (m == nullptr) {
    ADD_FAILURE() << error;
    return -100;
  }
  {
    standin::scene::Document doc;
    for (int32_t type : {kMaker, kShader}) {
      if (auto node = host.kinds().create(type)) doc.objects().insertChild(std::move(node));
    }
  }
  const int32_t started = m->startResult;
  host.unloadAll();
  return started;
}

std::string problemsOf(const standin::plugins::ExerciseReport& r) {
  std::string s;
  for (const std::string& p : r.problems) s += "\n  " + p;
  return s;
}

TEST(MissingServices, TheWholeHostLetsTheExerciseReachEveryOperation) {
  HostOptions quiet;
  quiet.echoLog = false;
  const auto r = standin::plugins::exerciseModule(korvelin::test::moduleFile(), quiet, "no cut");
  EXPECT_TRUE(r.ok()) << problemsOf(r);
  EXPECT_EQ(r.startResult, 1);
  EXPECT_EQ(r.buildOutputType, standin::eval::kPolygonObject);
  EXPECT_GT(r.buildPolygons, 1000);
  EXPECT_GT(r.rockControls, 20);
  EXPECT_GT(r.shaderControls, 15);
  EXPECT_EQ(r.buttonsPressed, 4 + 3) << "the generator's four buttons and the shader's three";
  EXPECT_GT(r.samples, 0);
}

// Every table and library, and the core services, cut after each slot and withheld, one at a time:
// the module's whole life (description, build, render samples, every button) answers with its
// empty results, takes no resource it does not give back, and never calls past a table's end
// (the address sanitizer build catches a call through a slot the host left out).
TEST(MissingServices, EveryTableCutAtEverySlotLeavesTheModuleAnsweringEmpty) {
  const std::vector<standin::plugins::Cut> cuts = standin::plugins::everyCut();
  std::set<int32_t> families;
  for (const auto& cut : cuts) {
    families.insert(cut.table);
    SCOPED_TRACE(cut.label());
    const auto r = standin::plugins::exerciseCut(korvelin::test::moduleFile(), cut);
    EXPECT_TRUE(r.ok()) << problemsOf(r);
    EXPECT_TRUE(r.loaded);
  }
  EXPECT_EQ(families.size(), standin::plugins::boundaryTables().size()) << "every family is cut";
}

TEST(MissingServices, AnIsolatedCutReportsWhatTheSameCutReportsInProcess) {
  for (const standin::plugins::Cut& cut : {standin::plugins::Cut{KH_TABLE_SHADING, false, 8 + 6 * sizeof(void*)},
                                           standin::plugins::Cut{KH_LIBRARY_LAYER_SHADER, true, 0}}) {
    SCOPED_TRACE(cut.label());
    const auto here = standin::plugins::exerciseCut(korvelin::test::moduleFile(), cut);
    const auto there = standin::plugins::exerciseCutIsolated(korvelin::test::moduleFile(), cut, 60);
    EXPECT_EQ(there.problems, here.problems);
    EXPECT_EQ(there.startResult, here.startResult);
    EXPECT_EQ(there.buildOutputType, here.buildOutputType);
    EXPECT_EQ(there.buildPolygons, here.buildPolygons);
    EXPECT_EQ(there.buttonsPressed, here.buttonsPressed);
    EXPECT_EQ(there.samples, here.samples);
  }
}

TEST(MissingServices, WhatEachMissingServiceTurnsInto) {
  struct Case {
    const char* name;
    int32_t missing;
    int32_t startResult;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no registration table", KH_TABLE_REGISTRATION, 0, {"Failed to register the Korvelin shader."}},
      {"no description service", KH_LIBRARY_DESCRIPTION, 0, {"Failed to register the Korvelin shader."}},
      {"no resource table", KH_TABLE_RESOURCES, 0,
       {"Korvelin: failed to load resource file.", "Failed to register the Korvelin shader."}},
      {"no log table: failures go unreported", KH_TABLE_LOG, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostOptions o;
    o.echoLog = false;
    o.missingTables = {c.missing};
    Host host(o);
    EXPECT_EQ(runLife(host), c.startResult);
    EXPECT_EQ(host.log().texts(), c.log);
  }
}

TEST(MissingServices, AContainerTableWithoutSetBoolLeavesTheBoolsUnwritten) {
  HostOptions o;
  o.echoLog = false;
  // Cut just before set_bool: set_int32 stays, set_bool and everything after it are gone.
  o.tableSizes[KH_TABLE_CONTAINER] = static_cast<uint32_t>(offsetof(KhContainerTable, set_bool));
  Host host(o);
  std::string error;
  ASSERT_NE(host.loadModule(korvelin::test::moduleFile(), error), nullptr) << error;
  auto node = host.kinds().create(kMaker);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->params().getInt32(2000), 4);
  EXPECT_EQ(node->params().getInt32(3000), 1);
  EXPECT_FALSE(node->params().contains(2001));
  EXPECT_FALSE(node->params().contains(2003)) << "set_float comes after set_bool";
}

}  // namespace
