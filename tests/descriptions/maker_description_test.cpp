// The generator's description through the real boundary: the built module answers the host's
// description requests, filters and enabling questions for its noise layers.
#include <gtest/gtest.h>

#include <optional>

#include "host/abi/kh_container.h"
#include "standin/descriptions/view.h"
#include "tests/descriptions/maker_fixture.h"

namespace {

using namespace standin::descriptions;
using korvelin::test::childIds;
using korvelin::test::describe;
using korvelin::test::kAddLayer;
using korvelin::test::kLayerCount;
using korvelin::test::kRemoveLayer;
using korvelin::test::layerId;
using korvelin::test::LoadedHost;
using korvelin::test::press;
using standin::scene::Container;
using standin::scene::Node;
using standin::scene::Value;

// The initial values of layer n, as its first description request writes them.
std::map<int32_t, Value> initialLayerValues(int32_t n) {
  // The second argument of layerId is a control's offset in its layer: offset 8 is 10028 in layer
  // 1 and 10048 in layer 2. The selection link (offset 10) and the separators have no initial
  // value and are left out. Absolute Values starts as false here although the default in its
  // description settings is true, so the two must not be derived from each other.
  return {
      {layerId(n, 3), Value(true)},           {layerId(n, 4), Value(true)},
      {layerId(n, 5), Value(int32_t{32})},    {layerId(n, 6), Value(1.0)},
      {layerId(n, 7), Value(standin::Vec3{1.0, 1.0, 1.0})},
      {layerId(n, 8), Value(false)},          {layerId(n, 9), Value(true)},
      {layerId(n, 12), Value(0.0)},           {layerId(n, 13), Value(0.0)},
      {layerId(n, 14), Value(1.0)},           {layerId(n, 17), Value(int32_t{0})},
  };
}

// Checks that the expected entries are present and equal; other entries in the container are
// ignored. A test that must rule out extra writes has to check the size or the missing ids itself.
void expectValues(const Container& c, const std::map<int32_t, Value>& expected) {
  for (const auto& [id, value] : expected) {
    SCOPED_TRACE(id);
    const Value* v = c.find(id);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(*v == value);
  }
}

TEST(MakerDescription, OneLayerHoldsItsControlsInOrderUnderItsGroup) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  const DescriptionRequest r = describe(*maker);
  ASSERT_TRUE(r.loaded());
  EXPECT_EQ(childIds(r.description, 10000), (std::vector<int32_t>{10021}));
  // The order is the one controls are added in, not the order of their ids: the separator 10036
  // comes between 10024 and 10025. Anything that stops a request part way depends on this
  // sequence.
  EXPECT_EQ(childIds(r.description, 10021),
            (std::vector<int32_t>{10023, 10024, 10036, 10025, 10037, 10026, 10034, 10027, 10035, 10032, 10033, 10028,
                                  10029, 10030, 10031}));

  // A null label means the label is not compared, as for the separators and the hidden 10023.
  struct Control {
    int32_t id;
    int32_t dtype;
    const char* label;
  };
  const Control controls[] = {
      {10021, KH_DTYPE_GROUP, "Noise Layer"}, {10023, KH_DTYPE_BOOL, nullptr},
      {10024, KH_DTYPE_BOOL, "Use Layer"},    {10036, KH_DTYPE_SEPARATOR, nullptr},
      {10025, KH_DTYPE_LONG, "Noise Type"},   {10037, KH_DTYPE_LONG, "Mode"},
      {10026, KH_DTYPE_REAL, "Strength"},     {10034, KH_DTYPE_REAL, "Overall Scale"},
      {10027, KH_DTYPE_VECTOR, "Noise Scale"}, {10035, KH_DTYPE_SEPARATOR, nullptr},
      {10032, KH_DTYPE_REAL, "Flatten"},      {10033, KH_DTYPE_REAL, "Elevate"},
      {10028, KH_DTYPE_BOOL, "Absolute Values"}, {10029, KH_DTYPE_BOOL, "Use Fields"},
      {10030, KH_DTYPE_LINK, "Selection"},    {10031, KH_DTYPE_SEPARATOR, nullptr},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    const Element* e = r.description.find(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dtype(), c.dtype);
    if (c.label != nullptr) {
      EXPECT_EQ(e->label(), c.label);
    }
  }
  EXPECT_EQ(r.description.find(10021)->settings.getInt32(kSettingColumns), 2);
  // The hidden 10023 is the layer's mark: the first request that reaches a layer sets it to true,
  // as the filter test below shows.
  EXPECT_TRUE(r.description.find(10023)->settings.getBool(kSettingHidden));
}

// Every control of a layer carries its settings: labels, unit, limits, slider range, step, custom
// control and default, each of the type it is stored as; the noise list holds every kind the
// layer offers, in the order and with the labels an artist picks them by.
TEST(MakerDescription, EveryLayerControlCarriesItsSettingsAndTheNoiseListItsKindsInOrder) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  // With a second layer present, the checks can show that ids are worked out per layer and not
  // fixed to the first.
  press(*maker, kAddLayer);
  const DescriptionRequest r = describe(*maker);
  ASSERT_TRUE(r.loaded());

  using Entries = std::vector<std::pair<int32_t, Value>>;
  // These helpers build values of an exact type. That matters because types are compared as well:
  // i(1), f(1.0) and b(true) are three different expectations.
  const auto s = [](const char* t) { return Value(std::string(t)); };
  const auto b = [](bool v) { return Value(v); };
  const auto i = [](int32_t v) { return Value(v); };
  const auto f = [](double v) { return Value(v); };
  const auto v = [](double x) { return Value(standin::Vec3{x, x, x}); };
  constexpr int32_t percent = 1718641524, slider = 1000489, checkBox = 400006001, separatorLine = 12;
  // The same text is expected in entries 1 and 2.
  const auto labelled = [&](const char* label) { return Entries{{2, s(label)}, {1, s(label)}}; };
  // The first list is taken by value, so the shared lists it is called with stay unchanged.
  const auto plus = [](Entries a, const Entries& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Entries separator = {{10, b(false)}, {16, s("")}, {21, i(separatorLine)}, {2403, b(true)}};
  const auto check = [&](const char* label, bool byDefault) {
    return plus(labelled(label), {{10, b(true)}, {21, i(checkBox)}, {24, b(false)}, {16, b(byDefault)}});
  };
  // Without a maximum, entry 6 is left out of the expectation, while the slider still has an end
  // of its own. Strength, for instance, has a slider from 0 to 2.5 and no upper limit to compare,
  // whereas Flatten gives 1.0 for both.
  const auto percentSlider = [&](const char* label, std::optional<double> max, double sliderMax, double step) {
    Entries e = plus(labelled(label), {{10, b(true)}, {12, i(percent)}, {5, f(0.0)}});
    if (max) e.push_back({6, f(*max)});
    return plus(e, {{27, f(0.0)}, {28, f(sliderMax)}, {9, f(step)}, {21, i(slider)}, {30, i(1)}});
  };
  struct Control {
    int32_t k;  // the layer's offset
    Entries settings;
  };
  // One entry number can hold different types in different controls. Entry 30 is a bool for the
  // two lists and the link but an integer for the sliders and the vector. Entry 16 takes the type
  // of the control's own value. For Noise Scale the limit in entry 5 is a single float, while the
  // step in entry 9 is a vector.
  const Control controls[] = {
      {1, {{1, s("Noise Layer")}, {2, s("Noise Layer")}, {16, i(1)}, {22, i(2)}}},
      {3, {{15, b(true)}}},
      {4, check("Use Layer", true)},
      {16, separator},
      {5, plus(labelled("Noise Type"), {{30, b(true)}, {16, i(32)}})},
      {17, plus(labelled("Mode"), {{30, b(true)}, {16, i(0)}})},
      {6, plus(percentSlider("Strength", std::nullopt, 2.5, 0.01), {{16, f(1.0)}})},
      {14, plus(percentSlider("Overall Scale", std::nullopt, 2.0, 0.001), {{16, f(1.0)}})},
      {7, plus(labelled("Noise Scale"),
               {{10, b(true)}, {12, i(percent)}, {5, f(0.0)}, {9, v(0.001)}, {30, i(1)}, {16, v(1.0)}})},
      {15, separator},
      {12, plus(percentSlider("Flatten", 1.0, 1.0, 0.01), {{16, f(0.0)}})},
      {13, plus(percentSlider("Elevate", 1.0, 1.0, 0.01), {{16, f(0.0)}})},
      {8, check("Absolute Values", true)},
      {9, check("Use Fields", true)},
      {10, plus(labelled("Selection"), {{10, b(true)}, {30, b(true)}})},
      {11, separator},
  };
  // Both layers are held to the same table; only the ids move, by 20 from one layer to the next.
  for (int32_t n : {1, 2}) {
    for (const Control& c : controls) {
      SCOPED_TRACE("layer " + std::to_string(n) + ", control " + std::to_string(layerId(n, c.k)));
      const Element* e = r.description.find(layerId(n, c.k));
      ASSERT_NE(e, nullptr);
      for (const auto& [entry, value] : c.settings) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        const Value* got = e->settings.find(entry);
        ASSERT_NE(got, nullptr);
        // Checking the type separately makes a failure tell a wrong type from a wrong value.
        EXPECT_EQ(got->type(), value.type());
        EXPECT_TRUE(*got == value);
      }
    }
  }

  const Container* accept = r.description.find(layerId(2, 10))->settings.getContainer(kSettingAccept);
  ASSERT_NE(accept, nullptr);
  ASSERT_EQ(accept->size(), 1u);
  EXPECT_TRUE(*accept->find(5673) == Value(int32_t{1}));
  const Container* modes = r.description.find(layerId(2, 17))->settings.getContainer(kSettingCycle);
  ASSERT_NE(modes, nullptr);
  // Comparing the list of pairs checks order as well as content, which a lookup by key would not.
  EXPECT_EQ(modes->values(), (std::vector<std::pair<int32_t, Value>>{{0, s("Add")}, {1, s("Subtract")}}));

  // The position in this list is what is checked, and it does not follow the numbers: 32 stands
  // between 7 and 8, and 31 and 33 come before 9. The entry -1 has an empty label and sits ahead
  // of 400 and 500. Stored scenes refer to a kind by number, so reordering the labels must not
  // renumber them.
  const std::vector<std::pair<int32_t, const char*>> kinds = {
      {1, "Box Noise"},          {2, "Blistered Turbulence"}, {3, "Buya"},
      {4, "Cell Noise"},         {5, "Cranal"},               {6, "Dents"},
      {7, "Displaced Turbulence"}, {32, "Electric"},          {8, "fBm"},
      {31, "Fire"},              {33, "Gaseous"},             {9, "Hama"},
      {10, "Luka"},              {11, "Mod Noise"},           {12, "Naki"},
      {13, "Noise"},             {14, "Nutous"},              {15, "Ober"},
      {16, "Pezo"},              {17, "Poxo"},                {19, "Sema"},
      {20, "Stupl"},             {21, "Turbulence"},          {22, "VL Noise"},
      {23, "Wavy Turbulence"},   {24, "Cell Voronoi"},        {25, "Displaced Voronoi"},
      {26, "Sparse Convolution"}, {27, "Voronoi 1"},          {28, "Voronoi 2"},
      {29, "Voronoi 3"},         {30, "Zada"},                {-1, ""},
      {400, "Ridged Multifractal"}, {500, "Simple Noise"},
  };
  for (int32_t n : {1, 2}) {
    SCOPED_TRACE(n);
    const Container* cycle = r.description.find(layerId(n, 5))->settings.getContainer(kSettingCycle);
    ASSERT_NE(cycle, nullptr);
    // Fatal, because the loop below indexes the cycle by position and would run past the end of a
    // shorter one.
    ASSERT_EQ(cycle->size(), kinds.size());
    for (std::size_t p = 0; p < kinds.size(); ++p) {
      SCOPED_TRACE("position " + std::to_string(p + 1));
      EXPECT_EQ(cycle->values()[p].first, kinds[p].first);
      EXPECT_TRUE(cycle->values()[p].second == s(kinds[p].second)) << "the label of " << kinds[p].first;
    }
  }
}

TEST(MakerDescription, TheFirstFullRequestAfterAddWritesTheNewLayersValuesAndLaterOnesWriteNothing) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  // Creating the node as an artist does includes one full request, so layer 1 already has its
  // values before the test makes a request of its own.
  expectValues(maker->params(), initialLayerValues(1));
  press(*maker, kAddLayer);
  EXPECT_EQ(maker->params().getInt32(kLayerCount), 2);
  // Pressing the button raises the count and nothing more; the new layer's values appear with the
  // next full request.
  for (const auto& [id, value] : initialLayerValues(2)) EXPECT_FALSE(maker->params().contains(id)) << id;

  describe(*maker);
  expectValues(maker->params(), initialLayerValues(2));

  // The user changes values; the next requests leave every value as it is.
  maker->params().setFloat(layerId(2, 6), 0.4);
  maker->params().setInt32(layerId(2, 5), 1);
  // Removing a value is the telling case: if requests filled in whatever is absent, Elevate would
  // come back. The later requests must leave it missing, so they go by the layer's mark and not by
  // the single values.
  maker->params().remove(layerId(2, 13));
  // This is a copy of the whole container, so the final comparison catches a write to any
  // parameter, in either layer.
  const Container before = maker->params();
  describe(*maker);
  describe(*maker);
  EXPECT_TRUE(maker->params() == before);
}

TEST(MakerDescription, AFilterForOneControlAddsOnlyItWritesOnlyItsValueAndMarksTheLayer) {
  LoadedHost h;
  // A bare maker has not had the creation request, so its layer has neither its mark nor its
  // values yet.
  Node* maker = h.bareMaker();
  ASSERT_NE(maker, nullptr);
  const Container before = maker->params();
  const DescriptionRequest r = requestDescription(*maker, descId(layerId(1, 6), KH_DTYPE_REAL));
  EXPECT_TRUE(r.loaded());
  std::vector<int32_t> dynamic;
  for (const Element& e : r.description.elements()) {
    if (e.first() > 10000) dynamic.push_back(e.first());
  }
  // The layer's group is not added either, although it is the parent of the requested control.
  EXPECT_EQ(dynamic, (std::vector<int32_t>{layerId(1, 6)}));

  // Starting from the copy taken earlier, the request may add two entries: the value of Strength,
  // 1.0, and the layer's mark at offset 3. The mark is set although the filter did not ask for it.
  // Equal sizes together with these two values show that nothing else was added.
  Container expected = before;
  expected.setFloat(layerId(1, 6), 1.0);
  expected.setBool(layerId(1, 3), true);
  EXPECT_EQ(maker->params().size(), expected.size());
  expectValues(maker->params(), {{layerId(1, 6), Value(1.0)}, {layerId(1, 3), Value(true)}});
  // Listed are the other offsets that have an initial value, so the filter is shown to limit the
  // writes as well as the elements.
  for (int32_t k : {4, 5, 7, 8, 9, 12, 13, 14, 17}) EXPECT_FALSE(maker->params().contains(layerId(1, k))) << k;
}

TEST(MakerDescription, NoLayersGivesTheStaticDescriptionAlone) {
  LoadedHost h;
  Node* maker = h.bareMaker();
  ASSERT_NE(maker, nullptr);
  maker->params().setInt32(kLayerCount, 0);
  const DescriptionRequest r = describe(*maker);
  EXPECT_TRUE(r.loaded());
  // The reference is loaded from the kind's own resource, so the test follows changes to the
  // static description without being edited. Comparing the id lists checks the order too.
  Description staticOnly;
  staticOnly.loadStatic(*maker->kind().staticDescription);
  std::vector<int32_t> got, want;
  for (const Element& e : r.description.elements()) got.push_back(e.first());
  for (const Element& e : staticOnly.elements()) want.push_back(e.first());
  EXPECT_EQ(got, want);
}

TEST(MakerDescription, ARefusedElementStopsTheRequestAtOnceWithoutTheLoadedFlag) {
  // Strength has offset 6, so its id in layer 1 is the one the host refuses.
  LoadedHost h(korvelin::test::quietHost({layerId(1, 6)}));
  Node* maker = h.bareMaker();
  ASSERT_NE(maker, nullptr);
  const DescriptionRequest r = describe(*maker);
  // The module still answers the request when it is refused an element; only the missing loaded
  // flag says that the description is incomplete.
  EXPECT_TRUE(r.answer);
  EXPECT_FALSE(r.loaded());
  // Everything before Strength in the layer's order was added, nothing after it.
  EXPECT_EQ(childIds(r.description, layerId(1, 1)),
            (std::vector<int32_t>{layerId(1, 3), layerId(1, 4), layerId(1, 16), layerId(1, 5), layerId(1, 17)}));
}

TEST(MakerEnabling, RemoveLayerNeedsTwoLayers) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  const KhDescId remove = descId(kRemoveLayer, KH_DTYPE_BUTTON);
  // A new maker has one layer, so the button is off. Adding one makes two and turns it on, and Add
  // Layer stays enabled at that count.
  EXPECT_FALSE(isEnabled(*maker, remove));
  press(*maker, kAddLayer);
  EXPECT_TRUE(isEnabled(*maker, remove));
  EXPECT_TRUE(isEnabled(*maker, descId(kAddLayer, KH_DTYPE_BUTTON)));
}

TEST(MakerEnabling, AbsoluteValuesIsDisabledForTheNoiseTypesItDoesNotChange) {
  struct Case {
    int32_t noiseType;
    bool enabled;
  };
  // The kinds cannot be told apart by number range or by name: 27, Voronoi 1, keeps the control
  // enabled while 24, Cell Voronoi, disables it. A new noise kind therefore needs a decision of
  // its own.
  const Case cases[] = {
      {4, false},  {11, false}, {13, false}, {19, false}, {24, false}, {31, false}, {32, false},
      {33, false}, {400, false}, {500, false}, {1, true},  {8, true},   {27, true},  {30, true},
  };
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  const KhDescId absolute = descId(layerId(1, 8), KH_DTYPE_BOOL);
  EXPECT_FALSE(isEnabled(*maker, absolute)) << "a new layer's Electric noise";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noiseType);
    // No description request runs between the change and the question, so the answer has to come
    // from the node's current parameters.
    maker->params().setInt32(layerId(1, 5), c.noiseType);
    EXPECT_EQ(isEnabled(*maker, absolute), c.enabled);
    EXPECT_TRUE(isEnabled(*maker, descId(layerId(1, 6), KH_DTYPE_REAL))) << "Strength is always enabled";
  }
}

TEST(MakerEnabling, AnIdOfALayerAboveTheCountIsNoLayerControl) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  // Type 32 would disable Absolute Values in a real layer, as the test above shows. The count here
  // is 1, so the id for layer 3 is treated like any unrelated id and stays enabled, whatever value
  // is stored.
  maker->params().setInt32(layerId(3, 5), 32);
  EXPECT_TRUE(isEnabled(*maker, descId(layerId(3, 8), KH_DTYPE_BOOL)));
}

TEST(MakerLayers, ARemovedAndAddedAgainLayerStartsFromItsInitialValues) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  press(*maker, kAddLayer);
  describe(*maker);
  // A value other than the initial 1.0 is needed here, or the last check could not tell a reset
  // from a leftover.
  maker->params().setFloat(layerId(2, 6), 2.0);
  press(*maker, kRemoveLayer);
  EXPECT_EQ(maker->params().getInt32(kLayerCount), 1);
  press(*maker, kAddLayer);
  // Requests leave a marked layer alone, so the 2.0 can turn back into 1.0 only if the mark is
  // gone after the layer was removed and added again.
  describe(*maker);
  EXPECT_EQ(maker->params().getInt32(kLayerCount), 2);
  EXPECT_EQ(maker->params().getFloat(layerId(2, 6)), 1.0);
}

TEST(MakerLayers, LayerParametersAreFoundByLayerNumberAndLabel) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  press(*maker, kAddLayer);
  struct Case {
    int layer;
    const char* key;
    int32_t id;
    int32_t storedType;
  };
  // The key "10048" is offset 8 of layer 2, given as digits in place of the label Absolute Values.
  // The other rows repeat labels that both layers have, so the layer number has to pick the id.
  const Case cases[] = {
      {1, "Strength", layerId(1, 6), KH_DATA_FLOAT},    {2, "Strength", layerId(2, 6), KH_DATA_FLOAT},
      {2, "Noise Scale", layerId(2, 7), KH_DATA_VECTOR}, {2, "Noise Type", layerId(2, 5), KH_DATA_INT32},
      {1, "Selection", layerId(1, 10), KH_DATA_LINK},    {2, "10048", layerId(2, 8), KH_DATA_BOOL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layer) + " " + c.key);
    std::string error;
    const auto ref = standin::descriptions::findLayerParameter(*maker, c.layer, c.key, error);
    ASSERT_TRUE(ref) << error;
    EXPECT_EQ(ref->id, c.id);
    EXPECT_EQ(ref->storedType, c.storedType);
  }
  std::string error;
  // With two layers, 3 is the first number out of range. The message gives the count and says
  // where counting starts, so the whole text is compared.
  EXPECT_FALSE(standin::descriptions::findLayerParameter(*maker, 3, "Strength", error));
  EXPECT_EQ(error, "\"Korvelin Maker\" has no noise layer 3 (it has 2 layers, counted from 1) for parameter \"Strength\"");
}

}  // namespace
