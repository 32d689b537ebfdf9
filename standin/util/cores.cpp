#include "standin/util/cores.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include <thread>

namespace standin::util {

int usableCores() {
#if defined(_WIN32)
  // The process's affinity mask (one processor group's cores at most).
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return __builtin_popcountll(static_cast<unsigned long long>(process));
  }
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int n = CPU_COUNT(&set); n > 0) return n;
  }
#endif
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

}  // namespace standin::util
