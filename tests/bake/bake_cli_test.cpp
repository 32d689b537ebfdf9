// `korvelin bake`, `build --bake` and `render --baked` end to end: bad input is refused with a
// message naming the object and leaves no file; the maps are the same bytes for any thread count;
// the exports point at the maps; the baked render agrees with the direct one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standin/image/image.h"
#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::Outcome;

class BakeCli : public korvelin::test::CliFolderTest {
 protected:
  Outcome korvelin(const std::string& args) { return CliFolderTest::korvelin("-q " + args); }
  std::vector<std::string> filesIn(const std::string& sub) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / sub, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A Korvelin Maker "Rock" over `child`, wearing the material "Stone" (a Korvelin Shader for colour
// and, with `relief`, one in grey mode for bump) unless `material` is false.
std::string rockScene(const std::string& child, bool material = true, bool relief = false) {
  std::string s = R"({"version": 1, "objects": [{"type": "Korvelin Maker", "name": "Rock",
    "parameters": {"Subdivisions": 2, "Seed": 3},)";
  if (material) s += R"("tags": [{"type": "Texture", "name": "Texture", "parameters": {"Material": "@Stone"}}],)";
  s += R"("children": [)" + child + "]}]";
  if (material) {
    s += R"(, "materials": [{"type": "Material", "name": "Stone", "parameters": {"8000": "@Stone/Surface")";
    if (relief) s += R"(, "2007": 1, "8006": "@Stone/Relief", "2100": 2.0)";
    s += R"(}, "shaders": [{"type": "Korvelin Shader", "name": "Surface", "parameters": {"Contrast": 0.3}})";
    if (relief) s += R"(, {"type": "Korvelin Shader", "name": "Relief", "parameters": {"Mode": 1}})";
    s += "]}]";
  }
  return s + "}";
}

constexpr const char* kCube = R"({"type": "Cube", "name": "Base", "parameters": {"Size": [200.0, 150.0, 170.0]}})";

TEST_F(BakeCli, BadInputNamesTheObjectAndWritesNothing) {
  // A mesh without UVs (UVs folded onto themselves are refused in bake_test.cpp).
  write("no-uvs.obj", "v 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 100\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  const std::string pebble = R"({"type": "Polygon", "name": "Pebble", "file": ")";
  struct Case {
    const char* name;
    std::string scene;
    std::string options;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {"a texture size of 0", rockScene(kCube), "--texture-size 0", {"--texture-size 0", "out of range"}},
      {"a texture size of 100000", rockScene(kCube), "--texture-size 100000", {"--texture-size 100000", "out of range"}},
      {"no UVs", rockScene(pebble + "no-uvs.obj\"}"), "", {"\"Rock\"", "no UVs"}},
      {"no material", rockScene(kCube, false), "", {"\"Rock\"", "no material"}},
      {"no material on the object asked for", rockScene(kCube, false), "--object Rock", {"\"Rock\"", "no material"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("scene.json", c.scene);
    const bool sized = c.options.find("--texture-size") != std::string::npos;
    const Outcome r = korvelin("bake scene.json -o maps " + std::string(sized ? "" : "--texture-size 64 ") + c.options);
    EXPECT_EQ(r.exit, 2) << r.err;
    for (const char* s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << "missing \"" << s << "\" in: " << r.err;
    EXPECT_TRUE(filesIn("maps").empty()) << "files were left in the output folder";
  }
}

TEST_F(BakeCli, TheMapsAreTheSameBytesForEveryThreadCount) {
  write("scene.json", rockScene(kCube, true, true));
  std::vector<std::string> first;
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    const std::string out = "maps" + std::to_string(threads);
    const Outcome r = korvelin("bake scene.json -o " + out + " --texture-size 96 --samples 2 --ao-samples 4 --height --threads " +
                               std::to_string(threads));
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> names = filesIn(out);
    ASSERT_EQ(names, (std::vector<std::string>{"Rock_basecolor.png", "Rock_height.png", "Rock_normal.png",
                                               "Rock_occlusion.png"}));
    std::vector<std::string> bytes;
    for (const std::string& n : names) bytes.push_back(read(dir / out / n));
    if (first.empty()) {
      first = bytes;
      continue;
    }
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(bytes[i] == first[i]) << names[i] << " differs";
  }
}

TEST_F(BakeCli, TheMapsHoldTheSurfaceAndPaddingButNoHoles) {
  write("scene.json", rockScene(kCube, true, true));
  ASSERT_EQ(korvelin("bake scene.json -o maps --texture-size 128 --ao-samples 8").exit, 0);
  standin::image::Image colour, normal, occlusion;
  std::string error;
  ASSERT_TRUE(standin::image::readImage((dir / "maps" / "Rock_basecolor.png").string(), colour, error)) << error;
  ASSERT_TRUE(standin::image::readImage((dir / "maps" / "Rock_normal.png").string(), normal, error)) << error;
  ASSERT_TRUE(standin::image::readImage((dir / "maps" / "Rock_occlusion.png").string(), occlusion, error)) << error;
  ASSERT_EQ(colour.width(), 128);
  // The colour varies (the shader was evaluated), the normals lean (relief) but face out of the
  // surface (blue over half everywhere), and some texels are occluded and some open.
  float lo = 1, hi = 0, minBlue = 1, minOcclusion = 1, maxOcclusion = 0;
  double leaning = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      lo = std::min(lo, colour.at(x, y).r);
      hi = std::max(hi, colour.at(x, y).r);
      minBlue = std::min(minBlue, normal.at(x, y).b);
      leaning += std::fabs(normal.at(x, y).r - 0.5f) > 0.05f ? 1 : 0;
      minOcclusion = std::min(minOcclusion, occlusion.at(x, y).r);
      maxOcclusion = std::max(maxOcclusion, occlusion.at(x, y).r);
    }
  }
  EXPECT_GT(hi - lo, 0.2f);
  EXPECT_GT(minBlue, 0.5f);
  EXPECT_GT(leaning, 128 * 128 / 20);
  EXPECT_LT(minOcclusion, 0.8f);
  EXPECT_GT(maxOcclusion, 0.9f);
}

TEST_F(BakeCli, ExportsPointAtTheMapsBesideTheMesh) {
  write("scene.json", rockScene(kCube, true, true));
  struct Case {
    const char* file;
    std::vector<const char*> holds;  // in the .mtl for OBJ, in the file for GLB and FBX
  };
  const Case cases[] = {
      {"rock.obj", {"map_Kd Rock_basecolor.png", "map_Bump Rock_normal.png", "norm Rock_normal.png"}},
      {"rock.glb",
       {"\"TANGENT\"", "\"baseColorTexture\"", "\"normalTexture\"", "\"occlusionTexture\"", "\"uri\":\"Rock_basecolor.png\"",
        "\"uri\":\"Rock_occlusion.png\""}},
      {"rock.fbx", {"RelativeFilename", "Rock_basecolor.png", "Rock_normal.png", "DiffuseColor", "NormalMap"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string sub = std::string("out-") + c.file;
    fs::create_directory(dir / sub);
    const Outcome r = korvelin("build scene.json -o " + sub + "/" + c.file + " --bake --texture-size 64");
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::vector<std::string> names = filesIn(sub);
    for (const char* map : {"Rock_basecolor.png", "Rock_normal.png", "Rock_occlusion.png"}) {
      EXPECT_NE(std::find(names.begin(), names.end(), map), names.end()) << map;
    }
    std::string text = read(dir / sub / c.file);
    if (std::string(c.file).ends_with(".obj")) text = read(dir / sub / "rock.mtl");
    for (const char* h : c.holds) EXPECT_NE(text.find(h), std::string::npos) << h;
  }
  // The Khronos validator, where the install script put it, reads the GLB and its images.
  const fs::path validator = fs::path(KORVELIN_SOURCE_DIR) / "tests/clients/validate_gltf.js";
  if (!fs::exists(fs::path(KORVELIN_SOURCE_DIR) / "tests/clients/node_modules/gltf-validator")) {
    GTEST_SKIP() << "gltf-validator is not installed (scripts/install-deps.sh)";
  }
  const std::string command = "node '" + validator.string() + "' '" + (dir / "out-rock.glb" / "rock.glb").string() +
                              "' > '" + (dir / "validator.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "validator.txt");
}

TEST_F(BakeCli, MergingRocksWithMapsOfTheirOwnIsRefusedAndWritesNothing) {
  // Two rocks, each with its own maps, cannot become one mesh with one material; one rock can.
  std::string two = rockScene(kCube);
  const std::string rock = two.substr(two.find("{\"type\": \"Korvelin Maker\""));
  const std::string second = rock.substr(0, rock.find("]}]") + 2);
  std::string twoRocks = two;
  twoRocks.insert(two.find("{\"type\": \"Korvelin Maker\""), std::string(second).replace(second.find("\"Rock\""), 6, "\"Rock2\"") + ", ");
  write("two.json", twoRocks);
  fs::create_directory(dir / "out");
  const Outcome refused = korvelin("build two.json -o out/rocks.glb --bake --merge --texture-size 32");
  EXPECT_EQ(refused.exit, 2) << refused.err;
  EXPECT_NE(refused.err.find("--merge"), std::string::npos) << refused.err;
  EXPECT_TRUE(filesIn("out").empty());
  write("one.json", rockScene(kCube));
  const Outcome merged = korvelin("build one.json -o out/rock.glb --bake --merge --texture-size 32");
  EXPECT_EQ(merged.exit, 0) << merged.err;
  EXPECT_EQ(filesIn("out").size(), 4u);
}

TEST_F(BakeCli, TheBakedRenderAgreesWithTheDirectRender) {
  // The same rock, with colour and relief, rendered from its material and from its maps: they
  // differ only by the maps' own filtering (texels of about a pixel's size here).
  write("scene.json", rockScene(kCube, true, true));
  ASSERT_EQ(korvelin("render scene.json -o direct.png --size 160x120 --samples 4").exit, 0);
  const Outcome r = korvelin("render scene.json -o baked.png --size 160x120 --samples 4 --baked --texture-size 1024");
  ASSERT_EQ(r.exit, 0) << r.err;
  standin::image::Image direct, baked;
  std::string error;
  ASSERT_TRUE(standin::image::readImage((dir / "direct.png").string(), direct, error)) << error;
  ASSERT_TRUE(standin::image::readImage((dir / "baked.png").string(), baked, error)) << error;
  ASSERT_EQ(direct.width(), baked.width());
  double sum = 0, rock = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < direct.pixels().size(); ++i) {
    const auto& a = direct.pixels()[i];
    const auto& b = baked.pixels()[i];
    const double d = (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b)) / 3.0;
    sum += d;
    ++count;
    if (d > 0) rock += 1;
  }
  // Mean absolute difference over the picture, in 0..1 units: within 3 of 255 (this scene, with
  // strong relief, measures about 2.1).
  EXPECT_LT(sum / static_cast<double>(count), 3.0 / 255.0);
  EXPECT_GT(rock, 0) << "the two renders are identical: --baked did not show the maps";
}

}  // namespace
