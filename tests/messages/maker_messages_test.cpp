// Messages through the real boundary: the buttons of the generator (About, Help, Add and Remove
// Layer) pressed as the interface presses them, the message it sends itself after a change of its
// layers, the creation message, its dimension query, and what the host's user interface services
// recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <sstream>
#include <thread>

#include "host/abi/kh_object.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_ui.h"
#include "standin/descriptions/tracks.h"
#include "standin/plugins/tables/tables.h"
#include "standin/util/utf8_path.h"
#include "tests/descriptions/maker_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace standin::descriptions;
using korvelin::test::kAbout;
using korvelin::test::kAddLayer;
using korvelin::test::kHelp;
using korvelin::test::kLayerCount;
using korvelin::test::kRemoveLayer;
using korvelin::test::LoadedHost;
using korvelin::test::press;
using standin::scene::Container;
using standin::scene::Node;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) r.push_back(line);
  return r;
}

TEST(MakerMessages, AboutShowsThreeLinesInAnOkBox) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  press(*maker, kAbout);
  const auto& boxes = h.host.ui().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, KH_MESSAGE_BOX_OK);
  const std::vector<std::string> text = lines(boxes[0].text);
  ASSERT_EQ(text.size(), 3u) << boxes[0].text;
  // "Korvelin Maker v 1.0 for <host> 2026"
  EXPECT_EQ(text[0].rfind("Korvelin Maker v 1.0 for ", 0), 0u) << text[0];
  EXPECT_EQ(text[0].substr(text[0].size() - 5), " 2026") << text[0];
  EXPECT_TRUE(h.host.ui().openedFiles.empty());
}

TEST(MakerMessages, HelpOpensTheDocumentBesideTheModuleFile) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  press(*maker, kHelp);
  const std::string expected =
      (std::filesystem::path(h.host.modules().front()->path()).parent_path() / "KorvelinMaker.pdf").string();
  EXPECT_EQ(h.host.ui().openedFiles, std::vector<std::string>{expected});
  EXPECT_TRUE(h.host.ui().messageBoxes.empty());
  // The build put the document there, whole.
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::is_regular_file(expected, ec)) << expected;
  EXPECT_GT(std::filesystem::file_size(expected, ec), 10000u);
}

// The messages a generator receives, seen on their way in: the node is made from a copy of the
// generator's kind whose message entry notes each message before the module's own handles it, so
// that what the module sends to itself (through the host's node table) is seen too.
struct MessageSpy {
  static inline std::vector<int32_t> seen;
  static inline bool (*module)(KhNode*, int32_t, void*) = nullptr;
  static bool message(KhNode* node, int32_t id, void* data) {
    seen.push_back(id);
    return module(node, id, data);
  }
  static Node* maker(LoadedHost& h) {
    auto kind = std::make_shared<standin::scene::NodeKind>(*h.host.kinds().find(korvelin::test::kMakerType));
    auto functions = std::make_shared<KhPluginFunctions>(*kind->functions);
    module = functions->message;
    functions->message = &MessageSpy::message;
    kind->functions = functions;
    seen.clear();
    return h.document.objects().insertChild(Node::create(kind));
  }
};

// Add and Remove Layer tell the generator that it changed (message 7, after the count is written);
// the other buttons, and Remove with one layer, do not.
TEST(MakerMessages, AddAndRemoveLayerSendTheGeneratorMessageSeven) {
  LoadedHost h;
  Node* maker = MessageSpy::maker(h);
  ASSERT_NE(maker, nullptr);
  struct Step {
    const char* name;
    int32_t button;
    int32_t count;                  // the layer count afterwards
    std::vector<int32_t> messages;  // what the generator received for the press
  };
  const Step steps[] = {
      {"Add", kAddLayer, 2, {18, 7}},       {"Add again", kAddLayer, 3, {18, 7}},
      {"Remove", kRemoveLayer, 2, {18, 7}}, {"Remove again", kRemoveLayer, 1, {18, 7}},
      {"Remove at one layer", kRemoveLayer, 1, {18}}, {"About", kAbout, 1, {18}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    MessageSpy::seen.clear();
    press(*maker, s.button);
    EXPECT_EQ(maker->params().getInt32(kLayerCount), s.count);
    EXPECT_EQ(MessageSpy::seen, s.messages);
  }
}

// The host asks a generator for its size: the radius is zero, the centre is left as it was.
TEST(MakerMessages, TheDimensionQueryGivesAZeroRadiusAndLeavesTheCentre) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  const auto* functions = maker->kind().functions.get();
  ASSERT_NE(functions->dimension, nullptr);
  KhVector centre{1.5, -2.0, 3.25}, radius{9.0, 8.0, 7.0};
  functions->dimension(reinterpret_cast<KhNode*>(maker), &centre, &radius);
  EXPECT_EQ(radius.x, 0.0);
  EXPECT_EQ(radius.y, 0.0);
  EXPECT_EQ(radius.z, 0.0);
  EXPECT_EQ(centre.x, 1.5);
  EXPECT_EQ(centre.y, -2.0);
  EXPECT_EQ(centre.z, 3.25);
}

TEST(MakerMessages, AddLayerRaisesTheCount) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  for (int32_t count : {2, 3, 4}) {
    press(*maker, kAddLayer);
    EXPECT_EQ(maker->params().getInt32(kLayerCount), count);
  }
  for (int32_t count : {3, 2, 1}) {
    press(*maker, kRemoveLayer);
    EXPECT_EQ(maker->params().getInt32(kLayerCount), count);
  }
}

TEST(MakerMessages, RemoveWithOneLayerChangesNothingAndLogsNothing) {
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  std::string error;
  ASSERT_EQ(addParameterTracks(*maker, "10026", {{0.0, 1.0}}, error).size(), 1u) << error;
  const Container before = maker->params();
  h.host.log().clear();
  press(*maker, kRemoveLayer);
  EXPECT_TRUE(maker->params() == before);
  EXPECT_EQ(maker->tracks().size(), 1u);
  EXPECT_TRUE(h.host.log().texts().empty());
  EXPECT_TRUE(h.host.ui().releasedTracks.empty());
}

TEST(MakerMessages, AnArtistsGeneratorGetsAnEightyDegreePhongTag) {
  ASSERT_NE(standin::plugins::tables::objectTable().set_phong, nullptr) << "the host's object table offers set_phong";
  LoadedHost h;
  Node* maker = h.artistMaker();
  ASSERT_NE(maker, nullptr);
  const Node* phong = maker->findTag(KH_TAG_PHONG);
  ASSERT_NE(phong, nullptr);
  EXPECT_TRUE(phong->params().getBool(KH_PHONG_ANGLE_LIMIT));
  EXPECT_NEAR(phong->params().getFloat(KH_PHONG_ANGLE), 80.0 * std::numbers::pi / 180.0, 1e-12);
  EXPECT_EQ(h.bareMaker()->findTag(KH_TAG_PHONG), nullptr) << "only the creation message makes one";
}

// The user interface table as the module sees it.
TEST(UiServices, MessageBoxesAndOpenedFilesAreRecordedAndNothingIsOpenedUnlessTold) {
  standin::plugins::Host host(korvelin::test::quietHost());
  const auto* ui = static_cast<const KhUiTable*>(host.findTable(KH_TABLE_UI));
  ASSERT_NE(ui, nullptr);
  KhString* text = standin::plugins::tables::newString("one\ntwo");
  EXPECT_EQ(ui->message_box(text, KH_MESSAGE_BOX_OK), 1);
  standin::plugins::tables::coreServices().string_release(text);
  ASSERT_EQ(host.ui().messageBoxes.size(), 1u);
  EXPECT_EQ(host.ui().messageBoxes[0].text, "one\ntwo");
  EXPECT_EQ(host.ui().messageBoxes[0].flags, KH_MESSAGE_BOX_OK);

  const korvelin::test::TempFolder folder("korvelin-ui");
  const std::filesystem::path existing = folder.write(" a;b$(x).pdf", "x");
  const std::string missing = existing.string() + ".missing";
  EXPECT_TRUE(ui->open_file(existing.string().c_str())) << "recorded, not opened";
  EXPECT_FALSE(ui->open_file(missing.c_str())) << "a missing file cannot be opened";
  EXPECT_FALSE(ui->open_file(nullptr));
  EXPECT_EQ(host.ui().openedFiles, (std::vector<std::string>{existing.string(), missing}));

  standin::scene::Document document;
  EXPECT_EQ(ui->render_settings(standin::plugins::tables::handle(&document)),
            standin::plugins::tables::handle(&document.renderSettings()));
  EXPECT_EQ(ui->render_settings(nullptr), nullptr);
  ui->refresh(3);
  EXPECT_EQ(host.ui().refreshes, std::vector<int32_t>{3});
}

#if !defined(_WIN32)
// With openFiles the desktop's opener runs with the path as its one argument, untouched by any shell.
// (Linux: xdg-open, found on PATH. Windows hands the path to ShellExecuteW as one UTF-16 string.)
TEST(UiServices, OpeningRunsTheDesktopsOpenerWithThePathAsItsArgument) {
  namespace fs = std::filesystem;
  const korvelin::test::TempFolder temp("korvelin-opener");
  const fs::path& folder = temp.path();
  const fs::path opener = folder / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n"
                        << "[ \"$1\" = \"" << (folder / "fail.pdf").string() << "\" ] && exit 3\nexit 0\n";
  fs::permissions(opener, fs::perms::owner_all);
  const fs::path document = folder / "a b;$(touch pwned)'.pdf";
  std::ofstream(document) << "x";
  std::ofstream(folder / "fail.pdf") << "x";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.string() + ":" + path).c_str(), 1);

  standin::plugins::HostOptions options = korvelin::test::quietHost();
  options.openFiles = true;
  standin::plugins::Host host(options);
  const auto* ui = static_cast<const KhUiTable*>(host.findTable(KH_TABLE_UI));
  EXPECT_TRUE(ui->open_file(document.c_str()));
  std::ifstream in(folder / "opened.txt");
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "1|" + document.string());
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(ui->open_file((folder / "fail.pdf").c_str())) << "the opener's failure";

  ::setenv("PATH", path.c_str(), 1);
}
#else
// With openFiles the path goes to the Windows shell whole, as UTF-16, from a folder whose name has
// spaces, shell characters and non-ASCII letters. A command file stands in for the document: the
// shell's "open" runs it, and it leaves a mark beside itself.
//
// Under Wine, the process that the shell starts for the command file leaves this test's process
// spinning in about one run in four (Debian 12's Wine), with or without a console of its own, so
// the check runs only when KORVELIN_SHELL_OPEN_TEST=1 is set. ModulePaths checks on every run the
// path that Help hands the opener from such folders.
TEST(UiServices, OpeningHandsThePathToTheWindowsShellWhole) {
  if (std::getenv("KORVELIN_SHELL_OPEN_TEST") == nullptr) {
    GTEST_SKIP() << "the real shell under emulation: set KORVELIN_SHELL_OPEN_TEST=1 to run it";
  }
  namespace fs = std::filesystem;
  const korvelin::test::TempFolder temp("korvelin-opener");
  const std::string name = "Zo\xc3\xab M\xc3\xbcller & (1) \xe6\x97\xa5";
  const fs::path folder = temp.path() / standin::util::pathFromUtf8(name);
  fs::create_directories(folder);
  const fs::path document = folder / "open me.cmd";
  std::ofstream(document) << "@echo opened> \"%~dp0opened.txt\"\r\n";

  standin::plugins::HostOptions options = korvelin::test::quietHost();
  options.openFiles = true;
  standin::plugins::Host host(options);
  const auto* ui = static_cast<const KhUiTable*>(host.findTable(KH_TABLE_UI));
  EXPECT_TRUE(ui->open_file(standin::util::utf8FromPath(document).c_str()));
  // The shell starts what it opens and returns: wait a while for the mark.
  for (int i = 0; i < 200 && !fs::exists(folder / "opened.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::exists(folder / "opened.txt")) << "the shell opened the file at its own path";
  EXPECT_FALSE(ui->open_file(standin::util::utf8FromPath(folder / "missing.pdf").c_str()));
}
#endif

}  // namespace
