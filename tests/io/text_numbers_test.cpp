// The text writers' numbers: a float32's text is the library's shortest form byte for byte and
// reads back to the same bits, over a table of values that sit on the edges of the formatter's
// cases and a sweep of millions of random bit patterns; integers are plain decimal.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "standin/io/text_numbers.h"

namespace standin::io::text {
namespace {

// The text written, checked to stay within the room asked for.
std::string ours(float v) {
  char buffer[kFloat32Room + 8];
  std::memset(buffer, '#', sizeof buffer);
  char* const end = writeFloat32(buffer, v);
  EXPECT_EQ(std::string(buffer + kFloat32Room, 8), "########") << "wrote past its room";
  EXPECT_LE(end - buffer, kFloat32Chars);
  return std::string(buffer, end);
}

std::string library(float v) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// The same text as the library, and that text reads back to the same bits; false with a message.
::testing::AssertionResult exact(float v) {
  const std::string text = ours(v), expected = library(v);
  if (text != expected) {
    return ::testing::AssertionFailure() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v) << ": wrote \""
                                         << text << "\", the library writes \"" << expected << "\"";
  }
  const float back = std::strtof(text.c_str(), nullptr);
  if (std::bit_cast<std::uint32_t>(back) != std::bit_cast<std::uint32_t>(v)) {
    return ::testing::AssertionFailure() << "\"" << text << "\" reads back as " << library(back);
  }
  return ::testing::AssertionSuccess();
}

TEST(TextNumbers, TrickyFloatsAreShortestAndExact) {
  const float inf = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
  const struct {
    float value;
    const char* text;  // what a reader sees; empty: only compared with the library
  } cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.0f, "1"},
      {-1.0f, "-1"},
      {0.1f, "0.1"},
      {-0.5f, "-0.5"},
      {1.0f / 3.0f, "0.33333334"},
      {2.0f / 3.0f, "0.6666667"},
      {100.0f, "100"},
      {1e6f, "1e+06"},             // exponent form is shorter
      {123456.0f, "123456"},
      {1e-3f, "0.001"},            // both five characters: fixed on a tie
      {1e-4f, "1e-04"},
      {1.5e-5f, "1.5e-05"},
      {0.00012345f, "0.00012345"},
      {16777215.0f, "16777215"},   // the largest the own path writes
      {16777216.0f, "16777216"},   // the first the library writes
      {8388609.0f, "8388609"},     // odd mantissa, ends excluded
      {8388608.5f, ""},
      {std::ldexp(1.0f, -32), ""},  // the smallest the own path writes, and the float under it
      {std::nextafter(std::ldexp(1.0f, -32), 0.0f), ""},
      {std::ldexp(1.0f, -20), ""},  // powers of two: the lower neighbour is half as far
      {std::ldexp(1.0f, 10), "1024"},
      {std::nextafter(1.0f, 0.0f), "0.99999994"},
      {std::nextafter(1.0f, 2.0f), "1.0000001"},
      {std::nextafter(0.1f, 1.0f), "0.10000001"},
      {std::nextafter(0.1f, 0.0f), "0.099999994"},
      {9.999999e-4f, ""},
      {3.4028235e38f, "3.4028235e+38"},
      {inf, ""},
      {tiny, "1e-45"},              // subnormal
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {7.0e-10f, ""},
      {299.79245f, ""},
      {-123.456f, "-123.456"},
      {0.3f, "0.3"},
      {2.0e-3f, "0.002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(library(c.value));
    EXPECT_TRUE(exact(c.value));
    if (*c.text != '\0') {
      EXPECT_EQ(ours(c.value), c.text);
    }
  }
  // Every power of ten a float can come near, and its neighbours (values near rounding ties).
  for (int e = -45; e <= 38; ++e) {
    const float p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
    for (const float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, inf), -p}) EXPECT_TRUE(exact(v));
  }
}

TEST(TextNumbers, RandomFloatBitPatternsAreShortestAndExact) {
  // Half over every finite pattern, half over the magnitudes meshes hold, where the own path runs.
  std::mt19937_64 random(20270103);
  int failures = 0;
  for (int i = 0; i < 3'000'000 && failures < 10; ++i) {
    auto bits = static_cast<std::uint32_t>(random());
    if (i % 2 == 1) bits = (bits & 0x807fffffu) | ((95u + bits % 56u) << 23);
    const float v = std::bit_cast<float>(bits);
    if (!std::isfinite(v)) continue;
    const ::testing::AssertionResult r = exact(v);
    if (!r) {
      ++failures;
      ADD_FAILURE() << r.message();
    }
  }
}

TEST(TextNumbers, UnsignedIntegersAreDecimal) {
  std::uint64_t edges[64] = {};
  int count = 0;
  for (std::uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) {
    edges[count++] = p - 1;
    edges[count++] = p;
  }
  edges[count++] = UINT64_MAX;
  std::mt19937_64 random(7);
  for (int i = 0; i < count + 100000; ++i) {
    const std::uint64_t v = i < count ? edges[i] : random() >> (random() % 64);
    char written[kUnsignedRoom + 8], expected[kUnsignedRoom];
    std::memset(written, '#', sizeof written);
    const std::string a(written, writeUnsigned(written, v));
    const std::string b(expected, std::to_chars(expected, expected + sizeof expected, v).ptr);
    ASSERT_EQ(a, b);
    ASSERT_EQ(std::string(written + kUnsignedRoom, 8), "########") << v << " wrote past its room";
  }
}

}  // namespace
}  // namespace standin::io::text
