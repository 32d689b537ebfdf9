// Test support: a quiet stand-in host (its log kept, not echoed) with the built plug-ins folder
// loaded, and a document. The document holds plug-in nodes, so it always goes before the host that
// loaded their module. Two forms: an object for a test body, and a GoogleTest fixture whose
// document can be replaced between the steps of one case.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "standin/descriptions/lookup.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/plugin_folder.h"

namespace korvelin::test {

// The plug-ins' type ids.
constexpr int32_t kMakerType = 1063355;
constexpr int32_t kShaderType = 1065197;

// The generator's layer n's parameter with offset k.
constexpr int32_t layerId(int32_t n, int32_t k) { return 10000 + 20 * n + k; }

// A host that keeps its log without echoing it; `refusedElements`: description elements whose
// addition the host refuses.
inline standin::plugins::HostOptions quietHost(std::set<int32_t> refusedElements = {}) {
  standin::plugins::HostOptions o;
  o.echoLog = false;
  o.refusedElements = std::move(refusedElements);
  return o;
}

// A host with the plug-ins folder loaded and a document. Members are destroyed in reverse order, so
// the document goes before the host.
struct LoadedHost {
  explicit LoadedHost(standin::plugins::HostOptions options = quietHost()) : host(std::move(options)) {
    std::string error;
    loaded = host.loadPlugins(pluginsFolder(), error);
    EXPECT_TRUE(loaded) << error;
  }

  // A generator created as an artist creates it (creation message, one description request).
  standin::scene::Node* artistMaker() {
    std::string error;
    standin::scene::Node* n = standin::descriptions::createAsArtist(host.kinds(), document, kMakerType, error);
    EXPECT_NE(n, nullptr) << error;
    return n;
  }
  // A generator created and inserted without any message or description request.
  standin::scene::Node* bareMaker() {
    auto made = host.kinds().create(kMakerType);
    EXPECT_NE(made, nullptr);
    return made ? document.objects().insertChild(std::move(made)) : nullptr;
  }

  standin::plugins::Host host;
  bool loaded = false;
  standin::scene::Document document;
};

// The same as a fixture: `host` and `doc` are made in SetUp (a failed load stops the case) and freed
// in TearDown, the document first. Override options() for another host.
class LoadedHostTest : public ::testing::Test {
 protected:
  virtual standin::plugins::HostOptions options() const { return quietHost(); }

  void SetUp() override {
    host = std::make_unique<standin::plugins::Host>(options());
    std::string error;
    ASSERT_TRUE(host->loadPlugins(pluginsFolder(), error)) << error;
    doc = std::make_unique<standin::scene::Document>();
  }
  void TearDown() override {
    doc.reset();
    host.reset();
  }

 public:
  // A new, empty document (the old one and its plug-in nodes freed).
  void newDocument() { doc = std::make_unique<standin::scene::Document>(); }
  // The host started anew with `o` (the plug-ins loaded again) and a new, empty document. False
  // (with a failure) when the plug-ins do not load.
  bool restart(standin::plugins::HostOptions o) {
    doc.reset();
    host = std::make_unique<standin::plugins::Host>(std::move(o));
    std::string error;
    const bool loaded = host->loadPlugins(pluginsFolder(), error);
    EXPECT_TRUE(loaded) << error;
    doc = std::make_unique<standin::scene::Document>();
    return loaded;
  }

  std::unique_ptr<standin::plugins::Host> host;
  std::unique_ptr<standin::scene::Document> doc;
};

}  // namespace korvelin::test
