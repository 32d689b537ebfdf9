// User text in messages: what would act on a terminal or break the line is spelled as an escape,
// everything else (names in any script) is kept byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "standin/util/printable.h"

namespace {

TEST(PrintableText, ControlsAndBrokenUtf8AreEscapedAndNamesKept) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ASCII and a backslash", "Rock\\1 (copy)", "Rock\\1 (copy)"},
      {"line breaks and tabs", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"an escape sequence and a bell", "\x1b[2J\x07", "\\x1b[2J\\x07"},
      {"a NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"names in other scripts", "Fels \xc3\xbc \xe5\xb2\xa9 \xf0\x9f\xaa\xa8", "Fels \xc3\xbc \xe5\xb2\xa9 \xf0\x9f\xaa\xa8"},
      {"a C1 control (CSI)", "\xc2\x9b" "2J", "\\u009b2J"},
      {"a right-to-left override and an isolate", "a\xe2\x80\xae" "b\xe2\x81\xa6", "a\\u202eb\\u2066"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"a sequence cut by the end", "a\xe5\xb2", "a\\xe5\\xb2"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(standin::util::printable(c.in), c.out);
  }
}

}  // namespace
