// The task library's adapter: everything that names it lives in this file.
//
// The task library is not built with the thread sanitizer, so in such a build the hand-over of work
// between the library's threads is invisible to it: the ranges one worker splits off and another
// takes look like races. In a thread-sanitizer build the items are therefore handed out by plain
// threads that take them one by one from an atomic counter, which the sanitizer sees whole; each
// item's work, and what many threads do at once, is the same as with the task library.
#include "standin/render/tiles.h"
#include "standin/util/cores.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace standin::render {

int resolveThreadCount(int threads) {
  if (threads > 0) return threads;
  return util::usableCores();
}

#if defined(__SANITIZE_THREAD__)

void parallelItems(int count, int threadCount, const std::function<void(int, int)>& body) {
  parallelItemsOnPlainThreads(count, resolveThreadCount(threadCount), body);
}

#else

void parallelItems(int count, int threadCount, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  const int threads = resolveThreadCount(threadCount);
  if (threads == 1) {
    // One thread (a batch's preview, each on its worker): the items in order on this thread, no
    // arena to set up and no library threads to wake.
    for (int item = 0; item < count; ++item) body(item, 0);
    return;
  }
  tbb::task_arena arena(threads);
  arena.execute([&] {
    // Grain 1 with the simple partitioner: items are whole tiles, large enough on their own, and
    // handing them out one by one balances tiles of uneven cost.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, count, 1),
        [&](const tbb::blocked_range<int>& range) {
          const int thread = tbb::this_task_arena::current_thread_index();
          assert(thread >= 0 && thread < arena.max_concurrency());
          for (int item = range.begin(); item != range.end(); ++item) body(item, thread);
        },
        tbb::simple_partitioner());
  });
}

#endif

void runOnOneThread(const std::function<void()>& body) {
  tbb::task_arena arena(1);
  arena.execute(body);
}

void runInArenaOf(int slots, const std::function<void()>& body) {
#if defined(__SANITIZE_THREAD__)
  // Work that the ray library hands to the task library's threads is handed over where the
  // sanitizer cannot see it (both are uninstrumented binaries), so its builds look like races on
  // the ray library's own memory. A thread-sanitizer build runs them on one thread; the structure
  // is still the same for every render of that build.
  slots = 1;
#endif
  slots = slots > 0 ? slots : 1;
  // The library caps its workers at the machine's cores unless told otherwise, and warns on the
  // terminal when an arena asks for more; an arena of a fixed size is wanted here (what it builds
  // must not depend on the machine), so the cap is raised while it runs.
  const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const tbb::global_control enough(tbb::global_control::max_allowed_parallelism,
                                   std::max(allowed, static_cast<std::size_t>(slots)));
  tbb::task_arena arena(slots);
  arena.execute(body);
}

}  // namespace standin::render
