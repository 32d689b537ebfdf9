// `korvelin render` end to end: the built command loads the plug-ins folder, builds the scene (or
// the default rock with its Korvelin Shader), renders it and writes the PNG whole or not at all.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "standin/image/image.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::runCli;

// The test's own temporary folder, removed with the object.
struct Folder : korvelin::test::TempFolder {
  Folder() : TempFolder("korvelin-render") {}
};

// Compares encoded files rather than decoded pixels, so a difference in compression or chunk
// layout counts as well as one in colour.
std::string bytes(const std::string& path) { return korvelin::test::readBytes(path); }

// A failed decode is recorded with EXPECT and does not end the calling test: the caller still
// receives the image as readImage left it.
standin::image::Image read(const std::string& path) {
  standin::image::Image image;
  std::string error;
  EXPECT_TRUE(standin::image::readImage(path, image, error)) << error;
  return image;
}

TEST(RenderCommand, TheDefaultRockComesOutTheSameOnOneThreadAndOnMany) {
  Folder f;
  std::vector<std::string> images;
  for (const char* threads : {"1", "3", "0"}) {
    SCOPED_TRACE(threads);
    // The thread count is part of the name, so the three files stand side by side and rock-1.png
    // is still there to be decoded after the loop.
    const std::string out = f.file(std::string("rock-") + threads + ".png");
    const auto r = runCli({"render", "-o", out, "--size", "40x30", "--samples", "2", "--threads", threads});
    // ASSERT leaves the test at the first failed run, so images holds three entries whenever the
    // comparisons below index it.
    ASSERT_EQ(r.code, 0) << r.output;
    images.push_back(bytes(out));
  }
  EXPECT_EQ(images[0], images[1]);
  EXPECT_EQ(images[0], images[2]);

  const standin::image::Image image = read(f.file("rock-1.png"));
  // The size is settled before any pixel is fetched, since the coordinates below assume a picture
  // of 40 by 30.
  ASSERT_EQ(image.width(), 40);
  ASSERT_EQ(image.height(), 30);
  // The rock sits in the middle; the corner is background.
  const standin::image::Rgb corner = image.at(0, 0);
  int differing = 0;
  // The block x 15 to 24, y 10 to 19 holds 100 pixels around the centre, so the limit of 50 below
  // asks for more than half of them to differ from the corner. One unequal channel is enough for a
  // pixel to count.
  for (int y = 10; y < 20; ++y) {
    for (int x = 15; x < 25; ++x) {
      const standin::image::Rgb p = image.at(x, y);
      differing += (p.r != corner.r || p.g != corner.g || p.b != corner.b) ? 1 : 0;
    }
  }
  EXPECT_GT(differing, 50) << "the middle of the image shows the rock";
}

// Under -q a render prints nothing, on a machine of one core as on all of its cores: nothing the
// renderer asks of the task library (an arena larger than the machine, for one) may make it warn.
TEST(RenderCommand, AQuietRenderPrintsNothingOnOneCoreOrOnAll) {
  // The process may itself be confined to some cores, so the core to pin to comes from its own
  // affinity mask and not from a fixed 0. With cores 4 to 7 allowed, first ends at 4.
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &usable)) ++first;
  // Reaching CPU_SETSIZE means the search met no set bit, and there is no core to name to taskset.
  ASSERT_LT(first, CPU_SETSIZE);
  Folder f;
  // The second entry is the empty prefix: the same command then runs on whatever cores the test
  // process may use.
  for (const std::string& pin : {"taskset -c " + std::to_string(first) + " ", std::string()}) {
    SCOPED_TRACE(pin);
    // popen hands over standard output only, so 2>&1 brings warnings written to standard error
    // into the same text. The single quotes keep paths with spaces as one shell word.
    const std::string command = pin + "'" KORVELIN_CLI "' -q render --size 40x30 --samples 1 -o '" +
                                f.file("quiet.png") + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    // Drains the pipe to its end before pclose; a command with much to say could otherwise be cut
    // off while still writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    // pclose gives the shell's wait status, which is 0 only for a normal exit with code 0; a
    // taskset that cannot start also fails here.
    EXPECT_EQ(::pclose(pipe), 0) << printed;
    EXPECT_EQ(printed, "");
  }
}

// A picture of several bands of rows, encoded band by band as the tiles finish: the file is the
// same for any thread count, and the same as the whole picture encoded after the render.
TEST(RenderCommand, APngWrittenWhileRenderingIsTheFileOfTheWholePicture) {
  Folder f;
  std::string first;
  for (const char* threads : {"1", "4", "0"}) {
    SCOPED_TRACE(threads);
    const std::string out = f.file(std::string("bands-") + threads + ".png");
    const auto r = runCli({"render", "-o", out, "--size", "90x150", "--samples", "1", "--threads", threads});
    ASSERT_EQ(r.code, 0) << r.output;
    // The run with one thread comes first and sets the reference, so its own comparison is
    // trivially true and the later runs are held to it. EXPECT_TRUE on the equality keeps the
    // binary contents out of a failure message.
    if (first.empty()) first = bytes(out);
    EXPECT_TRUE(bytes(out) == first) << "the file differs from the one of 1 thread";
  }
  std::string whole;
  // Encodes the decoded picture again, so equality with the file also needs the decoding to give
  // back exactly the pixel values that were written.
  ASSERT_TRUE(standin::image::encodePng(read(f.file("bands-1.png")), whole, 1));
  EXPECT_TRUE(whole == first) << "band by band and all at once give different files";
}

// A host cube wearing a material, as a scene file.
std::string cubeScene(const std::string& material) {
  // The material text is spliced in as JSON, and the tag links to it as @Paint, so each material
  // passed in has to carry the name Paint.
  return R"({"version": 1,
  "objects": [{"type": "Cube", "name": "Box",
               "tags": [{"type": "Texture", "parameters": {"TEXTURE_MATERIAL": "@Paint"}}]}],
  "materials": [)" + material + R"(]})";
}

TEST(RenderCommand, AMaterialsColourChannelColoursTheSurface) {
  struct Case {
    const char* name;
    std::string material;
    bool red;  // the middle is clearly red (else grey)
  };
  const Case cases[] = {
      {"the channel's colour", R"({"type": "Material", "name": "Paint", "parameters": {"MATERIAL_COLOUR": [1.0, 0.0, 0.0]}})",
       true},
      {"an empty layer shader in the channel: black, not the channel colour",
       R"({"type": "Material", "name": "Paint", "parameters": {"MATERIAL_COLOUR": [1.0, 0.0, 0.0],
            "MATERIAL_COLOUR_SHADER": "@Paint/Layers"},
          "shaders": [{"type": "Layer", "name": "Layers"}]})",
       false},
      {"a host noise shader in the channel: grey",
       R"({"type": "Material", "name": "Paint", "parameters": {"MATERIAL_COLOUR": [1.0, 0.0, 0.0],
            "MATERIAL_COLOUR_SHADER": "@Paint/Grain"},
          "shaders": [{"type": "Noise", "name": "Grain", "parameters": {"NOISE_SCALE": 50.0}}]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a picture from the case before can't be read by mistake.
    Folder f;
    const std::string scene = f.write("scene.json", cubeScene(c.material));
    const std::string out = f.file("cube.png");
    const auto r = runCli({"render", scene, "-o", out, "--size", "32x24", "--samples", "1"});
    ASSERT_EQ(r.code, 0) << r.output;
    const standin::image::Rgb p = read(out).at(16, 12);
    if (c.red) {
      // The factor asks for a dominant red and the added 0.05 rules out near-black: with green and
      // blue at 0.1, red must exceed 0.45, while a black pixel fails because 0 is not above 0.05.
      EXPECT_GT(p.r, 4.0f * std::max(p.g, p.b) + 0.05f) << p.r << " " << p.g << " " << p.b;
    } else {
      // Nearly equal channels pass at any brightness, so this branch serves the black case and the
      // grey one alike; the red channel colour showing through would fail it.
      EXPECT_NEAR(p.r, p.g, 0.02f) << p.r << " " << p.g << " " << p.b;
      EXPECT_NEAR(p.g, p.b, 0.05f);
    }
  }
}

TEST(RenderCommand, ASceneWithAKorvelinShaderAndItsGradientsRenders) {
  Folder f;
  // The two knots differ on purpose in form: one gives its interpolation by name and leaves out
  // the optional fields, the other gives a number and fills them in. Green leads at both ends, and
  // halfway along a linear blend it is 0.55 against 0.05.
  const std::string gradient = R"({"type": "gradient", "value": {"knots": [
      {"position": 0.0, "colour": [0.0, 0.2, 0.0], "interpolation": "linear"},
      {"position": 1.0, "colour": [0.1, 0.9, 0.1], "bias": 0.5, "brightness": 1.0, "index": 0, "interpolation": 1}],
      "data": {"1002": 0}}})";
  const std::string scene = f.write("scene.json", cubeScene(R"({"type": "Material", "name": "Paint",
      "parameters": {"MATERIAL_COLOUR_SHADER": "@Paint/Rock"},
      "shaders": [{"type": "Korvelin Shader", "name": "Rock", "parameters": {"5002": )" + gradient + R"(}}]})"));
  const std::string out = f.file("green.png");
  const auto r = runCli({"render", scene, "-o", out, "--size", "32x24", "--samples", "1"});
  ASSERT_EQ(r.code, 0) << r.output;
  const standin::image::Rgb p = read(out).at(16, 12);
  // A ratio between channels doesn't depend on how brightly the cube is lit, and a black pixel
  // fails it, as 0 is not greater than 0.
  EXPECT_GT(p.g, 2.0f * std::max(p.r, p.b)) << "the stored gradient's green: " << p.r << " " << p.g << " " << p.b;
}

TEST(RenderCommand, MistakesAreNamedAndNoFileIsLeftBehind) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "OUT" stands for the output file, "SCENE" for a scene file
    std::string scene;                   // the scene file's text
    // In the table 2 goes with arguments or scenes that are refused, and 1 with the output that
    // can't be written.
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"an empty output", {"render", "-o", ""}, "", 2, "render needs an output"},
      {"not a PNG", {"render", "-o", "OUT.jpg"}, "", 2, "not a PNG file"},
      {"a size without a height", {"render", "-o", "OUT", "--size", "64"}, "", 2, "--size 64: expected WIDTHxHEIGHT"},
      {"a zero size", {"render", "-o", "OUT", "--size", "0x10"}, "", 2, "--size 0x10"},
      {"too large", {"render", "-o", "OUT", "--size", "20000x10"}, "", 2, "--size 20000x10"},
      {"a missing scene file", {"render", "MISSING", "-o", "OUT"}, "", 2, "missing.json: cannot open"},
      {"a malformed gradient",
       {"render", "SCENE", "-o", "OUT"},
       cubeScene(R"({"type": "Material", "name": "Paint", "parameters": {"MATERIAL_COLOUR_SHADER": "@Paint/Rock"},
           "shaders": [{"type": "Korvelin Shader", "name": "Rock", "parameters": {"5002":
             {"type": "gradient", "value": {"knots": [{"position": 0.0}]}}}}]})"),
       2, "knot 1: \"colour\" is missing"},
      {"an unknown interpolation",
       {"render", "SCENE", "-o", "OUT"},
       cubeScene(R"({"type": "Material", "name": "Paint", "shaders": [{"type": "Korvelin Shader", "name": "Rock",
           "parameters": {"6001": {"type": "gradient", "value": {"knots": [
             {"position": 0.0, "colour": [0, 0, 0], "interpolation": "wavy"}]}}}}]})"),
       2, "\"wavy\""},
      {"an output folder that does not exist", {"render", "-o", "NOFOLDER", "--size", "8x8", "--samples", "1"}, "", 1,
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    std::vector<std::string> args;
    // Only whole arguments are replaced, so options and the empty output name pass through
    // unchanged. SCENE writes its file as it is replaced; MISSING and NOFOLDER merely form paths,
    // and nothing is created there.
    for (const std::string& a : c.arguments) {
      if (a == "OUT") args.push_back(f.file("out.png"));
      else if (a == "OUT.jpg") args.push_back(f.file("out.jpg"));
      else if (a == "MISSING") args.push_back(f.file("missing.json"));
      else if (a == "NOFOLDER") args.push_back(f.file("no/such/folder/out.png"));
      else if (a == "SCENE") args.push_back(f.write("scene.json", c.scene));
      else args.push_back(a);
    }
    const auto r = runCli(args);
    EXPECT_EQ(r.code, c.code) << r.output;
    // Looks for a fragment, because the full message can contain the temporary folder's path,
    // which the table can't know.
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // The scene file is the one entry allowed, and an empty folder passes too. Checking every
    // entry, not just out.png, also catches a partial file under another name.
    for (const std::string& e : f.entries()) EXPECT_EQ(e, "scene.json") << "left behind: " << e;
  }
}

}  // namespace
