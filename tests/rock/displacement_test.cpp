// The displacement of the rock through the loaded module: every step runs with its layers off, the
// Phong tag, points outside every polygon, layer order, seeds, normalised space, modes and the two
// face-normal formulas. A rock's displacement is its output points minus those of the same rock
// with its layers off (the subdivided input, since nothing else moves points before relaxation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "standin/geometry/primitives.h"
#include "standin/geometry/subdivide.h"
#include "standin/scenefile/scenefile.h"
#include "tests/rock/rock_fixture.h"

namespace {

using namespace standin;
using korvelin::test::largest;
using korvelin::test::largestDifference;
using korvelin::test::Layer;
using korvelin::test::minus;
using korvelin::test::parseSummary;
using scene::Node;

class RockDisplacement : public korvelin::test::RockFixture {
 protected:
  // A rock over a cube of edge `size` at `subdivisions`, in a new document.
  Node* rockOverCube(const std::vector<Layer>& layers, int32_t subdivisions = 2, double size = 200.0,
                     bool normalisedSpace = true, int32_t seed = 1234) {
    newDocument();
    Node* maker = addMaker();
    setRock(*maker, subdivisions, 0.0, normalisedSpace, seed);
    setLayers(*maker, layers);
    addCube(*maker, size);
    return maker;
  }
  // The only log line, which must be the summary.
  korvelin::test::Summary onlySummary() {
    const std::vector<std::string> log = logTexts();
    EXPECT_EQ(log.size(), 1u);
    if (log.empty()) return {};
    const auto s = parseSummary(log.back());
    EXPECT_TRUE(s.has_value()) << log.back();
    return s.value_or(korvelin::test::Summary{});
  }
};

Layer off() {
  Layer l;
  l.use = false;
  return l;
}

TEST_F(RockDisplacement, WithEveryLayerOffEveryStepStillRunsAndTheStartValuesAreLogged) {
  geometry::SubdivisionSettings two;
  two.levels = 2;
  const geometry::SubdivisionResult subdivided = geometry::subdivide(geometry::makeCube({}), two);
  ASSERT_TRUE(subdivided.ok()) << subdivided.error;

  struct Case {
    const char* name;
    bool artist;
    std::vector<Layer> layers;
  };
  const Case cases[] = {
      {"no layers at all", true, {}},
      {"one layer, off", false, {off()}},
      {"two layers, both off", true, {off(), off()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const double smoothing : {0.0, 1.0}) {
      SCOPED_TRACE(smoothing);
      newDocument();
      Node* maker = addMaker(c.artist);
      setRock(*maker, 2, smoothing);
      setLayers(*maker, c.layers);
      addCube(*maker, 200.0);
      clearLog();
      const Node* out = build(*maker);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(logTexts(), std::vector<std::string>{korvelin::test::kStartSummary});
      EXPECT_EQ(meshOf(out).polygons, subdivided.mesh.polygons) << "subdivided";
      if (smoothing == 0.0) {
        EXPECT_EQ(meshOf(out).points, subdivided.mesh.points) << "nothing moved";
      } else {
        EXPECT_GT(largestDifference(meshOf(out).points, subdivided.mesh.points), 1.0) << "relaxed";
      }
      EXPECT_EQ(!out->tags().empty() && out->tags()[0]->type() == eval::kPhongTag, c.artist) << "the Phong tag";
    }
  }
}

TEST_F(RockDisplacement, TheOutputCarriesACopyOfTheGeneratorsPhongTagFirst) {
  struct Case {
    const char* name;
    bool artist;
    std::function<void(Node& maker)> prepare;
    bool phong;
    double angle;  // of the copy
  };
  const double eighty = 80.0 * kPi / 180.0;
  const Case cases[] = {
      {"created as an artist creates it: 80 degrees from the creation message", true, [](Node&) {}, true, eighty},
      {"its angle changed", true, [](Node& maker) { maker.findTag(eval::kPhongTag)->params().setFloat(eval::kPhongAngle, 0.5); },
       true, 0.5},
      {"only created: no Phong tag", false, [](Node&) {}, false, 0.0},
      {"a Phong tag added by hand after another tag", false,
       [this](Node& maker) {
         addTag(maker, eval::kPolygonSelectionTag, "Other");
         addTag(maker, eval::kPhongTag)->params().setFloat(eval::kPhongAngle, 0.25);
       },
       true, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newDocument();
    Node* maker = addMaker(c.artist);
    setRock(*maker, 1);
    setLayers(*maker, {Layer{}});
    c.prepare(*maker);
    // The input brings a tag of its own, which the output keeps after the copied Phong tag.
    Node* input = addPolygon(*maker, geometry::makeCube({}), "Input");
    addTag(*input, eval::kPolygonSelectionTag, "Top");
    const Node* out = build(*maker);
    ASSERT_NE(out, nullptr);
    ASSERT_FALSE(out->tags().empty());
    if (!c.phong) {
      EXPECT_EQ(out->findTag(eval::kPhongTag), nullptr);
      EXPECT_EQ(out->tags()[0]->name(), "Top");
      continue;
    }
    const Node& copy = *out->tags()[0];
    EXPECT_EQ(copy.type(), eval::kPhongTag);
    EXPECT_EQ(copy.params().getFloat(eval::kPhongAngle), c.angle);
    EXPECT_NE(&copy, maker->findTag(eval::kPhongTag)) << "a copy; the generator keeps its own";
    ASSERT_EQ(out->tags().size(), 2u);
    EXPECT_EQ(out->tags()[1]->name(), "Top");
  }
}

// Noise Scale (1, 0, 0) samples every point at (x / 100, 0, 0) (normalised space off), so the three
// corners of the triangle, all at x = 13.7, meet one noise value g and the point outside it, at
// x = 61.9, another. The corners move by g × 50 along the triangle's normal (x); the log shows g
// and the other point's value.
TEST_F(RockDisplacement, APointInNoPolygonSamplesNoiseButDoesNotMove) {
  const std::string rock = R"({"objects": [{"type": "Korvelin Maker", "name": "Rock",
    "parameters": {"Subdivisions": 0, "Normalised Space": false, "Layer Count": 1},
    "layers": [{"Use Layer": true, "Noise Type": 8, "Strength": 1.0, "Noise Scale": [1.0, 0.0, 0.0],
                "Overall Scale": 1.0, "Absolute Values": true, "Mode": 0, "Flatten": 0.0, "Elevate": 0.0,
                "Use Fields": false}],
    "children": [)";
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"a polygon object", R"({"type": "Polygon", "name": "Input",
         "points": [[13.7, 0.0, 0.0], [13.7, 50.0, 0.0], [13.7, 0.0, 50.0], [61.9, 10.0, 10.0]], "polygons": [[0, 1, 2]]})"},
      {"an imported mesh with a point element", R"({"type": "Polygon", "name": "Input", "file": "triangle-and-point.obj"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    doc = scenefile::readScene(rock + c.input + "]}]}", "scene.json", std::string(KORVELIN_SOURCE_DIR) + "/tests/rock/data",
                               host->kinds(), scenefile::standardCustomTypes(), error);
    ASSERT_NE(doc, nullptr) << error;
    const std::vector<Vec3> input = eval::meshOf(*doc->findObject("Input"))->points;
    ASSERT_EQ(input.size(), 4u);
    clearLog();
    const std::vector<Vec3> points = buildPoints(*doc->findObject("Rock"));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[3], input[3]) << "the point outside every polygon stays";

    const double moved = points[0].x - input[0].x;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(points[k] - input[k], Vec3(moved, 0.0, 0.0)) << "corner " << k << " moves along x by one value";
    }
    ASSERT_GT(moved, 1e-6);
    const korvelin::test::Summary range = onlySummary();
    const double g = moved / 50.0;
    const bool cornersAreMax = std::abs(range.max - g) <= 1e-12 * g, cornersAreMin = std::abs(range.min - g) <= 1e-12 * g;
    EXPECT_TRUE(cornersAreMax != cornersAreMin) << "the log holds the corners' value " << g << " and another one: max "
                                                << range.max << ", min " << range.min;
  }
}

TEST_F(RockDisplacement, ExchangingTwoLayersChangesTheResult) {
  Layer fbm;
  fbm.strength = 0.6;
  fbm.absolute = true;
  Layer turbulence;
  turbulence.noiseType = 21;
  turbulence.strength = 0.3;
  turbulence.noiseScale = {0.5, 0.5, 0.5};
  const std::vector<Vec3> forward = buildPoints(*rockOverCube({fbm, turbulence}));
  const std::vector<Vec3> backward = buildPoints(*rockOverCube({turbulence, fbm}));
  ASSERT_EQ(forward.size(), backward.size());
  // Each layer samples where the one before it left the point, so the difference is far above
  // rounding.
  EXPECT_GT(largestDifference(forward, backward), 1e-3);
}

TEST_F(RockDisplacement, TheSeedChangesEveryNoiseKindButRidgedMultifractal) {
  for (const int32_t kind : korvelin::test::noiseKinds()) {
    SCOPED_TRACE("noise type " + std::to_string(kind));
    Layer l;
    l.noiseType = kind;
    clearLog();
    const std::vector<Vec3> first = buildPoints(*rockOverCube({l}, 1, 200.0, true, 1234));
    const korvelin::test::Summary firstRange = onlySummary();
    clearLog();
    const std::vector<Vec3> second = buildPoints(*rockOverCube({l}, 1, 200.0, true, 4321));
    const korvelin::test::Summary secondRange = onlySummary();
    const bool sameNoise = firstRange.max == secondRange.max && firstRange.min == secondRange.min;
    if (kind == 400) {
      EXPECT_TRUE(sameNoise);
      EXPECT_EQ(first, second) << "the classic ridged multifractal has no seed";
    } else {
      EXPECT_FALSE(sameNoise) << "max " << firstRange.max << ", min " << firstRange.min;
      EXPECT_NE(first, second);
    }
  }
}

TEST_F(RockDisplacement, NormalisedSpaceMakesThePatternIndependentOfTheRocksSize) {
  Layer l;
  l.strength = 0.5;
  l.absolute = true;
  auto displacement = [&](double size, bool normalised) {
    const std::vector<Vec3> moved = buildPoints(*rockOverCube({l}, 2, size, normalised));
    return minus(moved, buildPoints(*rockOverCube({off()}, 2, size, normalised)));
  };
  for (const bool normalised : {true, false}) {
    SCOPED_TRACE(normalised ? "normalised space" : "object space");
    const std::vector<Vec3> small = displacement(200.0, normalised);
    const std::vector<Vec3> large = displacement(400.0, normalised);
    ASSERT_EQ(small.size(), large.size());
    ASSERT_GT(largest(small), 1.0);
    if (normalised) {
      for (std::size_t k = 0; k < small.size(); ++k) {
        EXPECT_LE(length(large[k] - small[k]), 1e-9 * length(small[k])) << "point " << k;
      }
    } else {
      EXPECT_GT(largestDifference(small, large), 1e-3 * largest(small)) << "in object space size matters";
    }
  }
}

TEST_F(RockDisplacement, TheModeSaysWhichWayPointsMove) {
  Layer l;
  l.strength = 0.5;
  l.absolute = true;
  const std::vector<Vec3> base = buildPoints(*rockOverCube({off()}));
  clearLog();
  const std::vector<Vec3> added = minus(buildPoints(*rockOverCube({l})), base);
  const korvelin::test::Summary range = onlySummary();
  ASSERT_GT(largest(added), 1.0);

  struct Case {
    int32_t mode;
    double sign;  // of the displacement against mode 0's
  };
  const Case cases[] = {{0, 1.0}, {1, -1.0}, {2, 0.0}, {7, 0.0}, {-1, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    l.mode = c.mode;
    clearLog();
    const std::vector<Vec3> points = buildPoints(*rockOverCube({l}));
    const korvelin::test::Summary r = onlySummary();
    EXPECT_EQ(r.max, range.max) << "every mode samples the noise";
    EXPECT_EQ(r.min, range.min);
    if (c.sign == 0.0) {
      EXPECT_EQ(points, base) << "nothing moves";
      continue;
    }
    const std::vector<Vec3> moved = minus(points, base);
    double worst = 0.0;
    for (std::size_t k = 0; k < moved.size(); ++k) worst = std::max(worst, length(moved[k] - added[k] * c.sign));
    EXPECT_LE(worst, 1e-9 * largest(added));
  }
}

// A triangle and a quadrangle sharing an edge in one tilted plane, both wound counter-clockwise
// seen from its normal n: a point of the quad alone, the triangle alone and the shared edge all
// move along +n, so the quad's normal by its diagonals and the triangle's by its edges agree (a
// disagreement would cancel the shared points' normals or turn some points inward).
TEST_F(RockDisplacement, AFlatTriangleAndQuadrangleMoveOnlyAlongTheirPlanesNormal) {
  const Vec3 origin{10.0, 20.0, 30.0}, e1{1.0, 1.0, 0.0}, e2{0.0, 1.0, 1.0};
  const Vec3 n = normalize(cross(e1, e2));
  auto at = [&](double a, double b) { return origin + e1 * (50.0 * a) + e2 * (50.0 * b); };
  geometry::Mesh flat;
  flat.points = {at(0, 0), at(2, 0), at(2, 1.5), at(0, 1), at(3.2, 0.7)};
  flat.polygons = {geometry::quad(0, 1, 2, 3), geometry::triangle(1, 4, 2)};

  newDocument();
  Node* maker = addMaker();
  setRock(*maker, 0, 0.0, false);
  Layer l;
  l.absolute = true;  // every point meets a positive value and moves
  setLayers(*maker, {l});
  addPolygon(*maker, flat);
  const std::vector<Vec3> points = buildPoints(*maker);
  ASSERT_EQ(points.size(), flat.points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const Vec3 d = points[k] - flat.points[k];
    EXPECT_GT(dot(d, n), 1e-6) << "moved outward along n";
    EXPECT_LE(length(cross(d, n)), 1e-12 * length(d) + 1e-12) << "and only along n";
  }
}

}  // namespace
