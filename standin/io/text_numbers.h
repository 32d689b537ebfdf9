// Numbers as text for the text writers: float32 in its shortest form that reads back to the same
// bits, and unsigned integers, both written straight into a caller's buffer with no bounds checks.
//
// A float's text is the one std::to_chars(float) gives (the fewest significant digits that read
// back to the same float, the nearest of them to its value, fixed or exponent form by which is
// shorter, fixed on a tie), byte for byte. Floats of magnitude in [2^-32, 2^24) (every coordinate,
// normal and UV of a mesh in practice) take a path of our own: the float's rounding interval (the
// reals that read back to it, ends included when its mantissa is even) is held exactly as integers
// over a power of two and scaled by the power of ten that makes it between one and ten units wide
// (in 64-bit integers, 128-bit for magnitudes under about 10^-4); a multiple of ten inside it is
// the one number with a digit fewer, else the whole number nearest the value is the answer.
// Everything else goes to std::to_chars.
//
// Both write whole blocks of digits at once and so may write scratch bytes past the end they
// return, within the room each asks for; the next text written there overwrites them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace standin::io::text {

static_assert(std::endian::native == std::endian::little, "the digit blocks are moved as little-endian words");

// The most characters writeFloat32 leaves, and the room it needs at `at`.
inline constexpr int kFloat32Chars = 15;
inline constexpr int kFloat32Room = 32;
// The room writeUnsigned needs at `at` (it leaves at most 20 characters).
inline constexpr int kUnsignedRoom = 20;

// Writes `v` (finite) at `at` and returns the end.
char* writeFloat32(char* at, float v);

namespace detail {
inline constexpr std::array<std::uint32_t, 10> kPowersOfTen32 = {1,      10,      100,      1000,      10000,
                                                                 100000, 1000000, 10000000, 100000000, 1000000000};
// The decimal digits of v (one for 0) without a branch: from its bit length, then one compare.
inline int digitCount32(std::uint32_t v) {
  const int t = ((32 - std::countl_zero(v | 1)) * 1233) >> 12;
  return t + 1 - ((v | 1) < kPowersOfTen32[static_cast<std::size_t>(t)] ? 1 : 0);
}
// The four digits of each number below 10^4 as the bytes of a 32-bit word in reading order (the
// first digit lowest): 40 KB, which the cache keeps while a file's numbers are written.
extern const std::array<std::uint32_t, 10000> kFourDigits;
// The eight decimal digits of v < 10^8, leading zeros included, as the bytes of one word in
// reading order.
inline std::uint64_t eightDigits(std::uint32_t v) {
  return kFourDigits[v / 10000] | (std::uint64_t{kFourDigits[v % 10000]} << 32);
}
char* writeUnsignedLong(char* at, std::uint64_t v);
}  // namespace detail

// Writes `v` in decimal at `at` and returns the end. Below 10^8 (every index of a mesh in
// practice) as eight digits in one word from two lookups, shifted past their leading zeros.
inline char* writeUnsigned(char* at, std::uint64_t v) {
  if (v >= 100000000) return detail::writeUnsignedLong(at, v);
  const auto x = static_cast<std::uint32_t>(v);
  const int n = detail::digitCount32(x);
  const std::uint64_t word = detail::eightDigits(x) >> (8 * (8 - n));  // the bytes past n are scratch
  std::memcpy(at, &word, 8);
  return at + n;
}

}  // namespace standin::io::text
