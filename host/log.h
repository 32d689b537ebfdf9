// Logging, module side: the default logger (target mask 14, meta flag 1, with the source location
// of the call), the diagnostic console, and the host's "@" formatter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string_view>

#include "host/string.h"

namespace host {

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
void log(const String& text, std::source_location where = std::source_location::current()) noexcept;
void log(std::string_view text, std::source_location where = std::source_location::current()) noexcept;

// Writes `text` to the diagnostic console output.
void console(int32_t flags, const String& text) noexcept;

}  // namespace host
