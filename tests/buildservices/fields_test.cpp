// The fields library as a module calls it: field lists stored as custom data, their layers and
// links, outputs and sampling information, and sampling values at points in document space.
#include "standin/fields/fields.h"

#include <gtest/gtest.h>

#include "host/abi/kh_container.h"
#include "standin/noise/noise.h"
#include "standin/plugins/tables/tables.h"
#include "tests/buildservices/fixture.h"

namespace {

using namespace standin;
using fields::BlendMode;
using fields::FieldLayer;
using fields::FieldList;
using korvelin::test::kh;
using korvelin::test::translation;
using scene::Node;

// Tests build a FieldList from layer() and read it through the library's C functions. sample()
// wraps the whole sequence of output, information, sampling and release.
class Fields : public korvelin::test::HostFixture {
 protected:
  // The expected values in the tests follow from these numbers. The sphere is centred at x = 100
  // with radius 50, and the linear field runs along x from -200 to 200. The null is an object that
  // is no field.
  void SetUp() override {
    sphere = add(doc->objects(), fields::kSphericalField, "Sphere");
    sphere->setMatrix(translation(100, 0, 0));
    sphere->params().setFloat(fields::kSphericalRadius, 50.0);
    sphere->params().setFloat(fields::kSphericalFalloff, 0.5);
    linear = add(doc->objects(), fields::kLinearField, "Linear");
    linear->params().setInt32(fields::kLinearAxis, 0);
    linear->params().setFloat(fields::kLinearLength, 400.0);
    random = add(doc->objects(), fields::kRandomField, "Random");
    random->params().setInt32(fields::kRandomSeed, 77);
    random->params().setFloat(fields::kRandomScale, 30.0);
    null = add(doc->objects(), KH_TYPE_NULL_OBJECT, "Null");
  }
  const KhFieldsLibrary& lib() const { return table<KhFieldsLibrary>(KH_LIBRARY_FIELDS); }
  static FieldLayer layer(const Node* n, BlendMode mode = BlendMode::Normal, double strength = 1.0, bool on = true) {
    FieldLayer l;
    // A layer refers to its object by uid, not by pointer, so it is resolved against a document
    // when used. A null node gives uid 0, which the blending test uses as a link that resolves to
    // nothing.
    l.object = scene::Link{n ? n->uid() : 0};
    l.mode = mode;
    l.strength = strength;
    l.enabled = on;
    return l;
  }
  // This member hides the kh overloads brought in above for all code inside the fixture and its
  // tests, which is why node and document handles there are written as korvelin::test::kh.
  static const KhFieldList* kh(const FieldList& l) { return reinterpret_cast<const KhFieldList*>(&l); }
  // Samples `list` at `points` through the library.
  std::vector<double> sample(const FieldList& list, const std::vector<Vec3>& points) {
    // Zeroed first, so members not set here are null or zero, and size then tells the library how
    // large the caller's struct is.
    KhFieldInput input{};
    input.size = sizeof input;
    input.count = static_cast<int32_t>(points.size());
    // The input only borrows the vector's memory, so the points must stay alive and unmoved until
    // sampling is done. The cast relies on Vec3 and KhVector having the same layout.
    input.positions = reinterpret_cast<const KhVector*>(points.data());
    KhString* error = nullptr;
    KhFieldOutput* out = lib().create_output(input.count, 0, &error);
    KhFieldInfo* info = lib().create_info(nullptr, korvelin::test::kh(doc.get()), 0, &input, &error);
    EXPECT_TRUE(out && info);
    EXPECT_TRUE(lib().sample(kh(list), info, &input, out, &error));
    int32_t count = 0;
    const double* v = lib().output_values(out, &count);
    // The values are copied out before free_output, because v points into the output object.
    std::vector<double> values(v, v + count);
    lib().free_info(info);
    lib().free_output(out);
    return values;
  }
  // Takes over the string: it is released here and must not be used afterwards. Some tests ignore
  // the returned text and call this only for the release.
  static std::string text(KhString* s) {
    std::string t = plugins::tables::text(s);
    plugins::tables::coreServices().string_release(s);
    return t;
  }

  Node* sphere = nullptr;
  Node* linear = nullptr;
  Node* random = nullptr;
  Node* null = nullptr;
};

TEST_F(Fields, AFieldListIsCustomDataThatCopiesIntoContainers) {
  FieldList list;
  list.add(layer(sphere, BlendMode::Max, 0.25));
  const auto& containers = table<KhContainerTable>(KH_TABLE_CONTAINER);
  KhData* data = containers.create_data();
  ASSERT_TRUE(containers.data_set_custom(data, KH_CUSTOM_FIELDLIST, &list));
  KhContainer* c = containers.create_container();
  ASSERT_TRUE(containers.set_data(c, 2006, data));
  const auto* stored =
      static_cast<const FieldList*>(containers.data_get_custom(containers.get_data(c, 2006), KH_CUSTOM_FIELDLIST));
  ASSERT_NE(stored, nullptr);
  // Equal content at a different address shows that the container holds a copy, so the local list
  // may change or go away without affecting it.
  EXPECT_EQ(*stored, list);
  EXPECT_NE(stored, &list);
  EXPECT_EQ(lib().layer_count(lib().layer_root(reinterpret_cast<const KhFieldList*>(stored))), 1);
  // The container and the data are freed separately, since set_data leaves the caller's data with
  // the caller.
  containers.free_container(c);
  containers.free_data(data);
}

TEST_F(Fields, CheckLayersAndLinkedObjects) {
  FieldList list;
  EXPECT_FALSE(lib().check(kh(list), 0)) << "no layers";
  // The last argument disables the layer. check() must still say no, as it asks for an enabled
  // layer and not just for a layer.
  list.add(layer(linear, BlendMode::Normal, 1.0, false));
  EXPECT_FALSE(lib().check(kh(list), 0)) << "no enabled layer";
  list.add(layer(sphere));
  list.add(layer(null));
  EXPECT_TRUE(lib().check(kh(list), 0));

  const KhFieldLayer* root = lib().layer_root(kh(list));
  ASSERT_NE(root, nullptr);
  // The disabled layer is counted too, and the walk below visits it in its place.
  EXPECT_EQ(lib().layer_count(root), 3);
  const KhDocument* d = korvelin::test::kh(doc.get());
  // The root only holds the layers and links to no object itself, so it gives null even with a
  // document.
  EXPECT_EQ(lib().linked_object(root, d), nullptr);
  std::vector<KhNode*> linked;
  for (const KhFieldLayer* l = lib().first_layer(root); l != nullptr; l = lib().next_layer(l)) {
    linked.push_back(lib().linked_object(l, d));
  }
  EXPECT_EQ(linked,
            (std::vector<KhNode*>{korvelin::test::kh(linear), korvelin::test::kh(sphere), korvelin::test::kh(null)}));
  // Links are stored as uids, so without a document there is nothing to look them up in.
  EXPECT_EQ(lib().linked_object(lib().first_layer(root), nullptr), nullptr);
  lib().prepare_object(korvelin::test::kh(sphere), 0);
}

TEST_F(Fields, OutputsAndInformationRefuseImpossibleCounts) {
  // Every refused call hands back an error string that the test must release through text(). The
  // pointer is set to null again before each call, so a non-null value proves that this very call
  // reported the failure.
  KhString* error = nullptr;
  EXPECT_EQ(lib().create_output(-3, 0, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(text(error).find("-3"), std::string::npos);

  KhFieldInput input{};
  input.size = sizeof input;
  input.count = -1;
  error = nullptr;
  EXPECT_EQ(lib().create_info(nullptr, nullptr, 0, &input, &error), nullptr);
  ASSERT_NE(error, nullptr);
  text(error);
  // Positions is still null from the zeroed struct, so a valid count alone must not be enough.
  input.count = 4;  // and no positions
  error = nullptr;
  EXPECT_EQ(lib().create_info(nullptr, nullptr, 0, &input, &error), nullptr);
  ASSERT_NE(error, nullptr);
  text(error);

  // Room for fewer values than points.
  const Vec3 points[2] = {{0, 0, 0}, {1, 1, 1}};
  input.count = 2;
  input.positions = reinterpret_cast<const KhVector*>(points);
  // The output has room for one value while the input has two points. Creating both is fine on its
  // own, so the mismatch can only be refused in sample().
  KhFieldOutput* small = lib().create_output(1, 0, &error);
  KhFieldInfo* info = lib().create_info(nullptr, korvelin::test::kh(doc.get()), 0, &input, &error);
  FieldList list;
  list.add(layer(sphere));
  error = nullptr;
  EXPECT_FALSE(lib().sample(kh(list), info, &input, small, &error));
  ASSERT_NE(error, nullptr);
  text(error);
  lib().free_info(info);
  lib().free_output(small);
}

TEST_F(Fields, EachFieldObjectGivesItsValueInDocumentSpace) {
  struct Case {
    const char* name;
    const Node* field;
    Vec3 point;
    double expected;
  };
  // Uses the random field's seed, and the expected value scales the point by 1/30 to match the
  // field's scale of 30.
  const noise::SeededNoise noise(77);
  // The sphere's falloff of 0.5 leaves full strength up to distance 25 and then drops to zero at
  // 50. At x = 130 the distance is 30, so the value is (50 - 30) / 25 = 0.8. The linear field
  // gives (x + 200) / 400, held between 0 and 1, so x = 100 gives 0.75.
  const Case cases[] = {
      {"sphere: at its centre", sphere, {100, 0, 0}, 1.0},
      {"sphere: inside the falloff", sphere, {120, 0, 0}, 1.0},
      {"sphere: in the falloff", sphere, {130, 0, 0}, 0.8},
      {"sphere: outside", sphere, {200, 0, 0}, 0.0},
      {"linear: at the start", linear, {-200, 5, 5}, 0.0},
      {"linear: the middle", linear, {0, 0, 0}, 0.5},
      {"linear: along its axis", linear, {100, -7, 3}, 0.75},
      {"linear: past the end", linear, {900, 0, 0}, 1.0},
      {"random: the seeded basic noise", random, {10, 20, 30}, noise.basic(Vec3{10, 20, 30} * (1.0 / 30.0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldList list;
    list.add(layer(c.field));
    const std::vector<double> v = sample(list, {c.point});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0], c.expected, 1e-12);
    // Compared exactly, unlike the line above: one normal layer at full strength must pass the
    // field's value through without any rounding.
    EXPECT_EQ(v[0], fields::fieldValue(*c.field, c.point));
  }
}

TEST_F(Fields, LayersBlendInOrder) {
  const Vec3 p{130, 0, 0};  // linear 0.825, sphere 0.8
  const double a = 0.825, v = 0.8, s = 0.5;
  struct Case {
    BlendMode mode;
    double expected;
  };
  // With a = 0.825 below and v = 0.8 at half strength, Normal gives 0.8125 and Subtract 0.425.
  // Multiply gives 0.825 * 0.9 = 0.7425. Add would reach 1.225 and is held at 1.0. Max keeps a
  // because v is smaller, and Min ends up the same as Normal.
  const Case cases[] = {
      {BlendMode::Normal, a + (v - a) * s},         {BlendMode::Add, 1.0}, {BlendMode::Subtract, a - v * s},
      {BlendMode::Multiply, a * (1.0 - s + v * s)}, {BlendMode::Max, a},   {BlendMode::Min, a + (v - a) * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(fields::blendModeName(c.mode)));
    FieldList list;
    list.add(layer(linear));
    list.add(layer(sphere, c.mode, s));
    list.add(layer(random, BlendMode::Add, 1.0, false));  // disabled: skipped
    list.add(layer(null, BlendMode::Add));                // not a field: skipped
    list.add(layer(nullptr, BlendMode::Add));             // unresolved: skipped
    // At the second point both fields are zero, so in each mode the result must be zero. A skipped
    // layer that still added something would show there.
    const std::vector<double> values = sample(list, {p, {-1000, 0, 0}});
    EXPECT_NEAR(values[0], c.expected, 1e-12);
    EXPECT_EQ(values[1], 0.0) << "far from both fields";
  }
}

}  // namespace
