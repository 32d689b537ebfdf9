// Writing a PNG, and writing it while the picture renders:
//
//   BM_EncodePng/threads:N  encoding an 800×600 RGB picture (a render of the boulder's size) on N
//                           threads: the time a render that writes only after its last tile spends
//                           alone in the encoder.
//   BM_RenderWrite          `korvelin render examples/boulder.json --size 800x600 --samples 16` on
//                           every core this benchmark may use (at most 4), wall time; counters:
//     render_write_s          the median wall time of this build
//     tail_s                  the median time from the last tile to the written file, as this
//                             build reports it
//     early_bands             the median number of bands encoded while rendering (of 10)
//     baseline_s, ratio       with KORVELIN_BASELINE_CLI set to another build's korvelin: its median
//                             wall time, and the median over rounds of (this build / the baseline)
//                             of the same round, with ratio_min and ratio_max; the two run in turn
//                             in each round, the order turning each round.
//
// Run pinned, several rounds:
//   KORVELIN_BASELINE_CLI=/path/to/old/korvelin taskset -c 10-13 build/release/bench/image/png_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/child_runs.h"
#include "standin/image/image.h"

namespace {

namespace fs = std::filesystem;
namespace kb = korvelin::bench;

standin::image::Image picture() {
  standin::image::Image image(800, 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
      const float grain = static_cast<float>(h % 13u) / 255.0f;
      image.at(x, y) = {0.3f + 0.4f * static_cast<float>(x) / 800.0f + grain, 0.35f + grain,
                        0.2f + 0.5f * static_cast<float>(y) / 600.0f};
    }
  }
  return image;
}

void BM_EncodePng(benchmark::State& state) {
  const standin::image::Image image = picture();
  std::string png;
  for (auto _ : state) {
    if (!standin::image::encodePng(image, png, static_cast<int>(state.range(0)))) state.SkipWithError("encoder failed");
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_EncodePng)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderWrite(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  const int cores = std::min(4, static_cast<int>(kb::allowedCores().size()));
  const fs::path dir = fs::temp_directory_path() / ("korvelin-render-write-" + std::to_string(::getpid()));
  const char* baselineCli = std::getenv("KORVELIN_BASELINE_CLI");
  const std::string tail = "render '" + std::string(KORVELIN_SOURCE_DIR) +
                           "/examples/boulder.json' --size 800x600 --samples 16 --threads " + std::to_string(cores) +
                           " -o '" + (dir / "r.png").string() + "'";
  std::vector<double> mine, baseline, ratio, tails, early;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      double a = 0, b = 0;
      for (int turn = 0; turn < 2; ++turn) {
        const bool ours = (turn + round) % 2 == 0;
        if (!ours && baselineCli == nullptr) continue;
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string cli = std::string("'") + (ours ? KORVELIN_CLI : baselineCli) + "' ";
        const kb::ChildRun r = kb::runChild(kb::pinnedTo(cores) + cli + tail, (dir / "err.txt").string());
        if (r.seconds < 0) {
          state.SkipWithError(("a korvelin render failed: " + r.err).c_str());
          fs::remove_all(dir);
          return;
        }
        if (ours) {
          a = r.seconds;
          mine.push_back(a);
          tails.push_back(kb::numberAfter(r.err, "the PNG was written "));
          early.push_back(kb::numberAfter(r.err, " after ("));
        } else {
          b = r.seconds;
          baseline.push_back(b);
        }
      }
      if (b > 0) ratio.push_back(a / b);
    }
    state.SetIterationTime(kb::spreadOf(mine).median);
  }
  fs::remove_all(dir);
  state.counters["cores"] = cores;
  state.counters["render_write_s"] = kb::spreadOf(mine).median;
  state.counters["tail_s"] = kb::spreadOf(tails).median;
  state.counters["early_bands"] = kb::spreadOf(early).median;
  if (!ratio.empty()) {
    const kb::Spread s = kb::spreadOf(ratio);
    state.counters["baseline_s"] = kb::spreadOf(baseline).median;
    state.counters["ratio"] = s.median;
    state.counters["ratio_min"] = s.least;
    state.counters["ratio_max"] = s.greatest;
  }
}
BENCHMARK(BM_RenderWrite)->Arg(7)->ArgName("rounds")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
