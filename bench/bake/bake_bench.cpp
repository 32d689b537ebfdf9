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
// Run pinned to the cores it may use, several repetitions, and read the medians:
//   taskset -c 0-7 build/release/bench/bake/bake_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double timed(const std::string& command) {
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) return -1.0;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_BakeAgainstRender(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("korvelin-bake-bench-" + std::to_string(::getpid()));
  const std::string cli = std::string("'") + KORVELIN_CLI + "' -q ";
  const std::string scene = std::string("'") + KORVELIN_SOURCE_DIR + "/examples/boulder.json' ";
  const std::string bake = cli + "bake " + scene + "--texture-size 2048 --ao-samples 0 -o '" + (dir / "maps").string() + "'";
  double render = 0, baked = 0, baked1 = 0, oneThread = 0;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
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

}  // namespace

BENCHMARK_MAIN();
