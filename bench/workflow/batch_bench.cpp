// A batch as the artist meets it: `korvelin batch --preset boulder --count 24` (24 rocks, their
// preview renders and the contact sheet) against 24 runs of `korvelin build --preset boulder
// --seed N` one after another, against the same batch on one worker, and against the batch with
// --no-sheet (the builds and exports alone, no previews). Each iteration runs the four side by
// side, in a fresh temporary folder, as child processes; the time is wall time. The batch's
// workers are as many as the cores the process may run on, so pin the run with taskset.
//
//   BM_Batch/count  the iteration's time is the batch on every core; counters:
//     builds_s        the `count` single builds, one after another
//     batch_1_s       the batch with --jobs 1
//     batch_s         the batch on every core
//     bare_s          the batch with --no-sheet on every core
//     batch_over_builds  batch_s / builds_s (the batch also renders a preview per rock)
//     bare_over_builds   bare_s / builds_s (1 / cores is the ideal)
//     jobs1_over_all     batch_1_s / batch_s, the speed-up of the batch's workers
//
// Run (pin it to the cores it may use; the batch uses them all):
//   taskset -c 0-7 build/release/bench/workflow/batch_bench --benchmark_repetitions=5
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

void BM_Batch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("korvelin-batch-bench-" + std::to_string(::getpid()));
  const std::string cli = std::string("'") + KORVELIN_CLI + "' -q ";
  double builds = 0.0, one = 0.0, all = 0.0, bare = 0.0;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string singles = "cd '" + dir.string() + "'";
    for (int s = 1; s <= count; ++s) {
      singles += " && " + cli + "build --preset boulder --seed " + std::to_string(s) + " -o s" + std::to_string(s) + ".glb";
    }
    const double b = timed(singles);
    const double j1 = timed(cli + "batch --preset boulder --count " + std::to_string(count) + " --jobs 1 -o '" +
                            (dir / "one").string() + "'");
    const double ja = timed(cli + "batch --preset boulder --count " + std::to_string(count) + " -o '" +
                            (dir / "all").string() + "'");
    const double nb = timed(cli + "batch --preset boulder --count " + std::to_string(count) + " --no-sheet -o '" +
                            (dir / "bare").string() + "'");
    if (b < 0 || j1 < 0 || ja < 0 || nb < 0) {
      state.SkipWithError("a korvelin run failed");
      break;
    }
    state.SetIterationTime(ja);
    builds += b;
    one += j1;
    all += ja;
    bare += nb;
  }
  fs::remove_all(dir);
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && all > 0) {
    state.counters["builds_s"] = builds / n;
    state.counters["batch_1_s"] = one / n;
    state.counters["batch_s"] = all / n;
    state.counters["bare_s"] = bare / n;
    state.counters["batch_over_builds"] = all / builds;
    state.counters["bare_over_builds"] = bare / builds;
    state.counters["jobs1_over_all"] = one / all;
  }
}
BENCHMARK(BM_Batch)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
