/*
 * Walks the text once, copying printable ASCII and well-formed UTF-8 and spelling the rest as
 * escapes, with the decoder in the unnamed namespace deciding where a sequence ends or that there
 * is none.
 */
#include "standin/util/printable.h"

#include <cstdint>
#include <cstdio>

namespace standin::util {
namespace {

// The length of the UTF-8 sequence starting at `s[i]` and its code point; 0 when it is not one
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8At(std::string_view s, std::size_t i, std::uint32_t& code) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  // 0xc0 and 0xc1 could only begin overlong forms of ASCII, so two-byte leads start at 0xc2.
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2;
    code = b & 0x1f;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3;
    code = b & 0x0f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4;
    code = b & 0x07;
  } else {
    return 0;
  }
  // Tested before the loop, so s[i + k] stays inside the text.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3f);
  }
  // The lead byte alone cannot rule these out: e0 80 80 passes the loop and decodes to 0, below
  // the 0x800 that needs three bytes.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10ffff)) || (code >= 0xd800 && code <= 0xdfff)) {
    return 0;
  }
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7f) {
      out += text[i++];
      continue;
    }
    if (b == '\n' || b == '\r' || b == '\t') {
      out += b == '\n' ? "\\n" : (b == '\r' ? "\\r" : "\\t");
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t n = b >= 0x80 ? utf8At(text, i, code) : 0;
    if (n == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02x", b);
      out += escape;
      // Only one byte is consumed, so a good character after a bad lead survives: e2 then 'A'
      // gives \xe2A.
      ++i;
      continue;
    }
    if ((code >= 0x80 && code <= 0x9f) || (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      out += escape;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace standin::util
