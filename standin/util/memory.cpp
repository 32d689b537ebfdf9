#include "standin/util/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

namespace standin::util {
namespace {

std::atomic<std::uint64_t> g_budget{0};  // 0: not set yet

}  // namespace

std::uint64_t defaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{4} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

std::uint64_t memoryBudget() {
  const std::uint64_t b = g_budget.load(std::memory_order_relaxed);
  return b != 0 ? b : defaultMemoryBudget();
}

void setMemoryBudget(std::uint64_t bytes) { g_budget.store(bytes, std::memory_order_relaxed); }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVELIN_SANITIZER_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVELIN_SANITIZER_MEMORY 1
#endif
#endif

std::uint64_t residentBytes() {
#ifdef KORVELIN_SANITIZER_MEMORY
  // Under the address and thread sanitizers the resident set is mostly their shadow memory (and the
  // quarantine of freed blocks), not what the program holds: counting it would refuse builds that fit.
  return 0;
#endif
  // The second field of /proc/self/statm: pages resident now.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (read != 2 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(pageSize);
}

bool capAddressSpaceGrowth(std::uint64_t bytes) {
#ifdef KORVELIN_SANITIZER_MEMORY
  (void)bytes;
  return false;
#else
  // The first field of /proc/self/statm: pages mapped now. Read with plain calls: this runs in a
  // child just forked from a process that may have had other threads.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[128] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  std::uint64_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + static_cast<std::uint64_t>(text[i] - '0');
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages == 0 || pageSize <= 0) return false;
  const std::uint64_t now = pages * static_cast<std::uint64_t>(pageSize);
  const std::uint64_t cap = bytes > RLIM_INFINITY - now ? RLIM_INFINITY : now + bytes;
  const struct rlimit limit {static_cast<rlim_t>(cap), static_cast<rlim_t>(cap)};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

std::string formatByteCount(double bytes) {
  char text[64];
  if (bytes >= double(1u << 30)) {
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / double(1u << 30));
  } else if (bytes >= double(1u << 20)) {
    std::snprintf(text, sizeof text, "%.0f MiB", bytes / double(1u << 20));
  } else if (bytes >= 1024.0) {
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  }
  return text;
}

namespace {

std::mutex g_reservationMutex;
std::atomic<std::uint64_t> g_reserved{0};

std::string checkBeside(std::uint64_t bytes, const std::string& what, std::uint64_t reserved) {
  const std::uint64_t budget = memoryBudget();
  // What the process already holds counts against the budget as well: the scene's meshes, each
  // build thread's kept subdivision topology, the allocator's free lists. An estimate that fits the
  // budget alone can still take the machine when a large build sits in memory beside it.
  const std::uint64_t resident = residentBytes();
  const std::uint64_t held = resident > UINT64_MAX - reserved ? UINT64_MAX : resident + reserved;
  const std::uint64_t total = bytes > UINT64_MAX - held ? UINT64_MAX : bytes + held;
  if (total <= budget) return {};
  if (held > budget / 16) {
    return what + " would need about " + formatByteCount(static_cast<double>(bytes)) + " beside the " +
           formatByteCount(static_cast<double>(held)) + " already held, over the memory budget of " +
           formatByteCount(static_cast<double>(budget)) + " (--memory-budget)";
  }
  return what + " would need about " + formatByteCount(static_cast<double>(bytes)) +
         ", over the memory budget of " + formatByteCount(static_cast<double>(budget)) + " (--memory-budget)";
}

std::mutex g_refusalMutex;
std::string g_refusal;

}  // namespace

void noteBudgetRefusal(const std::string& refusal) {
  const std::lock_guard<std::mutex> lock(g_refusalMutex);
  if (g_refusal.empty()) g_refusal = refusal;
}

std::string takeBudgetRefusal() {
  const std::lock_guard<std::mutex> lock(g_refusalMutex);
  return std::exchange(g_refusal, std::string());
}

std::string checkMemoryBudget(std::uint64_t bytes, const std::string& what) {
  std::string problem = checkBeside(bytes, what, g_reserved.load());
  if (!problem.empty()) noteBudgetRefusal(problem);
  return problem;
}

MemoryReservation::~MemoryReservation() {
  if (bytes_ == 0) return;
  const std::lock_guard<std::mutex> lock(g_reservationMutex);
  g_reserved -= bytes_;
}

std::string reserveMemory(std::uint64_t bytes, const std::string& what, MemoryReservation& reservation) {
  const std::lock_guard<std::mutex> lock(g_reservationMutex);
  std::string problem = checkBeside(bytes, what, g_reserved.load());
  if (!problem.empty() || reservation.bytes_ != 0) return problem;
  reservation.bytes_ = bytes;
  g_reserved += bytes;
  return {};
}

bool parseByteCount(const std::string& text, std::uint64_t& bytes) {
  if (text.empty() || text.size() > 24) return false;
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  const std::string unit = text.substr(digits);
  int shift = 0;
  if (unit.empty() || unit == "B") {
    shift = 0;
  } else if (unit == "K" || unit == "KiB") {
    shift = 10;
  } else if (unit == "M" || unit == "MiB") {
    shift = 20;
  } else if (unit == "G" || unit == "GiB") {
    shift = 30;
  } else if (unit == "T" || unit == "TiB") {
    shift = 40;
  } else {
    return false;
  }
  if (value == 0 || value > (UINT64_MAX >> shift)) return false;
  bytes = value << shift;
  return true;
}

}  // namespace standin::util
