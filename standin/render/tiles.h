// Parallel loops of the renderer: the only view of the task library.
#pragma once

#include <functional>

namespace standin::render {

// The number of threads a `threads` option stands for: 0 means every core this process may run on
// (its affinity set, util::usableCores), a positive number is taken as given. [any]
int resolveThreadCount(int threads);

// Runs body(item, threadIndex) for every item in 0..count−1 on `threadCount` threads (resolved as
// above), in no particular order, and returns when all are done. The calling thread takes part.
// threadIndex is in 0..threadCount−1 and no two calls running at the same time share one, so it can
// select per-thread scratch. `body` must not throw.
void parallelItems(int count, int threadCount, const std::function<void(int item, int threadIndex)>& body);

// Runs `body` with any parallel work it starts through the task library confined to the calling
// thread, so that such work gives the same result as on a one-core machine.
void runOnOneThread(const std::function<void()>& body);

// Runs `body` with any parallel work it starts through the task library in an arena of `slots`
// slots, however many cores the machine has or the caller renders with: work that a library splits
// by its arena's size is split the same everywhere, and runs on as many of those slots as there are
// cores to run them.
void runInArenaOf(int slots, const std::function<void()>& body);

}  // namespace standin::render
