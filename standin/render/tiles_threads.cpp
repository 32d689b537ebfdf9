// Parallel loops on plain threads: every build's parallelItemsOnPlainThreads, and without the task
// library (KORVELIN_RENDERER off: the Windows stand-in host) the whole of tiles.h, where nothing
// starts work of its own in a library, so runOnOneThread and runInArenaOf only run their body.
#include <atomic>
#include <thread>
#include <vector>

#include "standin/render/tiles.h"
#include "standin/util/cores.h"

namespace standin::render {

void parallelItemsOnPlainThreads(int count, int threadCount, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  std::atomic<int> next{0};
  auto work = [&](int thread) {
    for (int item = next.fetch_add(1); item < count; item = next.fetch_add(1)) body(item, thread);
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threadCount; ++t) workers.emplace_back(work, t);
  work(0);
  for (std::thread& w : workers) w.join();
}

#if !defined(KORVELIN_TASK_LIBRARY)

int resolveThreadCount(int threads) {
  if (threads > 0) return threads;
  return util::usableCores();
}

void parallelItems(int count, int threadCount, const std::function<void(int, int)>& body) {
  parallelItemsOnPlainThreads(count, resolveThreadCount(threadCount), body);
}

void runOnOneThread(const std::function<void()>& body) { body(); }

void runInArenaOf(int, const std::function<void()>& body) { body(); }

#endif

}  // namespace standin::render
