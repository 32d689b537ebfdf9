// Start-up through the real boundary: the stand-in host opens the built module file and drives
// its entry point action by action.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_registration.h"
#include "standin/plugins/host.h"
#include "tests/support/loaded_host.h"
#include "tests/support/plugin_folder.h"

namespace {

using standin::plugins::Host;
using standin::plugins::HostOptions;
using standin::plugins::LogLine;
using standin::plugins::Module;
using korvelin::test::TemporaryPlugins;

// These ids tie the tests together: the module registers under them, a host can be told to refuse
// one, and registrations and kinds are looked up by them.
constexpr int32_t kShader = 1065197;
constexpr int32_t kMaker = 1063355;

// Returned by value, so a test can change its own copy (version, refused plugins, core services
// size) before building a host from it.
HostOptions quiet() { return korvelin::test::quietHost(); }

// Opens the module without driving it.
Module* open(Host& host, const std::string& file = korvelin::test::moduleFile()) {
  // The check here is an EXPECT because a fatal ASSERT only works in a function returning void. A
  // failed open is therefore recorded but still returns null, and a test that must stop there has
  // to assert on the result itself.
  std::string error;
  Module* m = host.openModule(file, error);
  EXPECT_NE(m, nullptr) << error;
  return m;
}

// The entry point takes plain pointers, hence the casts that drop const. The path argument points
// into the module's own string, not a copy. The answer is 1 on success and -3 on refusal.
int32_t initialise(Module& m, const KhHostRecord* record) {
  return m.main(KH_ACTION_INITIALISE, const_cast<KhHostRecord*>(record), nullptr, const_cast<char*>(m.path().c_str()));
}

// The number travels as the pointer value itself and points at nothing: message(m, 1) passes a
// pointer whose value is 1.
int32_t message(Module& m, intptr_t id) { return m.main(KH_ACTION_MESSAGE, reinterpret_cast<void*>(id)); }

std::vector<std::string> texts(Host& host) { return host.log().texts(); }

TEST(StartUp, InitialiseChecksTheHostVersionAndThePath) {
  struct Case {
    const char* name;
    int32_t version;
    bool nullRecord;
    bool nullPath;
    int32_t expected;
  };
  // 2025999 and 2026000 sit on either side of the accepted limit. The two null cases use an
  // accepted version, so the -3 can only come from the missing argument.
  const Case cases[] = {
      {"one version too old", 2025999, false, false, -3},
      {"the oldest accepted", 2026000, false, false, 1},
      {"a newer host", 2027000, false, false, 1},
      {"no host record", 2026000, true, false, -3},
      {"no module path", 2026000, false, true, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(quiet());
    Module* m = open(host);
    // The version is changed in a copy, which leaves the host's own record as it was.
    KhHostRecord record = *host.record();
    record.version = c.version;
    const int32_t r = m->main(KH_ACTION_INITIALISE, c.nullRecord ? nullptr : &record, nullptr,
                              c.nullPath ? nullptr : const_cast<char*>(m->path().c_str()));
    EXPECT_EQ(r, c.expected);
    // Only a successful initialise is paired with an end; after -3 there is nothing to close.
    if (r == 1) {
      EXPECT_EQ(m->main(KH_ACTION_END), 1);
    }
  }
}

TEST(StartUp, NestedInitialiseTakesOverOnceAndTheLastEndReleases) {
  Host host(quiet());
  Module* m = open(host);
  ASSERT_EQ(initialise(*m, host.record()), 1);
  // A nested initialise is not read at all: even a record of a too-old host answers 1.
  KhHostRecord old = *host.record();
  // Version 1 would get -3 from a first initialise, so the 1 below shows that the nested call
  // skips the version check.
  old.version = 1;
  EXPECT_EQ(initialise(*m, &old), 1);
  EXPECT_EQ(message(*m, 1), 1);
  EXPECT_EQ(host.counters().liveResources, 1);

  // Two initialises are open, so two ends are needed: the resource count stays at 1 after this one
  // and drops to 0 after the next.
  EXPECT_EQ(m->main(KH_ACTION_END), 1);
  EXPECT_EQ(host.counters().liveResources, 1) << "only the last end releases the resource";
  EXPECT_EQ(m->main(KH_ACTION_END), 1);
  EXPECT_EQ(host.counters().liveResources, 0);
}

TEST(StartUp, ActionsAndMessagesAnswerTheirFixedResults) {
  Host host(quiet());
  Module* m = open(host);
  ASSERT_EQ(initialise(*m, host.record()), 1);
  EXPECT_EQ(m->main(KH_ACTION_QUERY), 5);
  // The 5 in this list is an action number and has nothing to do with the 5 that the query action
  // answers.
  for (int32_t action : {0, 5, 7, 8, 100, -1}) EXPECT_EQ(m->main(action), -1) << "action " << action;
  EXPECT_EQ(message(*m, 0), 1);
  EXPECT_EQ(message(*m, 2), -1);
  EXPECT_EQ(message(*m, 1000), -1);
  // Unknown actions and messages are reported through the return value alone; nothing reaches the
  // log.
  EXPECT_TRUE(texts(host).empty());
  EXPECT_EQ(m->main(KH_ACTION_END), 1);
}

TEST(StartUp, TheResourceIsLoadedOnceAndAFailedAttemptIsNotRepeated) {
  {
    // The braces destroy this host before the second half begins, so each half reads the counters
    // of its own host.
    Host host(quiet());
    Module* m = open(host);
    ASSERT_EQ(initialise(*m, host.record()), 1);
    EXPECT_EQ(message(*m, 1), 1);
    EXPECT_EQ(message(*m, 1), 1);
    EXPECT_EQ(host.counters().resourceLoads, 1);
    EXPECT_TRUE(texts(host).empty());
    m->main(KH_ACTION_END);
  }
  {
    // Declared before the host and so destroyed after it: the temporary folder outlives the host
    // that opened a module from it. The same order is kept wherever a test makes its own folder.
    TemporaryPlugins plugins(TemporaryPlugins::Resource::None);
    Host host(quiet());
    Module* m = open(host, plugins.module());
    ASSERT_EQ(initialise(*m, host.record()), 1);
    EXPECT_EQ(message(*m, 1), -1);
    EXPECT_EQ(message(*m, 1), -1);
    EXPECT_EQ(host.counters().resourceLoads, 1) << "the second message makes no new attempt";
    // Both messages log the failure although only the first tries to load, so two equal lines are
    // expected against one counted load.
    const std::vector<std::string> failed(2, "Korvelin: failed to load resource file.");
    std::vector<std::string> logged;
    // Lines of other kinds are left out, so the comparison holds whatever else the log carries.
    for (const auto& l : host.log().lines()) {
      if (l.kind == LogLine::Kind::Logger) logged.push_back(l.text);
    }
    EXPECT_EQ(logged, failed);
    m->main(KH_ACTION_END);
  }
}

TEST(StartUp, StartRegistersTheShaderThenTheGenerator) {
  Host host(quiet());
  std::string error;
  // Unlike openModule, loadModule drives the start-up actions itself and keeps the answer of the
  // start action in startResult.
  Module* m = host.loadModule(korvelin::test::moduleFile(), error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_EQ(m->startResult, 1);
  // Fatal, because the entries are indexed below. The order counts too: the shader must come
  // first.
  ASSERT_EQ(host.registrations().size(), 2u);

  const auto& shader = host.registrations()[0];
  EXPECT_EQ(shader.id, kShader);
  EXPECT_EQ(shader.kind, KH_PLUGIN_SHADER);
  EXPECT_EQ(shader.name, "Korvelin Shader");
  EXPECT_EQ(shader.info, 0);
  EXPECT_EQ(shader.diskLevel, 0);
  EXPECT_EQ(shader.description, "XKorvelin");
  EXPECT_FALSE(shader.icon.has_value());
  ASSERT_NE(shader.staticDescription, nullptr);
  EXPECT_EQ(shader.staticDescription->name, "XKorvelin");

  const auto& maker = host.registrations()[1];
  EXPECT_EQ(maker.id, kMaker);
  EXPECT_EQ(maker.kind, KH_PLUGIN_OBJECT);
  EXPECT_EQ(maker.name, "Korvelin Maker");
  // 0x810C is 0x8000 + 0x100 + 0x8 + 0x4, so the 0x4 flag that goes with the build entry checked
  // below is set.
  EXPECT_EQ(maker.info, 0x810C);
  EXPECT_EQ(maker.description, "oxrock");
  ASSERT_TRUE(maker.icon.has_value());
  EXPECT_EQ(maker.icon->scale, 1.0);
  EXPECT_GT(maker.icon->image.width(), 0);
  ASSERT_NE(maker.functions, nullptr);
  EXPECT_NE(maker.functions->build, nullptr) << "flag 0x4 carries the build entry";
  EXPECT_EQ(host.counters().liveBitmaps, 0) << "the module frees its icon; the host keeps a copy";

  // The whole identifier must match: two or more parts joined by dots, each of lower-case letters,
  // digits or hyphens. "a.b-1" passes; "korvelin" alone or "A.b" does not.
  EXPECT_TRUE(std::regex_match(m->identifier, std::regex(R"([a-z0-9-]+(\.[a-z0-9-]+)+)"))) << m->identifier;
  EXPECT_TRUE(texts(host).empty());
}

TEST(StartUp, WithoutTheResourceThePluginNamesAreEmpty) {
  Host host(quiet());
  Module* m = open(host);
  ASSERT_EQ(initialise(*m, host.record()), 1);
  // No message 1: start runs without a loaded resource. The description registration needs the
  // resource, so both registrations are refused.
  EXPECT_EQ(m->main(KH_ACTION_START), 0);
  // Exactly one line is expected, since start gives up at the shader and never gets as far as a
  // message about the generator.
  EXPECT_EQ(texts(host), std::vector<std::string>{"Failed to register the Korvelin shader."});
  m->main(KH_ACTION_END);
}

TEST(StartUp, AMissingIconStillRegistersTheGenerator) {
  TemporaryPlugins plugins(TemporaryPlugins::Resource::NoIcon);
  Host host(quiet());
  std::string error;
  Module* m = host.loadModule(plugins.module(), error);
  ASSERT_NE(m, nullptr) << error;
  // A missing icon is no failure: start still answers 1 and logs nothing, and the registration
  // simply carries no icon.
  EXPECT_EQ(m->startResult, 1);
  const auto* maker = host.registration(kMaker);
  ASSERT_NE(maker, nullptr);
  EXPECT_FALSE(maker->icon.has_value());
  EXPECT_TRUE(texts(host).empty());
}

TEST(StartUp, RefusedRegistrationsAreLoggedWithTheirSourceLocation) {
  struct Case {
    const char* name;
    int32_t refused;
    const char* message;
    std::vector<int32_t> registered;
    int makerAttempts;
  };
  // Start stops at the first refusal and undoes nothing. Refusing the shader leaves no
  // registration and no attempt for the generator; refusing the generator leaves the shader
  // registered after one attempt.
  const Case cases[] = {
      {"shader refused: the generator is never tried", kShader, "Failed to register the Korvelin shader.", {}, 0},
      {"generator refused: the shader stays", kMaker, "Failed to register the Korvelin Maker object.", {kShader}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostOptions o = quiet();
    o.refusedPlugins = {c.refused};
    Host host(o);
    std::string error;
    Module* m = host.loadModule(korvelin::test::moduleFile(), error);
    // A refused registration shows up as startResult 0 while the module stays loaded. A failed
    // initialise differs: there loadModule returns null.
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->startResult, 0);
    std::vector<int32_t> ids;
    for (const auto& r : host.registrations()) ids.push_back(r.id);
    EXPECT_EQ(ids, c.registered);
    // Refused attempts are counted as well, which is what tells "never tried" (0) from "tried and
    // refused" (1).
    EXPECT_EQ(host.counters().registrationAttempts[kMaker], c.makerAttempts);
    const auto lines = host.log().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.message);
    EXPECT_EQ(lines[0].kind, LogLine::Kind::Logger);
    EXPECT_EQ(lines[0].targetMask, 14);
    EXPECT_EQ(lines[0].metaFlags, 1);
    EXPECT_EQ(lines[0].file, "main.cpp");
    // Only a positive line number is required, so edits that move code in main.cpp don't break the
    // test.
    EXPECT_GT(lines[0].line, 0);
  }
}

TEST(StartUp, TheCpuYieldDelegatePointsAtAFunctionThatDoesNothing) {
  Host host(quiet());
  Module* m = open(host);
  // cpuYield gives the address of a function pointer, so both levels are checked before the call.
  // No initialise has run at this point.
  ASSERT_NE(m->cpuYield(), nullptr);
  ASSERT_NE(*m->cpuYield(), nullptr);
  (*m->cpuYield())();
}

TEST(StartUp, AFileThatIsNotAModuleIsRefusedWithAMessage) {
  const korvelin::test::TempFolder folder("korvelin-startup");
  // This file exists but is no shared library, which tests a different failure from the missing
  // path further down.
  const std::string text = folder.write("not-a-module.so", "plain text\n");
  Host host(quiet());
  std::string error;
  EXPECT_EQ(host.loadModule(text, error), nullptr);
  EXPECT_NE(error.find("not-a-module.so"), std::string::npos) << error;
  EXPECT_EQ(host.loadModule("/no/such/folder/Korvelin.so", error), nullptr);
  EXPECT_NE(error.find("no such module file"), std::string::npos) << error;
  EXPECT_FALSE(host.loadPlugins("/no/such/plugins", error));
  EXPECT_NE(error.find("/no/such/plugins"), std::string::npos) << error;
}

TEST(StartUp, AModuleWhoseInitialiseFailsIsNotKept) {
  HostOptions o = quiet();
  // One below the oldest accepted version, so initialise answers -3, and that number has to appear
  // in the error text.
  o.version = 2025999;
  Host host(o);
  std::string error;
  EXPECT_EQ(host.loadModule(korvelin::test::moduleFile(), error), nullptr);
  EXPECT_NE(error.find("-3"), std::string::npos) << error;
  EXPECT_TRUE(host.modules().empty());
  // Start never ran, so nothing was registered.
  EXPECT_TRUE(host.registrations().empty());
}

}  // namespace

namespace {

// The host record is the host's only while initialise runs: a host that scribbles over it (or
// frees it) afterwards still gets a module that starts, registers and reaches its libraries.
TEST(StartUp, TheHostRecordIsNotReadAfterInitialise) {
  Host host(quiet());
  Module* m = open(host);
  ASSERT_NE(m, nullptr);
  // A heap copy, so that it can be overwritten and freed while the host's own record stays intact.
  auto record = std::make_unique<KhHostRecord>(*host.record());
  ASSERT_EQ(initialise(*m, record.get()), 1);
  // Overwriting before freeing matters in builds without the sanitizer: a late read then meets
  // 0xA5 bytes instead of values that still look right.
  std::memset(record.get(), 0xA5, sizeof(KhHostRecord));
  record.reset();  // the address sanitizer build reports any later read
  EXPECT_EQ(message(*m, 1), 1);
  EXPECT_EQ(m->main(KH_ACTION_START), 1);
  EXPECT_EQ(host.registrations().size(), 2u);
  {
    // The block ends before the end action, so the document and the shader variable are gone while
    // the module is still initialised.
    standin::scene::Document doc;
    // The shader's defaults need the gradient library, found by id after initialise.
    auto shader = host.kinds().create(kShader);
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader->params().getCustom(5002), nullptr) << "the colour gradient was made through the library";
  }
  EXPECT_EQ(m->main(KH_ACTION_END), 1);
}

// Core services cut before string_release: the module takes no host string (each would leak), so
// the names it registers are empty, and it still starts.
TEST(StartUp, WithoutStringReleaseTheModuleTakesNoString) {
  // The count is static, shared by all hosts in the process, so the test compares with this
  // starting value and not with zero.
  const int64_t before = Host::liveStrings();
  HostOptions o = quiet();
  // The offset of string_release equals the number of bytes before it, so a table of this size
  // ends just short of that field, and it and everything after it count as absent.
  o.coreServicesSize = static_cast<int64_t>(offsetof(KhCoreServices, string_release));
  Host host(o);
  std::string error;
  Module* m = host.loadModule(korvelin::test::moduleFile(), error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_EQ(m->startResult, 1);
  ASSERT_EQ(host.registrations().size(), 2u);
  EXPECT_EQ(host.registrations()[0].name, "");
  EXPECT_EQ(host.registrations()[1].name, "");
  {
    standin::scene::Document doc;
    auto maker = host.kinds().create(kMaker);  // the generator asks for names and texts as it starts
    ASSERT_NE(maker, nullptr);
  }
  // Unloading comes before the final count, so strings the module gives back only at its end are
  // not taken for leaks.
  host.unloadAll();
  EXPECT_EQ(Host::liveStrings(), before) << "no string was handed out that could not come back";
}

}  // namespace
