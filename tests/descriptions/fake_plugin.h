// Test support: a small plug-in kind linked into the test, so the host's description services can
// be driven without the module. It answers a description request through the boundary's description
// library exactly as a module does: load the static part, ask for the filter, take default settings,
// add its dynamic elements (only those part of the filter), and set the loaded flag unless the host
// refused an element. Each node's instance is a FakeState the test configures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/abi/kh_description.h"
#include "standin/descriptions/description.h"
#include "standin/plugins/host.h"
#include "standin/plugins/tables/tables.h"
#include "standin/resources/resource.h"

namespace korvelin::test {

constexpr int32_t kFakeType = 990001;

struct FakeElement {
  int32_t id;
  int32_t dtype;
  std::string label;
  int32_t parent;  // 0: the top
};

struct FakeState {
  std::vector<FakeElement> elements;  // the dynamic elements, in the order they are added
  std::set<int32_t> disabled;         // enabling answers false for these
  std::vector<std::string> calls;     // "message 22", "description", in order
};

inline FakeState* fakeState(KhNode* n) { return static_cast<FakeState*>(standin::plugins::tables::node(n)->instance()); }
inline FakeState* fakeState(standin::scene::Node& n) { return static_cast<FakeState*>(n.instance()); }

inline const KhDescriptionLibrary* descriptionLibrary() {
  return static_cast<const KhDescriptionLibrary*>(standin::plugins::Host::current()->findTable(KH_LIBRARY_DESCRIPTION));
}

namespace fake {

inline void* allocate() noexcept { return new FakeState(); }
inline void destroy(void* p) noexcept { delete static_cast<FakeState*>(p); }
inline bool initialise(KhNode*) noexcept { return true; }
inline bool message(KhNode* n, int32_t id, void*) noexcept {
  fakeState(n)->calls.push_back("message " + std::to_string(id));
  return true;
}
inline bool enabling(KhNode* n, const KhDescId* id) noexcept { return fakeState(n)->disabled.count(id->level[0].id) == 0; }

inline bool description(KhNode* n, KhDescription* d, int32_t* flags) noexcept {
  FakeState* state = fakeState(n);
  state->calls.push_back("description");
  const KhDescriptionLibrary* lib = descriptionLibrary();
  if (!lib->load_static(d, kFakeType)) return false;
  KhDescId filter{};
  const bool filtered = lib->single_id_filter(d, &filter);
  for (const FakeElement& e : state->elements) {
    const KhDescId id = standin::descriptions::descId(e.id, e.dtype);
    if (filtered && !lib->is_part_of(&id, &filter)) continue;
    KhContainer* settings = lib->default_settings(e.dtype);
    standin::plugins::tables::container(settings)->setString(standin::descriptions::kSettingName, e.label);
    const KhDescId parent = e.parent ? standin::descriptions::descId(e.parent, KH_DTYPE_GROUP) : KhDescId{};
    const bool added = lib->add_element(d, &id, settings, &parent);
    delete standin::plugins::tables::container(settings);
    if (!added) return true;  // stop at once, without the loaded flag
  }
  *flags |= KH_DESCRIPTION_LOADED;
  return true;
}

}  // namespace fake

// A static description resource in the resource format.
inline const char* kFakeResource = R"({
  "name": "fake",
  "elements": [
    {"id": 1000, "kind": "group", "label": "Main", "columns": 2, "elements": [
      {"id": 2000, "name": "FAKE_COUNT", "kind": "integer", "label": "Count", "min": 0, "max": 8, "step": 1},
      {"id": 2001, "name": "FAKE_AMOUNT", "kind": "float", "label": "Amount", "min": 0.0, "max": 2.0, "step": 0.01,
       "sliderMin": 0.0, "sliderMax": 1.0, "unit": "percent"},
      {"id": 2002, "name": "FAKE_MODE", "kind": "cycle", "label": "Mode", "cycle": [[0, "Add"], [1, "Subtract"]]},
      {"id": 2003, "name": "FAKE_OFFSET", "kind": "vector", "label": "Offset", "unit": "meter"},
      {"id": 2004, "name": "FAKE_ANGLE", "kind": "float", "label": "Angle", "unit": "degree"},
      {"id": 2005, "name": "FAKE_TARGET", "kind": "link", "label": "Target", "accept": [5673, 5140]},
      {"id": 2006, "name": "FAKE_SECRET", "kind": "bool", "label": "Secret", "hidden": true},
      {"id": 2007, "kind": "separator"},
      {"id": 2008, "name": "FAKE_PRESS", "kind": "button", "label": "Press"}
    ]},
    {"id": 10000, "name": "FAKE_LAYERS", "kind": "group", "label": "Layers"}
  ]
})";

// Adds the fake kind to `host` (with kFakeResource as its static description).
inline void addFakeKind(standin::plugins::Host& host) {
  static const KhPluginFunctions functions = [] {
    KhPluginFunctions f{};
    f.size = sizeof f;
    f.allocate = fake::allocate;
    f.destroy = fake::destroy;
    f.initialise = fake::initialise;
    f.message = fake::message;
    f.description = fake::description;
    f.enabling = fake::enabling;
    return f;
  }();
  std::string error;
  auto resource = standin::resources::parseDescription(kFakeResource, "fake.json", error);
  ASSERT_TRUE(resource) << error;
  standin::scene::NodeKind kind;
  kind.type = kFakeType;
  kind.name = "Fake Maker";
  kind.family = standin::scene::Family::Object;
  kind.functions = std::make_shared<const KhPluginFunctions>(functions);
  kind.staticDescription = std::make_shared<const standin::resources::DescriptionResource>(*resource);
  host.kinds().add(std::move(kind));
}

}  // namespace korvelin::test
