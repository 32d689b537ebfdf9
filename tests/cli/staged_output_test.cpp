// Staged output: the files of one output, written on several threads without waiting for the disk
// each, are all in place after commit() with their bytes, synced together before the first
// rename; a staged file that cannot be synced fails the commit and nothing is put in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "standin/cli/staged_output.h"
#include "standin/util/file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using standin::cli::StagedOutput;

std::string contentOf(const fs::path& file) {
  std::string bytes, error;
  EXPECT_TRUE(standin::util::readFile(file.string(), bytes, error)) << error;
  return bytes;
}

fs::path fileOf(const fs::path& folder, int i) { return folder / (std::to_string(i) + ".bin"); }

std::string bytesOf(int i) { return std::string(static_cast<std::size_t>(1000 + 97 * i), static_cast<char>('a' + i)); }

// The second time over the files of the first, whose backups the commit removes with its
// staging folder.
TEST(StagedOutput, FilesWrittenOnManyThreadsAreAllInPlaceAfterTheCommit) {
  korvelin::test::TempFolder folder("korvelin-staged");
  const fs::path out = folder.path() / "out";
  fs::create_directories(out);
  for (const int round : {0, 1}) {
    SCOPED_TRACE(round == 0 ? "into an empty folder" : "over the same files");
    StagedOutput staged;
    std::vector<std::thread> writers;
    std::vector<std::string> errors(8);
    for (int i = 0; i < 8; ++i) {
      writers.emplace_back([&, i] {
        const std::string path = staged.stagingPath(fileOf(out, i).string(), errors[i]);
        if (!errors[i].empty()) return;
        const std::string bytes = bytesOf(i + round);
        if (i % 2 == 0) {
          errors[i] = standin::util::writeFileAtomically(path, bytes);
        } else {
          standin::util::AtomicFileWriter file(path);
          const bool ok = file.file() != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.file()) == bytes.size();
          if (!file.finish(ok) || !file.commit()) errors[i] = file.error();
        }
      });
    }
    for (std::thread& w : writers) w.join();
    for (const std::string& e : errors) ASSERT_EQ(e, "");
    if (round == 0) {
      EXPECT_FALSE(fs::exists(fileOf(out, 0))) << "a staged file is in place before the commit";
    } else {
      EXPECT_EQ(contentOf(fileOf(out, 0)), bytesOf(0)) << "a staged file is in place before the commit";
    }
    ASSERT_EQ(staged.commit(), "");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(contentOf(fileOf(out, i)), bytesOf(i + round)) << i;
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(out)) entries += entry.is_regular_file() || entry.is_directory();
    EXPECT_EQ(entries, 8u) << "the staging folder, a backup or a temporary file was left behind";
  }
}

TEST(StagedOutput, AStagedFileThatCannotBeSyncedFailsTheCommitWithNothingInPlace) {
  if (!standin::util::deferSyncsIn(fs::temp_directory_path() / "korvelin-probe")) {
    GTEST_SKIP() << "every write syncs on its own here";
  }
  standin::util::endDeferredSyncsIn(fs::temp_directory_path() / "korvelin-probe");
  korvelin::test::TempFolder folder("korvelin-staged");
  const fs::path out = folder.path() / "out";
  fs::create_directories(out);
  ASSERT_EQ(standin::util::writeFileAtomically((out / "a").string(), "earlier"), "");
  StagedOutput staged;
  std::string error;
  const std::string a = staged.stagingPath((out / "a").string(), error);
  ASSERT_EQ(standin::util::writeFileAtomically(a, "later"), "");
  // A link to nothing among the staged files: opening it to sync fails.
  const std::string b = staged.stagingPath((out / "b").string(), error);
  fs::create_symlink(folder.path() / "nowhere", b);
  const std::string message = staged.commit();
  EXPECT_NE(message.find((out / "b").string()), std::string::npos) << message;
  EXPECT_NE(message.find("none of the files was written"), std::string::npos) << message;
  EXPECT_EQ(contentOf(out / "a"), "earlier");
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "b")));
}

}  // namespace
