// The task library's adapter: everything that names it lives in this file.
//
// The task library is not built with the thread sanitizer, so in such a build the hand-over of work
// to the library's threads and back is invisible to it, and every read on a worker of what the
// calling thread wrote would look like a race. handOver / takeOver mark that hand-over explicitly in
// sanitizer builds (and are empty otherwise); the races that remain inside the library's own inline
// task code are suppressed by tests/render/tsan.supp.
#include "standin/render/tiles.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cassert>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace standin::render {

namespace {

#if defined(__SANITIZE_THREAD__)
// Everything this thread did so far happens before what a later takeOver(token) does.
void handOver(void* token) { __tsan_release(token); }
void takeOver(void* token) { __tsan_acquire(token); }
#else
void handOver(void*) {}
void takeOver(void*) {}
#endif

}  // namespace

int resolveThreadCount(int threads) {
  if (threads > 0) return threads;
  const int cores = tbb::info::default_concurrency();
  return cores > 0 ? cores : 1;
}

void parallelItems(int count, int threadCount, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  tbb::task_arena arena(resolveThreadCount(threadCount));
  char start = 0, finish = 0;  // hand-over tokens: only their addresses matter
  handOver(&start);
  arena.execute([&] {
    // Grain 1 with the simple partitioner: items are whole tiles, large enough on their own, and
    // handing them out one by one balances tiles of uneven cost.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, count, 1),
        [&](const tbb::blocked_range<int>& range) {
          takeOver(&start);
          const int thread = tbb::this_task_arena::current_thread_index();
          assert(thread >= 0 && thread < arena.max_concurrency());
          for (int item = range.begin(); item != range.end(); ++item) body(item, thread);
          handOver(&finish);
        },
        tbb::simple_partitioner());
  });
  takeOver(&finish);
}

void runOnOneThread(const std::function<void()>& body) {
  tbb::task_arena arena(1);
  char start = 0, finish = 0;
  handOver(&start);
  arena.execute([&] {
    takeOver(&start);
    body();
    handOver(&finish);
  });
  takeOver(&finish);
}

}  // namespace standin::render
