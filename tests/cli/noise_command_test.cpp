// korvelin noise end to end: the gallery of every kind, one kind alone, and a kind that is not one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "standin/image/image.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace {

using korvelin::test::runCli;

TEST(NoiseCommand, DrawsTheGalleryOrOneKind) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int minWidth;
  };
  const Case cases[] = {
      {"every kind", {}, 8 * 64},
      {"one kind alone", {"--kind", "8"}, 256},
      {"the generator's ridged multifractal", {"--kind", "400"}, 256},
      {"the generator's simple noise", {"--kind", "500"}, 256},
  };
  const korvelin::test::TempFolder folder("korvelin-noise");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = folder.file("noise-" + std::to_string(&c - cases) + ".png");
    std::vector<std::string> arguments = {"noise", "-o", out, "--tile", "64"};
    if (!c.extra.empty()) arguments = {"noise", "-o", out, c.extra[0], c.extra[1]};
    const auto r = runCli(arguments);
    ASSERT_EQ(r.code, 0) << r.output;
    standin::image::Image picture;
    std::string error;
    ASSERT_TRUE(standin::image::readImage(out, picture, error)) << error;
    EXPECT_GE(picture.width(), c.minWidth);
    // Not a blank picture: the tiles hold both dark and light values.
    float lo = 1.0f, hi = 0.0f;
    for (const auto& p : picture.pixels()) {
      lo = std::min(lo, p.r);
      hi = std::max(hi, p.r);
    }
    if (c.extra.empty()) {
      EXPECT_LT(lo, 0.1f);
      EXPECT_GT(hi, 0.9f);
    } else {
      // One kind: the middle of its tile alone (no label, no background) spans light and dark.
      lo = 1.0f, hi = 0.0f;
      for (int y = picture.height() / 4; y < picture.height() / 2; ++y) {
        for (int x = picture.width() / 4; x < 3 * picture.width() / 4; ++x) {
          lo = std::min(lo, picture.at(x, y).r);
          hi = std::max(hi, picture.at(x, y).r);
        }
      }
      EXPECT_GT(hi - lo, 0.4f);
    }
  }
}

TEST(NoiseCommand, AnUnknownKindIsAUsersMistakeAndWritesNothing) {
  const korvelin::test::TempFolder folder("korvelin-noise");
  const std::string out = folder.file("noise-none.png");
  for (const char* kind : {"18", "0", "34", "-1"}) {
    SCOPED_TRACE(kind);
    const auto r = runCli({"noise", "--kind", kind, "-o", out});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("no noise kind"), std::string::npos) << r.output;
    EXPECT_TRUE(folder.entries().empty()) << "nothing written, not even a temporary file";
  }
}

}  // namespace
