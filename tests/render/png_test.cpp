// The PNG encoder: what it writes decodes, through an independent decoder, to exactly the bytes of
// the image, for sizes on both sides of its bands of rows and for the channel values that need
// clamping; every chunk's CRC and the stream's Adler-32 hold (the image decoder checks neither);
// the same image always gives the same file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <string>

#include "standin/image/image.h"
#include "tests/support/temp_folder.h"

namespace standin::image {
namespace {

struct PngCase {
  const char* name;
  int width, height;
};

// Smooth ramps with a hashed grain on top, so every filter type wins somewhere, and a corner of
// values outside 0..1 (negative, NaN, infinite, above 1).
Image pattern(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
      const float grain = static_cast<float>(h % 17u) / 255.0f;
      image.at(x, y) = {static_cast<float>(x) / static_cast<float>(width) + grain,
                        static_cast<float>(y) / static_cast<float>(height), (x + y) % 3 == 0 ? grain : 0.5f};
    }
  }
  image.at(0, 0) = {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  if (width > 1) image.at(1, 0) = {2.0f, 1.0f, 0.0f};
  return image;
}

TEST(Png, WhatIsWrittenDecodesToTheImageBytes) {
  const PngCase cases[] = {{"one pixel", 1, 1},      {"one row", 300, 1},        {"one column", 1, 200},
                           {"one band less one", 17, 63}, {"one band", 17, 64},  {"a band and a row", 17, 65},
                           {"many bands", 801, 601}};
  korvelin::test::TempFolder folder("korvelin-png");
  for (const PngCase& c : cases) {
    const Image image = pattern(c.width, c.height);
    const std::string path = folder.file(std::string(c.name) + ".png");
    ASSERT_EQ(writePng(path, image), "") << c.name;
    Image decoded;
    std::string error;
    ASSERT_TRUE(readImage(path, decoded, error)) << c.name << ": " << error;
    ASSERT_EQ(decoded.width(), c.width) << c.name;
    ASSERT_EQ(decoded.height(), c.height) << c.name;
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Rgb& a = image.at(x, y);
        const Rgb& b = decoded.at(x, y);
        // The decoder gives byte / 255: back to the byte exactly.
        const auto byteOf = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
        wrong += byteOf(b.r) != toByte(a.r) || byteOf(b.g) != toByte(a.g) || byteOf(b.b) != toByte(a.b);
      }
    }
    EXPECT_EQ(wrong, 0) << c.name << ": pixels that decode to other bytes";
  }
}

// Walks the chunks of `png`: false (with `error`) at a bad CRC; the IDAT data joined in `idat`.
bool checkChunks(const std::string& png, std::string& idat, std::string& error) {
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  for (std::size_t at = 8; at < png.size();) {
    const std::uint32_t n = u32(at);
    const std::string type = png.substr(at + 4, 4);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), n + 4);
    if (crc != u32(at + 8 + n)) {
      error = "chunk " + type + " has a wrong CRC";
      return false;
    }
    if (type == "IDAT") idat += png.substr(at + 8, n);
    at += 12 + n;
  }
  return true;
}

TEST(Png, ChunksAndTheStreamCarryTheirChecksums) {
  for (const PngCase& c : {PngCase{"one band", 40, 64}, PngCase{"many bands", 801, 601}}) {
    std::string png, idat, error;
    ASSERT_TRUE(encodePng(pattern(c.width, c.height), png)) << c.name;
    ASSERT_TRUE(checkChunks(png, idat, error)) << c.name << ": " << error;
    // uncompress() checks the Adler-32 at the end of the stream.
    const std::size_t expected = static_cast<std::size_t>(c.height) * (1 + 3 * static_cast<std::size_t>(c.width));
    std::string raw(expected + 1, '\0');
    uLongf length = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &length, reinterpret_cast<const Bytef*>(idat.data()),
                         static_cast<uLong>(idat.size())),
              Z_OK)
        << c.name;
    EXPECT_EQ(length, expected) << c.name;
  }
}

TEST(Png, TheSameImageGivesTheSameBytesAndAnEmptyOneIsRefused) {
  const Image image = pattern(640, 480);
  std::string first, second;
  ASSERT_TRUE(encodePng(image, first));
  ASSERT_TRUE(encodePng(image, second));
  EXPECT_EQ(first, second);
  std::string none;
  EXPECT_FALSE(encodePng(Image(0, 5), none));
  korvelin::test::TempFolder folder("korvelin-png");
  EXPECT_NE(writePng(folder.file("empty.png"), Image(3, 0)), "");
  EXPECT_FALSE(std::filesystem::exists(folder.file("empty.png")));
}

}  // namespace
}  // namespace standin::image
