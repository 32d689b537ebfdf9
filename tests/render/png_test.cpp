// The PNG encoder: what it writes decodes, through an independent decoder, to exactly the bytes of
// the image, for sizes on both sides of its bands of rows and for the channel values that need
// clamping; every chunk's CRC and the stream's Adler-32 hold (the image decoder checks neither);
// the same image always gives the same file. Raw rows of every channel count and bit depth decode
// back exactly, and the file's bytes are the same for any thread count and for rows that arrive
// band by band from several threads in any order, at every compression level.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// A channel's byte is v × 255 rounded half away from zero, as the library's round gives it, at
// the floats on both sides of every half step (where an addition of a half in float goes wrong),
// and clamped outside 0..1.
TEST(Png, ChannelsRoundToTheNearestByte) {
  int wrong = 0;
  for (int k = 0; k < 255; ++k) {
    float v = (static_cast<float>(k) + 0.5f) / 255.0f;
    for (int step = 0; step < 8; ++step) v = std::nextafter(v, 0.0f);
    for (int step = 0; step < 16; ++step, v = std::nextafter(v, 1.0f)) {
      const long expected = std::lround(v * 255.0f);
      if (toByte(v) != expected) {
        ADD_FAILURE() << "toByte(" << v << ") = " << int{toByte(v)} << ", not " << expected;
        if (++wrong > 5) return;
      }
    }
  }
  const struct {
    float v;
    int byte;
  } ends[] = {{0.0f, 0},    {-0.0f, 0},   {-1.0f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},
              {1.0f, 255},  {1.5f, 255},  {std::numeric_limits<float>::infinity(), 255},
              {-std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::denorm_min(), 0},
              {std::nextafter(1.0f, 0.0f), 255}};
  for (const auto& e : ends) EXPECT_EQ(int{toByte(e.v)}, e.byte) << e.v;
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

// The raw rows of `png` by a reference decoder written from the format's rules: the IDAT data
// inflated and every row unfiltered. The header's size, depth and colour type go to `format`.
bool decodeRaw(const std::string& png, PngFormat& format, std::vector<std::uint8_t>& rows, std::string& error) {
  std::string idat;
  if (!checkChunks(png, idat, error)) return false;
  const auto u32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3])));
  };
  format.width = u32(16);
  format.height = u32(20);
  format.bitDepth = png[24];
  const int colourType = png[25];
  format.channels = colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
  const std::size_t n = format.rowBytes(), bpp = std::max<std::size_t>(1, format.rowBytes() / format.width);
  std::string filtered((n + 1) * static_cast<std::size_t>(format.height) + 1, '\0');
  uLongf length = static_cast<uLongf>(filtered.size());
  if (uncompress(reinterpret_cast<Bytef*>(filtered.data()), &length, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      length != filtered.size() - 1) {
    error = "the stream does not inflate to height × (1 + row bytes)";
    return false;
  }
  rows.assign(n * static_cast<std::size_t>(format.height), 0);
  for (int y = 0; y < format.height; ++y) {
    const auto* f = reinterpret_cast<const std::uint8_t*>(filtered.data()) + (n + 1) * static_cast<std::size_t>(y);
    std::uint8_t* row = rows.data() + n * static_cast<std::size_t>(y);
    const std::uint8_t* above = y > 0 ? row - n : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = above ? above[i] : 0, c = above && i >= bpp ? above[i - bpp] : 0;
      int predicted = 0;
      switch (f[0]) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          error = "row " + std::to_string(y) + " has filter type " + std::to_string(f[0]);
          return false;
      }
      row[i] = static_cast<std::uint8_t>(f[1 + i] + predicted);
    }
  }
  return true;
}

// Rows with runs, ramps and noise, so that every filter wins somewhere in every layout.
std::vector<std::uint8_t> rawPattern(const PngFormat& format) {
  std::vector<std::uint8_t> bytes(format.rowBytes() * static_cast<std::size_t>(format.height));
  std::mt19937 random(7);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t y = i / format.rowBytes(), x = i % format.rowBytes();
    bytes[i] = (y / 7) % 3 == 0 ? static_cast<std::uint8_t>(x / 5) : (y / 7) % 3 == 1 ? static_cast<std::uint8_t>(random())
                                                                                       : static_cast<std::uint8_t>(x + y);
  }
  return bytes;
}

TEST(PngRaw, EveryChannelCountAndBitDepthDecodesToTheRowsExactly) {
  const PngFormat formats[] = {{5, 3, 1, 8},    {130, 129, 1, 16}, {64, 65, 2, 8}, {9, 200, 2, 16},
                               {33, 128, 3, 8}, {70, 131, 3, 16},  {1, 1, 4, 8},  {100, 64, 4, 16}};
  for (const PngFormat& f : formats) {
    SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + ", " + std::to_string(f.channels) +
                 " channels of " + std::to_string(f.bitDepth) + " bits");
    const std::vector<std::uint8_t> rows = rawPattern(f);
    std::string png, error;
    ASSERT_TRUE(encodePng(f, rows.data(), rows.size(), 0, png));
    PngFormat read;
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(decodeRaw(png, read, decoded, error)) << error;
    EXPECT_EQ(read.width, f.width);
    EXPECT_EQ(read.height, f.height);
    EXPECT_EQ(read.channels, f.channels);
    EXPECT_EQ(read.bitDepth, f.bitDepth);
    EXPECT_TRUE(decoded == rows) << "the rows decode to other bytes";
  }
}

// Every compression level gives rows that decode back exactly, under a zlib header that names the
// level's class (fastest, fast, default, smallest) and whose check bits hold.
TEST(PngRaw, EveryLevelDecodesToTheRowsExactly) {
  const std::uint8_t levelClass[10] = {0, 0, 1, 1, 1, 1, 2, 3, 3, 3};
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const PngFormat f{70, 200, 3, 8, level};
    const std::vector<std::uint8_t> rows = rawPattern(f);
    std::string png, idat, error;
    ASSERT_TRUE(encodePng(f, rows.data(), rows.size(), 3, png));
    PngFormat read;
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(decodeRaw(png, read, decoded, error)) << error;
    EXPECT_TRUE(decoded == rows) << "the rows decode to other bytes";
    ASSERT_TRUE(checkChunks(png, idat, error)) << error;
    EXPECT_EQ(static_cast<unsigned char>(idat[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(idat[1]) >> 6, levelClass[level]);
    EXPECT_EQ((static_cast<unsigned char>(idat[0]) * 256 + static_cast<unsigned char>(idat[1])) % 31, 0);
  }
}

TEST(PngRaw, BadLayoutsAndWrongSizesAreRefused) {
  const std::vector<std::uint8_t> bytes(4096, 1);
  const struct {
    const char* name;
    PngFormat format;
    std::size_t bytes;
  } cases[] = {{"no width", {0, 4, 3, 8}, 0},          {"no height", {4, 0, 3, 8}, 0},
               {"five channels", {4, 4, 5, 8}, 80},    {"no channels", {4, 4, 0, 8}, 0},
               {"12 bits", {4, 4, 1, 12}, 24},         {"a byte too few", {4, 4, 3, 8}, 47},
               {"a byte too many", {4, 4, 3, 16}, 97}, {"level 0", {4, 4, 3, 8, 0}, 48},
               {"level 10", {4, 4, 3, 8, 10}, 48}};
  for (const auto& c : cases) {
    std::string png;
    EXPECT_FALSE(encodePng(c.format, bytes.data(), c.bytes, 2, png)) << c.name;
  }
  // Rows given twice, or left out, make the band-by-band encoder fail rather than write a file.
  const PngFormat f{8, 70, 1, 8};
  std::string png;
  PngEncoder twice(f);
  twice.addRows(0, 70, bytes.data());
  twice.addRows(3, 1, bytes.data());
  EXPECT_FALSE(twice.finish(2, png));
  PngEncoder missing(f);
  missing.addRows(0, 69, bytes.data());
  EXPECT_FALSE(missing.finish(2, png));
  PngEncoder outside(f);
  outside.addRows(65, 6, bytes.data());
  EXPECT_FALSE(outside.finish(2, png));
}

// The same file for any thread count, and when the rows come band by band: in order, backwards,
// shuffled in pieces that cut across bands, from several threads at once.
TEST(PngRaw, TheBytesDoNotDependOnThreadsOrTheOrderRowsArriveIn) {
  for (const PngFormat& f : {PngFormat{801, 601, 3, 8}, PngFormat{97, 300, 1, 16}, PngFormat{300, 200, 3, 8, 3}}) {
    SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + " at level " + std::to_string(f.level));
    const std::vector<std::uint8_t> rows = rawPattern(f);
    std::string reference;
    ASSERT_TRUE(encodePng(f, rows.data(), rows.size(), 1, reference));
    for (const int threads : {2, 3, 16, 0}) {
      std::string png;
      ASSERT_TRUE(encodePng(f, rows.data(), rows.size(), threads, png));
      EXPECT_TRUE(png == reference) << threads << " threads";
    }
    struct Order {
      const char* name;
      int piece;  // rows per addRows
      bool backwards, shuffled;
      int senders;
    };
    const Order orders[] = {{"in order, a tile row at a time", 16, false, false, 1},
                            {"backwards, 7 rows at a time", 7, true, false, 1},
                            {"shuffled, 13 rows at a time, 4 threads", 13, false, true, 4},
                            {"one row at a time, 3 threads", 1, false, true, 3}};
    for (const Order& o : orders) {
      std::vector<int> starts;
      for (int y = 0; y < f.height; y += o.piece) starts.push_back(y);
      if (o.backwards) std::reverse(starts.begin(), starts.end());
      if (o.shuffled) std::shuffle(starts.begin(), starts.end(), std::mt19937(11));
      PngEncoder encoder(f);
      std::vector<std::thread> senders;
      for (int t = 0; t < o.senders; ++t) {
        senders.emplace_back([&, t] {
          for (std::size_t i = static_cast<std::size_t>(t); i < starts.size(); i += static_cast<std::size_t>(o.senders)) {
            const int y = starts[i], count = std::min(o.piece, f.height - y);
            encoder.addRows(y, count, rows.data() + f.rowBytes() * static_cast<std::size_t>(y));
          }
        });
      }
      for (std::thread& s : senders) s.join();
      std::string png;
      ASSERT_TRUE(encoder.finish(2, png)) << o.name;
      EXPECT_TRUE(png == reference) << o.name;
      EXPECT_GT(encoder.bandsEncodedEarly(), 0) << o.name << ": no band was encoded as it came";
    }
  }
}

}  // namespace
}  // namespace standin::image
