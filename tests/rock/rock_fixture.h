// Test support for the rock generator end to end: over the loaded host and document of
// tests/support/loaded_host.h, helpers to put a Korvelin Maker with its input into the document,
// set its noise layers, evaluate it and read back its output and the log.
//
// Everything goes through the loaded module file and the host's tables, as an artist's scene does;
// parameters are written by id into the generator's container, as a scene file would write them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/geometry/mesh.h"
#include "standin/scene/node.h"
#include "tests/support/loaded_host.h"

namespace korvelin::test {

constexpr int32_t kRockMaker = kMakerType;

// The generator's static parameters.
constexpr int32_t kSubdivisions = 2000, kSmoothSubdivision = 2001, kSubdivisionMode = 2002, kSmoothing = 2003,
                  kSeed = 2008, kNormalisedSpace = 2009, kLayerCount = 3000;

// Layer n's parameter with offset k: layerId(n, k).
constexpr int32_t kLayerUse = 4, kLayerNoiseType = 5, kLayerStrength = 6, kLayerNoiseScale = 7, kLayerAbsolute = 8,
                  kLayerUseFields = 9, kLayerFlatten = 12, kLayerElevate = 13, kLayerOverallScale = 14,
                  kLayerMode = 17;

// Every noise kind the generator offers: the host's kinds, ridged multifractal (400) and the basic
// noise (500).
inline const std::vector<int32_t>& noiseKinds() {
  static const std::vector<int32_t> kinds = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14, 15, 16, 17,
                                             19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 400, 500};
  return kinds;
}

// The text the build logs before any noise was met: the start values of its running max and min.
inline const std::string kStartSummary = "maxval = -1.7976931348623157e+308, minavl = 1.7976931348623157e+308";

// One noise layer as the generator stores it (strength, scales as fractions: 1.0 is 100 %).
struct Layer {
  bool use = true;
  int32_t noiseType = 8;  // fBm
  int32_t mode = 0;       // 0 add, 1 subtract
  double strength = 1.0;
  standin::Vec3 noiseScale{1.0, 1.0, 1.0};
  double overallScale = 1.0;
  bool absolute = false;
  bool useFields = false;
  double flatten = 0.0;
  double elevate = 0.0;
};

// The max and min a summary line reports.
struct Summary {
  double max = 0.0, min = 0.0;
};
inline std::optional<Summary> parseSummary(const std::string& line) {
  const std::string head = "maxval = ", middle = ", minavl = ";
  if (line.rfind(head, 0) != 0) return std::nullopt;
  const std::size_t m = line.find(middle);
  if (m == std::string::npos) return std::nullopt;
  Summary s;
  s.max = std::strtod(line.c_str() + head.size(), nullptr);
  s.min = std::strtod(line.c_str() + m + middle.size(), nullptr);
  return s;
}

// a[k] − b[k] for every point (the displacement of a rock against its layers-off twin).
inline std::vector<standin::Vec3> minus(const std::vector<standin::Vec3>& a, const std::vector<standin::Vec3>& b) {
  std::vector<standin::Vec3> d(a.size());
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) d[k] = a[k] - b[k];
  return d;
}
// The longest vector.
inline double largest(const std::vector<standin::Vec3>& v) {
  double m = 0.0;
  for (const standin::Vec3& x : v) m = std::max(m, standin::length(x));
  return m;
}
// The largest distance between corresponding points.
inline double largestDifference(const std::vector<standin::Vec3>& a, const std::vector<standin::Vec3>& b) {
  double m = 0.0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) m = std::max(m, standin::length(a[k] - b[k]));
  return m;
}

class RockFixture : public LoadedHostTest {
 public:
  // Public, so that tables of cases can call them with the fixture as an argument.

  // A Korvelin Maker at the top level. `artist`: created as an artist creates it (creation message,
  // which gives it a Phong tag, and a first description request, which writes layer 1's initial
  // values); otherwise only created, holding its seven initial values and no layer parameters.
  standin::scene::Node* addMaker(bool artist = false) {
    std::string error;
    if (artist) {
      standin::scene::Node* n = standin::descriptions::createAsArtist(host->kinds(), *doc, kRockMaker, error);
      EXPECT_NE(n, nullptr) << error;
      return n;
    }
    return add(doc->objects(), kRockMaker);
  }
  standin::scene::Node* add(standin::scene::Node& parent, int32_t type, const std::string& name = "") {
    auto made = host->kinds().create(type);
    EXPECT_NE(made, nullptr) << "type " << type;
    if (!made) return nullptr;
    if (!name.empty()) made->setName(name);
    return parent.insertChild(std::move(made));
  }
  standin::scene::Node* addTag(standin::scene::Node& object, int32_t type, const std::string& name = "") {
    auto made = host->kinds().create(type);
    EXPECT_NE(made, nullptr) << "tag type " << type;
    if (!made) return nullptr;
    if (!name.empty()) made->setName(name);
    return object.insertTag(std::move(made));
  }
  // A 1-segment cube primitive of edge `size`.
  standin::scene::Node* addCube(standin::scene::Node& parent, double size = 200.0, const std::string& name = "") {
    standin::scene::Node* c = add(parent, standin::eval::kCube, name);
    if (c != nullptr) c->params().setVector(standin::eval::kCubeSize, {size, size, size});
    return c;
  }
  // A polygon object holding `mesh`.
  standin::scene::Node* addPolygon(standin::scene::Node& parent, standin::geometry::Mesh mesh,
                                   const std::string& name = "") {
    standin::scene::Node* p = add(parent, standin::eval::kPolygonObject, name);
    if (p != nullptr) *standin::eval::meshOf(*p) = std::move(mesh);
    return p;
  }

  // Writes the layer count and every parameter of each layer.
  static void setLayers(standin::scene::Node& maker, const std::vector<Layer>& layers) {
    standin::scene::Container& c = maker.params();
    c.setInt32(kLayerCount, static_cast<int32_t>(layers.size()));
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const auto n = static_cast<int32_t>(i + 1);
      const Layer& l = layers[i];
      c.setBool(layerId(n, kLayerUse), l.use);
      c.setInt32(layerId(n, kLayerNoiseType), l.noiseType);
      c.setInt32(layerId(n, kLayerMode), l.mode);
      c.setFloat(layerId(n, kLayerStrength), l.strength);
      c.setVector(layerId(n, kLayerNoiseScale), l.noiseScale);
      c.setFloat(layerId(n, kLayerOverallScale), l.overallScale);
      c.setBool(layerId(n, kLayerAbsolute), l.absolute);
      c.setBool(layerId(n, kLayerUseFields), l.useFields);
      c.setFloat(layerId(n, kLayerFlatten), l.flatten);
      c.setFloat(layerId(n, kLayerElevate), l.elevate);
    }
  }
  // The rock's settings besides its layers.
  static void setRock(standin::scene::Node& maker, int32_t subdivisions, double smoothing = 0.0,
                      bool normalisedSpace = true, int32_t seed = 1234) {
    maker.params().setInt32(kSubdivisions, subdivisions);
    maker.params().setFloat(kSmoothing, smoothing);
    maker.params().setBool(kNormalisedSpace, normalisedSpace);
    maker.params().setInt32(kSeed, seed);
  }

  // Evaluates the document; the output `maker` holds afterwards (borrowed; null when none).
  const standin::scene::Node* build(const standin::scene::Node& maker) {
    const standin::eval::EvaluateResult r = standin::eval::evaluate(*doc, host->kinds());
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? std::string() : r.errors.front());
    return standin::eval::cachedOutput(maker);
  }
  // The output's mesh, which must be a polygon object's.
  static const standin::geometry::Mesh& meshOf(const standin::scene::Node* output) {
    static const standin::geometry::Mesh none;
    if (output == nullptr) {
      ADD_FAILURE() << "no output";
      return none;
    }
    const standin::geometry::Mesh* m = standin::eval::meshOf(*output);
    if (m == nullptr) {
      ADD_FAILURE() << "the output is not a polygon object (type " << output->type() << ")";
      return none;
    }
    return *m;
  }
  // Builds and copies the output's points.
  std::vector<standin::Vec3> buildPoints(const standin::scene::Node& maker) { return meshOf(build(maker)).points; }

  // The log's texts since the last clear.
  std::vector<std::string> logTexts() const { return host->log().texts(); }
  void clearLog() { host->log().clear(); }

  // Whether `output` is the empty result of a failed or inputless build: a null object with no
  // children and no tags.
  static bool isEmptyNull(const standin::scene::Node* output) {
    return output != nullptr && output->type() == standin::eval::kNullObject && output->children().empty() &&
           output->tags().empty() && standin::eval::meshOf(*output) == nullptr;
  }

};

}  // namespace korvelin::test
