// g_maxon: memory and reference-counted strings.
#include <cstdlib>
#include <new>

#include "standin/plugins/tables/tables.h"

namespace {
// Builds the core service table through which plug-ins handle memory and shared strings. A string
// starts in newString, is held and let go through stringRetain and stringRelease, and is deleted
// by the release that drops the last reference. The KhString constructor and destructor keep
// liveStringCount in step, so liveStrings tells how many exist at that moment.
std::atomic<int64_t> liveStringCount{0};
}  // namespace

KhString::KhString() { liveStringCount.fetch_add(1, std::memory_order_relaxed); }
KhString::~KhString() { liveStringCount.fetch_sub(1, std::memory_order_relaxed); }

namespace standin::plugins::tables {

int64_t liveStrings() { return liveStringCount.load(); }

namespace {

void* alloc(size_t bytes) noexcept {
  Host* host = Host::current();
  // The current host can refuse an allocation, and the caller then sees null just as if memory had
  // run out.
  if (host != nullptr && !host->takeAllocation()) return nullptr;
  // malloc(0) may return null, which would look like a failure, so an empty request asks for 1
  // byte.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void freeMemory(void* memory) noexcept { std::free(memory); }

KhString* stringCreate(const char* utf8, size_t length) noexcept {
  return guard<KhString*>(nullptr, [&] { return newString(utf8 ? std::string(utf8, length) : std::string()); });
}

void stringRetain(KhString* s) noexcept {
  if (s != nullptr) s->references.fetch_add(1, std::memory_order_relaxed);
}

void stringRelease(KhString* s) noexcept {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire-release order makes other threads' earlier writes visible before the delete.
  if (s != nullptr && s->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
}

const char* stringUtf8(const KhString* s) noexcept { return s ? s->text.c_str() : ""; }

size_t stringLength(const KhString* s) noexcept { return s ? s->text.size() : 0; }

}  // namespace

KhString* newString(const std::string& text) noexcept {
  auto* s = new (std::nothrow) KhString;
  if (s == nullptr) return nullptr;
  try {
    s->text = text;
  } catch (...) {
    // Copying the text can throw; deleting the half-made string also takes it out of the live
    // count.
    delete s;
    return nullptr;
  }
  return s;
}

const KhCoreServices& coreServices() {
  static const KhCoreServices services = {
      sizeof(KhCoreServices), alloc, freeMemory, stringCreate, stringRetain, stringRelease, stringUtf8, stringLength,
  };
  return services;
}

}  // namespace standin::plugins::tables
