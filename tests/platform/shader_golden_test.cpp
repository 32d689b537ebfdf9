// The shader gives bit-identical colours on every platform and build: a default Korvelin Shader
// and variants that reach each stage of the sample (grey mode, the turbulence pull, the power
// curve with contrast, brightness and saturation, the other noise variants) are prepared through
// the loaded module and sampled over a fixed set of points; each variant's colours are hashed and
// compared with data/golden-samples.txt, the same file on every platform.
//
// The hash is FNV-1a (64 bits) over every sample's r, g, b float64 bit patterns in order, least
// significant byte first. To regenerate the file after a deliberate change to the shader's look:
//   KORVELIN_WRITE_GOLDEN=1 <build>/tests/platform/shader_golden_test
// then review the difference and commit it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "standin/util/file.h"
#include "tests/shader/shader_fixture.h"

namespace {

using korvelin::test::ShaderHost;
using standin::Vec3;
using standin::scene::Node;

const std::string kGoldenFile = std::string(KORVELIN_SOURCE_DIR) + "/tests/platform/data/golden-samples.txt";

struct Variant {
  const char* name;
  std::function<void(Node&)> set;
};

const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = {
      {"default", [](Node&) {}},
      {"grey", [](Node& s) { s.params().setInt32(SHADER_MODE, SHADER_MODE_GREY); }},
      {"turbulence", [](Node& s) { s.params().setFloat(SHADER_TURBULENCE_MIX, 0.65); }},
      {"curve",
       [](Node& s) {
         s.params().setFloat(SHADER_POWER, 2.3);
         s.params().setFloat(SHADER_CONTRAST, 0.4);
         s.params().setFloat(SHADER_BRIGHTNESS, -0.15);
         s.params().setFloat(SHADER_SATURATION, 1.7);
       }},
      {"noise-variants",
       [](Node& s) {
         s.params().setInt32(SHADER_NOISE1_VARIANT, 1);
         s.params().setInt32(SHADER_NOISE2_TYPE, 5);
         s.params().setInt32(SHADER_NOISE1_SEED, 91);
         s.params().setFloat(SHADER_NOISE2_SCALE, 3.7);
       }},
  };
  return all;
}

// 7 × 7 × 7 points over a box around the default rock, off the grid's integer lattice.
std::vector<Vec3> samplePoints() {
  std::vector<Vec3> points;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      for (int k = 0; k < 7; ++k) {
        points.push_back(Vec3{-150.0 + 50.3 * i, -149.7 + 49.9 * j, -150.1 + 50.05 * k});
      }
    }
  }
  return points;
}

std::string hashColours(const std::vector<Vec3>& colours) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int byte = 0; byte < 8; ++byte) {
      h ^= (bits >> (8 * byte)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  for (const Vec3& c : colours) {
    mix(c.x);
    mix(c.y);
    mix(c.z);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

TEST(ShaderGolden, TheSameShadersGiveTheCommittedColoursBitForBit) {
  ShaderHost h;
  ASSERT_TRUE(h.loaded);
  const std::vector<Vec3> points = samplePoints();
  std::map<std::string, std::string> now;
  for (const Variant& v : variants()) {
    Node* shader = h.shader();
    ASSERT_NE(shader, nullptr) << v.name;
    v.set(*shader);
    ASSERT_EQ(h.prepare(*shader), 0) << v.name;  // 0: prepared
    std::vector<Vec3> colours;
    for (const Vec3& p : points) colours.push_back(h.sample(*shader, p));
    h.release(*shader);
    now[v.name] = hashColours(colours);
  }

  if (std::getenv("KORVELIN_WRITE_GOLDEN") != nullptr) {
    std::string text =
        "# Hashes of Korvelin Shader samples through the loaded module (see tests/platform/shader_golden_test.cpp).\n";
    for (const auto& [name, hash] : now) text += name + " " + hash + "\n";
    ASSERT_EQ(standin::util::writeFileAtomically(kGoldenFile, text), "");
    GTEST_SKIP() << "wrote " << kGoldenFile;
  }
  std::string text, error;
  ASSERT_TRUE(standin::util::readFile(kGoldenFile, text, error)) << error;
  std::map<std::string, std::string> golden;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash;
    fields >> name >> hash;
    golden[name] = hash;
  }
  EXPECT_EQ(now, golden) << "the shader's colours differ from " << kGoldenFile;
}

}  // namespace
