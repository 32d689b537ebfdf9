// The contact sheet of a batch: the variations' preview renders in a grid, each with its label
// lines (file name, seed, varied values) under it, drawn with the built-in font.
#include <algorithm>
#include <cmath>

#include "standin/cli/commands.h"
#include "standin/image/font.h"

namespace standin::cli {

// Every cell gets the size of the largest picture plus room for the longest label list, so one
// index gives both column and row.
image::Image contactSheet(const std::vector<SheetEntry>& entries, int columns) {
  // Returning here keeps the clamp below from getting an upper bound of 0, under its lower bound
  // of 1.
  if (entries.empty()) return image::Image(1, 1);
  constexpr int kMargin = 8;
  constexpr int kLineHeight = image::kGlyphHeight + 4;
  const image::Rgb background{0.08f, 0.08f, 0.09f};
  const image::Rgb ink{0.92f, 0.92f, 0.92f};
  int cellWidth = 1, cellHeight = 1;
  std::size_t lines = 0;
  for (const SheetEntry& e : entries) {
    cellWidth = std::max(cellWidth, e.picture.width());
    cellHeight = std::max(cellHeight, e.picture.height());
    lines = std::max(lines, e.labels.size());
  }
  // Rows round up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows, the last holding one picture.
  columns = std::clamp(columns, 1, static_cast<int>(entries.size()));
  const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
  const int labelHeight = static_cast<int>(lines) * kLineHeight + 4;
  image::Image sheet(kMargin + columns * (cellWidth + kMargin), kMargin + rows * (cellHeight + labelHeight + kMargin),
                     background);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int x = kMargin + static_cast<int>(i % static_cast<std::size_t>(columns)) * (cellWidth + kMargin);
    const int y = kMargin + static_cast<int>(i / static_cast<std::size_t>(columns)) * (cellHeight + labelHeight + kMargin);
    sheet.blit(entries[i].picture, x, y);
    for (std::size_t l = 0; l < entries[i].labels.size(); ++l) {
      // A copy is shortened from its end until it fits the cell, but its last character stays even
      // when that is too wide.
      std::string text = entries[i].labels[l];
      while (text.size() > 1 && image::textWidth(text) > cellWidth) text.pop_back();
      // Labels start below the cell height, not the picture's own, so they line up across a row.
      image::drawText(sheet, x, y + cellHeight + 4 + static_cast<int>(l) * kLineHeight, text, ink);
    }
  }
  return sheet;
}

}  // namespace standin::cli
