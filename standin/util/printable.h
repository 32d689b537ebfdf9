// Text from users and files, made safe to print in a one-line message.
#pragma once

#include <string>
#include <string_view>

namespace standin::util {

// `text` with everything that would act on a terminal or break the line spelled as an escape:
// \n, \r and \t as themselves, other control bytes (0x00-0x1f, 0x7f) and bytes that are not UTF-8
// as \xNN, the C1 controls (U+0080-U+009F) and the bidirectional overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) as \uNNNN. Backslashes stay as they are. Other UTF-8 (names in
// any script) is kept. Any thread.
std::string printable(std::string_view text);

}  // namespace standin::util
