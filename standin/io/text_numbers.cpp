#include "standin/io/text_numbers.h"

#include <algorithm>
#include <charconv>

namespace standin::io::text {
namespace {

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// GCC and Clang on every 64-bit target the stand-in host builds for.
__extension__ typedef unsigned __int128 U128;

// The shortest digits of a float of magnitude M·2^E (M the 24-bit mantissa with its leading one,
// E in [-55, 0]): the value is digits·10^-decimals, digits < 10^9.
struct Shortest {
  std::uint64_t digits;
  int decimals;
};
// In `Wide` integers, which must hold the interval's ends times 10^decimals (64 bits do to 11
// decimals but for a power of two, which may take one more).
template <class Wide>
Shortest shortestDigitsIn(std::uint32_t mantissa, int e, int decimals) {
  const std::uint64_t m = mantissa | (std::uint32_t{1} << 23);
  // The value and the ends of its rounding interval, as integers over 2^shift. Below a power of
  // two the float under it is half as far away, so the lower end is a quarter step down.
  const int shift = 2 - e;
  const std::uint64_t centre = 4 * m, low = centre - (mantissa == 0 ? 1 : 2), high = centre + 2;
  const auto outside = static_cast<std::uint64_t>(m % 2 != 0);  // a tie reads back to the even mantissa
  const Wide mask = (Wide{1} << shift) - 1;
  for (;; ++decimals) {
    const std::uint64_t scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
    const Wide lo = Wide{low} * scale, hi = Wide{high} * scale;
    const std::uint64_t first = static_cast<std::uint64_t>(lo >> shift) + (static_cast<std::uint64_t>((lo & mask) != 0) | outside);
    const std::uint64_t last = static_cast<std::uint64_t>(hi >> shift) - (static_cast<std::uint64_t>((hi & mask) == 0) & outside);
    if (first > last) continue;
    // The whole number nearest the value (a tie to even) within the interval; but a multiple of
    // ten inside it is the one number with a decimal fewer, and any shorter form is that one
    // with more zeros dropped. Chosen by masks, not branches: which it is varies from number to
    // number as a coin would.
    const Wide c = Wide{centre} * scale;
    const std::uint64_t below = static_cast<std::uint64_t>(c >> shift);
    const Wide rest = c & mask, half = Wide{1} << (shift - 1);
    const std::uint64_t up = static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & below);
    const std::uint64_t nearest = std::min(std::max(below + (up & 1), first), last);
    const std::uint64_t tens = last / 10;
    const auto fewer = static_cast<std::uint64_t>(tens * 10 >= first);
    const std::uint64_t pick = 0 - fewer;
    std::uint64_t digits = (tens & pick) | (nearest & ~pick);
    int q = decimals - static_cast<int>(fewer);
    while (q > 0 && digits % 10 == 0) {
      digits /= 10;
      --q;
    }
    return {digits, q};
  }
}

Shortest shortestDigits(std::uint32_t mantissa, std::uint32_t biasedExponent) {
  const int e = static_cast<int>(biasedExponent) - 150;
  // Scaled by 10^decimals with decimals = floor(-e·log10 2) + 1 (78913 / 2^18 is log10 2 to well
  // past these exponents), the interval is over one unit wide, so it holds a whole number, and
  // under ten, so at one decimal fewer it holds at most one. Only the narrower interval of a
  // power of two may miss and take one decimal more.
  const int decimals = ((-e * 78913) >> 18) + 1;
  return decimals <= 11 && mantissa != 0 ? shortestDigitsIn<std::uint64_t>(mantissa, e, decimals)
                                         : shortestDigitsIn<U128>(mantissa, e, decimals);
}

// The digits of v < 10^9: the ninth from the right, and the eight after it as one word of bytes
// in reading order (leading zeros included).
struct NineDigits {
  char lead;
  std::uint64_t rest;
};
NineDigits nineDigits(std::uint32_t v) {
  return {static_cast<char>('0' + v / 100000000), detail::eightDigits(v % 100000000)};
}

// Writes the last n (1 to 9) of the nine digits at `at` and returns the end, without a branch
// on n; up to eight bytes past the end are scratch.
char* writeLast(char* at, const NineDigits& d, int n) {
  *at = d.lead;
  at += n == 9 ? 1 : 0;
  const int m = n - (n == 9 ? 1 : 0);
  const std::uint64_t word = d.rest >> (8 * (8 - m));
  std::memcpy(at, &word, 8);
  return at + m;
}

}  // namespace

constexpr std::array<std::uint32_t, 10000> detail::kFourDigits = [] {
  std::array<std::uint32_t, 10000> table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    table[i] = ('0' + i / 1000) | (('0' + i / 100 % 10) << 8) | (('0' + i / 10 % 10) << 16) | (('0' + i % 10) << 24);
  }
  return table;
}();

char* detail::writeUnsignedLong(char* at, std::uint64_t v) { return std::to_chars(at, at + kUnsignedRoom, v).ptr; }

char* writeFloat32(char* at, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xffu, mantissa = bits & 0x7fffffu;
  // Magnitudes in [2^-32, 2^24) here; zero, the tiny, the huge and the non-finite by the library.
  if (biased < 127 - 32 || biased >= 127 + 24) {
    if ((bits & 0x7fffffffu) == 0) {
      if (bits != 0) *at++ = '-';
      *at++ = '0';
      return at;
    }
    return std::to_chars(at, at + kFloat32Chars, v).ptr;
  }
  // The sign without a branch: it is as likely as not.
  *at = '-';
  at += bits >> 31;
  const Shortest s = shortestDigits(mantissa, biased);
  const auto d = static_cast<std::uint32_t>(s.digits);
  const int q = s.decimals, n = detail::digitCount32(d);
  const NineDigits digits = nineDigits(d);
  // Fixed: "ddd", "dd.ddd" or "0.00ddd"; exponent: "d.ddde-XX" of the digits without trailing
  // zeros (whole numbers keep theirs in fixed form). The shorter, fixed on a tie: with a whole
  // part and decimals (most numbers) fixed is always shorter. Digits go as words; the bytes
  // past them are scratch.
  if (q > 0 && q < n) {
    // The ninth digit, then the point put into the eight after it and the decimals moved on.
    *at = digits.lead;
    at += n == 9 ? 1 : 0;
    const int m = n - (n == 9 ? 1 : 0), whole = m - q;
    const std::uint64_t word = digits.rest >> (8 * (8 - m));
    std::memcpy(at, &word, 8);
    at[whole] = '.';
    const std::uint64_t decimals = word >> (8 * whole);
    std::memcpy(at + whole + 1, &decimals, 8);
    return at + m + 1;
  }
  int m = n;  // the digits without trailing zeros (only whole numbers have them)
  std::uint32_t significant = d;
  for (; q == 0 && significant % 10 == 0; --m) significant /= 10;
  if ((q == 0 ? n : q + 2) <= m + (m > 1 ? 1 : 0) + 4) {
    if (q == 0) return writeLast(at, digits, n);
    // "0." and the zeros after it (q - n <= 3 here), then the digits.
    std::memcpy(at, "0.000000", 8);
    return writeLast(at + 2 + (q - n), digits, n);
  }
  char text[24];
  writeLast(text, digits, n);
  const int exponent = n - 1 - q;
  at[0] = text[0];
  char* out = at + 1;
  if (m > 1) {
    *out = '.';
    std::memcpy(out + 1, text + 1, static_cast<std::size_t>(m - 1));
    out += m;
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const std::uint32_t four = detail::kFourDigits[static_cast<std::size_t>(magnitude)];  // "00XX"
  std::memcpy(out, reinterpret_cast<const char*>(&four) + 2, 2);
  return out + 2;
}

}  // namespace standin::io::text
