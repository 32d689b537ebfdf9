// The host's memory budget: how much one subdivision, export or render may take. Each operation
// estimates what it is about to allocate from the counts it already has and refuses, with one
// message, when the estimate is past the budget, so a request that would exhaust the machine fails
// before it starts instead of being ended by the system.
#pragma once

#include <cstdint>
#include <string>

namespace standin::util {

// Half of the machine's physical memory (4 GiB when it cannot be told).
std::uint64_t defaultMemoryBudget();
// The budget in force: defaultMemoryBudget() until set. Any thread may read it.
std::uint64_t memoryBudget();
// Sets the budget for the rest of the process (the command line's --memory-budget). [ui]
void setMemoryBudget(std::uint64_t bytes);

// What this process holds in memory now (its resident set); 0 when it cannot be told, and in a
// build with the address sanitizer, whose own memory would swamp it.
std::uint64_t residentBytes();

// Caps the calling process's address space at what it maps now plus `bytes`, for a child process
// about to do work it cannot trust (reading a file with a library); an allocation past the cap
// then fails instead of taking the machine. False where it is not set: in a sanitizer build, whose
// shadow memory is reserved address space, or where the current size cannot be read.
bool capAddressSpaceGrowth(std::uint64_t bytes);

// Empty when `bytes` fit in the budget beside what the process already holds (residentBytes(), and
// what operations under way on other threads have reserved), else "<what> would need about N GiB[
// beside the H GiB already held], over the memory budget of M GiB (--memory-budget)". While other
// operations run it errs on the side of refusing: what they have already allocated of their
// reservation is counted twice.
std::string checkMemoryBudget(std::uint64_t bytes, const std::string& what);

// Memory an operation under way has been granted (reserveMemory) and not yet allocated or given
// back: what a subdivision on another thread is about to take. Given back when the holder goes.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  ~MemoryReservation();
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

 private:
  friend std::string reserveMemory(std::uint64_t bytes, const std::string& what, MemoryReservation& reservation);
  std::uint64_t bytes_ = 0;
};

// checkMemoryBudget, and on success `bytes` reserved in `reservation` (which must hold none yet)
// until it goes, so that operations on other threads count them. The check and the reservation
// are one step: two threads cannot both take the last of the budget. Any thread.
std::string reserveMemory(std::uint64_t bytes, const std::string& what, MemoryReservation& reservation);

// The first budget refusal (of checkMemoryBudget or noteBudgetRefusal; reserveMemory leaves it to
// its caller, which knows what to name) since the
// last call, and clears it; empty when there was none. A command that builds a whole scene asks
// after building: a generator whose request was refused shows nothing, and the command must then
// fail instead of writing the scene without it. Any thread.
std::string takeBudgetRefusal();
// Records `refusal` (a message) as takeBudgetRefusal's answer, unless one is recorded already.
void noteBudgetRefusal(const std::string& refusal);

// "1.5 GiB", "640 MiB", "12 KiB", "100 bytes".
std::string formatByteCount(double bytes);
// Reads "8G", "512M", "100000K", "4096" (bytes) into `bytes`; false for anything else or zero.
bool parseByteCount(const std::string& text, std::uint64_t& bytes);

}  // namespace standin::util
