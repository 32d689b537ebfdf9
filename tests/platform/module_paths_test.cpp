// Where the module finds its files: the resource folder, the icon and the help document are all
// joined to the folder that holds the module file, with that folder's own separator, and work from
// a folder whose path holds spaces and non-ASCII characters (a user's folder on Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/resource.h"
#include "standin/util/utf8_path.h"
#include "tests/descriptions/maker_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::kHelp;
using korvelin::test::kMakerType;

TEST(ModulePaths, JoinUsesTheFoldersOwnSeparator) {
  struct Case {
    const char* folder;
    const char* joined;
  };
  const Case cases[] = {
      {"", "KorvelinMaker.pdf"},
      {"/opt/plug-ins/Korvelin", "/opt/plug-ins/Korvelin/KorvelinMaker.pdf"},
      {"/opt/plug-ins/Korvelin/", "/opt/plug-ins/Korvelin/KorvelinMaker.pdf"},
      {"/", "/KorvelinMaker.pdf"},
      {"C:\\Users\\Zo\xc3\xab M\xc3\xbcller\\Korvelin", "C:\\Users\\Zo\xc3\xab M\xc3\xbcller\\Korvelin\\KorvelinMaker.pdf"},
      {"C:\\Korvelin\\", "C:\\Korvelin\\KorvelinMaker.pdf"},
      {"\\\\server\\share\\Korvelin", "\\\\server\\share\\Korvelin\\KorvelinMaker.pdf"},
      // Mixed separators: the forward slash, which every platform's file system takes.
      {"C:/Users\\x\\Korvelin", "C:/Users\\x\\Korvelin/KorvelinMaker.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::JoinPath(c.folder, "KorvelinMaker.pdf"), c.joined) << c.folder;
  }
}

// A copy of the assembled plug-ins folder (module file, res/, help document) in a folder named
// `name` (UTF-8) inside `temp`; the folder that holds the copy.
fs::path copyPlugins(const korvelin::test::TempFolder& temp, const std::string& name) {
  // The UTF-8 name as such on every platform (on Windows a path from std::string would read it in
  // the code page).
  const fs::path root = temp.path() / standin::util::pathFromUtf8(name);
  fs::create_directories(root);
  fs::copy(fs::path(korvelin::test::pluginsFolder()) / "Korvelin", root / "Korvelin", fs::copy_options::recursive);
  return root;
}

TEST(ModulePaths, ResourcesIconAndHelpWorkFromFoldersWithSpacesAndNonAsciiNames) {
  const char* names[] = {
      "plain",
      "with spaces",
      "Zo\xc3\xab M\xc3\xbcller",                    // Latin letters with diacritics
      "\xe6\x97\xa5\xe6\x9c\xac \xd0\xba\xd0\xb0\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x8c",  // CJK and Cyrillic
      "a;b $x (1) #2 'q' &",                           // what a shell would take apart
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const korvelin::test::TempFolder temp("korvelin-paths");
    const fs::path root = copyPlugins(temp, name);
    standin::plugins::Host host(korvelin::test::quietHost());
    std::string error;
    ASSERT_TRUE(host.loadPlugins(standin::util::utf8FromPath(root), error)) << error;
    ASSERT_EQ(host.modules().size(), 1u);
    const auto& module = *host.modules().front();
    EXPECT_EQ(module.messageResult, 1) << "the resource folder loads";
    EXPECT_EQ(module.startResult, 1);

    const standin::plugins::Registration* maker = host.registration(kMakerType);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->name, "Korvelin Maker") << "the names come from the resource's string table";
    EXPECT_TRUE(maker->icon.has_value()) << "the icon loads from res/ beside the module file";

    standin::scene::Document document;
    standin::scene::Node* node = standin::descriptions::createAsArtist(host.kinds(), document, kMakerType, error);
    ASSERT_NE(node, nullptr) << error;
    korvelin::test::press(*node, kHelp);
    const fs::path help = standin::util::pathFromUtf8(module.path()).parent_path() / "KorvelinMaker.pdf";
    ASSERT_EQ(host.ui().openedFiles, std::vector<std::string>{standin::util::utf8FromPath(help)});
    EXPECT_TRUE(fs::is_regular_file(help)) << "the help document ships beside the module file";
  }
}

}  // namespace
