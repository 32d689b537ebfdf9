// Test support: a stand-in host with the built module loaded and a document, and short ways to
// reach the generator's layer ids, press its buttons and read what the host recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/abi/kh_description.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/plugin_folder.h"

namespace korvelin::test {

constexpr int32_t kMakerType = 1063355;
constexpr int32_t kLayerCount = 3000;
constexpr int32_t kAddLayer = 3002;
constexpr int32_t kRemoveLayer = 3003;
constexpr int32_t kAbout = 2011;
constexpr int32_t kHelp = 2012;

// Layer n's parameter with offset k.
constexpr int32_t layerId(int32_t n, int32_t k) { return 10000 + 20 * n + k; }

inline standin::plugins::HostOptions quietHost(std::set<int32_t> refusedElements = {}) {
  standin::plugins::HostOptions o;
  o.echoLog = false;
  o.refusedElements = std::move(refusedElements);
  return o;
}

// A host with the plug-ins folder loaded. Members are destroyed in reverse order, so the document
// (holding plug-in nodes) goes before the host that loaded the plug-in.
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

// Presses button `id` of `node` (message 18 with its description id). The plug-in's answer.
inline bool press(standin::scene::Node& node, int32_t id) {
  return standin::descriptions::pressControl(node, standin::descriptions::descId(id, KH_DTYPE_BUTTON));
}

// A full description request, as the interface makes when it redraws the controls.
inline standin::descriptions::DescriptionRequest describe(standin::scene::Node& node) {
  return standin::descriptions::requestDescription(node);
}

// First-level ids of the elements of `d` held by group `parent`, in order.
inline std::vector<int32_t> childIds(const standin::descriptions::Description& d, int32_t parent) {
  std::vector<int32_t> ids;
  for (const auto* e : d.children(parent)) ids.push_back(e->first());
  return ids;
}

}  // namespace korvelin::test
