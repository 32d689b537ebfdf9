// The same scene gives bit-identical points in every run and on every build type: the default rock
// (the one `korvelin build` makes without a scene: a generator created as an artist creates it over
// a 1-segment cube of size 200) and one rock per noise kind at subdivision 2 are built twice and
// their points hashed; the hashes must equal each other and those in data/golden-points.txt, which
// the Release and the sanitizer builds check alike.
//
// The hash is FNV-1a (64 bits) over the point count and then every coordinate's float64 bit pattern,
// x, y, z per point in index order, least significant byte first. The layered rocks (several
// layers of mixed kinds and modes, a selection, a field, a placed input) hash the build's summary
// line after their points, so the range of noise it reports is held bit for bit too.
//
// The same hashes must come out when the host's noise table ends before its block call: the
// generator then asks for each point's noise on its own.
//
// To regenerate the file after a deliberate change to what the rock looks like:
//   KORVELIN_WRITE_GOLDEN=1 build/release/tests/rock/rock_test --gtest_filter='RockGolden.*'
// (any build directory), then review the difference and commit it.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/abi/kh_noise.h"
#include "standin/scenefile/scenefile.h"
#include "standin/util/file.h"
#include "tests/rock/rock_fixture.h"

namespace {

using namespace standin;
using scene::Node;

const std::string kGoldenFile = std::string(KORVELIN_SOURCE_DIR) + "/tests/rock/data/golden-points.txt";

// `summary` (empty for the one-layer rocks) follows the points, byte by byte.
uint64_t hashPoints(const std::vector<Vec3>& points, const std::string& summary = "") {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t bits) {
    for (int byte = 0; byte < 8; ++byte) {
      h ^= (bits >> (8 * byte)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  mix(points.size());
  for (const Vec3& p : points) {
    mix(std::bit_cast<uint64_t>(p.x));
    mix(std::bit_cast<uint64_t>(p.y));
    mix(std::bit_cast<uint64_t>(p.z));
  }
  for (const char c : summary) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// name -> hash, from the file's "name hash" lines ('#' starts a comment line).
std::map<std::string, std::string> readGolden(std::string& error) {
  std::string text;
  std::map<std::string, std::string> golden;
  if (!util::readFile(kGoldenFile, text, error)) return golden;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash;
    fields >> name >> hash;
    golden[name] = hash;
  }
  return golden;
}

class RockGolden : public korvelin::test::RockFixture {
 protected:
  // The points of the default rock, or of the default rock at subdivision 2 with layer 1 of
  // `noiseType` (0: as created).
  std::vector<Vec3> rockPoints(int32_t noiseType) {
    newDocument();
    Node* maker = addMaker(true);
    if (maker == nullptr) return {};
    if (noiseType != 0) {
      maker->params().setInt32(korvelin::test::kSubdivisions, 2);
      maker->params().setInt32(korvelin::test::layerId(1, korvelin::test::kLayerNoiseType), noiseType);
    }
    Node* cube = addCube(*maker, 200.0);
    cube->params().setInt32(eval::kCubeSegmentsX, 1);
    cube->params().setInt32(eval::kCubeSegmentsY, 1);
    cube->params().setInt32(eval::kCubeSegmentsZ, 1);
    return buildPoints(*maker);
  }
  // The hash of a layered rock: the example scene's boulder (fBm, and a ridged multifractal on the
  // "Top" selection weighted by a spherical field, under a rotated and scaled parent), or four
  // layers of mixed kinds and modes outside normalised space over a 3-segment cube.
  uint64_t layeredRock(const std::string& name) {
    using korvelin::test::Layer;
    newDocument();
    const Node* maker = nullptr;
    if (name == "layers-example") {
      std::string error;
      doc = scenefile::loadScene(std::string(KORVELIN_SOURCE_DIR) + "/examples/rock-layers.json", host->kinds(),
                                 scenefile::standardCustomTypes(), error);
      EXPECT_NE(doc, nullptr) << error;
      if (doc == nullptr) return 0;
      maker = doc->findObject("Boulder");
    } else {
      Node* m = addMaker(true);
      if (m == nullptr) return 0;
      setRock(*m, 3, 0.5, false, 77);
      Layer fbm, turbulence, simple, electric;
      fbm.strength = 0.8;
      fbm.noiseScale = {0.6, 0.9, 0.7};
      turbulence.noiseType = 21;
      turbulence.mode = 1;
      turbulence.absolute = true;
      turbulence.flatten = 0.2;
      turbulence.elevate = 0.3;
      simple.noiseType = 500;
      simple.overallScale = 0.4;
      electric.noiseType = 32;
      electric.strength = 0.3;
      setLayers(*m, {fbm, turbulence, simple, electric});
      Node* cube = addCube(*m, 180.0);
      cube->params().setInt32(eval::kCubeSegmentsX, 3);
      cube->params().setInt32(eval::kCubeSegmentsY, 3);
      cube->params().setInt32(eval::kCubeSegmentsZ, 3);
      maker = m;
    }
    EXPECT_NE(maker, nullptr) << name;
    if (maker == nullptr) return 0;
    clearLog();
    const std::vector<Vec3> points = buildPoints(*maker);
    const std::vector<std::string> log = logTexts();
    EXPECT_EQ(log.size(), 1u) << name << ": one summary line";
    return hashPoints(points, log.empty() ? "" : log.back());
  }

  // Every rock of the file, built twice; the two runs must agree.
  std::map<std::string, std::string> hashes() {
    std::vector<std::pair<std::string, int32_t>> rocks = {{"default", 0}};
    for (const int32_t kind : korvelin::test::noiseKinds()) rocks.emplace_back("noise-" + std::to_string(kind), kind);
    std::map<std::string, std::string> out;
    for (const auto& [name, kind] : rocks) {
      const uint64_t first = hashPoints(rockPoints(kind));
      const uint64_t second = hashPoints(rockPoints(kind));
      EXPECT_EQ(first, second) << name << ": two runs differ";
      out[name] = hex(first);
    }
    for (const std::string name : {"layers-example", "layers-mixed"}) {
      const uint64_t first = layeredRock(name);
      EXPECT_EQ(first, layeredRock(name)) << name << ": two runs differ";
      out[name] = hex(first);
    }
    return out;
  }

  // The hashes against the committed file.
  void expectTheCommittedHashes(const std::map<std::string, std::string>& now) {
    std::string error;
    const std::map<std::string, std::string> golden = readGolden(error);
    ASSERT_EQ(error, "");
    for (const auto& [name, hash] : now) {
      const auto it = golden.find(name);
      if (it == golden.end()) {
        ADD_FAILURE() << name << " is missing from " << kGoldenFile;
        continue;
      }
      EXPECT_EQ(hash, it->second) << name << ": the points differ from the committed ones";
    }
    for (const auto& [name, hash] : golden) {
      EXPECT_TRUE(now.count(name)) << name << " in " << kGoldenFile << " is no longer built";
    }
  }
};

TEST_F(RockGolden, WithoutTheBlockNoiseCallTheSameScenesGiveTheCommittedPoints) {
  standin::plugins::HostOptions o = korvelin::test::quietHost();
  o.tableSizes[KH_LIBRARY_NOISE] = static_cast<uint32_t>(offsetof(KhNoiseLibrary, noise_many));
  ASSERT_TRUE(restart(o));
  expectTheCommittedHashes(hashes());
}

TEST_F(RockGolden, TheSameScenesGiveTheCommittedPointsBitForBit) {
  const std::map<std::string, std::string> now = hashes();
  if (std::getenv("KORVELIN_WRITE_GOLDEN") != nullptr) {
    std::string text =
        "# Hashes of rock points built by the loaded module (see tests/rock/golden_test.cpp).\n"
        "# Regenerate: KORVELIN_WRITE_GOLDEN=1 <build>/tests/rock/rock_test --gtest_filter='RockGolden.*'\n";
    for (const auto& [name, hash] : now) text += name + " " + hash + "\n";
    const std::string error = util::writeFileAtomically(kGoldenFile, text);
    ASSERT_EQ(error, "");
    GTEST_SKIP() << "wrote " << kGoldenFile;
  }
  expectTheCommittedHashes(now);
}

}  // namespace
