// The contact sheet's labels: one wider than its cell goes on over more lines, broken after a '.',
// ' ' or '=' where it can be, so that no character of a variation's values is lost. Each case's
// sheet is compared pixel for pixel with the sheet of the same entry labelled with the lines
// expected. The sheet written a row of cells at a time is the file of the whole sheet, for
// pictures coming in any order from several threads, and when a cell needs another layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "standin/cli/commands.h"

namespace {

using standin::cli::SheetEntry;
using standin::image::Image;

Image sheetOf(std::vector<std::string> labels, int cellWidth) {
  SheetEntry entry;
  entry.picture = Image(cellWidth, 24, {0.5f, 0.5f, 0.5f});
  entry.labels = std::move(labels);
  return standin::cli::contactSheet({entry}, 1);
}

bool samePixels(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const auto& p = a.at(x, y);
      const auto& q = b.at(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  }
  return true;
}

TEST(ContactSheet, ALabelWiderThanItsCellGoesOnOverMoreLinesWithNothingLost) {
  struct Case {
    const char* name;
    int cellWidth;  // 6 pixels a character
    std::string label;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a label that fits", 96, "seed 12", {"seed 12"}},
      {"exactly as wide as the cell", 42, "seed 12", {"seed 12"}},
      {"a long control and its value", 96, "Korvelin Maker.Layer 1.Strength=20%",
       {"Korvelin Maker.", "Layer 1.", "Strength=20%"}},
      {"broken after '=' when no '.' or ' ' fits", 60, "Roughness=0.125", {"Roughness=", "0.125"}},
      {"no place to break: anywhere", 30, "abcdefghijkl", {"abcde", "fghij", "kl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(samePixels(sheetOf({c.label}, c.cellWidth), sheetOf(c.lines, c.cellWidth)));
  }
}

// A picture of its own for each cell, so that a cell drawn in another's place shows.
Image pictureOf(std::size_t i, int width, int height) {
  Image picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.at(x, y) = {static_cast<float>(i) / 16.0f, static_cast<float>(x) / static_cast<float>(width),
                          static_cast<float>((x * 7 + y * 3 + static_cast<int>(i)) % 11) / 11.0f};
    }
  }
  return picture;
}

TEST(ContactSheet, WrittenRowByRowItIsTheFileOfTheWholeSheet) {
  struct Case {
    const char* name;
    int cells, columns, senders;
    bool shuffled;
    int failed;           // a cell that gets one more label line, or -1
    int larger;           // a cell whose picture is larger than the others, or -1
    int longLabel;        // a cell whose label takes two lines, or -1
  };
  const Case cases[] = {
      {"in order, one thread", 7, 3, 1, false, -1, -1, -1},
      {"shuffled, 3 threads, the last row short", 11, 4, 3, true, -1, -1, -1},
      {"one row", 5, 8, 2, true, -1, -1, -1},
      {"one column, 4 threads", 9, 1, 4, true, -1, -1, -1},
      {"a failed cell's line fits under a longer label", 8, 3, 2, true, 6, -1, 2},
      {"a failed cell needs a line more than any had", 8, 3, 2, true, 4, -1, -1},
      {"a larger picture", 6, 3, 3, true, -1, 5, -1},
  };
  constexpr int kWidth = 40, kHeight = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SheetEntry> entries(static_cast<std::size_t>(c.cells));
    std::vector<std::vector<std::string>> labels;
    for (int i = 0; i < c.cells; ++i) {
      SheetEntry& e = entries[static_cast<std::size_t>(i)];
      e.labels = {"rock-" + std::to_string(i) + ".glb", i == c.longLabel ? "Strength=0.125" : "seed 1"};
      labels.push_back(e.labels);
      e.picture = pictureOf(static_cast<std::size_t>(i), i == c.larger ? kWidth + 3 : kWidth, kHeight);
      if (i == c.failed) e.labels.push_back("failed");
    }
    std::string expected;
    ASSERT_TRUE(standin::image::encodePng(standin::cli::contactSheet(entries, c.columns), expected, 1,
                                          standin::cli::kSheetPngLevel));

    standin::cli::ContactSheetWriter writer(labels, c.columns, kWidth, kHeight);
    std::vector<int> order(static_cast<std::size_t>(c.cells));
    for (int i = 0; i < c.cells; ++i) order[static_cast<std::size_t>(i)] = i;
    if (c.shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<std::thread> senders;
    for (int t = 0; t < c.senders; ++t) {
      senders.emplace_back([&, t] {
        for (std::size_t k = static_cast<std::size_t>(t); k < order.size(); k += static_cast<std::size_t>(c.senders)) {
          const auto i = static_cast<std::size_t>(order[k]);
          std::vector<std::string> more;
          if (order[k] == c.failed) more.push_back("failed");
          writer.addCell(i, entries[i].picture, more);
        }
      });
    }
    for (std::thread& s : senders) s.join();
    std::string png;
    ASSERT_TRUE(writer.finish(png, 2));
    EXPECT_TRUE(png == expected) << "the file differs from the whole sheet's";
  }
}

TEST(ContactSheet, AWriterMissingACellGivesNoFile) {
  standin::cli::ContactSheetWriter writer({{"a"}, {"b"}, {"c"}}, 2, 20, 10);
  writer.addCell(0, Image(20, 10));
  writer.addCell(2, Image(20, 10));
  writer.addCell(2, Image(20, 10));  // again: ignored, cell 1 is still missing
  std::string png;
  EXPECT_FALSE(writer.finish(png));
}

}  // namespace
