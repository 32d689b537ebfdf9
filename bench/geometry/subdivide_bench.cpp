// Subdivision of a 1-segment cube, levels 4..7: our subdivide (validation, polygon checks, refine,
// positions, result Mesh with face parents) against OpenSubdiv's own plain path for the same
// cube (descriptor, refiner, RefineUniform, position interpolation with double weights into one
// buffer, as in its tutorials). Same scheme (Catmull-Clark), same boundary rule, same arithmetic
// (double). Then building the neighbours of the level-7 cube.
//
// Run (medians of 15 repetitions, both peers in one process, repetitions interleaved at random so
// that the shared machine's drifting load falls on both alike):
//   standin_geometry_bench --benchmark_repetitions=15
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "bench/support/osd_reference.h"
#include "standin/geometry/neighbours.h"
#include "standin/geometry/primitives.h"
#include "standin/geometry/subdivide.h"

namespace {

using namespace standin;
using namespace standin::geometry;

void BM_Subdivide(benchmark::State& state) {
  const Mesh cube = makeCube({});
  SubdivisionSettings settings;
  settings.levels = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SubdivisionResult result = subdivide(cube, settings);
    if (!result.ok()) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result.mesh.points.data());
    benchmark::DoNotOptimize(result.faceParents.data());
  }
  state.counters["faces"] = static_cast<double>(subdivide(cube, settings).mesh.polygons.size());
}

void BM_OpenSubdivReference(benchmark::State& state) {
  const Mesh cube = makeCube({});
  const int levels = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(korvelin::bench::refineWithOpenSubdiv(cube, levels));
}

void BM_Neighbours(benchmark::State& state) {
  SubdivisionSettings settings;
  settings.levels = 7;
  const Mesh mesh = subdivide(makeCube({}), settings).mesh;
  for (auto _ : state) {
    const Neighbours neighbours(static_cast<std::int32_t>(mesh.points.size()), mesh.polygons);
    benchmark::DoNotOptimize(neighbours.indices().data());
  }
  state.counters["points"] = static_cast<double>(mesh.points.size());
}

}  // namespace

BENCHMARK(BM_Subdivide)->DenseRange(4, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSubdivReference)->DenseRange(4, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neighbours)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
