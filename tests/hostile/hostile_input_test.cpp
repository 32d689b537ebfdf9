// Input a careless or hostile user gives the korvelin command: deep nesting, many keys, counts
// that would hold the host for hours, values outside their description, meshes no file can hold,
// headers that lie about their size, files without end, folders as outputs. Each case must end
// with one line naming the problem, exit 2 (bad input) or 1 (resources), and leave the folder as
// it was (no output file, no temporary).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/cli_folder.h"
#include "tests/support/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::CliFolderTest;

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string scene(const std::string& objects, const std::string& materials = "") {
  return "{\"version\": 1, \"objects\": [" + objects + "]" +
         (materials.empty() ? std::string() : ", \"materials\": [" + materials + "]") + "}";
}

// A Korvelin Maker over a cube, with `parameters` and `layers` as JSON text.
std::string maker(const std::string& parameters, const std::string& layers) {
  return scene("{\"type\": \"Korvelin Maker\", \"parameters\": {" + parameters + "}" +
               (layers.empty() ? std::string() : ", \"layers\": [" + layers + "]") +
               ", \"children\": [{\"type\": \"Cube\"}]}");
}

std::string nestedChildren(int depth) {
  return scene(repeat("{\"type\": \"Null\", \"children\": [", depth) + "{\"type\": \"Null\"}" + repeat("]}", depth));
}

std::string nestedShaders(int depth) {
  return scene("", "{\"type\": \"Material\", \"shaders\": [" +
                       repeat("{\"type\": \"Korvelin Shader\", \"shaders\": [", depth) + repeat("]}", depth) + "]}");
}

std::string manyKeys(int n, bool repeatFirst) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += "\"k" + std::to_string(i) + "\": 1, ";
  s += repeatFirst ? "\"k0\": 2}" : "\"last\": 1}";
  return s;
}

std::string binaryStl(std::uint32_t claimed) {
  std::string s(80, ' ');
  s.append(reinterpret_cast<const char*>(&claimed), 4);
  s.append(50, '\0');
  return s;
}

// A binary PLY of one triangle whose header ends with `headerEnd` (a good one: "end_header\n").
std::string trianglePly(const std::string& headerEnd) {
  std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                  "property float z\nelement face 1\nproperty list uchar int vertex_indices\n" + headerEnd;
  const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  s.append(reinterpret_cast<const char*>(points), sizeof points);
  s += '\3';
  const std::int32_t corners[3] = {0, 1, 2};
  s.append(reinterpret_cast<const char*>(corners), sizeof corners);
  return s;
}

// A glTF of one triangle of zeros in a 36-byte data URI, with its buffer's, view's and accessor's
// lengths and count as given.
std::string gltf(const std::string& bufferBytes, const std::string& viewBytes, const std::string& count) {
  return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
    "buffers": [{"byteLength": )" + bufferBytes + R"(, "uri": "data:application/octet-stream;base64,)" +
         std::string(48, 'A') + R"("}],
    "bufferViews": [{"buffer": 0, "byteLength": )" + viewBytes + R"(}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + count + R"(, "type": "VEC3"}]})";
}

template <typename T>
void append(std::string& s, T value) {
  s.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A binary FBX 7.4 of one record "Vertices" holding one raw array of doubles that claims `values`
// but stores 8 bytes, the record ending at `end` (0: where it does end).
std::string binaryFbx(std::uint32_t values, std::uint32_t end) {
  std::string s("Kaydara FBX Binary  \0\x1a\0", 23);
  append(s, std::uint32_t{7400});
  append(s, end != 0 ? end : std::uint32_t{27 + 13 + 8 + 21});
  append(s, std::uint32_t{1});
  append(s, std::uint32_t{21});
  s += '\x08';
  s += "Vertices";
  s += 'd';
  append(s, values);
  append(s, std::uint32_t{0});
  append(s, std::uint32_t{8});
  s.append(8, '\0');
  s.append(13, '\0');
  return s;
}

std::string meshScene(const std::string& file) { return scene("{\"type\": \"Polygon\", \"file\": \"" + file + "\"}"); }

// `count` Korvelin Makers at subdivision level 4, each over a cube of 20x20 segments.
std::string smallRocks(int count) {
  std::string objects;
  for (int i = 0; i < count; ++i) {
    objects += std::string(i > 0 ? ", " : "") + "{\"type\": \"Korvelin Maker\", \"name\": \"Rock " +
               std::to_string(i + 1) + "\", \"parameters\": {\"Subdivisions\": 4}, \"children\": [{\"type\": \"Cube\", "
               "\"name\": \"Base\", \"parameters\": {\"Segments X\": 20, \"Segments Y\": 20}}]}";
  }
  return "{\"version\": 1, \"objects\": [" + objects + "]}";
}
std::string smallRock() { return smallRocks(1); }

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::function<std::string()>>> files;  // written into the folder
  std::string args;                                                        // after the plug-ins option
  int exit;
  const char* says;  // part of the message
  bool countsHeldMemory = false;  // needs the resident set, which an address-sanitizer build does not count
};

using korvelin::test::kAddressSanitizer;

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Nesting: refused while reading, before anything recurses over it.
      {"300000 nested arrays", {{"s.json", [] { return repeat("[", 300000); }}}, "build s.json -o out.obj", 2,
       "nest deeper than 256 levels"},
      {"20000 nested child objects", {{"s.json", [] { return nestedChildren(20000); }}}, "build s.json -o out.obj", 2,
       "nest deeper than 256 levels"},
      {"20000 shaders inside shaders", {{"s.json", [] { return nestedShaders(20000); }}}, "render s.json -o out.png",
       2, "nest deeper than 256 levels"},
      {"100000 nested containers",
       {{"s.json",
         [] {
           return maker("\"9999\": " + repeat("{\"type\": \"container\", \"value\": {\"1\": ", 50000) + "1" +
                            repeat("}}", 50000),
                        "");
         }}},
       "describe s.json", 2, "nest deeper than 256 levels"},
      // Many keys: the repeated-key check is linear.
      {"100000 keys, the last repeating the first", {{"s.json", [] { return manyKeys(100000, true); }}},
       "build s.json -o out.obj", 2, "the key \"k0\" appears twice"},
      {"100000 unknown keys", {{"s.json", [] { return manyKeys(100000, false); }}}, "build s.json -o out.obj", 2,
       "unknown key \"k0\""},
      // Layer counts a few bytes long that would hold the host.
      {"a layer count of 2147483647", {{"s.json", [] { return maker("\"Layer Count\": 2147483647", ""); }}},
       "describe s.json", 2, "2147483647 noise layers, more than the 1000 this host takes"},
      {"a layer count of 100000", {{"s.json", [] { return maker("\"Layer Count\": 100000", ""); }}},
       "build s.json -o out.obj", 2, "more than the 1000 this host takes"},
      {"1001 layers listed",
       {{"s.json", [] { return maker("\"Layer Count\": 1", repeat("{}, ", 1000) + "{}"); }}},
       "build s.json -o out.obj", 2, "1001 noise layers, more than the 1000"},
      // Layer values held to the layer's description.
      {"a layer Strength of -5", {{"s.json", [] { return maker("", "{\"Strength\": -5}"); }}},
       "build s.json -o out.obj", 2, "layer 1: parameter \"Strength\": expected a number of at least 0"},
      {"a layer Flatten of 5", {{"s.json", [] { return maker("", "{\"Flatten\": 5}"); }}}, "build s.json -o out.obj",
       2, "parameter \"Flatten\": expected a number from 0 to 1"},
      {"a layer Elevate of -3 written typed",
       {{"s.json", [] { return maker("", "{\"10033\": {\"type\": \"float\", \"value\": -3}}"); }}},
       "build s.json -o out.obj", 2, "expected a number from 0 to 1"},
      // Meshes no reader can hold: refused before any format writes.
      {"a cube of size 1e308 as OBJ",
       {{"s.json", [] { return scene("{\"type\": \"Cube\", \"name\": \"Big\", \"parameters\": {\"Size\": [1e308, 1e308, 1e308]}}"); }}},
       "build s.json -o out.obj", 2, "object \"Big\": point 0"},
      {"a layer Strength of 1e300 as GLB", {{"s.json", [] { return maker("", "{\"Strength\": 1e300}"); }}},
       "build s.json -o out.glb", 2, "cannot export object \"Korvelin Maker\": point"},
      {"a point of 1e39 as PLY",
       {{"s.json",
         [] {
           return scene(
               "{\"type\": \"Polygon\", \"name\": \"P\", \"points\": [[0, 0, 0], [1e39, 0, 0], [0, 1, 0]], "
               "\"polygons\": [[0, 1, 2]]}");
         }}},
       "build s.json -o out.ply", 2, "point 1 (1e+39, 0, 0) is beyond what a 32-bit float holds"},
      {"a point of 1e39 as STL",
       {{"s.json",
         [] {
           return scene(
               "{\"type\": \"Polygon\", \"points\": [[0, 0, 0], [1, 0, 0], [0, -1e39, 0]], \"polygons\": [[0, 1, 2]]}");
         }}},
       "build s.json -o out.stl", 2, "beyond what a 32-bit float holds"},
      // Mesh headers that claim more than the file holds.
      {"a 200-byte PLY claiming 2000000000 vertices",
       {{"huge.ply",
         [] {
           return "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\n"
                  "property float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                  "end_header\n" + std::string(16, '\0');
         }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"huge.ply\"}"); }}},
       "build s.json -o out.obj", 2, "claims 2000000000 of element \"vertex\""},
      {"a text PLY claiming 2000000000 vertices",
       {{"huge.ply",
         [] {
           return "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
                  "property float z\nend_header\n0 0 0\n";
         }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"huge.ply\"}"); }}},
       "build s.json -o out.obj", 2, "claims 2000000000"},
      // Found by fuzzing: the mesh library read past the file on these (a crash).
      {"a binary PLY whose header never ends",
       {{"bad.ply", [] { return trianglePly("en+d_header\n"); }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"bad.ply\"}"); }}},
       "build s.json -o out.obj", 2, "bad.ply: the PLY header has no end_header line"},
      {"a binary PLY whose header ends without a newline",
       {{"bad.ply", [] { return trianglePly("end_header\x01ply"); }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"bad.ply\"}"); }}},
       "build s.json -o out.obj", 2, "the PLY header has no end_header line"},
      {"a binary PLY with a line the format does not know",
       {{"bad.ply", [] { return "ply\nformat binary_little_endian 1.0\nproprtex_indices\n" + trianglePly("end_header\n").substr(36); }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"bad.ply\"}"); }}},
       "build s.json -o out.obj", 2, "line 3 of the PLY header is not a format, element, property or comment"},
      {"a binary PLY whose face list runs past the end",
       {{"bad.ply", [] { std::string p = trianglePly("end_header\n"); p[p.size() - 13] = '\xff'; return p; }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"bad.ply\"}"); }}},
       "build s.json -o out.obj", 2, "the PLY file ends inside face 0"},
      {"a binary PLY whose first line is another spelling of \"ply\"",
       {{"bad.ply", [] { return "plY\n" + trianglePly("end_header\n").substr(4); }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"bad.ply\"}"); }}},
       "build s.json -o out.obj", 2, "the PLY file's first line is not \"ply\""},
      {"a binary STL claiming 4294967295 triangles",
       {{"huge.stl", [] { return binaryStl(0xffffffffu); }},
        {"s.json", [] { return scene("{\"type\": \"Polygon\", \"file\": \"huge.stl\"}"); }}},
       "build s.json -o out.obj", 2, "claims 4294967295 triangles"},
      {"a glTF accessor of 1000000000 points in a 36-byte view",
       {{"m.gltf", [] { return gltf("36", "36", "1000000000"); }}, {"s.json", [] { return meshScene("m.gltf"); }}},
       "describe s.json", 2,
       "m.gltf: the glTF accessor 0 claims 1000000000 elements of 12 bytes, more than the 36 bytes of its buffer "
       "view 0 hold"},
      {"a glTF buffer of 1000000000000 bytes in a 36-byte data URI",
       {{"m.gltf", [] { return gltf("1000000000000", "36", "3"); }}, {"s.json", [] { return meshScene("m.gltf"); }}},
       "describe s.json", 2, "the glTF buffer 0 claims 1000000000000 bytes, more than the 36 of its data URI"},
      {"a glTF buffer view past its buffer",
       {{"m.gltf", [] { return gltf("36", "4096", "3"); }}, {"s.json", [] { return meshScene("m.gltf"); }}},
       "describe s.json", 2, "the glTF buffer view 0 runs from byte 0 for 4096 bytes, past the 36 of buffer 0"},
      {"a GLB claiming 1000000000 bytes",
       {{"m.glb",
         [] {
           const std::string json = gltf("36", "36", "3") + "  ";
           std::string s = "glTF";
           append(s, std::uint32_t{2});
           append(s, std::uint32_t{1000000000});
           append(s, static_cast<std::uint32_t>(json.size()));
           return s + "JSON" + json;
         }},
        {"s.json", [] { return meshScene("m.glb"); }}},
       "describe s.json", 2, "the GLB header claims 1000000000 bytes, more than the file's"},
      {"a binary FBX array of 2000000000 doubles in 8 bytes",
       {{"m.fbx", [] { return binaryFbx(2000000000u, 0); }}, {"s.json", [] { return meshScene("m.fbx"); }}},
       "describe s.json", 2, "has an array claiming 2000000000 values in 8 stored bytes"},
      {"a binary FBX record ending past the file",
       {{"m.fbx", [] { return binaryFbx(1, 1000000000u); }}, {"s.json", [] { return meshScene("m.fbx"); }}},
       "describe s.json", 2, "the FBX record at byte 27 claims an end at byte 1000000000"},
      {"a text FBX array of 2000000000 values",
       {{"m.fbx",
         [] {
           return std::string("; FBX 7.4.0 project file\nObjects:  {\n Geometry: 1, \"Geometry::\", \"Mesh\" {\n"
                              "  Vertices: *2000000000 {\n   a: 0,0,0\n  }\n }\n}\n");
         }},
        {"s.json", [] { return meshScene("m.fbx"); }}},
       "describe s.json", 2, "the FBX text claims an array of 2000000000 values"},
      {"a mesh file the memory budget cannot read",
       {{"grid.obj",
         [] {
           std::string obj;
           for (int i = 0; i < 40000; ++i) obj += "v " + std::to_string(i) + " 0 " + std::to_string(i % 7) + "\n";
           for (int i = 1; i + 2 <= 40000; i += 3) {
             obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
           }
           return obj;
         }},
        {"s.json", [] { return meshScene("grid.obj"); }}},
       "--memory-budget 512K describe s.json", 1,
       "grid.obj: reading the file needs more than the memory budget of 512 KiB (--memory-budget)"},
      {"a named pipe as the mesh file", {{"m.obj", [] { return std::string("<fifo>"); }}, {"s.json", [] { return meshScene("m.obj"); }}},
       "describe s.json", 2, "m.obj: cannot read (it is not a regular file)"},
      // Files without end, folders as outputs, library texts.
      {"/dev/zero as the scene", {}, "build /dev/zero -o out.obj", 2, "/dev/zero: more than the"},
      {"a folder as the scene", {{"d/x", [] { return std::string(); }}}, "describe d", 2, "d: is a folder"},
      {"a folder as the output", {{"d/x", [] { return std::string(); }}}, "build -o d", 2,
       "d: is a folder; give a file name"},
      {"an output in a folder that does not exist", {}, "build -o nowhere/out.obj", 2, "does not exist"},
      {"a number past double", {{"s.json", [] { return std::string("{\"version\": 1, \"time\": 1e400}"); }}},
       "build s.json -o out.obj", 2, "number overflow parsing '1e400'"},
      {"invalid bytes in the text", {{"s.json", [] { return std::string("{\"version\": 1, \"\xff\xfe\": 1}"); }}},
       "build s.json -o out.obj", 2, "\\xff"},
      // Control characters in what the user wrote are shown as escapes, never sent to the terminal.
      {"an escape sequence in a scene file's key",
       {{"s.json", [] { return std::string(R"({"version": 1, "\u001b[2J\u009b": 1})"); }}}, "describe s.json", 2,
       "unknown key \"\\x1b[2J\\u009b\""},
      {"a line break in an object's name", {{"s.json", [] { return std::string(R"({"version": 1})"); }}},
       "build s.json --object \"$(printf 'A\\nB')\" -o out.obj", 2, "has no object named \"A\\nB\""},
      {"a terminal title sequence in --set", {}, "build --set \"$(printf 'Korvelin Maker.\\033]0;x\\007=1')\" -o out.obj", 2,
       "has no parameter \"\\x1b]0;x\\x07\""},
      {"a right-to-left override in an output path", {}, "build -o \"$(printf 'a\\342\\200\\256/x.obj')\"", 2,
       "a\\u202e/x.obj"},
      // Resources.
      {"a memory budget too small to subdivide", {}, "--memory-budget 1K build -o out.obj", 1, "memory budget"},
      // A rock of 225,280 faces peaks at about 230 MiB: its subdivision alone is below 150 MiB, its
      // export alone below 200 MiB, yet neither budget may let the build through.
      {"a budget the build would outgrow after its subdivision", {{"s.json", [] { return smallRock(); }}},
       "--memory-budget 150M build s.json -o out.obj", 1, "over the memory budget of 150 MiB"},
      {"a budget the export would outgrow beside the build it holds", {{"s.json", [] { return smallRock(); }}},
       "--memory-budget 200M build s.json -o out.obj", 1, "already held, over the memory budget of 200 MiB", true},
      // Two rocks each fit the budget alone; the second's subdivision beside the first (which the
      // build holds, about 136 MiB) would not: refused then, not written without the second.
      {"a budget two rocks outgrow together", {{"s.json", [] { return smallRocks(2); }}},
       "--memory-budget 280M build s.json -o out.obj", 1,
       "\"Base\": subdivision to level 4 would need about 176 MiB beside the", true},
      // Built at once on two threads: the other's subdivision counts by what it reserved.
      {"a budget two rocks built at once outgrow", {{"s.json", [] { return smallRocks(2); }}},
       "--memory-budget 280M build s.json --threads 2 -o out.obj", 1,
       "\"Base\": subdivision to level 4 would need about 176 MiB beside the", true},
      {"a memory budget that is no size", {}, "--memory-budget lots build -o out.obj", 2,
       "--memory-budget lots: expected a size"},
  };
  return table;
}

TEST_F(CliFolderTest, EveryHostileInputEndsWithOneLineAndLeavesNothingBehind) {
  for (const Case& c : cases()) {
    if (c.countsHeldMemory && kAddressSanitizer) continue;
    SCOPED_TRACE(c.name);
    const fs::path root = dir / "case";
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [name, make] : c.files) {
      fs::create_directories((root / name).parent_path());
      const std::string content = make();
      if (content == "<fifo>") {
        ASSERT_EQ(::mkfifo((root / name).c_str(), 0600), 0);
        continue;
      }
      std::ofstream(root / name, std::ios::binary) << content;
    }
    // Run from the case's folder: the relative paths of the table start there.
    const std::string err = (dir / "stderr.txt").string();
    const std::string command = "cd '" + root.string() + "' && '" KORVELIN_CLI "' -q --plugins '" +
                                korvelin::test::pluginsFolder() + "' " + c.args + " > /dev/null 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), c.exit);
    const std::string text = read(err);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "more than one line: " << text;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      EXPECT_TRUE(static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != 0x7f) << "a control byte at " << i << ": " << text;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.rfind("out.", 0) != 0 && name.find(".partial-") == std::string::npos) << "left behind: " << name;
    }
  }
}

}  // namespace

namespace {

// The line that says what was written names the file as the user typed it, its control characters
// spelled as escapes like those of every other message.
TEST_F(CliFolderTest, WhatWasWrittenIsNamedWithItsControlCharactersEscaped) {
  const struct {
    const char* command;
    const char* shown;
  } cases[] = {
      {"build -o \"$(printf 'a\\033[2Jb.obj')\"", "wrote a\\x1b[2Jb.obj ("},
      {"render --size 32x24 --samples 1 -o \"$(printf 'a\\033]0;t\\007.png')\"", "wrote a\\x1b]0;t\\x07.png ("},
      {"noise --kind 1 --tile 16 -o \"$(printf 'n\\rx.png')\"", "wrote n\\rx.png ("},
      {"batch --count 2 --no-sheet -o \"$(printf 'b\\033c')\"", "index.json to b\\x1bc ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const korvelin::test::Outcome r = korvelin(c.command);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find_first_of("\x1b\r\x07"), std::string::npos) << "a raw control character reached the terminal";
  }
}

// Writes replace what a link points to (the link stays), clear temporaries that ended processes
// left beside the target, and fail whole past the file size limit.
TEST_F(CliFolderTest, WritesKeepLinksAndLeaveNoTemporaries) {
  const std::string plugins = "-q --plugins '" + korvelin::test::pluginsFolder() + "' ";
  const auto run = [&](const std::string& shell) {
    const std::string command = "cd '" + dir.string() + "' && " + shell + " 2> err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  fs::create_directories(dir / "real");
  fs::create_symlink("real/rock.obj", dir / "link.obj");
  ASSERT_EQ(run("'" KORVELIN_CLI "' " + plugins + "build -o link.obj"), 0) << read(dir / "err.txt");
  EXPECT_TRUE(fs::is_symlink(dir / "link.obj"));
  EXPECT_NE(read(dir / "real" / "rock.obj").find("\nv "), std::string::npos);

  // 999999999 is past any process id; process 1 is always running.
  std::ofstream(dir / "rock.obj.partial-999999999") << "left by a process that ended";
  std::ofstream(dir / "rock.obj.partial-1") << "still being written";
  ASSERT_EQ(run("'" KORVELIN_CLI "' " + plugins + "build -o rock.obj"), 0) << read(dir / "err.txt");
  EXPECT_FALSE(fs::exists(dir / "rock.obj.partial-999999999"));
  EXPECT_TRUE(fs::exists(dir / "rock.obj.partial-1"));

  // A file size limit of 512 bytes: the write fails with a message, nothing is left.
  EXPECT_EQ(run("ulimit -f 1 && '" KORVELIN_CLI "' " + plugins + "build -o limited.obj"), 1);
  EXPECT_NE(read(dir / "err.txt").find("limited.obj: writing failed (File too large)"), std::string::npos)
      << read(dir / "err.txt");
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind("limited.obj", 0), std::string::npos) << entry.path();
  }
}

}  // namespace

namespace {

// A termination while the output is being written removes the temporary file and leaves the good
// file that was there. The signal is sent once the temporary file is seen; a machine fast enough
// to finish the write between two looks skips the case rather than guess.
TEST_F(CliFolderTest, ATerminationDuringAWriteRemovesTheTemporaryAndKeepsTheGoodFile) {
  write("s.json",
        "{\"version\": 1, \"objects\": [{\"type\": \"Korvelin Maker\", \"parameters\": {\"Subdivisions\": 7}, "
        "\"children\": [{\"type\": \"Cube\"}]}]}");
  write("rock.obj", "good\n");
  const std::string script = "cd '" + dir.string() + "' && ('" KORVELIN_CLI "' -q --plugins '" +
                             korvelin::test::pluginsFolder() +
                             "' build s.json -o rock.obj & p=$!; seen=0; "
                             "while kill -0 $p 2>/dev/null; do "
                             "if ls rock.obj.partial-* >/dev/null 2>&1; then kill -TERM $p; seen=1; break; fi; "
                             "sleep 0.001; done; wait $p; echo \"$seen $?\" > result.txt)";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string result = read(dir / "result.txt");
  if (result.rfind("0 ", 0) == 0) GTEST_SKIP() << "the write finished before its temporary file was seen";
  EXPECT_EQ(result, "1 143\n");  // ended by SIGTERM, as without the handler
  EXPECT_EQ(read(dir / "rock.obj"), "good\n");
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
  }
}

}  // namespace

namespace {

// The budget refuses only what would outgrow it. Scenes of one, two and three rocks (Release,
// /usr/bin/time) peak at about 209, 297 and 385 MiB on one core and pass from 232, 319 and 406 MiB;
// on 15 cores (the export's writer threads hold more) at 225, 346 and 464 MiB, passing from 256,
// 345 and 432. Their building alone peaks at 173, 261 and 348 MiB either way and passes the
// subdivision check from 194, 313 and 343 MiB (the third reuses the topology the second left,
// which the estimate does not count on). The budgets below leave room for either machine.
TEST_F(CliFolderTest, ABudgetAboveTheMeasuredPeakLetsTheBuildThrough) {
  const struct {
    int rocks;
    const char* budget;
  } cases[] = {{1, "300M"}, {2, "420M"}, {3, "540M"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rocks) + " rocks in " + c.budget);
    write("s.json", smallRocks(c.rocks));
    const std::string command = "cd '" + dir.string() + "' && '" KORVELIN_CLI "' -q --plugins '" +
                                korvelin::test::pluginsFolder() + "' --memory-budget " + c.budget +
                                " build s.json -o rocks.obj 2> err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << read(dir / "err.txt");
  }
}

}  // namespace


namespace {

// A scene's OBJ file is taken in the unit --units gives (metres by default), and comes into host
// space through the one conversion: a triangle 2 units wide, written again as GLB (always in
// metres), is 2 m wide by default and 2 cm wide under --units cm; its Z mirrored twice is as it was.
TEST_F(CliFolderTest, AnImportedObjIsTakenInTheUnitsGiven) {
  write("tri.obj", "v 0 0 0\nv 2 0 0\nv 0 1 3\nf 1 2 3\n");
  write("s.json", R"({"version": 1, "objects": [{"type": "Polygon", "file": "tri.obj"}]})");
  const struct {
    const char* units;
    const char* max;  // the GLB's POSITION bounds, in metres
  } cases[] = {
      {"", "\"max\":[2.0,1.0,3.0]"},
      {"--units cm", "\"max\":[0.019999999552965164,0.009999999776482582,0.029999999329447746]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string command = "cd '" + dir.string() + "' && '" KORVELIN_CLI "' -q --plugins '" +
                                korvelin::test::pluginsFolder() + "' build s.json " + c.units + " -o tri.glb 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << read(dir / "err.txt");
    EXPECT_NE(read(dir / "tri.glb").find(c.max), std::string::npos) << read(dir / "tri.glb").substr(20, 200);
  }
}

}  // namespace
