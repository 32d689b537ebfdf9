// The exports as the programs artists open them read them: `korvelin build` writes every format,
// Blender (headless) imports each one, and the Khronos glTF validator checks every GLB.
//
// What Blender shows is compared with what was meant, taken from the OBJ the same build writes (its
// text is the file-space reference: metres, right-handed, Y up): the object names, the point and
// face counts, the bounding box in metres (Blender turns Y-up files to its Z-up: (x, -z, y); its
// PLY reader of this version takes the file as it is), faces pointing outward, a UV layer, the
// material and its colour, custom normals. A chiral scene (an object to the right, one above, one
// in front) must arrive the right way round. A rock baked into maps arrives with its material's
// base colour and normal fed by those images, loaded at the size they were baked.
//
// These tests need Debian's `blender` and the npm package `gltf-validator` (both installed by
// scripts/install-deps.sh) and carry the label "clients", so a developer without them can leave
// them out (`ctest -LE clients`); CI runs them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::Outcome;
using nlohmann::json;

const std::string kSource = KORVELIN_SOURCE_DIR;

// One object of the reference OBJ, in file space.
struct Reference {
  std::size_t points = 0, polygons = 0, triangles = 0;
  std::array<double, 3> min{1e300, 1e300, 1e300}, max{-1e300, -1e300, -1e300};
  std::string material;
};

std::map<std::string, Reference> readObj(const std::string& text) {
  std::map<std::string, Reference> objects;
  Reference* current = nullptr;
  std::vector<std::array<double, 3>> points;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "o") {
      current = &objects[line.substr(2)];
    } else if (tag == "v" && current != nullptr) {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      for (int i = 0; i < 3; ++i) {
        current->min[i] = std::min(current->min[i], p[i]);
        current->max[i] = std::max(current->max[i], p[i]);
      }
      ++current->points;
    } else if (tag == "f" && current != nullptr) {
      int corners = 0;
      for (std::string w; words >> w;) ++corners;
      ++current->polygons;
      current->triangles += corners == 4 ? 2 : 1;
    } else if (tag == "usemtl" && current != nullptr) {
      words >> current->material;
    }
  }
  return objects;
}

// "Kd r g b" of each material in an .mtl.
std::map<std::string, std::array<double, 3>> readMtl(const std::string& text) {
  std::map<std::string, std::array<double, 3>> colours;
  std::string name;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "newmtl") words >> name;
    if (tag == "Kd") words >> colours[name][0] >> colours[name][1] >> colours[name][2];
  }
  return colours;
}

class RealClients : public korvelin::test::CliFolderTest {
 public:
  json blenderImportFor(const std::string& file) { return blenderImport(file); }

 protected:
  // Runs a shell command in the test's folder; its standard output.
  std::string run(const std::string& command, int& exit) {
    const std::string out = (dir / "stdout.txt").string();
    const int status = std::system(("cd '" + dir.string() + "' && " + command + " > '" + out + "' 2>&1").c_str());
    exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return read(out);
  }

  // What Blender makes of `file`: {"objects": [...]} as the import script prints it.
  json blenderImport(const std::string& file) {
    int exit = 0;
    const std::string out = run("blender --background --factory-startup --python '" + kSource +
                                    "/tests/clients/blender_import.py' -- '" + file + "'",
                                exit);
    const std::size_t at = out.find("KORVELIN-IMPORT ");
    if (exit != 0 || at == std::string::npos) {
      ADD_FAILURE() << "Blender did not import " << file << " (exit " << exit << "):\n" << out;
      return json{{"objects", json::array()}};
    }
    return json::parse(out.substr(at + 16, out.find('\n', at) - at - 16));
  }

  // The Khronos validator on `files`: empty when none has an error or a warning, else its report.
  std::string validateGltf(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& f : files) list += " '" + f + "'";
    int exit = 0;
    const std::string out = run("node '" + kSource + "/tests/clients/validate_gltf.js'" + list, exit);
    return exit == 0 ? std::string() : out;
  }

  // Builds `scene` (empty: the default rock) into every format; the reference from its OBJ.
  std::map<std::string, Reference> buildAll(const std::string& scene) {
    for (const char* ext : {"obj", "ply", "stl", "glb", "fbx"}) {
      const Outcome r = korvelin("-q build " + scene + " -o rock." + ext);
      EXPECT_EQ(r.exit, 0) << r.err;
    }
    return readObj(read(dir / "rock.obj"));
  }
};

// Blender's Z-up world from a Y-up file's (x, y, z), and from a file read as it is.
std::array<double, 3> blenderFromYUp(const std::array<double, 3>& p) { return {p[0], -p[2], p[1]}; }

void expectBox(const json& object, const Reference& ref, bool asWritten) {
  // The box's corners map to corners; min and max swap on the negated axis.
  std::array<double, 3> lo = ref.min, hi = ref.max;
  if (!asWritten) {
    const auto a = blenderFromYUp(lo), b = blenderFromYUp(hi);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(a[i], b[i]);
      hi[i] = std::max(a[i], b[i]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(object["min"][i].get<double>(), lo[i], 1e-4) << "axis " << i;
    EXPECT_NEAR(object["max"][i].get<double>(), hi[i], 1e-4) << "axis " << i;
  }
}

// What each format promises Blender.
struct FormatPromise {
  const char* ext;
  bool namedObjects;  // object names and materials travel
  bool quads;         // faces as written (else triangles)
  bool sharedPoints;  // one Blender vertex per point (else per split vertex)
  bool uvs;
  bool normals;       // custom split normals arrive
  bool asWritten;     // Blender's reader takes the file as it is (no Y-up to Z-up turn)
};
const FormatPromise kPromises[] = {
    {"obj", true, true, true, true, true, false},     {"fbx", true, true, true, true, true, false},
    {"glb", true, false, false, true, true, false},   {"ply", false, true, false, true, false, true},
    {"stl", false, false, true, false, false, false},
};

void checkImports(RealClients& test, const std::map<std::string, Reference>& reference,
                  const std::map<std::string, std::array<double, 3>>& colours) {
  for (const FormatPromise& f : kPromises) {
    SCOPED_TRACE(f.ext);
    const json imported = test.blenderImportFor(std::string("rock.") + f.ext);
    const json& objects = imported["objects"];
    if (f.namedObjects) {
      ASSERT_EQ(objects.size(), reference.size());
    } else {
      ASSERT_EQ(objects.size(), 1u);
    }
    for (const json& object : objects) {
      const std::string name = object["name"];
      SCOPED_TRACE(name);
      Reference ref;
      if (f.namedObjects) {
        ASSERT_EQ(reference.count(name), 1u) << "an object Blender names " << name;
        ref = reference.at(name);
      } else {
        for (const auto& [n, r] : reference) {  // one joined mesh
          ref.points += r.points;
          ref.polygons += r.polygons;
          ref.triangles += r.triangles;
          for (int i = 0; i < 3; ++i) {
            ref.min[i] = std::min(ref.min[i], r.min[i]);
            ref.max[i] = std::max(ref.max[i], r.max[i]);
          }
        }
      }
      EXPECT_EQ(object["faces"].get<std::size_t>(), f.quads ? ref.polygons : ref.triangles);
      if (f.sharedPoints) {
        EXPECT_EQ(object["points"].get<std::size_t>(), ref.points);
      } else {
        EXPECT_GE(object["points"].get<std::size_t>(), ref.points);
      }
      expectBox(object, ref, f.asWritten);
      EXPECT_GT(object["volume"].get<double>(), 0.0) << "faces point inward";
      if (f.uvs) {
        ASSERT_GE(object["uv_layers"].get<int>(), 1);
        for (int i = 0; i < 4; ++i) {
          EXPECT_GE(object["uv_range"][i].get<double>(), -1e-6);
          EXPECT_LE(object["uv_range"][i].get<double>(), 1.0 + 1e-6);
        }
      }
      if (f.normals) {
        EXPECT_TRUE(object["custom_normals"].get<bool>());
      }
      if (f.namedObjects) {
        ASSERT_EQ(object["materials"].size(), 1u);
        EXPECT_EQ(object["materials"][0]["name"], ref.material);
        const auto& kd = colours.at(ref.material);
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(object["materials"][0]["colour"][i].get<double>(), kd[i], 1e-3);
        }
      }
    }
  }
}

TEST_F(RealClients, TheDefaultRockArrivesInBlenderAtItsTrueSizeWithUvsNormalsAndItsName) {
  const auto reference = buildAll("");
  ASSERT_EQ(reference.size(), 1u);
  ASSERT_EQ(reference.count("Korvelin Maker"), 1u);
  const Reference& rock = reference.at("Korvelin Maker");
  const double width = rock.max[0] - rock.min[0];
  EXPECT_GT(width, 1.5) << "about 2 m: the 200 cm cube it grows from, in metres";
  EXPECT_LT(width, 3.0);
  checkImports(*this, reference, readMtl(read(dir / "rock.mtl")));
  EXPECT_EQ(validateGltf({"rock.glb"}), "");
}

TEST_F(RealClients, TheBoulderExampleArrivesWithItsMaterialsAverageColour) {
  const auto reference = buildAll("'" + kSource + "/examples/boulder.json'");
  ASSERT_EQ(reference.count("Boulder"), 1u);
  EXPECT_EQ(reference.at("Boulder").material, "Stone");
  const auto colours = readMtl(read(dir / "rock.mtl"));
  const auto& stone = colours.at("Stone");
  EXPECT_FALSE(stone[0] == 0.8 && stone[1] == 0.8 && stone[2] == 0.8) << "the shader's colour, not the default grey";
  checkImports(*this, reference, colours);
  EXPECT_EQ(validateGltf({"rock.glb"}), "");
}

// Levels of detail and the collision hull: GLB and FBX carry them as named objects of the one
// file, OBJ as a file each (the reference). Blender finds every level and the hull by name, with
// the faces, the box and the outward faces each was written with; the validator takes the GLB.
TEST_F(RealClients, LevelsOfDetailAndTheHullArriveAsNamedObjects) {
  std::map<std::string, Reference> reference;
  for (const char* ext : {"obj", "glb", "fbx"}) {
    const Outcome r = korvelin("-q build --preset boulder --lod 2 --collision hull --pivot base -o rock." +
                               std::string(ext));
    ASSERT_EQ(r.exit, 0) << r.err;
  }
  for (const char* file : {"rock.obj", "rock_LOD1.obj", "rock_LOD2.obj", "UCX_rock.obj"}) {
    for (const auto& [name, ref] : readObj(read(dir / file))) reference[name] = ref;
  }
  ASSERT_EQ(reference.size(), 4u);
  for (const char* name : {"Boulder_LOD0", "Boulder_LOD1", "Boulder_LOD2", "UCX_Boulder"}) {
    ASSERT_EQ(reference.count(name), 1u) << name;
  }
  for (const char* ext : {"glb", "fbx"}) {
    SCOPED_TRACE(ext);
    const bool triangles = std::string(ext) == "glb";
    const json objects = blenderImportFor(std::string("rock.") + ext)["objects"];
    ASSERT_EQ(objects.size(), reference.size());
    for (const json& object : objects) {
      const std::string name = object["name"];
      SCOPED_TRACE(name);
      ASSERT_EQ(reference.count(name), 1u) << "an object Blender names " << name;
      const Reference& ref = reference.at(name);
      EXPECT_EQ(object["faces"].get<std::size_t>(), triangles ? ref.triangles : ref.polygons);
      expectBox(object, ref, false);
      EXPECT_GT(object["volume"].get<double>(), 0.0) << "faces point inward";
      if (name.rfind("UCX_", 0) != 0) {
        EXPECT_GE(object["uv_layers"].get<int>(), 1);
      }
    }
  }
  EXPECT_EQ(validateGltf({"rock.glb"}), "");
}

// Right at +X, up at +Y and in front at -Z of the host (toward its viewer): in Blender at +X, +Z
// and -Y (toward the viewer of its front view); in the PLY read as written at +X, +Y and +Z.
TEST_F(RealClients, AChiralSceneIsNotMirroredInBlender) {
  write("chiral.json", R"({"version": 1, "objects": [
    {"type": "Cube", "name": "Right", "matrix": {"position": [300.0, 0.0, 0.0]}, "parameters": {"Size": [100.0, 100.0, 100.0]}},
    {"type": "Sphere", "name": "Up", "matrix": {"position": [0.0, 300.0, 0.0]}, "parameters": {"Radius": 50.0}},
    {"type": "Cylinder", "name": "Front", "matrix": {"position": [0.0, 0.0, -300.0]}, "parameters": {"Radius": 50.0, "Height": 100.0}}]})");
  const auto reference = buildAll("chiral.json");
  ASSERT_EQ(reference.size(), 3u);
  for (const FormatPromise& f : kPromises) {
    SCOPED_TRACE(f.ext);
    const json objects = blenderImportFor(std::string("rock.") + f.ext)["objects"];
    std::vector<std::array<double, 3>> centres;
    for (const json& o : objects) centres.push_back({o["centre"][0], o["centre"][1], o["centre"][2]});
    if (f.namedObjects) {
      std::map<std::string, std::array<double, 3>> at;
      for (std::size_t i = 0; i < objects.size(); ++i) at[objects[i]["name"]] = centres[i];
      EXPECT_NEAR(at["Right"][0], 3.0, 1e-3);
      EXPECT_NEAR(at["Up"][2], 3.0, 1e-3);
      EXPECT_NEAR(at["Front"][1], -3.0, 1e-3) << "the front object is behind: mirrored";
      const auto& r = at["Right"];
      const auto& u = at["Up"];
      const auto& v = at["Front"];
      // r · (u × v): positive when right, up and front make a right-handed frame, as they must in
      // Blender's right-handed space.
      const double det = r[0] * (u[1] * v[2] - u[2] * v[1]) - r[1] * (u[0] * v[2] - u[2] * v[0]) +
                         r[2] * (u[0] * v[1] - u[1] * v[0]);
      EXPECT_GT(det, 0.0);
    } else {
      // One joined mesh: its box reaches 3.5 m to the right, up and to the front.
      const json& o = objects[0];
      const int up = f.asWritten ? 1 : 2, front = f.asWritten ? 2 : 1;
      const double frontSign = f.asWritten ? 1.0 : -1.0;
      EXPECT_NEAR(o["max"][0].get<double>(), 3.5, 1e-3);
      EXPECT_NEAR(o["max"][up].get<double>(), 3.5, 1e-3);
      EXPECT_NEAR(frontSign > 0 ? o["max"][front].get<double>() : -o["min"][front].get<double>(), 3.5, 1e-3)
          << "the front object is behind: mirrored";
    }
  }
  EXPECT_EQ(validateGltf({"rock.glb"}), "");
}

// `build --bake`: the boulder's maps beside the mesh. Blender finds, in each format, the material's
// base colour and normal fed by image textures of the baked files, loads their pixels at the baked
// size, and (where the importer says) takes the colour as sRGB and the normal as data; the
// validator takes the GLB, whose images travel inside it.
TEST_F(RealClients, ABakedBoulderArrivesWithItsMapsFeedingColourAndNormal) {
  constexpr int kSize = 256;
  const struct {
    const char* ext;
    bool normalAsData;  // Blender's OBJ reader of this version loads a bump map as sRGB
  } formats[] = {{"glb", true}, {"fbx", true}, {"obj", false}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.ext);
    const Outcome r = korvelin("-q build '" + kSource + "/examples/boulder.json' --bake --texture-size " +
                               std::to_string(kSize) + " --ao-samples 4 -o rock." + f.ext);
    ASSERT_EQ(r.exit, 0) << r.err;
    const json objects = blenderImportFor(std::string("rock.") + f.ext)["objects"];
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["name"], "Boulder");
    ASSERT_EQ(objects[0]["materials"].size(), 1u);
    const json& textures = objects[0]["materials"][0]["textures"];
    const struct {
      const char* input;
      const char* file;
      const char* colourSpace;  // "" when not checked
    } links[] = {{"base_colour", "Boulder_basecolor.png", "sRGB"},
                 {"normal", "Boulder_normal.png", f.normalAsData ? "Non-Color" : ""}};
    for (const auto& l : links) {
      SCOPED_TRACE(l.input);
      const json& image = textures[l.input];
      ASSERT_TRUE(image.is_object()) << "no image texture feeds it: " << textures.dump();
      EXPECT_EQ(image["name"], l.file);
      EXPECT_TRUE(image["loaded"].get<bool>()) << "its pixels did not load";
      EXPECT_EQ(image["size"], json::array({kSize, kSize}));
      if (*l.colourSpace != 0) {
        EXPECT_EQ(image["colour_space"], l.colourSpace);
      }
    }
  }
  EXPECT_EQ(validateGltf({"rock.glb"}), "");
}

}  // namespace
