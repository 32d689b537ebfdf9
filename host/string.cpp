/*
 * Manages counted references to host strings, and plain host memory, through the core services.
 * Each non-null String holds one reference, which its destructor gives back, and a null handle
 * behaves as empty text.
 */
#include "host/string.h"

#include <cstring>
#include <utility>

namespace host {

String::String(std::string_view text) noexcept {
  // Only a host that can release strings hands one out.
  auto create = slot(core(), &KhCoreServices::string_create);
  if (create != nullptr && canTakeOver()) s_ = create(text.data(), text.size());
}

bool String::canTakeOver() noexcept { return slot(core(), &KhCoreServices::string_release) != nullptr; }

// Adds no reference: the one the caller held is now released by the result, so the caller must not
// release it too.
String String::adopt(KhString* s) noexcept {
  String r;
  r.s_ = s;
  return r;
}

String::String(const String& o) noexcept : s_(o.s_) {
  if (s_ != nullptr) {
    if (auto retain = slot(core(), &KhCoreServices::string_retain)) {
      retain(s_);
    } else {
      s_ = nullptr;  // a host without retain cannot share the string
    }
  }
}

// The parameter is already a copy or a moved value, so after the swap it carries the old reference
// away and releases it. Assigning a string to itself therefore works.
String& String::operator=(String o) noexcept {
  std::swap(s_, o.s_);
  return *this;
}

String::~String() {
  if (s_ != nullptr) {
    if (auto release = slot(core(), &KhCoreServices::string_release)) release(s_);
  }
}

const char* String::c_str() const noexcept {
  if (s_ == nullptr) return "";
  auto utf8 = slot(core(), &KhCoreServices::string_utf8);
  const char* text = utf8 ? utf8(s_) : nullptr;
  return text ? text : "";
}

std::size_t String::size() const noexcept {
  if (s_ == nullptr) return 0;
  auto length = slot(core(), &KhCoreServices::string_length);
  return length ? length(s_) : 0;
}

// Lengths are compared first, so memcmp reads the same count from both sides. A null string equals
// a host string of length 0.
bool String::operator==(const String& o) const noexcept {
  const std::size_t n = size();
  return n == o.size() && std::memcmp(c_str(), o.c_str(), n) == 0;
}

void* allocate(std::size_t bytes) noexcept {
  auto alloc = slot(core(), &KhCoreServices::alloc);
  // Memory that could not be given back is not taken.
  if (alloc == nullptr || slot(core(), &KhCoreServices::free_memory) == nullptr) return nullptr;
  return alloc(bytes);
}

void deallocate(void* memory) noexcept {
  if (memory == nullptr) return;
  if (auto free = slot(core(), &KhCoreServices::free_memory)) free(memory);
}

}  // namespace host
