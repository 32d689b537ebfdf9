// Logging, module side: the default logger (target mask 14, meta flag 1, with the source location
// of the call), the diagnostic console, and the host's "@" formatter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string_view>

#include "host/string.h"

namespace host {

// The caller's file and line. std::source_location where the compiler provides it; clang before 15
// (the fuzzing build) lacks the builtin it needs, and gets the same two answers from the older
// builtins.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return static_cast<std::uint_least32_t>(line_); }
  const char* file_ = "";
  int line_ = 0;
};
#endif

constexpr int32_t LOG_TARGET_MASK = 14;
constexpr int32_t LOG_META_FLAGS = 1;

// One argument of `format`.
class FormatArg {
 public:
  FormatArg(int value) noexcept : arg_{KH_FORMAT_INT, value, 0.0, nullptr} {}         // NOLINT
  FormatArg(int64_t value) noexcept : arg_{KH_FORMAT_INT, value, 0.0, nullptr} {}     // NOLINT
  FormatArg(double value) noexcept : arg_{KH_FORMAT_FLOAT, 0, value, nullptr} {}      // NOLINT
  FormatArg(const char* text) noexcept : arg_{KH_FORMAT_TEXT, 0, 0.0, text} {}        // NOLINT
  FormatArg(const String& text) noexcept : arg_{KH_FORMAT_TEXT, 0, 0.0, text.c_str()} {}  // NOLINT
  const KhFormatArg& get() const noexcept { return arg_; }

 private:
  KhFormatArg arg_;
};

// `pattern` with each "@" replaced by the next argument, as the host formats it. A null string
// (an empty text) when the host cannot build it.
String format(const char* pattern, std::initializer_list<FormatArg> args) noexcept;

// Writes `text` to the default logger with the source location of the caller.
void log(const String& text, SourceLocation where = SourceLocation::current()) noexcept;
void log(std::string_view text, SourceLocation where = SourceLocation::current()) noexcept;

// Writes `text` to the diagnostic console output.
void console(int32_t flags, const String& text) noexcept;

}  // namespace host
