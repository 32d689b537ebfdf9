// Baking the boulder's base colour against rendering it, side by side in each iteration, as the
// artist runs them (`korvelin bake` and `korvelin render` as child processes; wall time, plug-in
// loading and the rock's build included in both):
//
//   BM_BakeAgainstRender  the iteration's time is the 2048² bake (base colour, no occlusion, the
//                         default 4 points per texel) on every core; counters:
//     render_s              `render examples/boulder.json --size 800x600 --samples 16`, every core
//     bake_s                the bake above
//     bake1spp_s            the same bake with one point per texel
//     bake_1thread_s        the 1-point bake on one thread
//     bake_over_render      bake_s / render_s
//     bake1spp_over_render  bake1spp_s / render_s
//     threads_speedup       bake_1thread_s / bake1spp_s
//
//   BM_BakeThreadScaling  the bake phase alone (what `korvelin bake` reports as "baking took": the
//                         maps and their PNG encoding, not loading the plug-ins nor building the
//                         rock) of the 2048² boulder (base colour and normal, no occlusion, 4 points
//                         per texel) with --threads N, the child pinned to the first N cores this
//                         benchmark may use (N = 1, 2, 4, 8; an N above them is left out). Each
//                         round runs every N once, the order turning each round; counters per N:
//     bake_s_N              the median bake phase in seconds
//     speedup_N             the median over rounds of (1-thread bake phase / N-thread bake phase)
//                           of the same round, with speedup_N_min and speedup_N_max
//     wall_speedup_N        the same ratio of the whole command's wall time
//     maps_s_N, png_s_N     the median of the two parts of the bake phase
//     fixed_s               the median of wall time less bake phase (start, plug-ins, the rock's
//                           build, writing the files) over all runs
//
// Run pinned to the cores it may use, several repetitions, and read the medians:
//   taskset -c 0-7 build/release/bench/bake/bake_bench --benchmark_repetitions=5
//   taskset -c 10,11 build/release/bench/bake/bake_bench --benchmark_filter=Scaling  # 1 against 2
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/child_runs.h"

namespace {

namespace fs = std::filesystem;

void BM_BakeAgainstRender(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("korvelin-bake-bench-" + std::to_string(::getpid()));
  const std::string cli = std::string("'") + KORVELIN_CLI + "' -q ";
  const std::string scene = std::string("'") + KORVELIN_SOURCE_DIR + "/examples/boulder.json' ";
  const std::string bake = cli + "bake " + scene + "--texture-size 2048 --ao-samples 0 -o '" + (dir / "maps").string() + "'";
  double render = 0, baked = 0, baked1 = 0, oneThread = 0;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string err = (dir / "err.txt").string();
    const auto timed = [&err](const std::string& command) {
      return korvelin::bench::runChild(command, err).seconds;
    };
    const double r = timed(cli + "render " + scene + "--size 800x600 --samples 16 -o '" + (dir / "r.png").string() + "'");
    const double b = timed(bake);
    const double b1 = timed(bake + " --samples 1");
    const double t1 = timed(bake + " --samples 1 --threads 1");
    if (r < 0 || b < 0 || b1 < 0 || t1 < 0) {
      state.SkipWithError("a korvelin run failed");
      break;
    }
    state.SetIterationTime(b);
    render += r;
    baked += b;
    baked1 += b1;
    oneThread += t1;
  }
  fs::remove_all(dir);
  const double n = static_cast<double>(state.iterations());
  if (n == 0 || render == 0) return;
  state.counters["render_s"] = render / n;
  state.counters["bake_s"] = baked / n;
  state.counters["bake1spp_s"] = baked1 / n;
  state.counters["bake_1thread_s"] = oneThread / n;
  state.counters["bake_over_render"] = baked / render;
  state.counters["bake1spp_over_render"] = baked1 / render;
  state.counters["threads_speedup"] = oneThread / baked1;
}
BENCHMARK(BM_BakeAgainstRender)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_BakeThreadScaling(benchmark::State& state) {
  namespace kb = korvelin::bench;
  const int rounds = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("korvelin-bake-scaling-" + std::to_string(::getpid()));
  const std::string cli = std::string("'") + KORVELIN_CLI + "' ";
  const std::string scene = std::string("'") + KORVELIN_SOURCE_DIR + "/examples/boulder.json' ";
  std::vector<int> counts;
  for (const int n : {1, 2, 4, 8}) {
    if (!kb::pinnedTo(n).empty()) counts.push_back(n);
  }
  std::map<int, std::vector<double>> phase, wall, maps, png, speedup, wallSpeedup;
  std::vector<double> fixed;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      std::map<int, double> roundPhase, roundWall;
      for (std::size_t i = 0; i < counts.size(); ++i) {
        const int n = counts[(i + static_cast<std::size_t>(round)) % counts.size()];
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string command = kb::pinnedTo(n) + cli + "bake " + scene +
                                    "--texture-size 2048 --ao-samples 0 --threads " + std::to_string(n) + " -o '" +
                                    (dir / "maps").string() + "'";
        const kb::ChildRun r = kb::runChild(command, (dir / "err.txt").string());
        const double took = kb::numberAfter(r.err, "baking took ");
        if (r.seconds < 0 || took < 0) {
          state.SkipWithError(("a korvelin bake failed: " + r.err).c_str());
          fs::remove_all(dir);
          return;
        }
        roundPhase[n] = took;
        roundWall[n] = r.seconds;
        phase[n].push_back(took);
        wall[n].push_back(r.seconds);
        maps[n].push_back(kb::numberAfter(r.err, "(maps "));
        png[n].push_back(kb::numberAfter(r.err, ", PNG "));
        fixed.push_back(r.seconds - took);
      }
      for (const int n : counts) {
        speedup[n].push_back(roundPhase[1] / roundPhase[n]);
        wallSpeedup[n].push_back(roundWall[1] / roundWall[n]);
      }
    }
    state.SetIterationTime(kb::spreadOf(phase[counts.back()]).median);
  }
  fs::remove_all(dir);
  for (const int n : counts) {
    const std::string k = std::to_string(n);
    state.counters["bake_s_" + k] = kb::spreadOf(phase[n]).median;
    state.counters["maps_s_" + k] = kb::spreadOf(maps[n]).median;
    state.counters["png_s_" + k] = kb::spreadOf(png[n]).median;
    const kb::Spread s = kb::spreadOf(speedup[n]);
    state.counters["speedup_" + k] = s.median;
    state.counters["speedup_" + k + "_min"] = s.least;
    state.counters["speedup_" + k + "_max"] = s.greatest;
    state.counters["wall_speedup_" + k] = kb::spreadOf(wallSpeedup[n]).median;
  }
  state.counters["fixed_s"] = kb::spreadOf(fixed).median;
}
BENCHMARK(BM_BakeThreadScaling)
    ->Arg(5)
    ->ArgName("rounds")
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
