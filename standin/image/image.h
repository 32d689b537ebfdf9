// An RGB image of float pixels, and PNG output.
//
// Pixels are linear-light floats, nominally 0..1; writing converts to 8-bit sRGB-free values by
// clamping and rounding (the previews are judged on screen as they are written, no tone curve).
#pragma once

#include <cstdint>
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

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

// One channel as an 8-bit value: 0 for NaN and values up to 0, 255 from 1 on, else rounded.
std::uint8_t toByte(float v);

// Writes `image` as a PNG file, whole or not at all (a temporary file beside it, then a rename).
// Returns an empty string on success, else a message that names the file. Encodes on several
// threads (see encodePng).
std::string writePng(const std::string& path, const Image& image);

// Encodes `image` as an 8-bit RGB PNG into `png`, bands of rows on up to 16 threads at once; the
// same image always gives the same bytes, whatever the machine. False for an empty image or when
// the compressor fails.
bool encodePng(const Image& image, std::string& png);

// Reads a PNG (or any format the image loader knows) into an Image; false with a message when the
// file cannot be read.
bool readImage(const std::string& path, Image& image, std::string& error);

}  // namespace standin::image
