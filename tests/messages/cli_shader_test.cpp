// `korvelin describe --shader` and `korvelin press --shader` end to end: a material's shader named
// by its path, its controls with their enabling, its buttons pressed and the result saved; and the
// mistakes a person can make in the path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "standin/image/image.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace {

using korvelin::test::runCli;

// Describes and presses the shaders of a scene file in separate runs of the command that pass
// their results on through files: one run saves a changed scene, and later runs describe, press or
// render it. Copy to Bump gives the material a second shader that is grey and whose own copy
// buttons are disabled, while the original stays in colour. Files are written only into the
// fixture's temporary folder, so the example scene is just read.
const std::string kBoulder = KORVELIN_EXAMPLES "/boulder.json";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ShaderCli : public ::testing::Test {
 protected:
  ShaderCli() : folder_("korvelin-shader-cli"), dir(folder_.path()) {}
  // Must stay above dir: members are initialised in the order of their declaration, and dir takes
  // its path from this folder.
  korvelin::test::TempFolder folder_;
  const std::filesystem::path dir;
};

TEST_F(ShaderCli, DescribeShowsTheShaderWithItsValuesAndEnabling) {
  const auto r = runCli({"describe", kBoulder, "--shader", "Stone/Surface"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output.rfind("\"Surface\" (Korvelin Shader, type 1065197)\n", 0), 0u) << r.output;
  // Each entry is one piece to be found anywhere in the output. Mode 0 is Colour, and with it the
  // grey gradient is disabled while both copy buttons are not.
  for (const char* line : {
           "    2000  integer  \"Mode\"  SHADER_MODE  step 1  = 0 (Colour)\n",
           "    6001  gradient  \"Grey Gradient\"  SHADER_GREY_GRADIENT  disabled  = <gradient>\n",
           "  = 0.1\n",  // the scene's margin
           "    9201  button  \"Copy to Bump\"  SHADER_COPY_TO_BUMP\n",
           "    9202  button  \"Copy to Displacement\"  SHADER_COPY_TO_DISPLACEMENT\n",
       }) {
    EXPECT_TRUE(has(r.output, line)) << line << "\nin:\n" << r.output;
  }
  EXPECT_FALSE(has(r.output, "did not finish")) << "the shader's static controls are its whole description";

  const auto json = runCli({"describe", kBoulder, "--shader", "Stone/Surface", "--json"});
  ASSERT_EQ(json.code, 0) << json.output;
  EXPECT_TRUE(has(json.output, "\"SHADER_COPY_TO_BUMP\"")) << json.output;
}

TEST_F(ShaderCli, CopyToBumpIsPressedAndSavedAndTheCopyReadsBackGreyAndDisabled) {
  const std::string out = (dir / "pressed.json").string();
  const auto pressed =
      runCli({"press", kBoulder, "--shader", "Stone/Surface", "--control", "Copy to Bump", "--control", "9203", "-o", out});
  ASSERT_EQ(pressed.code, 0) << pressed.output;
  for (const char* line : {"pressed \"Copy to Bump\" (9201) of \"Surface\"\n", "pressed \"About\" (9203) of \"Surface\"\n",
                           "  message box (flags 48):\n    Korvelin Shader v1.0 for Cinema 4D 2026\n"}) {
    EXPECT_TRUE(has(pressed.output, line)) << line << "\nin:\n" << pressed.output;
  }

  // The copy sits at the head of the material's shader list, so it is "Surface" and the original
  // "Surface[2]", as the saved links name them.
  std::ifstream saved(out);
  // Read as plain text, so that the links are seen as they were written and not as a reader would
  // resolve them.
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(has(text, "\"MATERIAL_BUMP_SHADER\": \"@Stone/Surface\"")) << text;
  EXPECT_TRUE(has(text, "\"MATERIAL_COLOUR_SHADER\": \"@Stone/Surface[2]\"")) << text;

  const auto copy = runCli({"describe", out, "--shader", "Stone/Surface"});
  ASSERT_EQ(copy.code, 0) << copy.output;
  // Copying set the mode to 1, and the copy's own two buttons are disabled, so a copy cannot be
  // copied again.
  EXPECT_TRUE(has(copy.output, "\"Mode\"  SHADER_MODE  step 1  = 1 (Grey)\n")) << copy.output;
  EXPECT_TRUE(has(copy.output, "\"Copy to Bump\"  SHADER_COPY_TO_BUMP  disabled\n")) << copy.output;
  EXPECT_TRUE(has(copy.output, "\"Copy to Displacement\"  SHADER_COPY_TO_DISPLACEMENT  disabled\n")) << copy.output;

  const auto original = runCli({"describe", out, "--shader", "Stone/Surface[2]"});
  ASSERT_EQ(original.code, 0) << original.output;
  // The original keeps mode 0; only its path has changed, to the second Surface.
  EXPECT_TRUE(has(original.output, "= 0 (Colour)\n")) << original.output;

  // The copy's buttons are disabled: pressing them is refused and nothing is saved.
  const std::string again = (dir / "again.json").string();
  const auto refused = runCli({"press", out, "--shader", "Stone/Surface", "--control", "9201", "-o", again});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.output, "korvelin: \"Surface\": \"Copy to Bump\" is disabled, nothing was pressed\n");
  EXPECT_FALSE(std::filesystem::exists(again));
}

TEST_F(ShaderCli, TheRenderShowsTheReliefThatCopyToBumpAdds) {
  const std::string pressed = (dir / "pressed.json").string();
  ASSERT_EQ(runCli({"press", kBoulder, "--shader", "Stone/Surface", "--control", "Copy to Bump", "-o", pressed}).code, 0);
  const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
  for (const auto& [scene, png] : {std::pair{kBoulder, before}, std::pair{pressed, after}}) {
    // Size, samples and threads are the same for both runs, so the scene is all that differs
    // between the images.
    const auto r = runCli({"render", scene, "-o", png, "--size", "64x48", "--samples", "1", "--threads", "2"});
    ASSERT_EQ(r.code, 0) << r.output;
  }
  standin::image::Image a, b;
  std::string error;
  ASSERT_TRUE(standin::image::readImage(before, a, error)) << error;
  ASSERT_TRUE(standin::image::readImage(after, b, error)) << error;
  // The loop below indexes both images by the size of the first, so the sizes have to agree before
  // it runs.
  ASSERT_EQ(a.pixels().size(), b.pixels().size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.pixels().size(); ++i) {
    // A difference of up to two steps of an 8-bit channel, about 0.008, does not count; red alone
    // stands for the pixel.
    if (std::fabs(a.pixels()[i].r - b.pixels()[i].r) > 2.0f / 255.0f) ++differing;
  }
  // At 64 by 48 there are 3072 pixels, and 3072 / 20 is 153 in whole numbers, so at least 154 have
  // to differ.
  EXPECT_GT(differing, a.pixels().size() / 20) << "the bump shows on the rock";
}

TEST_F(ShaderCli, AShaderInsideALayerShaderIsNamedByItsNestedPath) {
  const std::string scene = (dir / "layered.json").string();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the command reads it.
  std::ofstream(scene) << R"({"version": 1, "objects": [], "materials": [
    {"type": "Material", "name": "Stone", "shaders": [
      {"type": "Layer", "name": "Stack", "shaders": [{"type": "Korvelin Shader", "name": "Grain"}]}]}]})";
  const std::string out = (dir / "pressed.json").string();
  const auto pressed =
      runCli({"press", scene, "--shader", "Stone/Stack/Grain", "--control", "Copy to Displacement", "-o", out});
  ASSERT_EQ(pressed.code, 0) << pressed.output;

  // The copy goes into the material that owns the layer shader, not into the layer shader.
  const auto copy = runCli({"describe", out, "--shader", "Stone/Grain"});
  ASSERT_EQ(copy.code, 0) << copy.output;
  EXPECT_TRUE(has(copy.output, "= 1 (Grey)\n")) << copy.output;
  // The shader inside the stack is unchanged: the scene gives it no mode, and it still reads 0.
  const auto inner = runCli({"describe", out, "--shader", "Stone/Stack/Grain"});
  ASSERT_EQ(inner.code, 0) << inner.output;
  EXPECT_TRUE(has(inner.output, "= 0 (Colour)\n")) << inner.output;
}

TEST_F(ShaderCli, MistakesInThePathNameWhatIsThere) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // A path is followed from the left, and the message names the first part that is not found with
  // what exists at that place: Stone/Surface/Deeper gets as far as Surface, which holds none. A
  // path with no slash or with an empty part, as in Stone//Surface, fails for its form instead.
  const Case cases[] = {
      {{"describe", kBoulder, "--shader", "Marble/Surface"},
       "korvelin: --shader \"Marble/Surface\": the scene has no material \"Marble\" (its materials: \"Stone\")\n"},
      {{"describe", kBoulder, "--shader", "Stone/Grain"},
       "korvelin: --shader \"Stone/Grain\": \"Stone\" holds no shader \"Grain\" (its shaders: \"Surface\")\n"},
      {{"describe", kBoulder, "--shader", "Stone/Surface[2]"},
       "korvelin: --shader \"Stone/Surface[2]\": \"Stone\" holds no shader \"Surface\" [2] (its shaders: \"Surface\")\n"},
      {{"describe", kBoulder, "--shader", "Stone/Surface/Deeper"},
       "korvelin: --shader \"Stone/Surface/Deeper\": \"Surface\" holds no shader \"Deeper\" (its shaders: none)\n"},
      {{"describe", kBoulder, "--shader", "Stone"},
       "korvelin: --shader \"Stone\" is not of the form Material/Shader[/Nested...]\n"},
      {{"press", kBoulder, "--shader", "Stone//Surface", "--control", "9201"},
       "korvelin: --shader \"Stone//Surface\" is not of the form Material/Shader[/Nested...]\n"},
      {{"press", kBoulder, "--shader", "Stone/Surface", "--control", "Mode"},
       "korvelin: \"Surface\" has no button \"Mode\" (that control is not a button); its buttons: Copy to Bump (9201), "
       "Copy to Displacement (9202), About (9203)\n"},
  };
  for (const Case& c : cases) {
    // In every case the fourth argument is the path, which makes it a usable label.
    SCOPED_TRACE(c.arguments[3]);
    const auto r = runCli(c.arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.output, c.message);
  }
  const auto both = runCli({"describe", kBoulder, "--shader", "Stone/Surface", "--object", "Boulder"});
  EXPECT_NE(both.code, 0) << "--object and --shader name one node";
  EXPECT_TRUE(has(both.output, "--object excludes --shader")) << both.output;
}

}  // namespace
