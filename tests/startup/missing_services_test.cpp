// A host that lacks a table or library, or hands out a table shorter than a function, is never
// called past it: the module's wrappers answer null, false or 0 and start-up goes on as far as it
// can. Every table is cut at every slot, one at a time, and the whole life of the module runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_resources.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/plugin_folder.h"

namespace {

using standin::plugins::Host;
using standin::plugins::HostOptions;

constexpr int32_t kShader = 1065197;
constexpr int32_t kMaker = 1063355;

struct Table {
  const char* name;
  int32_t id;
  uint32_t size;
};

const Table kTables[] = {
    {"registration", KH_TABLE_REGISTRATION, sizeof(KhRegistrationTable)},
    {"resources", KH_TABLE_RESOURCES, sizeof(KhResourceTable)},
    {"containers", KH_TABLE_CONTAINER, sizeof(KhContainerTable)},
    {"nodes", KH_TABLE_NODE, sizeof(KhNodeTable)},
    {"log", KH_TABLE_LOG, sizeof(KhLogTable)},
    {"descriptions", KH_LIBRARY_DESCRIPTION, sizeof(KhDescriptionLibrary)},
};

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

TEST(MissingServices, EveryTableCutAtEverySlotIsNeverCalledPastItsEnd) {
  for (const Table& t : kTables) {
    // Cut at the size field alone, then after each function pointer, up to one short of whole.
    std::vector<uint32_t> sizes = {0, sizeof(uint32_t)};
    for (uint32_t s = 8; s < t.size; s += sizeof(void*)) sizes.push_back(s);
    for (uint32_t size : sizes) {
      SCOPED_TRACE(std::string(t.name) + " cut to " + std::to_string(size) + " bytes");
      HostOptions o;
      o.echoLog = false;
      o.tableSizes[t.id] = size;
      Host host(o);
      runLife(host);
      EXPECT_EQ(host.counters().liveResources, 0);
      EXPECT_EQ(host.counters().liveBitmaps, 0);
    }
    SCOPED_TRACE(std::string(t.name) + " missing");
    HostOptions o;
    o.echoLog = false;
    o.missingTables = {t.id};
    Host host(o);
    runLife(host);
    EXPECT_EQ(host.counters().liveResources, 0);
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
