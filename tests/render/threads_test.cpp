// Thread pools follow the cores the process may run on, not the machine's count: under taskset or a
// container's CPU set, more workers than cores only take turns on them. Each case narrows the
// affinity of a thread of its own (on Linux the set belongs to the thread) and reads the counts
// there.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <thread>
#include <vector>

#include "standin/render/tiles.h"
#include "standin/util/cores.h"

namespace standin::render {
namespace {

struct AffinityCase {
  const char* name;
  int cores;  // the first `cores` cores of the original set; 0 = the whole set
};

class Affinity : public testing::TestWithParam<AffinityCase> {};

// The cores of the calling thread's affinity set, in order.
std::vector<int> allowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) out.push_back(c);
  }
  return out;
}

TEST_P(Affinity, SizesThreadCountsFromTheSet) {
  const std::vector<int> all = allowedCores();
  ASSERT_FALSE(all.empty());
  const int want = GetParam().cores == 0 ? static_cast<int>(all.size()) : GetParam().cores;
  if (want > static_cast<int>(all.size())) GTEST_SKIP() << "needs " << want << " cores, has " << all.size();
  int usable = -1, resolved = -1, given = -1;
  bool narrowed = false;
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < want; ++i) CPU_SET(all[static_cast<std::size_t>(i)], &set);
    narrowed = sched_setaffinity(0, sizeof set, &set) == 0;
    usable = util::usableCores();
    resolved = resolveThreadCount(0);
    given = resolveThreadCount(3);
  }).join();
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(usable, want);
  EXPECT_EQ(resolved, want);
  EXPECT_EQ(given, 3);  // an explicit count is taken as given
}

INSTANTIATE_TEST_SUITE_P(Table, Affinity,
                         testing::Values(AffinityCase{"one", 1}, AffinityCase{"two", 2}, AffinityCase{"whole", 0}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace standin::render
