// KH_TABLE_LOG: the default logger, the diagnostic console and the "@" formatter.
#include <charconv>

#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

// Passes plug-in messages to the current host's log and builds text from a pattern and its
// arguments. Without a current host, log and console drop the message, while format works
// regardless and returns a new string, or null on failure.
void log(const KhString* text, int32_t targetMask, int32_t metaFlags, const char* file, int32_t line) noexcept {
  Host* host = Host::current();
  if (host == nullptr) return;
  guardVoid([&] {
    host->log().write({LogLine::Kind::Logger, tables::text(text), targetMask, metaFlags, file ? file : "", line});
  });
}

void console(int32_t flags, const KhString* text) noexcept {
  Host* host = Host::current();
  if (host == nullptr) return;
  guardVoid([&] { host->log().write({LogLine::Kind::Console, tables::text(text), 0, flags, "", 0}); });
}

// A float64 in its shortest form that reads back to the same value.
std::string shortest(double v) {
  char buffer[64];
  // The longest shortest form takes 24 characters, as in -2.2250738585072014e-308, so the buffer
  // suffices. to_chars adds no terminator; result.ptr marks the end.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

KhString* format(const char* pattern, const KhFormatArg* args, int32_t count) noexcept {
  return guard<KhString*>(nullptr, [&] {
    std::string out;
    int32_t next = 0;
    for (const char* p = pattern ? pattern : ""; *p != '\0'; ++p) {
      // Once the arguments run out, an '@' is copied as it stands: "a @ b @" with the single
      // integer 7 gives "a 7 b @".
      if (*p != '@' || next >= count || args == nullptr) {
        out += *p;
        continue;
      }
      const KhFormatArg& a = args[next++];
      switch (a.kind) {
        case KH_FORMAT_INT: out += std::to_string(a.integer); break;
        case KH_FORMAT_FLOAT: out += shortest(a.real); break;
        case KH_FORMAT_TEXT: out += a.text ? a.text : ""; break;
        // An unknown kind still uses up its argument, so the ones after it keep their places.
        default: out += '@'; break;
      }
    }
    return newString(out);
  });
}

}  // namespace

const KhLogTable& logTable() {
  static const KhLogTable table = {sizeof(KhLogTable), log, console, format};
  return table;
}

}  // namespace standin::plugins::tables
