// The one adapter over stb_image: reading images (PNG files are written by png_zlib.cpp).
#include <stb_image.h>

#include <string>
#include <vector>

#include "standin/image/image.h"

namespace standin::image {

bool readImage(const std::string& path, Image& image, std::string& error) {
  int w = 0, h = 0, channels = 0;
  // The final 3 makes the loader convert grey or alpha files to RGB, so the stride below holds
  // whatever count lands in `channels`.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (data == nullptr) {
    error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot read image");
    return false;
  }
  // Replaced only after a successful load: on failure the caller's image stays as it was.
  image = Image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = data + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      // Byte 128 becomes about 0.502, which toByte turns back into 128.
      image.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
  }
  stbi_image_free(data);
  return true;
}

}  // namespace standin::image
