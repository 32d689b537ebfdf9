// Each noise layer's displacement through the loaded module, checked point by point against the
// same rock reckoned independently from the host's noise (tests/rock/reference.h): the noise call's
// arguments, the inverse of the working object's matrix, normalised space and the layer's inverse
// scales; then what limits and weights a layer: Flatten and Elevate, its point selection (and the
// summary's range, which only the points a layer acts on reach), and Use Fields with the
// generator's field list.
//
// The rock is a cube of 3 × 3 × 3 segments left unsubdivided, so the working object's points are
// the cube's own; "placed" puts it in a null with a rotated, scaled and shifted matrix, which the
// merge hands on as the working object's matrix. Scales other than 1 are used throughout, so
// that a scale multiplied instead of divided shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "standin/fields/fields.h"
#include "standin/geometry/primitives.h"
#include "standin/scenefile/scenefile.h"
#include "tests/rock/reference.h"
#include "tests/rock/rock_fixture.h"

namespace {

using namespace standin;
using korvelin::test::Layer;
using korvelin::test::layerId;
using korvelin::test::ReferenceLayer;
using korvelin::test::ReferenceResult;
using scene::Node;

constexpr int32_t kRockFields = 2006, kLayerSelection = 10;

// Rotated about y and x, stretched along one axis and shifted: every part of M⁻¹ matters.
Matrix placement() {
  const double a = 35.0 * kPi / 180.0, b = -25.0 * kPi / 180.0;
  const Matrix ry{{0, 0, 0}, {std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
  const Matrix rx{{0, 0, 0}, {1, 0, 0}, {0, std::cos(b), std::sin(b)}, {0, -std::sin(b), std::cos(b)}};
  Matrix m = compose(rx, ry);
  m.v2 = m.v2 * 1.6;
  m.off = {55.0, -20.0, 35.0};
  return m;
}

Layer layer(int32_t noiseType, double strength, Vec3 noiseScale = {1.0, 1.0, 1.0}, double overallScale = 1.0) {
  Layer l;
  l.noiseType = noiseType;
  l.strength = strength;
  l.noiseScale = noiseScale;
  l.overallScale = overallScale;
  return l;
}
Layer with(Layer l, auto change) {
  change(l);
  return l;
}

// Which tag layer 1's Selection links to.
enum class Link {
  None,
  Top,        // the cube's "Top" polygon selection: layer 1 acts on the top face's points only
  Elsewhere,  // a selection tag on an object outside the rock: no tag of that name on the working object
  SharedName  // "Top" again, but the cube's first tag of that name is a point-selection tag
};
// The generator's field list.
enum class Fields {
  None,
  Linked,    // one layer linking a linear field along x
  Unlinked,  // one layer whose object is gone
  Disabled   // the linear field's layer, switched off
};

struct Case {
  const char* name;
  std::vector<Layer> layers;
  bool placed = false;
  bool normalised = true;
  int32_t seed = 1234;
  Link link = Link::None;
  Fields fields = Fields::None;
  // The row's own teeth: what the reference must meet for the row to show its fault.
  bool crossesFlatten = false, crossesElevate = false;
};

class RockLayers : public korvelin::test::RockFixture {
 protected:
  // The rock of case `c`; `layers` on, or none at all (the working object's own points).
  const Node* buildRock(const Case& c, bool withLayers) {
    newDocument();
    Node* maker = addMaker();
    setRock(*maker, 0, 0.0, c.normalised, c.seed);
    setLayers(*maker, withLayers ? c.layers : std::vector<Layer>{});
    Node* parent = maker;
    if (c.placed) {
      parent = add(*maker, eval::kNullObject, "Group");
      parent->setMatrix(placement());
    }
    geometry::CubeSettings cube;
    cube.segmentsX = cube.segmentsY = cube.segmentsZ = 3;
    cubeMesh = geometry::makeCube(cube);
    Node* pebble = addPolygon(*parent, cubeMesh, "Pebble");
    if (c.link == Link::SharedName) addTag(*pebble, eval::kPointSelectionTag, "Top");
    Node* top = addTag(*pebble, eval::kPolygonSelectionTag, "Top");
    for (std::size_t i = 0; i < cubeMesh.polygons.size(); ++i) {
      if (isTop(cubeMesh.polygons[i])) eval::selectionOf(*top)->select(static_cast<int32_t>(i));
    }
    Node* elsewhere = addTag(*add(doc->objects(), eval::kNullObject, "Other"), eval::kPolygonSelectionTag, "Elsewhere");
    eval::selectionOf(*elsewhere)->select(0);
    if (c.link != Link::None) {
      const Node* target = c.link == Link::Elsewhere ? elsewhere : top;
      maker->params().setLink(layerId(1, kLayerSelection), scene::Link{target->uid()});
    }

    field = add(doc->objects(), fields::kLinearField, "Ramp");
    field->params().setInt32(fields::kLinearAxis, 0);
    field->params().setFloat(fields::kLinearLength, 240.0);
    if (c.fields != Fields::None) {
      fields::FieldList list;
      fields::FieldLayer l;
      l.object = scene::Link{c.fields == Fields::Unlinked ? field->uid() + 1000 : field->uid()};
      l.enabled = c.fields != Fields::Disabled;
      list.add(l);
      maker->params().setCustom(kRockFields, std::make_unique<fields::FieldListData>(list));
    }
    clearLog();
    return build(*maker);
  }
  bool isTop(const geometry::Polygon& p) const {
    for (int32_t i : {p.a, p.b, p.c, p.d}) {
      if (cubeMesh.points[static_cast<std::size_t>(i)].y != 100.0) return false;
    }
    return true;
  }
  // The points of the top face (the corners of the "Top" polygons).
  std::vector<bool> topPoints() const {
    std::vector<bool> s(cubeMesh.points.size(), false);
    for (const geometry::Polygon& p : cubeMesh.polygons) {
      if (!isTop(p)) continue;
      for (int32_t i : {p.a, p.b, p.c, p.d}) s[static_cast<std::size_t>(i)] = true;
    }
    return s;
  }

  geometry::Mesh cubeMesh;
  Node* field = nullptr;
};

// The module's points against the reference's, and the one log line, the summary, against the
// reference's range.
void expectTheReference(RockLayers& t, const ReferenceResult& want, const std::vector<Vec3>& got) {
  ASSERT_EQ(got.size(), want.points.size());
  double worst = 0.0;
  std::size_t worstAt = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const double d = length(got[k] - want.points[k]);
    if (d > worst) worst = d, worstAt = k;
  }
  EXPECT_LE(worst, 1e-9) << "point " << worstAt << ": the module moved it to (" << got[worstAt].x << ", "
                         << got[worstAt].y << ", " << got[worstAt].z << "), the reference to (" << want.points[worstAt].x
                         << ", " << want.points[worstAt].y << ", " << want.points[worstAt].z << ")";
  const std::vector<std::string> log = t.logTexts();
  ASSERT_EQ(log.size(), 1u);
  const auto summary = korvelin::test::parseSummary(log[0]);
  ASSERT_TRUE(summary.has_value()) << log[0];
  EXPECT_NEAR(summary->max, want.max, 1e-12) << log[0];
  EXPECT_NEAR(summary->min, want.min, 1e-12) << log[0];
}

TEST_F(RockLayers, EachPointMovesByTheHostNoiseAtItsScaledPositionTimesTheStrength) {
  const Layer fbm = layer(8, 0.6, {0.5, 2.0, 1.25}, 0.8);
  const Case cases[] = {
      {.name = "fBm, normalised space", .layers = {fbm}},
      {.name = "fBm, normalised space, placed", .layers = {fbm}, .placed = true},
      {.name = "object space: the overall scale counts a hundredfold", .layers = {layer(8, 0.4, {1.5, 0.75, 1.0}, 0.7)},
       .placed = true, .normalised = false},
      {.name = "a noise-scale component of 0 takes that coordinate out", .layers = {layer(8, 0.6, {1.0, 0.0, 0.6})},
       .placed = true},
      {.name = "ridged multifractal, another seed", .layers = {layer(400, 0.5, {0.7, 1.3, 1.0}, 1.2)}, .placed = true,
       .seed = 99},
      {.name = "simple noise", .layers = {layer(500, 0.5, {0.4, 0.4, 0.9}, 0.5)}, .placed = true, .normalised = false},
      {.name = "turbulence, absolute values, subtracted",
       .layers = {with(layer(21, 0.8, {0.6, 1.0, 0.3}), [](Layer& l) { l.absolute = true, l.mode = 1; })},
       .placed = true},
      {.name = "two layers: the second samples where the first left the point",
       .layers = {fbm, layer(2, 0.3, {0.25, 0.25, 0.25}, 0.5)}, .placed = true, .normalised = false, .seed = 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Node* base = buildRock(c, false);
    ASSERT_NE(base, nullptr);
    const geometry::Mesh working = meshOf(base);
    ASSERT_EQ(working.points.size(), cubeMesh.points.size());
    EXPECT_EQ(base->matrix(), c.placed ? placement() : Matrix{}) << "the working object's matrix";
    std::vector<ReferenceLayer> layers;
    for (const Layer& l : c.layers) layers.push_back({l, {}});
    const ReferenceResult want =
        korvelin::test::referenceDisplacement(working.points, working.polygons, base->matrix(), c.normalised, c.seed, layers);
    const Node* out = buildRock(c, true);
    ASSERT_NE(out, nullptr);
    expectTheReference(*this, want, meshOf(out).points);
  }
}

TEST_F(RockLayers, FlattenElevateSelectionsAndFieldsLimitAndWeightEachLayer) {
  const Layer fbm = with(layer(8, 0.7, {0.5, 0.8, 0.6}, 0.9), [](Layer& l) { l.absolute = true; });
  const Layer box = layer(1, 0.4, {1.2, 0.7, 0.9}, 0.6);
  const Case cases[] = {
      {.name = "Flatten 0.45: lower values move nothing",
       .layers = {with(fbm, [](Layer& l) { l.flatten = 0.45; })}, .placed = true, .crossesFlatten = true},
      {.name = "Elevate 0.6: values above 0.4 move by the full strength",
       .layers = {with(fbm, [](Layer& l) { l.elevate = 0.6; })}, .placed = true, .crossesElevate = true},
      {.name = "Flatten above 1 - Elevate: every value is 0 or 1",
       .layers = {with(fbm, [](Layer& l) { l.flatten = 0.5, l.elevate = 0.55; })}, .crossesFlatten = true,
       .crossesElevate = true},
      {.name = "layer 1 limited to the Top selection, layer 2 everywhere", .layers = {fbm, box}, .placed = true,
       .link = Link::Top},
      {.name = "one layer limited to Top: only its points reach the summary", .layers = {box}, .link = Link::Top},
      {.name = "a link to a tag the working object does not carry", .layers = {fbm}, .link = Link::Elsewhere},
      {.name = "two tags named Top, the first not a polygon selection", .layers = {fbm}, .link = Link::SharedName},
      {.name = "Use Fields on layer 1, off on layer 2",
       .layers = {with(fbm, [](Layer& l) { l.useFields = true; }), box}, .placed = true, .fields = Fields::Linked},
      {.name = "a field list whose layer links no object weights nothing",
       .layers = {with(fbm, [](Layer& l) { l.useFields = true; })}, .fields = Fields::Unlinked},
      {.name = "a field list whose one layer is off weights nothing",
       .layers = {with(fbm, [](Layer& l) { l.useFields = true; })}, .fields = Fields::Disabled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Node* base = buildRock(c, false);
    ASSERT_NE(base, nullptr);
    const geometry::Mesh working = meshOf(base);
    ASSERT_EQ(working.points.size(), cubeMesh.points.size());
    const Matrix m = base->matrix();

    std::vector<ReferenceLayer> layers;
    for (const Layer& l : c.layers) layers.push_back({l, {}});
    if (c.link == Link::Top) layers[0].selected = topPoints();
    std::vector<double> weights;
    if (c.fields == Fields::Linked) {
      for (const Vec3& p : working.points) weights.push_back(fields::fieldValue(*field, m.apply(p)));
      EXPECT_LT(*std::min_element(weights.begin(), weights.end()), 0.2) << "the field varies over the rock";
      EXPECT_GT(*std::max_element(weights.begin(), weights.end()), 0.8);
    }
    const ReferenceResult want =
        korvelin::test::referenceDisplacement(working.points, working.polygons, m, c.normalised, c.seed, layers, weights);
    if (c.crossesFlatten) {
      EXPECT_GT(want.belowFlatten, 0) << "some values fall below Flatten";
    }
    if (c.crossesElevate) {
      EXPECT_GT(want.aboveElevate, 0) << "some values rise above 1 - Elevate";
    }
    if (c.crossesFlatten != c.crossesElevate) {
      EXPECT_GT(want.between, 0) << "and some stay as they are";
    }

    // Each limit or weight has teeth: the unlimited, unweighted layers would give another rock.
    const bool limited = c.link == Link::Top || c.fields == Fields::Linked;
    std::vector<ReferenceLayer> plain = layers;
    for (ReferenceLayer& l : plain) l.selected.clear();
    const ReferenceResult unlimited =
        korvelin::test::referenceDisplacement(working.points, working.polygons, m, c.normalised, c.seed, plain);
    if (limited) {
      EXPECT_GT(korvelin::test::largestDifference(unlimited.points, want.points), 1.0);
    }
    if (c.link == Link::Top && c.layers.size() == 1) {
      EXPECT_TRUE(unlimited.max != want.max || unlimited.min != want.min)
          << "the unselected points hold values outside the selected points' range";
    }

    const Node* out = buildRock(c, true);
    ASSERT_NE(out, nullptr);
    expectTheReference(*this, want, meshOf(out).points);
  }
}

// The example of a layered rock: its second layer is limited to the cube's "Top" selection and
// weighted by a spherical field. Its displacement (the rock against the same rock with that layer
// off) moves the points of the subdivided "Top" polygons only, and the field shapes it.
TEST_F(RockLayers, TheLayeredExamplesSecondLayerMovesOnlyItsSelectionAndFollowsItsField) {
  const std::string file = std::string(KORVELIN_SOURCE_DIR) + "/examples/rock-layers.json";
  auto points = [&](bool secondLayer, bool withFields, std::vector<bool>* top) {
    std::string error;
    doc = scenefile::loadScene(file, host->kinds(), scenefile::standardCustomTypes(), error);
    EXPECT_NE(doc, nullptr) << error;
    if (doc == nullptr) return std::vector<Vec3>{};
    Node* boulder = doc->findObject("Boulder");
    EXPECT_NE(boulder, nullptr);
    if (boulder == nullptr) return std::vector<Vec3>{};
    EXPECT_TRUE(boulder->params().getBool(layerId(2, 9))) << "the example's layer 2 uses the fields";
    boulder->params().setBool(layerId(2, 4), secondLayer);
    if (!withFields) boulder->params().remove(kRockFields);
    const Node* out = build(*boulder);
    const geometry::Mesh& mesh = meshOf(out);
    if (top != nullptr) {
      const Node* tag = out != nullptr ? out->findTag(eval::kPolygonSelectionTag) : nullptr;
      EXPECT_NE(tag, nullptr) << "the output carries the subdivided selection";
      top->assign(mesh.points.size(), false);
      if (tag != nullptr) {
        for (int32_t i : eval::selectionOf(*tag)->indices()) {
          const geometry::Polygon& p = mesh.polygons[static_cast<std::size_t>(i)];
          for (int32_t v : {p.a, p.b, p.c, p.d}) (*top)[static_cast<std::size_t>(v)] = true;
        }
      }
    }
    return mesh.points;
  };
  std::vector<bool> top;
  const std::vector<Vec3> firstOnly = points(false, true, nullptr);
  const std::vector<Vec3> second = korvelin::test::minus(points(true, true, &top), firstOnly);
  const std::vector<Vec3> unweighted = korvelin::test::minus(points(true, false, nullptr), points(false, false, nullptr));
  ASSERT_EQ(second.size(), top.size());
  ASSERT_EQ(unweighted.size(), top.size());
  std::size_t inside = 0, moved = 0, movedUnweighted = 0;
  for (std::size_t k = 0; k < second.size(); ++k) {
    if (!top[k]) {
      EXPECT_EQ(second[k], Vec3{}) << "point " << k << " lies outside the selection";
      EXPECT_EQ(unweighted[k], Vec3{}) << "point " << k << " lies outside the selection";
      continue;
    }
    ++inside;
    if (length(second[k]) > 1e-6) ++moved;
    if (length(unweighted[k]) > 1e-6) ++movedUnweighted;
  }
  EXPECT_GT(inside, 0u);
  EXPECT_GT(moved, 0u) << "the selected points near the field move";
  EXPECT_GT(movedUnweighted, moved) << "the field's zero holds the others back";
  EXPECT_GT(movedUnweighted, inside / 2) << "without the field the selected points move";
}

}  // namespace
