// Which child the rock is made from, how a group is merged, and when the host's cache answers
// instead of a new build: through the loaded module, with the host's own kinds as input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "standin/fields/fields.h"
#include "standin/geometry/primitives.h"
#include "tests/rock/rock_fixture.h"

namespace {

using namespace standin;
using korvelin::test::largest;
using korvelin::test::Layer;
using korvelin::test::minus;
using scene::Node;

// What a child of the generator is, for tables of inputs.
enum class Child { SmallCube, LargeCube, Wedge, SphericalField, LinearField, RandomField, FieldOverCube };

// A tetrahedron as a polygon object (it carries the host's input bit, not the generator bit).
geometry::Mesh wedge() {
  geometry::Mesh m;
  m.points = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
  m.polygons = {geometry::triangle(0, 2, 1), geometry::triangle(0, 1, 3), geometry::triangle(0, 3, 2),
                geometry::triangle(1, 2, 3)};
  return m;
}

// A rotation (30° about Y, then 20° about X) with an offset: a rigid placement whose inverse is
// not exact in float64.
Matrix placement() {
  const double a = 30.0 * kPi / 180.0, b = 20.0 * kPi / 180.0;
  const Matrix ry{{0, 0, 0}, {std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
  const Matrix rx{{0, 0, 0}, {1, 0, 0}, {0, std::cos(b), std::sin(b)}, {0, -std::sin(b), std::cos(b)}};
  Matrix m = compose(rx, ry);
  m.off = {40.0, -30.0, 20.0};
  return m;
}

Matrix translation(double x, double y, double z) { return {{x, y, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

class RockInput : public korvelin::test::RockFixture {
 protected:
  // A generator with one fBm layer at a low level, so every build is quick.
  Node* addRock(bool layersOn = true, int32_t subdivisions = 1) {
    Node* maker = addMaker();
    setRock(*maker, subdivisions);
    Layer l;
    l.use = layersOn;
    l.strength = 0.4;
    setLayers(*maker, {l});
    return maker;
  }
  void addChild(Node& parent, Child c) {
    switch (c) {
      case Child::SmallCube: addCube(parent, 100.0, "Small"); break;
      case Child::LargeCube: addCube(parent, 300.0, "Large"); break;
      case Child::Wedge: addPolygon(parent, wedge(), "Wedge"); break;
      case Child::SphericalField: add(parent, fields::kSphericalField); break;
      case Child::LinearField: add(parent, fields::kLinearField); break;
      case Child::RandomField: add(parent, fields::kRandomField); break;
      case Child::FieldOverCube:
        if (Node* field = add(parent, fields::kSphericalField)) addCube(*field, 200.0);
        break;
    }
  }
  // The output points of a new document holding a rock over `children`.
  std::vector<Vec3> rockOver(const std::vector<Child>& children) {
    newDocument();
    Node* maker = addRock();
    for (Child c : children) addChild(*maker, c);
    return buildPoints(*maker);
  }
};

TEST_F(RockInput, WithoutAQualifyingChildTheOutputIsAnEmptyNullAndNothingIsLogged) {
  struct Case {
    const char* name;
    std::vector<Child> children;
  };
  const Case cases[] = {
      {"no child at all", {}},
      {"a spherical field", {Child::SphericalField}},
      {"every field kind", {Child::SphericalField, Child::LinearField, Child::RandomField}},
      {"a cube under a field is not looked for", {Child::FieldOverCube}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newDocument();
    Node* maker = addRock();
    for (Child child : c.children) addChild(*maker, child);
    clearLog();
    const Node* out = build(*maker);
    EXPECT_TRUE(isEmptyNull(out));
    EXPECT_EQ(logTexts(), std::vector<std::string>{}) << "no summary line without an input";
  }
}

TEST_F(RockInput, OnlyTheFirstQualifyingChildInSceneOrderIsUsed) {
  struct Case {
    const char* name;
    std::vector<Child> children;
    Child used;
  };
  const Case cases[] = {
      {"two cubes: the first", {Child::SmallCube, Child::LargeCube}, Child::SmallCube},
      {"two cubes the other way round", {Child::LargeCube, Child::SmallCube}, Child::LargeCube},
      {"fields before it are passed over", {Child::SphericalField, Child::RandomField, Child::LargeCube, Child::SmallCube},
       Child::LargeCube},
      {"a polygon object qualifies by the input bit", {Child::LinearField, Child::Wedge, Child::SmallCube}, Child::Wedge},
      {"a field's cube is not found, the later child is", {Child::FieldOverCube, Child::SmallCube}, Child::SmallCube},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Vec3> all = rockOver(c.children);
    const std::vector<Vec3> alone = rockOver({c.used});
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(all, alone);
  }
}

// The null's matrix M places the noise pattern: the points of the merged object are in the null's
// space and are sampled at M⁻¹·p. So the rock over a rotated and moved group displaces its points
// as the rock over the same geometry carried through M⁻¹ (one polygon object, nothing merged),
// rotated back by M's axes; and not as the rock over the geometry as it stands.
TEST_F(RockInput, ANullWithChildrenIsMergedIntoOneObjectWhoseMatrixPlacesThePattern) {
  const Matrix m = placement();
  const Matrix shifted = translation(300.0, 0.0, 0.0);

  // Over the group: layers off gives the merged, subdivided points; layers on the displaced ones.
  auto overGroup = [&](bool layersOn) {
    newDocument();
    Node* maker = addRock(layersOn);
    Node* group = add(*maker, eval::kNullObject, "Group");
    group->setMatrix(m);
    addCube(*group, 200.0);
    addCube(*group, 100.0)->setMatrix(shifted);
    const Node* out = build(*maker);
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return std::vector<Vec3>{};
    EXPECT_EQ(out->type(), eval::kPolygonObject);
    EXPECT_TRUE(out->children().empty()) << "merged into one object";
    EXPECT_EQ(out->matrix(), m) << "the merged object keeps the null's matrix";
    EXPECT_EQ(meshOf(out).polygons.size(), 2u * 6u * 4u) << "both cubes, subdivided once";
    return meshOf(out).points;
  };
  const std::vector<Vec3> merged = overGroup(false);
  const std::vector<Vec3> displacedGroup = minus(overGroup(true), merged);

  // The same two cubes as one polygon object, its points carried through `through`.
  geometry::CubeSettings small;
  small.size = {100.0, 100.0, 100.0};
  const geometry::Mesh large = geometry::makeCube({}), smallCube = geometry::makeCube(small);
  const geometry::JoinPart parts[] = {{&large, Matrix{}}, {&smallCube, shifted}};
  auto overPolygon = [&](const Matrix& through, bool layersOn) {
    geometry::Mesh mesh = geometry::join(parts);
    for (Vec3& p : mesh.points) p = through.apply(p);
    newDocument();
    Node* maker = addRock(layersOn);
    addPolygon(*maker, std::move(mesh));
    return buildPoints(*maker);
  };
  const Matrix back = inverse(m);
  const std::vector<Vec3> displacedThrough = minus(overPolygon(back, true), overPolygon(back, false));
  const std::vector<Vec3> displacedAsIs = minus(overPolygon(Matrix{}, true), overPolygon(Matrix{}, false));

  ASSERT_EQ(displacedGroup.size(), displacedThrough.size());
  ASSERT_EQ(displacedGroup.size(), displacedAsIs.size());
  const double scale = largest(displacedGroup);
  ASSERT_GT(scale, 1.0) << "the layer moves the points";
  double followsM = 0.0, ignoresM = 0.0;
  for (std::size_t k = 0; k < displacedGroup.size(); ++k) {
    followsM = std::max(followsM, length(m.applyDirection(displacedThrough[k]) - displacedGroup[k]));
    ignoresM = std::max(ignoresM, length(displacedAsIs[k] - displacedGroup[k]));
  }
  EXPECT_LE(followsM, 1e-9 * scale) << "the pattern follows M⁻¹";
  EXPECT_GT(ignoresM, 1e-3 * scale) << "and is not the pattern of the unplaced geometry";
}

TEST_F(RockInput, AChildWhoseConvertedCopyHasNoChildrenIsUsedWithoutMerging) {
  const Matrix m = placement();
  newDocument();
  Node* plain = addRock();
  addCube(*plain, 200.0);
  const std::vector<Vec3> reference = buildPoints(*plain);
  ASSERT_FALSE(reference.empty());

  struct Case {
    const char* name;
    std::function<void(Node& maker)> input;
  };
  const Case cases[] = {
      {"a placed cube: its matrix is not M", [&, this](Node& maker) { addCube(maker, 200.0)->setMatrix(m); }},
      {"a placed cube with a child of its own (its input, not part of its copy)",
       [&, this](Node& maker) {
         Node* cube = addCube(maker, 200.0);
         cube->setMatrix(m);
         add(*cube, eval::kSphere);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newDocument();
    Node* maker = addRock();
    c.input(*maker);
    const Node* out = build(*maker);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->children().empty());
    EXPECT_EQ(out->matrix(), m) << "the output stands where the cube stood";
    EXPECT_EQ(meshOf(out).points, reference) << "displaced in the cube's own space, as an unplaced cube";
  }
}

// ---- the host's cache ----------------------------------------------------------------------------

class RockCache : public RockInput {};

TEST_F(RockCache, AnUnchangedSceneGivesTheSameOutputAndLogsNothing) {
  Node* maker = addRock();
  Node* group = add(*maker, eval::kNullObject);
  addCube(*group, 200.0);
  const Node* first = build(*maker);
  ASSERT_NE(first, nullptr);
  clearLog();
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(build(*maker), first);
    EXPECT_EQ(logTexts(), std::vector<std::string>{}) << "no build ran, so no summary line";
  }
}

TEST_F(RockCache, AChangeToTheGeneratorItsInputOrAGrandchildRebuilds) {
  struct Case {
    const char* name;
    bool grouped;  // the cube sits in a null under the generator, else directly under it
    std::function<void(Node& maker, Node& input, Node& cube)> change;
    bool pointsChange;
  };
  const Case cases[] = {
      {"the seed", false, [](Node& maker, Node&, Node&) { maker.params().setInt32(korvelin::test::kSeed, 99); }, true},
      {"the seed set to the value it has", false,
       [](Node& maker, Node&, Node&) { maker.params().setInt32(korvelin::test::kSeed, 1234); }, false},
      {"a layer's strength", false,
       [](Node& maker, Node&, Node&) {
         maker.params().setFloat(korvelin::test::layerId(1, korvelin::test::kLayerStrength), 0.2);
       },
       true},
      {"the input's size", false,
       [](Node&, Node& input, Node&) { input.params().setVector(eval::kCubeSize, {100.0, 300.0, 100.0}); }, true},
      {"the grandchild's size", true,
       [](Node&, Node&, Node& cube) { cube.params().setVector(eval::kCubeSize, {150.0, 200.0, 200.0}); }, true},
      {"the grandchild moved", true, [](Node&, Node&, Node& cube) { cube.setMatrix(translation(0.0, 25.0, 0.0)); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newDocument();
    Node* maker = addRock();
    Node* input = c.grouped ? add(*maker, eval::kNullObject) : nullptr;
    Node* cube = addCube(c.grouped ? *input : *maker, 200.0);
    if (input == nullptr) input = cube;
    const Node* before = build(*maker);
    ASSERT_NE(before, nullptr);
    const std::vector<Vec3> beforePoints = meshOf(before).points;
    clearLog();

    c.change(*maker, *input, *cube);
    const Node* after = build(*maker);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "a new output";
    const std::vector<std::string> log = logTexts();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("maxval = ", 0), 0u) << log[0];
    EXPECT_EQ(meshOf(after).points != beforePoints, c.pointsChange);
    if (c.name == std::string("the input's size")) {
      const geometry::Bounds b = geometry::boundingBox(meshOf(after));
      EXPECT_GT(b.size().y, 2.0 * b.size().x) << "the rock follows its input";
    }

    clearLog();
    EXPECT_EQ(build(*maker), after) << "settled again";
    EXPECT_EQ(logTexts(), std::vector<std::string>{});
  }
}

}  // namespace
