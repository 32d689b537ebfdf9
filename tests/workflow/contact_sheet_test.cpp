// The contact sheet's labels: one wider than its cell goes on over more lines, broken after a '.',
// ' ' or '=' where it can be, so that no character of a variation's values is lost. Each case's
// sheet is compared pixel for pixel with the sheet of the same entry labelled with the lines
// expected.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
