// The contact sheet of a batch: the variations' preview renders in a grid, each with its label
// lines (file name, seed, varied values) under it, drawn with the built-in font. A label wider
// than its cell goes on over more lines, broken after a '.', ' ' or '=' where it can be (else
// anywhere), so that a long control's value is never cut off.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "standin/cli/commands.h"
#include "standin/image/font.h"

namespace standin::cli {
namespace {

// `text` in lines at most `width` pixels wide.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (image::textWidth(rest) > width && rest.size() > 1) {
    std::size_t fits = 1;
    while (fits < rest.size() && image::textWidth(rest.substr(0, fits + 1)) <= width) ++fits;
    const std::size_t brk = rest.substr(0, fits).find_last_of(". =");
    const std::size_t cut = brk != std::string::npos && brk > 0 ? brk + 1 : fits;
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
  }
  lines.push_back(rest);
  return lines;
}

}  // namespace

image::Image contactSheet(const std::vector<SheetEntry>& entries, int columns) {
  if (entries.empty()) return image::Image(1, 1);
  constexpr int kMargin = 8;
  constexpr int kLineHeight = image::kGlyphHeight + 4;
  const image::Rgb background{0.08f, 0.08f, 0.09f};
  const image::Rgb ink{0.92f, 0.92f, 0.92f};
  int cellWidth = 1, cellHeight = 1;
  for (const SheetEntry& e : entries) {
    cellWidth = std::max(cellWidth, e.picture.width());
    cellHeight = std::max(cellHeight, e.picture.height());
  }
  std::vector<std::vector<std::string>> labels;  // each entry's lines
  std::size_t lines = 0;
  for (const SheetEntry& e : entries) {
    std::vector<std::string> entryLines;
    for (const std::string& label : e.labels) {
      for (std::string& line : wrapped(label, cellWidth)) entryLines.push_back(std::move(line));
    }
    lines = std::max(lines, entryLines.size());
    labels.push_back(std::move(entryLines));
  }
  columns = std::clamp(columns, 1, static_cast<int>(entries.size()));
  const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
  const int labelHeight = static_cast<int>(lines) * kLineHeight + 4;
  image::Image sheet(kMargin + columns * (cellWidth + kMargin), kMargin + rows * (cellHeight + labelHeight + kMargin),
                     background);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int x = kMargin + static_cast<int>(i % static_cast<std::size_t>(columns)) * (cellWidth + kMargin);
    const int y = kMargin + static_cast<int>(i / static_cast<std::size_t>(columns)) * (cellHeight + labelHeight + kMargin);
    sheet.blit(entries[i].picture, x, y);
    for (std::size_t l = 0; l < labels[i].size(); ++l) {
      image::drawText(sheet, x, y + cellHeight + 4 + static_cast<int>(l) * kLineHeight, labels[i][l], ink);
    }
  }
  return sheet;
}

}  // namespace standin::cli
