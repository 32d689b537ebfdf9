/*
 * Counts the CPUs in the scheduler's mask, else asks the standard library.
 */
#include "standin/util/cores.h"

#include <sched.h>

#include <thread>

namespace standin::util {

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call also fails when the kernel's CPU mask is larger than cpu_set_t.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int n = CPU_COUNT(&set); n > 0) return n;
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

}  // namespace standin::util
