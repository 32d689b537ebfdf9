// An RGB image of float pixels, and PNG output.
//
// Pixels are linear-light floats, nominally 0..1; writing converts to 8-bit sRGB-free values by
// clamping and rounding (the previews are judged on screen as they are written, no tone curve).
// The PNG encoder also takes raw rows of 1 to 4 channels of 8 or 16 bits (the baked maps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin::image {

struct Rgb {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgb fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb& at(int x, int y) { return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]; }
  const Rgb& at(int x, int y) const { return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]; }
  const std::vector<Rgb>& pixels() const { return pixels_; }

  // Copies `source` with its top-left corner at (x, y), clipped to this image.
  void blit(const Image& source, int x, int y);

  // 8-bit RGB bytes, row by row from the top.
  std::vector<std::uint8_t> toRgb8() const;
  // Rows y0 .. y1 − 1 as 8-bit RGB bytes into `out` ((y1 − y0) × width × 3 of them).
  void toRgb8(int y0, int y1, std::uint8_t* out) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

// One channel as an 8-bit value: 0 for NaN and values up to 0, 255 from 1 on, else v × 255
// rounded half up. (The product is a float; its half added in double is exact, so this is the
// library's round without its call, which cost more than the rest of a PNG's conversion.)
inline std::uint8_t toByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(static_cast<double>(v * 255.0f) + 0.5);
}

// zlib's own default: the baked maps are written at it.
constexpr int kDefaultPngLevel = 6;

// Writes `image` as a PNG file, whole or not at all (a temporary file beside it, then a rename).
// Returns an empty string on success, else a message that names the file. Encodes on up to
// `threads` threads (0: every core; see PngEncoder) at compression `level` (1 .. 9).
std::string writePng(const std::string& path, const Image& image, int threads = 0, int level = kDefaultPngLevel);

// Encodes `image` as an 8-bit RGB PNG into `png` on up to `threads` threads (0: every core); the
// same image always gives the same bytes, whatever the threads or the machine. False for an empty
// image, a level outside 1 .. 9 or when the compressor fails.
bool encodePng(const Image& image, std::string& png, int threads = 0, int level = kDefaultPngLevel);

// The layout of a PNG's raw rows: width × height pixels of `channels` samples (1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA) of `bitDepth` bits (8, or 16 stored big-endian as PNG holds them), and
// the compression level they are deflated at: zlib's 1 (fastest) to 9 (smallest).
struct PngFormat {
  int width = 0;
  int height = 0;
  int channels = 3;
  int bitDepth = 8;
  int level = kDefaultPngLevel;

  bool valid() const;
  std::size_t rowBytes() const;  // width × channels × bitDepth / 8
};

// Encodes raw rows laid out as `format`, top row first, rowBytes() each (height × rowBytes() in
// all), as PngEncoder does. False for a bad format, the wrong number of bytes or a compressor
// failure.
bool encodePng(const PngFormat& format, const std::uint8_t* rows, std::size_t bytes, int threads, std::string& png);

// A PNG encoded as its rows arrive, for pictures made band by band (a render's finished rows).
//
// The rows are cut into bands of kRowsPerBand. Each band is filtered (per row, of the five PNG
// filters the one whose output has the smallest sum of absolute values as signed bytes; a band's
// first row looks at the last row of the band above) and deflated on its own as a raw stream
// ended by a sync flush (the last band ends the stream). The bands' streams joined in order make
// one zlib stream: a two-byte header, the blocks, and the Adler-32 of all the filtered bytes
// combined from the bands' own. The bands depend only on the image's height, so the file's bytes
// never depend on which thread encoded which band, nor when.
//
// Threads: addRows may be called from several threads at once, for rows that do not overlap;
// finish() once, after every row was added, from one thread.
class PngEncoder {
 public:
  static constexpr int kRowsPerBand = 64;  // about 150 KB of filtered bytes per band at 800 RGB pixels a row

  explicit PngEncoder(const PngFormat& format);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // Copies rows y0 .. y0 + count − 1 (count × rowBytes() bytes from `rows`) and, when
  // `encodeNow`, encodes on the calling thread the bands those rows complete. Rows out of range
  // or added twice make finish() fail. [any]
  void addRows(int y0, int count, const std::uint8_t* rows, bool encodeNow = true);

  // Encodes the bands not encoded yet on up to `threads` threads (0: every core; never more than
  // the bands left or 16) and gives the file in `png`. False for a bad format, rows missing or a
  // compressor failure.
  bool finish(int threads, std::string& png);

  // How many bands were encoded before finish(), for measuring the overlap.
  int bandsEncodedEarly() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads a PNG (or any format the image loader knows) into an Image; false with a message when the
// file cannot be read.
bool readImage(const std::string& path, Image& image, std::string& error);

}  // namespace standin::image
