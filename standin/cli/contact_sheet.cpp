// The contact sheet of a batch: the variations' preview renders in a grid, each with its label
// lines (file name, seed, varied values) under it, drawn with the built-in font. A label wider
// than its cell goes on over more lines, broken after a '.', ' ' or '=' where it can be (else
// anywhere), so that a long control's value is never cut off.
//
// ContactSheetWriter composes and encodes the sheet a row of cells at a time: the sheet's layout
// needs only the cells' size and their labels, which a batch knows before its first build, so a
// row can be drawn and its PNG rows deflated as soon as its last preview is in, while the other
// previews still render. Both ways draw each cell with the same code at the same place, so the
// file is the same as the whole sheet's, encoded at the end.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "standin/cli/commands.h"
#include "standin/image/font.h"

namespace standin::cli {
namespace {

constexpr int kMargin = 8;
constexpr int kLineHeight = image::kGlyphHeight + 4;
constexpr image::Rgb kBackground{0.08f, 0.08f, 0.09f};
constexpr image::Rgb kInk{0.92f, 0.92f, 0.92f};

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

// An entry's label lines, each label wrapped to `width`.
std::vector<std::string> labelLines(const std::vector<std::string>& labels, int width) {
  std::vector<std::string> lines;
  for (const std::string& label : labels) {
    for (std::string& line : wrapped(label, width)) lines.push_back(std::move(line));
  }
  return lines;
}

// Where the cells of a sheet go: a grid of `columns`, each cell `cellWidth` x `cellHeight` with
// room under it for `lines` label lines, `kMargin` around and between the cells.
struct SheetLayout {
  int count = 0;
  int columns = 1, rows = 1;
  int cellWidth = 1, cellHeight = 1;
  int lines = 0;

  SheetLayout(int cells, int gridColumns, int width, int height, int labelLines)
      : count(cells), columns(std::clamp(gridColumns, 1, std::max(cells, 1))), rows((cells + columns - 1) / columns),
        cellWidth(width), cellHeight(height), lines(labelLines) {}

  int labelHeight() const { return lines * kLineHeight + 4; }
  int pitch() const { return cellHeight + labelHeight() + kMargin; }  // from one row of cells to the next
  int width() const { return kMargin + columns * (cellWidth + kMargin); }
  int height() const { return kMargin + rows * pitch(); }
  int cellX(std::size_t i) const {
    return kMargin + static_cast<int>(i % static_cast<std::size_t>(columns)) * (cellWidth + kMargin);
  }
  int cellY(std::size_t i) const { return kMargin + static_cast<int>(i / static_cast<std::size_t>(columns)) * pitch(); }
  // The sheet's rows that grid row r covers, top .. bottom − 1: the margin above the first row
  // belongs to it, every other row has the margin under it.
  int top(int r) const { return r == 0 ? 0 : kMargin + r * pitch(); }
  int bottom(int r) const { return kMargin + (r + 1) * pitch(); }
  int cellsInRow(int r) const { return std::min(columns, count - r * columns); }

  // Draws cell i (its picture and `lines`) into `target`, whose row 0 is the sheet's row `y0`.
  void draw(image::Image& target, int y0, std::size_t i, const image::Image& picture,
            const std::vector<std::string>& labelLines) const {
    const int x = cellX(i), y = cellY(i) - y0;
    target.blit(picture, x, y);
    for (std::size_t l = 0; l < labelLines.size(); ++l) {
      image::drawText(target, x, y + cellHeight + 4 + static_cast<int>(l) * kLineHeight, labelLines[l], kInk);
    }
  }
};

}  // namespace

image::Image contactSheet(const std::vector<SheetEntry>& entries, int columns) {
  if (entries.empty()) return image::Image(1, 1);
  int cellWidth = 1, cellHeight = 1;
  for (const SheetEntry& e : entries) {
    cellWidth = std::max(cellWidth, e.picture.width());
    cellHeight = std::max(cellHeight, e.picture.height());
  }
  std::vector<std::vector<std::string>> lines;  // each entry's
  std::size_t most = 0;
  for (const SheetEntry& e : entries) {
    lines.push_back(labelLines(e.labels, cellWidth));
    most = std::max(most, lines.back().size());
  }
  const SheetLayout layout(static_cast<int>(entries.size()), columns, cellWidth, cellHeight, static_cast<int>(most));
  image::Image sheet(layout.width(), layout.height(), kBackground);
  for (std::size_t i = 0; i < entries.size(); ++i) layout.draw(sheet, 0, i, entries[i].picture, lines[i]);
  return sheet;
}

struct ContactSheetWriter::State {
  std::vector<SheetEntry> entries;
  int columns;
  SheetLayout layout;
  image::PngEncoder encoder;

  std::mutex mutex;  // guards what follows, and hands each cell from addCell to the row's composer
  std::vector<int> cellsIn;  // per grid row
  std::vector<char> added;   // per cell
  int rowsDone = 0;
  // A cell the layout has no room for (a larger picture, more label lines): the rows drawn so far
  // are dropped and finish() draws the whole sheet anew.
  bool relayout = false;

  State(std::vector<SheetEntry> e, int gridColumns, int cellWidth, int cellHeight, std::size_t lines)
      : entries(std::move(e)), columns(gridColumns),
        layout(static_cast<int>(entries.size()), columns, cellWidth, cellHeight, static_cast<int>(lines)),
        encoder(image::PngFormat{layout.width(), layout.height(), 3, 8, kSheetPngLevel}),
        cellsIn(static_cast<std::size_t>(layout.rows), 0), added(entries.size(), 0), relayout(entries.empty()) {}
};

namespace {

std::size_t mostLines(const std::vector<std::vector<std::string>>& labels, int width) {
  std::size_t most = 0;
  for (const auto& l : labels) most = std::max(most, labelLines(l, width).size());
  return most;
}

std::vector<SheetEntry> entriesOf(std::vector<std::vector<std::string>> labels) {
  std::vector<SheetEntry> entries(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) entries[i].labels = std::move(labels[i]);
  return entries;
}

}  // namespace

ContactSheetWriter::ContactSheetWriter(std::vector<std::vector<std::string>> labels, int columns, int cellWidth,
                                       int cellHeight) {
  cellWidth = std::max(cellWidth, 1);
  cellHeight = std::max(cellHeight, 1);
  const std::size_t lines = mostLines(labels, cellWidth);
  state_ = std::make_unique<State>(entriesOf(std::move(labels)), columns, cellWidth, cellHeight, lines);
}

ContactSheetWriter::~ContactSheetWriter() = default;

void ContactSheetWriter::addCell(std::size_t i, image::Image picture, const std::vector<std::string>& moreLabels) {
  State& s = *state_;
  const SheetLayout& layout = s.layout;
  int row = 0;
  bool last = false;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (i >= s.entries.size() || s.added[i]) return;
    s.added[i] = 1;
    SheetEntry& entry = s.entries[i];
    entry.picture = std::move(picture);
    entry.labels.insert(entry.labels.end(), moreLabels.begin(), moreLabels.end());
    if (entry.picture.width() != layout.cellWidth || entry.picture.height() != layout.cellHeight ||
        labelLines(entry.labels, layout.cellWidth).size() > static_cast<std::size_t>(layout.lines)) {
      s.relayout = true;
    }
    row = static_cast<int>(i / static_cast<std::size_t>(layout.columns));
    if (s.relayout || ++s.cellsIn[static_cast<std::size_t>(row)] != layout.cellsInRow(row)) return;
    last = ++s.rowsDone == layout.rows;
  }
  // The row's cells are all in and no thread changes them again: draw the row on this thread.
  const int top = layout.top(row), bottom = layout.bottom(row);
  image::Image strip(layout.width(), bottom - top, kBackground);
  const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.columns);
  for (std::size_t k = first; k < first + static_cast<std::size_t>(layout.cellsInRow(row)); ++k) {
    layout.draw(strip, top, k, s.entries[k].picture, labelLines(s.entries[k].labels, layout.cellWidth));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(strip.width()) * static_cast<std::size_t>(strip.height()) * 3);
  strip.toRgb8(0, strip.height(), bytes.data());
  // The last row's bands are left to finish(), which deflates them on every core.
  s.encoder.addRows(top, bottom - top, bytes.data(), !last);
}

bool ContactSheetWriter::finish(std::string& png, int threads) {
  State& s = *state_;
  if (std::find(s.added.begin(), s.added.end(), 0) != s.added.end()) return false;
  if (!s.relayout) return s.encoder.finish(threads, png);
  return image::encodePng(contactSheet(s.entries, s.columns), png, threads, kSheetPngLevel);
}

}  // namespace standin::cli
