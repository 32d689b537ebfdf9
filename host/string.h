// Reference-counted host strings and host memory, both through the core services `g_maxon`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/tables.h"

namespace host {

// Owns one reference to a host string; copying adds a reference. A null handle reads as "".
class String {
 public:
  String() noexcept = default;
  // A new host string with the text; null (reads as "") when the host cannot make one.
  explicit String(std::string_view text) noexcept;
  // Takes over a reference the caller owns (as handed out by a host call).
  static String adopt(KhString* s) noexcept;
  // Whether the host can take strings back (string_release is within g_maxon). A wrapper calls a
  // host function that hands out a string only when this holds: the string could not be released.
  static bool canTakeOver() noexcept;

  String(const String& o) noexcept;
  String(String&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  String& operator=(String o) noexcept;
  ~String();

  const KhString* get() const noexcept { return s_; }
  bool isNull() const noexcept { return s_ == nullptr; }
  const char* c_str() const noexcept;
  std::size_t size() const noexcept;
  std::string str() const { return std::string(c_str(), size()); }
  bool operator==(const String& o) const noexcept;

 private:
  KhString* s_ = nullptr;
};

// Host memory: null when exhausted or when the host gave no allocator. [any]
void* allocate(std::size_t bytes) noexcept;
void deallocate(void* memory) noexcept;

}  // namespace host
