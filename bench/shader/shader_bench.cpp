// What one Korvelin Shader sample costs as the renderer meets it: the built module, loaded by the
// stand-in host, sampled through its entry point on one thread and on many; and beside it, in the
// same run, each part of a sample called alone through the same tables the module calls:
//
//   Noise1, Noise2   the module's two host noise shaders (sample_shader)
//   Turbulence       the host turbulence at the scaled point, five octaves, absolute
//   Gradient         PrepareRenderData + CalcGradientPixel + free_render_data of the colour gradient
//   NoNoise          a whole sample with the noise shaders refused by the host: turbulence, gradient
//                    and the adjustments; the adjustments are what it costs beyond those two
//
// Samples walk a fixed array of points in a rock-sized box, so nothing can be hoisted. After the
// runs a table prints the medians (run with --benchmark_repetitions) and the ratios that matter:
// one sample against its three noise calls, and samples per second on all threads against one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/abi/kh_gradient.h"
#include "source/korvelin.h"
#include "standin/materials/ids.h"
#include "standin/materials/shader.h"
#include "standin/plugins/tables/tables.h"
#include "standin/scene/document.h"
#include "standin/util/cores.h"

namespace {

using standin::Vec3;
using standin::scene::Node;
namespace tables = standin::plugins::tables;

constexpr size_t kPointCount = 4096;  // a power of two

const std::vector<KhSample>& samples() {
  static const std::vector<KhSample> s = [] {
    std::mt19937_64 rng(20260301);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<KhSample> out;
    for (size_t i = 0; i < kPointCount; ++i) {
      out.push_back(standin::materials::makeSample({u(rng), u(rng), u(rng)}, {0, 0, 1}));
    }
    return out;
  }();
  return s;
}

// A host with the module loaded and one prepared Korvelin Shader in a material. `refuseNoise`: the
// host refuses noise shaders, so the module samples without them.
class Loaded {
 public:
  explicit Loaded(bool refuseNoise) : host_(options(refuseNoise)) {
    std::string error;
    if (!host_.loadPlugins(std::string(KORVELIN_PLUGIN_DIR), error)) {
      std::fprintf(stderr, "shader_bench: %s\n", error.c_str());
      std::exit(1);
    }
    Node* material = document_.materials().insertChild(host_.kinds().create(standin::materials::kStandardMaterial));
    shader_ = material->insertChild(host_.kinds().create(KORVELIN_SHADER_ID));
    KhRenderSetup setup{sizeof(KhRenderSetup), reinterpret_cast<KhDocument*>(&document_), 0.0, 640, 480};
    if (shader_ == nullptr || standin::materials::prepareShader(*shader_, &setup) != 0) {
      std::fprintf(stderr, "shader_bench: cannot prepare the shader\n");
      std::exit(1);
    }
  }
  ~Loaded() { standin::materials::releaseShader(*shader_); }

  const Node& shader() const { return *shader_; }
  // The module's render record (public members of its instance); read without the sanitizer's
  // dynamic type check, since the class's type information stays hidden in the module file.
  __attribute__((no_sanitize("vptr"))) KhNode* noise(int which) const {
    const auto* k = static_cast<const KorvelinShader*>(static_cast<host::NodePlugin*>(shader_->instance()));
    return which == 1 ? k->noise1 : k->noise2;
  }
  __attribute__((no_sanitize("vptr"))) double noise2Scale() const {
    return static_cast<const KorvelinShader*>(static_cast<host::NodePlugin*>(shader_->instance()))->noise2Scale;
  }
  __attribute__((no_sanitize("vptr"))) const KhGradient* colourGradient() const {
    return static_cast<const KorvelinShader*>(static_cast<host::NodePlugin*>(shader_->instance()))->colourGradient;
  }

 private:
  static standin::plugins::HostOptions options(bool refuseNoise) {
    standin::plugins::HostOptions o;
    o.echoLog = false;
    if (refuseNoise) o.refusedNodeTypes = {standin::materials::kNoiseShader};
    return o;
  }
  standin::plugins::Host host_;
  standin::scene::Document document_;
  Node* shader_ = nullptr;
};

// One loaded host at a time (the tables serve the Host constructed last). Made and swapped on the
// main thread only: main makes the first before any benchmark runs, the threaded one reads it.
std::unique_ptr<Loaded> current;
bool currentRefuses = false;

Loaded& loaded(bool refuseNoise) {
  if (!current || currentRefuses != refuseNoise) {
    current.reset();
    current = std::make_unique<Loaded>(refuseNoise);
    currentRefuses = refuseNoise;
  }
  return *current;
}

void BM_Sample(benchmark::State& state) {
  const Node& shader = loaded(false).shader();
  const auto& s = samples();
  size_t i = static_cast<size_t>(state.thread_index()) * 613;
  for (auto _ : state) {
    benchmark::DoNotOptimize(standin::materials::sampleShader(shader, s[i++ & (kPointCount - 1)]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SampleNoNoise(benchmark::State& state) {
  const Node& shader = loaded(true).shader();
  const auto& s = samples();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(standin::materials::sampleShader(shader, s[i++ & (kPointCount - 1)]));
  state.SetItemsProcessed(state.iterations());
}

void sampleNoise(benchmark::State& state, KhNode* noise) {
  const KhShadingTable& t = tables::shadingTable();
  const auto& s = samples();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.sample_shader(noise, &s[i++ & (kPointCount - 1)]));
  state.SetItemsProcessed(state.iterations());
}
void BM_Noise1(benchmark::State& state) { sampleNoise(state, loaded(false).noise(1)); }
void BM_Noise2(benchmark::State& state) { sampleNoise(state, loaded(false).noise(2)); }

void BM_Turbulence(benchmark::State& state) {
  const double scale = loaded(false).noise2Scale();
  const KhShadingTable& t = tables::shadingTable();
  const auto& s = samples();
  size_t i = 0;
  for (auto _ : state) {
    const KhVector p = s[i++ & (kPointCount - 1)].p;
    benchmark::DoNotOptimize(t.turbulence({p.x * scale, p.y * scale, p.z * scale}, 5.0, true));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Gradient(benchmark::State& state) {
  const KhGradient* gradient = loaded(false).colourGradient();
  const KhGradientLibrary& g = tables::gradientLibrary();
  const KhRenderSetup setup{sizeof(KhRenderSetup), nullptr, 0.0, 0, 0};
  const auto& s = samples();
  size_t i = 0;
  for (auto _ : state) {
    KhString* error = nullptr;
    KhGradientRender* r = g.PrepareRenderData(gradient, &setup, &error);
    benchmark::DoNotOptimize(g.CalcGradientPixel(r, 0.5 + 0.5 * s[i++ & (kPointCount - 1)].p.x));
    g.free_render_data(r);
  }
  state.SetItemsProcessed(state.iterations());
}

const int kCores = standin::util::usableCores();

BENCHMARK(BM_Noise1);
BENCHMARK(BM_Noise2);
BENCHMARK(BM_Turbulence);
BENCHMARK(BM_Gradient);
BENCHMARK(BM_Sample)->ThreadRange(1, kCores)->UseRealTime();
BENCHMARK(BM_SampleNoNoise);

// Keeps the median (or the only) run of each benchmark and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (!median && !single) continue;
      const double ns = r.GetAdjustedRealTime();  // per iteration, in the benchmark's unit (ns)
      const auto items = r.counters.find("items_per_second");
      const std::string name = r.run_name.function_name;
      if (r.threads <= 1) nsPerItem_[name] = ns;
      if (items != r.counters.end()) itemsPerSecond_[name + "/" + std::to_string(r.threads)] = items->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ns = [&](const char* n) { return nsPerItem_.count(n) ? nsPerItem_[n] : 0.0; };
    const double n1 = ns("BM_Noise1"), n2 = ns("BM_Noise2"), turb = ns("BM_Turbulence"), grad = ns("BM_Gradient");
    const double sample = ns("BM_Sample"), noNoise = ns("BM_SampleNoNoise");
    if (sample <= 0.0 || n1 <= 0.0) return;
    const double noiseCalls = n1 + n2 + turb;
    std::printf("\none sample, split into its parts (ns, one thread):\n");
    std::printf("  noise shader 1        %8.1f\n", n1);
    std::printf("  noise shader 2        %8.1f\n", n2);
    std::printf("  turbulence            %8.1f\n", turb);
    std::printf("  gradient prep+lookup  %8.1f\n", grad);
    std::printf("  adjustments and glue  %8.1f   (sample without noise shaders − turbulence − gradient)\n",
                noNoise - turb - grad);
    std::printf("  whole sample          %8.1f\n", sample);
    std::printf("sample / its three noise calls = %.3f   (target <= 1.3)\n", sample / noiseCalls);
    const std::string one = "BM_Sample/1";
    const std::string all = "BM_Sample/" + std::to_string(kCores);
    if (itemsPerSecond_.count(one) && itemsPerSecond_.count(all)) {
      const double scaling = itemsPerSecond_[all] / itemsPerSecond_[one];
      std::printf("samples/s: %.3g on 1 thread, %.3g on %d threads: %.2f x (target >= %.1f = 0.8 x %d cores)\n",
                  itemsPerSecond_[one], itemsPerSecond_[all], kCores, scaling, 0.8 * kCores, kCores);
    }
  }

 private:
  std::map<std::string, double> nsPerItem_;
  std::map<std::string, double> itemsPerSecond_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  loaded(false);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  current.reset();  // the document and the module go before static destruction
  return 0;
}
