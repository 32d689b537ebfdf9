// The host's description services on their own, driven through the boundary's description library
// by a small plug-in linked into the test (fake_plugin.h): static elements become settings, the
// default settings per data type, filters, refusing an element, parameters by layer, creating a node
// as an artist does, and the described view of a node.
#include <gtest/gtest.h>

#include <cmath>

#include "host/abi/kh_container.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "standin/descriptions/view.h"
#include "standin/scene/document.h"
#include "tests/descriptions/fake_plugin.h"
#include "tests/descriptions/maker_fixture.h"

namespace {

using namespace standin::descriptions;
using korvelin::test::FakeElement;
using korvelin::test::kFakeType;
using standin::plugins::Host;
using standin::scene::Container;
using standin::scene::Node;

// A host with the fake kind, and a document for its nodes.
// A host kind without a static description.
constexpr int32_t kBareHostType = 990002;

struct FakeHost {
  // The refused ids are handed to the host when it is built, so they are in force before any node
  // is described. Both kinds are registered here, before a test can create a node of either type.
  explicit FakeHost(std::set<int32_t> refused = {}) : host(korvelin::test::quietHost(std::move(refused))) {
    korvelin::test::addFakeKind(host);
    standin::scene::NodeKind bare;
    bare.type = kBareHostType;
    bare.name = "Bare";
    host.kinds().add(std::move(bare));
  }
  // Puts a fake node into the document and then fills the element list of its instance. No
  // description request has run at that point, so the first one a test makes already sees the
  // elements. The node belongs to the document, and the reference is good while the document keeps
  // it.
  Node& node(std::vector<FakeElement> elements = {}) {
    Node* n = document.objects().insertChild(host.kinds().create(kFakeType));
    korvelin::test::fakeState(*n)->elements = std::move(elements);
    return *n;
  }
  // The host is declared before the document because members are destroyed in reverse order: the
  // document and its nodes go first, while the kinds and their functions still exist.
  Host host;
  standin::scene::Document document;
};

// Two layer groups under 10000 with a few controls each, as a layered generator describes itself.
std::vector<FakeElement> twoLayers() {
  // The two layers' ids lie 20 apart: Strength is 10026 in the first and 10046 in the second. The
  // differences are used by the tests below: Noise Type exists only in the second layer, and the
  // separator 10031 has an empty label. Each group comes before its children, and the order
  // decides what has been added when the host refuses an element.
  return {
      {10021, KH_DTYPE_GROUP, "Noise Layer", 10000},
      {10026, KH_DTYPE_REAL, "Strength", 10021},
      {10027, KH_DTYPE_VECTOR, "Noise Scale", 10021},
      {10030, KH_DTYPE_LINK, "Selection", 10021},
      {10031, KH_DTYPE_SEPARATOR, "", 10021},
      {10041, KH_DTYPE_GROUP, "Noise Layer", 10000},
      {10046, KH_DTYPE_REAL, "Strength", 10041},
      {10045, KH_DTYPE_LONG, "Noise Type", 10041},
  };
}

// Gives the first-level ids in the order the description stores them, so comparing the result
// checks order as well as content.
std::vector<int32_t> ids(const Description& d) {
  std::vector<int32_t> r;
  for (const Element& e : d.elements()) r.push_back(e.first());
  return r;
}

TEST(StaticDescription, EveryStaticElementBecomesAnElementWithItsSettings) {
  FakeHost h;
  DescriptionRequest r = requestDescription(h.node());
  ASSERT_TRUE(r.answer);
  ASSERT_TRUE(r.loaded());
  // The node has no dynamic elements, so this is the resource alone, flattened with each group
  // ahead of its children: 1000, its nine controls, then 10000.
  EXPECT_EQ(ids(r.description), (std::vector<int32_t>{1000, 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 10000}));

  // The settings listed for an element are those that must be present with that value. Further
  // settings on the element do not fail the check.
  struct Expect {
    int32_t id;
    int32_t dtype;
    int32_t parent;
    std::vector<std::pair<int32_t, standin::scene::Value>> settings;
  };
  using standin::scene::Value;
  // Several rows cover values the resource does not spell out. Count has no short name there and
  // gets its label for it, Layers has no column count and gets 1, and the link ends up not
  // animatable. The type of a value counts too: the limits of Count are integers, those of Amount
  // are floats.
  const Expect cases[] = {
      {1000, KH_DTYPE_GROUP, 0, {{kSettingName, Value(std::string("Main"))}, {kSettingColumns, Value(int32_t{2})}}},
      {2000, KH_DTYPE_LONG, 1000,
       {{kSettingName, Value(std::string("Count"))}, {kSettingShortName, Value(std::string("Count"))},
        {kSettingMin, Value(int32_t{0})}, {kSettingMax, Value(int32_t{8})}, {kSettingStep, Value(int32_t{1})},
        {kSettingAnimatable, Value(true)}}},
      {2001, KH_DTYPE_REAL, 1000,
       {{kSettingMin, Value(0.0)}, {kSettingMax, Value(2.0)}, {kSettingStep, Value(0.01)},
        {kSettingSliderMin, Value(0.0)}, {kSettingSliderMax, Value(1.0)}, {kSettingUnit, Value(kUnitPercent)},
        {kSettingCustomGui, Value(kGuiSlider)}}},
      {2002, KH_DTYPE_LONG, 1000, {{kSettingCustomGui, Value(kGuiCycle)}}},
      {2003, KH_DTYPE_VECTOR, 1000, {{kSettingUnit, Value(kUnitMeter)}, {kSettingAnimatable, Value(true)}}},
      {2004, KH_DTYPE_REAL, 1000, {{kSettingUnit, Value(kUnitDegree)}}},
      {2005, KH_DTYPE_LINK, 1000, {{kSettingAnimatable, Value(false)}}},
      {2006, KH_DTYPE_BOOL, 1000, {{kSettingHidden, Value(true)}}},
      {2007, KH_DTYPE_SEPARATOR, 1000, {{kSettingSeparatorLine, Value(true)}}},
      {2008, KH_DTYPE_BUTTON, 1000, {{kSettingName, Value(std::string("Press"))}}},
      {10000, KH_DTYPE_GROUP, 0, {{kSettingColumns, Value(int32_t{1})}}},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.id);
    const Element* e = r.description.find(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dtype(), c.dtype);
    EXPECT_EQ(e->parentId(), c.parent);
    for (const auto& [setting, value] : c.settings) {
      SCOPED_TRACE(setting);
      // A missing setting ends the test at the assertion below, because the comparison after it
      // dereferences the pointer.
      const Value* v = e->settings.find(setting);
      ASSERT_NE(v, nullptr);
      EXPECT_TRUE(*v == value);
    }
  }
  // A cycle's labels keyed by value, in order; a link's accepted types keyed by type.
  const Container* cycle = r.description.find(2002)->settings.getContainer(kSettingCycle);
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(cycle->size(), 2u);
  EXPECT_EQ(cycle->getString(0), "Add");
  EXPECT_EQ(cycle->getString(1), "Subtract");
  const Container* accept = r.description.find(2005)->settings.getContainer(kSettingAccept);
  ASSERT_NE(accept, nullptr);
  EXPECT_EQ(accept->size(), 2u);
  // The accepted type is the key and the stored value is just 1, so a lookup by type tells whether
  // a link takes it.
  EXPECT_EQ(accept->getInt32(5673), 1);
  EXPECT_EQ(accept->getInt32(5140), 1);
  // Symbolic names stay with their elements.
  EXPECT_EQ(r.description.findByKey("FAKE_MODE"), r.description.find(2002));
}

TEST(StaticDescription, LoadStaticAnswersFalseForATypeWithoutOne) {
  // The host is needed although the test never names it again: descriptionLibrary() finds its
  // table through Host::current().
  FakeHost h;
  Description d;
  const KhDescriptionLibrary* lib = korvelin::test::descriptionLibrary();
  // Across the boundary a description is an opaque handle, and the cast passes the local object as
  // one. Both failing loads use the same object as the later good one, so the emptiness check in
  // between shows that a failure adds nothing.
  EXPECT_FALSE(lib->load_static(reinterpret_cast<KhDescription*>(&d), 424242)) << "unknown type";
  EXPECT_FALSE(lib->load_static(reinterpret_cast<KhDescription*>(&d), kBareHostType)) << "a kind without one";
  EXPECT_TRUE(d.elements().empty());
  EXPECT_TRUE(lib->load_static(reinterpret_cast<KhDescription*>(&d), kFakeType));
  // Nine controls plus the two top-level groups make 11.
  EXPECT_EQ(d.elements().size(), 11u);
}

TEST(DefaultSettings, EachDataTypeGetsItsOwnDefaults) {
  struct Case {
    int32_t dtype;
    bool animatable;
    int32_t stepType;  // KH_DATA_NONE when there is no step
    std::vector<int32_t> present;
  };
  // Only the integer, float and vector types get a step by default. The vector's step is stored as
  // a single float, not as a vector.
  const Case cases[] = {
      {KH_DTYPE_GROUP, false, KH_DATA_NONE, {kSettingColumns, kSettingScaleHorizontal}},
      {KH_DTYPE_SEPARATOR, false, KH_DATA_NONE, {kSettingSeparatorLine}},
      {KH_DTYPE_LONG, true, KH_DATA_INT32, {}},
      {KH_DTYPE_REAL, true, KH_DATA_FLOAT, {}},
      {KH_DTYPE_VECTOR, true, KH_DATA_FLOAT, {}},
      {KH_DTYPE_BOOL, true, KH_DATA_NONE, {}},
      {KH_DTYPE_LINK, false, KH_DATA_NONE, {}},
      {KH_DTYPE_BUTTON, false, KH_DATA_NONE, {}},
      {KH_DTYPE_STRING, false, KH_DATA_NONE, {}},
      {KH_DTYPE_GRADIENT, false, KH_DATA_NONE, {}},
  };
  FakeHost h;
  const KhDescriptionLibrary* lib = korvelin::test::descriptionLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(dtypeName(c.dtype));
    KhContainer* handle = lib->default_settings(c.dtype);
    ASSERT_NE(handle, nullptr);
    // The library returns a new container that the caller owns. It is copied before the delete, so
    // the checks below work on the copy and a failing one leaks nothing.
    const Container s = *standin::plugins::tables::container(handle);
    delete standin::plugins::tables::container(handle);
    EXPECT_EQ(s.storedType(kSettingName), KH_DATA_STRING);
    // The fallback passed here is the opposite of the expected answer, so a setting that is absent
    // fails the check instead of passing by luck. The next line does the same with the negated
    // flag.
    EXPECT_EQ(s.getBool(kSettingHidden, true), false);
    EXPECT_EQ(s.getBool(kSettingAnimatable, !c.animatable), c.animatable);
    // An absent setting reports KH_DATA_NONE as its stored type, which is how the rows without a
    // step are checked.
    EXPECT_EQ(s.storedType(kSettingStep), c.stepType);
    EXPECT_FALSE(s.contains(kSettingMin)) << "no limits until the module sets them";
    for (int32_t id : c.present) EXPECT_TRUE(s.contains(id)) << id;
  }
}

TEST(DescriptionIds, IsPartOfComparesTheLevelsOfTheIdWithTheFirstLevelsOfTheFilter) {
  const KhDescId strength = descId(10026, KH_DTYPE_REAL);
  const KhDescId scale = descId(10027, KH_DTYPE_VECTOR);
  const KhDescId scaleY = componentId(10027, kVectorY);
  KhDescId empty{};
  // Built from a valid id with just the depth raised to 4, so the level count is the sole reason
  // for it to be turned down.
  KhDescId tooDeep = scaleY;
  tooDeep.depth = 4;
  KhDescId scaleWithLeftovers = scaleY;  // one level, the unused second level not cleared
  scaleWithLeftovers.depth = 1;
  struct Case {
    const char* name;
    KhDescId id, filter;
    bool expected;
  };
  // The direction is easy to get backwards: the id may have fewer levels than the filter, not
  // more. The whole vector against a filter for its Y component compares one level, 10027 with
  // 10027, and matches. The Y component against a filter for the whole vector has a second level
  // with no counterpart and does not. Ids or filters without levels never match in these rows.
  const Case cases[] = {
      {"the same id", strength, strength, true},
      {"another id", strength, scale, false},
      {"an untyped filter level matches any type", strength, descId(10026), true},
      {"another type does not", strength, descId(10026, KH_DTYPE_LONG), false},
      {"a vector is part of a filter for one component", scale, scaleY, true},
      {"a component is not part of a filter for the whole vector", scaleY, scale, false},
      {"levels past the filter's depth do not count", scaleY, scaleWithLeftovers, false},
      {"another component", componentId(10027, kVectorX), scaleY, false},
      {"an empty id", empty, strength, false},
      {"an empty filter", strength, empty, false},
      {"more than three levels", scale, tooDeep, false},
  };
  FakeHost h;
  const KhDescriptionLibrary* lib = korvelin::test::descriptionLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isPartOf(c.id, c.filter), c.expected);
    // The same rows run through the boundary's function table as well, so the host's function and
    // the one modules call must agree.
    EXPECT_EQ(lib->is_part_of(&c.id, &c.filter), c.expected);
  }
  // The null check exists only at the boundary, where ids arrive as pointers; the host's own
  // function takes them as objects.
  EXPECT_FALSE(lib->is_part_of(nullptr, &strength));
}

TEST(Elements, TheHostRefusesTheElementsItWasToldToAndTheModuleStopsThere) {
  // The fake adds 10021 and 10026, then has 10027 refused and returns true without setting the
  // loaded flag. That is why the request counts as answered but not as loaded, and why 10030, next
  // in the list, is missing.
  FakeHost h({10027});
  Node& n = h.node(twoLayers());
  const DescriptionRequest r = requestDescription(n);
  EXPECT_TRUE(r.answer);
  EXPECT_FALSE(r.loaded());
  EXPECT_NE(r.description.find(10026), nullptr);
  EXPECT_EQ(r.description.find(10027), nullptr);
  EXPECT_EQ(r.description.find(10030), nullptr) << "nothing after the refused element";
}

TEST(Elements, AddingAnIdAgainReplacesItsSettingsInPlace) {
  Description d;
  Container first, second;
  first.setString(kSettingName, "First");
  second.setString(kSettingName, "Second");
  ASSERT_TRUE(d.add(descId(1), first, {}));
  ASSERT_TRUE(d.add(descId(2), first, {}));
  // The repeated id keeps its first position while both its settings and its parent change. The
  // new parent, 2, sits after its child in the list, so a parent need not come first.
  ASSERT_TRUE(d.add(descId(1), second, descId(2)));
  ASSERT_EQ(d.elements().size(), 2u);
  EXPECT_EQ(d.elements()[0].label(), "Second");
  EXPECT_EQ(d.elements()[0].parentId(), 2);
  // A zeroed id has depth 0, so there is nothing to file the element under.
  KhDescId bad{};
  EXPECT_FALSE(d.add(bad, first, {})) << "an id without levels";
}

TEST(Elements, AFilterReachesTheModuleAndOnlyWhatIsPartOfItIsAdded) {
  FakeHost h;
  Node& n = h.node(twoLayers());
  // The fake loads its static part before it looks at the filter, so the static elements are in
  // the result as well. Among the dynamic ones even the group 10041, parent of the requested
  // control, is left out.
  const DescriptionRequest r = requestDescription(n, descId(10046, KH_DTYPE_REAL));
  EXPECT_TRUE(r.loaded());
  std::vector<int32_t> dynamic;
  for (const Element& e : r.description.elements()) {
    // Strictly greater, because 10000 itself is the static Layers group and the dynamic ids start
    // above it.
    if (e.first() > 10000) dynamic.push_back(e.first());
  }
  EXPECT_EQ(dynamic, (std::vector<int32_t>{10046}));

  Description unfiltered;
  KhDescId out{};
  // A description made without a filter answers false, which a module takes as the sign to add all
  // its elements.
  EXPECT_FALSE(korvelin::test::descriptionLibrary()->single_id_filter(reinterpret_cast<KhDescription*>(&unfiltered), &out));
}

TEST(Requests, AHostNodeAnswersWithItsStaticDescriptionOrNone) {
  FakeHost h;
  Node* bare = h.document.objects().insertChild(h.host.kinds().create(kBareHostType));
  const DescriptionRequest none = requestDescription(*bare);
  // A kind with no entry points still counts as answered; the lack of a description shows in the
  // loaded flag alone. Its controls count as enabled, as the last check shows.
  EXPECT_TRUE(none.answer);
  EXPECT_FALSE(none.loaded()) << "a kind without a description";
  EXPECT_TRUE(none.description.elements().empty());
  EXPECT_TRUE(isEnabled(*bare, descId(1)));

  // A host kind with a static description (no entry points) gets it, with the loaded flag.
  standin::scene::NodeKind described;
  described.type = 990003;
  described.name = "Described";
  // The new kind shares the fake kind's resource through the shared pointer, so the same 11
  // elements are expected without any plug-in code running.
  described.staticDescription = h.host.kinds().find(kFakeType)->staticDescription;
  h.host.kinds().add(std::move(described));
  Node* n = h.document.objects().insertChild(h.host.kinds().create(990003));
  const DescriptionRequest r = requestDescription(*n);
  EXPECT_TRUE(r.loaded());
  EXPECT_EQ(r.description.elements().size(), 11u);
}

TEST(LayerParameters, FindsAControlByLayerAndLabelOrId) {
  struct Case {
    int layer;
    const char* key;
    int32_t id;
    int32_t storedType;
  };
  // Both layers have a control labelled Strength, so the layer number must decide between 10026
  // and 10046. A key made of digits is matched as an id. The stored type follows from the data
  // type, for example KH_DTYPE_LONG gives KH_DATA_INT32.
  const Case cases[] = {
      {1, "Strength", 10026, KH_DATA_FLOAT},
      {2, "Strength", 10046, KH_DATA_FLOAT},
      {1, "Noise Scale", 10027, KH_DATA_VECTOR},
      {1, "10030", 10030, KH_DATA_LINK},
      {2, "Noise Type", 10045, KH_DATA_INT32},
  };
  FakeHost h;
  Node& n = h.node(twoLayers());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layer) + " " + c.key);
    std::string error;
    // Nothing has described this node yet, so the lookup has to obtain the dynamic elements
    // itself.
    const auto ref = findLayerParameter(n, c.layer, c.key, error);
    ASSERT_TRUE(ref) << error;
    EXPECT_EQ(ref->id, c.id);
    EXPECT_EQ(ref->storedType, c.storedType);
  }
}

TEST(LayerParameters, ErrorsNameTheLayerAndTheKey) {
  struct Case {
    int layer;
    const char* key;
    const char* message;
  };
  // Layers count from 1, so with two layers both 0 and 3 are out of range and the message gives
  // the count. Id 10026 exists, but in layer 1, so asking layer 2 for it fails. The empty key must
  // not match the separator 10031, whose label is empty too.
  const Case cases[] = {
      {3, "Strength", "\"Fake Maker\" has no noise layer 3 (it has 2 layers, counted from 1) for parameter \"Strength\""},
      {0, "Strength", "\"Fake Maker\" has no noise layer 0 (it has 2 layers, counted from 1) for parameter \"Strength\""},
      {1, "Noise Type", "\"Fake Maker\": noise layer 1 has no parameter \"Noise Type\""},
      {2, "10026", "\"Fake Maker\": noise layer 2 has no parameter \"10026\""},
      {1, "", "\"Fake Maker\": noise layer 1 has no parameter \"\""},
  };
  FakeHost h;
  Node& n = h.node(twoLayers());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string error;
    EXPECT_FALSE(findLayerParameter(n, c.layer, c.key, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(Creation, AnArtistsNodeIsInsertedThenGetsTheCreationMessageThenOneFullRequest) {
  FakeHost h;
  std::string error;
  Node* n = createAsArtist(h.host.kinds(), h.document, kFakeType, error);
  ASSERT_NE(n, nullptr) << error;
  EXPECT_EQ(n->document(), &h.document);
  // Comparing the whole call list fixes the order and also rules out a second request or a further
  // message.
  EXPECT_EQ(korvelin::test::fakeState(*n)->calls, (std::vector<std::string>{"message 22", "description"}));

  // An unknown type gives null and a message, and the document is not needed to find that out.
  EXPECT_EQ(createAsArtist(h.host.kinds(), h.document, 424242, error), nullptr);
  EXPECT_EQ(error, "the host knows no node type 424242");
}

TEST(View, ShowsGroupsLabelsRangesCyclesEnabledStateAndValues) {
  FakeHost h;
  Node& n = h.node(twoLayers());
  n.params().setInt32(2002, 1);
  // These values are written straight into the node's parameters, so the view has to pair each
  // stored value with its described element.
  n.params().setFloat(2001, 0.25);
  n.params().setVector(10027, {1.0, 0.5, 2.0});
  korvelin::test::fakeState(n)->disabled = {2008};
  const NodeView view = describeNode(n);
  EXPECT_TRUE(view.loaded);
  ASSERT_EQ(view.controls.size(), 2u);
  const ControlView& main = view.controls[0];
  EXPECT_EQ(main.label, "Main");
  EXPECT_EQ(main.columns, 2);
  // All nine controls appear, the hidden 2006 and the separator 2007 among them. An index is
  // therefore the position in the resource: 0 is Count, 1 Amount, 2 Mode and 8 the button.
  ASSERT_EQ(main.children.size(), 9u);
  // A cycle's value is shown with the label of its entry: the stored 1 is looked up in the list 0
  // Add, 1 Subtract.
  EXPECT_EQ(main.children[2].value, "1 (Subtract)");
  EXPECT_EQ(main.children[1].value, "0.25");
  EXPECT_EQ(main.children[1].unit, kUnitPercent);
  EXPECT_EQ(*main.children[1].max, 2.0);
  EXPECT_TRUE(main.children[0].enabled);
  EXPECT_FALSE(main.children[8].enabled) << "the disabled button";
  const ControlView& layers = view.controls[1];
  ASSERT_EQ(layers.children.size(), 2u);
  // Within the first layer group index 0 is Strength and index 1 is Noise Scale, 10027, which
  // holds the vector set above.
  EXPECT_EQ(layers.children[0].children[1].value, "(1, 0.5, 2)");

  const std::string text = formatView(view);
  EXPECT_NE(text.find("2002  integer  \"Mode\"  FAKE_MODE"), std::string::npos) << text;
  EXPECT_NE(text.find("cycle: 0 Add; 1 Subtract"), std::string::npos) << text;
  EXPECT_NE(text.find("2008  button  \"Press\"  FAKE_PRESS  disabled"), std::string::npos) << text;
}

}  // namespace
