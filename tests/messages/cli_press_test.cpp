// `korvelin press` end to end: buttons pressed in order on the default rock, what the generator
// shows and asks to open, and the mistakes a person can make.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/plugin_folder.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace {

using korvelin::test::runCli;

// Runs the command with lists of arguments and checks its exit code and its text; no scene is
// named, so each press run starts again from the default rock. A button can be given by its label
// or its number. The outcome decides the code: 0 when everything was pressed, 1 for a button that
// is disabled, 2 for a name that is no button. A saved scene is read back by a second run of the
// command.
TEST(PressCommand, PressesButtonsInOrderAndShowsTheBoxAndTheFileToOpen) {
  // Remove Layer has to follow Add Layer: on the untouched rock it is disabled, as the next test
  // shows.
  const auto r = runCli({"press", "--control", "About", "--control", "2012", "--control", "Add Layer",
                         "--control", "Remove Layer"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string pdf = korvelin::test::pluginsFolder() + "/Korvelin/KorvelinMaker.pdf";
  const std::string expected =
      "pressed \"About\" (2011) of \"Korvelin Maker\"\n"
      "  message box (flags 48):\n";
  // Found at position 0 or not at all, so this asks whether the output starts with the text.
  EXPECT_EQ(r.output.rfind(expected, 0), 0u) << r.output;
  for (const std::string& line : {
           std::string("pressed \"Help\" (2012) of \"Korvelin Maker\"\n  would open: ") + pdf + "\n",
           std::string("pressed \"Add Layer\" (3002) of \"Korvelin Maker\"\npressed \"Remove Layer\" (3003)"),
       }) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin:\n" << r.output;
  }
}

TEST(PressCommand, MistakesStopBeforeAnythingIsPressedOrSaved) {
  const korvelin::test::TempFolder folder("korvelin-press");
  const std::string out = folder.file("pressed.json");
  struct Case {
    std::vector<std::string> arguments;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"press", "--control", "Remove Layer", "-o", out}, 1,
       "korvelin: \"Korvelin Maker\": \"Remove Layer\" is disabled, nothing was pressed\n"},
      {{"press", "--control", "Strength", "-o", out}, 2,
       "korvelin: \"Korvelin Maker\" has no button \"Strength\" (that control is not a button); its buttons: "
       "Add Layer (3002), Remove Layer (3003), About (2011), Help (2012)\n"},
      {{"press", "--control", "Bounce", "-o", out}, 2,
       "korvelin: \"Korvelin Maker\" has no button \"Bounce\"; its buttons: "
       "Add Layer (3002), Remove Layer (3003), About (2011), Help (2012)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = runCli(c.arguments);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.output, c.message);
    EXPECT_TRUE(folder.entries().empty()) << "no output file, not even a temporary one";
  }
}

TEST(PressCommand, SavesTheChangedSceneWhichDescribeReadsBack) {
  const korvelin::test::TempFolder folder("korvelin-press");
  const std::string out = folder.file("pressed.json");
  // The rock starts with one layer, so two presses bring the count to the 3 expected below.
  const auto pressed = runCli({"press", "--control", "Add Layer", "--control", "Add Layer", "-o", out});
  ASSERT_EQ(pressed.code, 0) << pressed.output;
  EXPECT_NE(pressed.output.find("saved " + out + "\n"), std::string::npos) << pressed.output;

  const auto described = runCli({"describe", out, "--object", "Korvelin Maker"});
  ASSERT_EQ(described.code, 0) << described.output;
  // The Remove Layer line ends right after its identifier, without the word disabled, which shows
  // that it can be pressed once there are more layers.
  for (const char* line : {"    3000  integer  \"Layer Count\"  ROCK_LAYER_COUNT  range 0 .. -  step 1  hidden  = 3\n",
                           "      10061  group  \"Noise Layer\"  columns 2\n",
                           "        10066  float  \"Strength\"", "    3003  button  \"Remove Layer\"  ROCK_REMOVE_LAYER\n"}) {
    EXPECT_NE(described.output.find(line), std::string::npos) << line << "\nin:\n" << described.output;
  }
}

}  // namespace
