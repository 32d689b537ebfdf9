// The one adapter over stb_image and stb_image_write.
#include <stb_image.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "standin/image/image.h"
#include "standin/util/file.h"

namespace standin::image {

namespace {
void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

std::string writePng(const std::string& path, const Image& image) {
  if (image.width() <= 0 || image.height() <= 0) return path + ": cannot write an empty image";
  const std::vector<std::uint8_t> rgb = image.toRgb8();
  std::string encoded;
  if (stbi_write_png_to_func(appendBytes, &encoded, image.width(), image.height(), 3, rgb.data(),
                             image.width() * 3) == 0) {
    return path + ": the PNG encoder failed";
  }
  return util::writeFileAtomically(path, encoded);
}

bool readImage(const std::string& path, Image& image, std::string& error) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (data == nullptr) {
    error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot read image");
    return false;
  }
  image = Image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = data + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      image.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
  }
  stbi_image_free(data);
  return true;
}

}  // namespace standin::image
