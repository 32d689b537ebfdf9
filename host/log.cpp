/*
 * Passes log lines, console text and "@" patterns to the host's log table, and drops the text
 * quietly when the function is absent.
 */
#include "host/log.h"



namespace host {
namespace {

// The file name without its folders: the logger shows where a line comes from, not the build
// machine's paths.
const char* baseName(const char* path) noexcept {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // Both separators count, whichever the compiler wrote: "a/b\c.cpp" gives "c.cpp", and a path
    // without any is returned whole.
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

}  // namespace

String format(const char* pattern, std::initializer_list<FormatArg> args) noexcept {
  auto f = slot(logTable(), &KhLogTable::format);
  if (f == nullptr || !String::canTakeOver()) return String();
  KhFormatArg raw[8];
  int32_t count = 0;
  for (const FormatArg& a : args) {
    // At most 8 arguments fit in raw; a ninth and later ones are left out, not written past its
    // end.
    if (count == 8) break;
    raw[count++] = a.get();
  }
  return String::adopt(f(pattern, raw, count));
}

void log(const String& text, SourceLocation where) noexcept {
  if (auto f = slot(logTable(), &KhLogTable::log)) {
    f(text.get(), LOG_TARGET_MASK, LOG_META_FLAGS, baseName(where.file_name()),
      static_cast<int32_t>(where.line()));
  }
}

void log(std::string_view text, SourceLocation where) noexcept { log(String(text), where); }

void console(int32_t flags, const String& text) noexcept {
  if (auto f = slot(logTable(), &KhLogTable::console)) f(flags, text.get());
}

}  // namespace host
