// A batch as the artist meets it: `korvelin batch --preset boulder --count 24` (24 rocks, their
// preview renders and the contact sheet) against 24 runs of `korvelin build --preset boulder
// --seed N` one after another, against the same batch on one worker, and against the batch with
// --no-sheet (the builds and exports alone, no previews). Each iteration runs them side by side,
// in a fresh temporary folder, as child processes; the time is wall time. The batch's workers are
// as many as the cores the process may run on, so pin the run with taskset.
//
// With KORVELIN_BENCH_BASELINE set to another build's korvelin command (an older one, say), each
// iteration also runs that command's 24 builds and its batch, interleaved with this build's (the
// order of the two swaps every iteration), so that both see the same load.
//
//   BM_Batch/count  the iteration's time is the batch on every core; counters:
//     builds_s        the `count` single builds, one after another
//     batch_1_s       the batch with --jobs 1
//     batch_s         the batch on every core
//     bare_s          the batch with --no-sheet on every core
//     batch_over_builds  batch_s / builds_s (1 / cores is the ideal; the batch also renders a
//                        preview per rock and writes the sheet)
//     bare_over_builds   bare_s / builds_s
//     jobs1_over_all     batch_1_s / batch_s, the speed-up of the batch's workers
//     end_ms          what the batch on every core did after its last worker stopped, before
//                     putting its files in place: the sheet's rows left and the index (from the
//                     index's own "seconds" less its "buildSeconds")
//   with a baseline:
//     base_builds_s, base_batch_s, base_end_ms  the same for the baseline command
//     base_batch_over_builds           base_batch_s / base_builds_s
//     batch_over_base                  batch_s / base_batch_s
//
// Run (pin it to the cores it may use; the batch uses them all), one iteration per repetition:
//   KORVELIN_BENCH_BASELINE=/path/to/old/korvelin
//   taskset -c 0-2 build/release/bench/workflow/batch_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double timed(const std::string& command) {
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) return -1.0;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The wall time of `count` single builds of `cli` in `dir`, one after another.
double singleBuilds(const std::string& cli, const fs::path& dir, int count) {
  std::string singles = "cd '" + dir.string() + "'";
  for (int s = 1; s <= count; ++s) {
    singles += " && " + cli + "build --preset boulder --seed " + std::to_string(s) + " -o s" + std::to_string(s) + ".glb";
  }
  return timed(singles);
}

// The index's own "seconds" less its "buildSeconds", in ms: the top-level keys, which come after
// the variations' (whose entries have a "buildSeconds" of their own). 0 when they are missing.
double endMs(const fs::path& out) {
  std::ifstream in(out / "index.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  const auto last = [&json](const std::string& key) {
    const std::size_t at = json.rfind("\"" + key + "\":");
    return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + key.size() + 3);
  };
  const double built = last("buildSeconds"), all = last("seconds");
  return built < 0 || all < 0 ? 0.0 : (all - built) * 1000.0;
}

double batch(const std::string& cli, const fs::path& out, int count, const std::string& extra = "") {
  return timed(cli + "batch --preset boulder --count " + std::to_string(count) + extra + " -o '" + out.string() + "'");
}

void BM_Batch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("korvelin-batch-bench-" + std::to_string(::getpid()));
  const std::string cli = std::string("'") + KORVELIN_CLI + "' -q ";
  const char* baselinePath = std::getenv("KORVELIN_BENCH_BASELINE");
  const std::string baseline = baselinePath != nullptr ? std::string("'") + baselinePath + "' -q " : std::string();
  double builds = 0.0, one = 0.0, all = 0.0, bare = 0.0, baseBuilds = 0.0, baseAll = 0.0, end = 0.0, baseEnd = 0.0;
  static int round = 0;  // across repetitions, which run one iteration each
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir / "base");
    double b = 0.0, ja = 0.0, bb = 0.0, ba = 0.0;
    // This build and the baseline take turns at going first.
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + round) % 2 == 0) {
        b = singleBuilds(cli, dir, count);
        ja = batch(cli, dir / "all", count);
        end += endMs(dir / "all");
      } else if (!baseline.empty()) {
        bb = singleBuilds(baseline, dir / "base", count);
        ba = batch(baseline, dir / "base" / "all", count);
        baseEnd += endMs(dir / "base" / "all");
      }
    }
    ++round;
    const double j1 = batch(cli, dir / "one", count, " --jobs 1");
    const double nb = batch(cli, dir / "bare", count, " --no-sheet");
    if (b < 0 || j1 < 0 || ja < 0 || nb < 0 || bb < 0 || ba < 0) {
      state.SkipWithError("a korvelin run failed");
      break;
    }
    state.SetIterationTime(ja);
    builds += b;
    one += j1;
    all += ja;
    bare += nb;
    baseBuilds += bb;
    baseAll += ba;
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
    state.counters["end_ms"] = end / n;
    if (!baseline.empty() && baseAll > 0) {
      state.counters["base_builds_s"] = baseBuilds / n;
      state.counters["base_batch_s"] = baseAll / n;
      state.counters["base_batch_over_builds"] = baseAll / baseBuilds;
      state.counters["batch_over_base"] = all / baseAll;
      state.counters["base_end_ms"] = baseEnd / n;
    }
  }
}
BENCHMARK(BM_Batch)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
