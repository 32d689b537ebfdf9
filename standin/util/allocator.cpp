#include "standin/util/allocator.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace standin::util {

void keepFreedMemoryForBuilds() {
#if defined(__GLIBC__)
  static const bool applied = [] {
    // Blocks up to 32 MiB (the largest threshold the library accepts) come from the heap rather
    // than from a mapping of their own, and the top of the heap is given back only when more than
    // 1 GiB lies free there.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
  }();
  (void)applied;
#endif
}

}  // namespace standin::util
