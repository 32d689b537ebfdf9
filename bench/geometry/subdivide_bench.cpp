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
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <vector>

#include "standin/geometry/neighbours.h"
#include "standin/geometry/primitives.h"
#include "standin/geometry/subdivide.h"

namespace {

using namespace standin;
using namespace standin::geometry;
namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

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

// The tutorial vertex: a position that Far's interpolation accumulates into.
struct Vertex {
  double p[3];
  void Clear() { p[0] = p[1] = p[2] = 0.0; }
  void AddWithWeight(const Vertex& src, double w) {
    p[0] += w * src.p[0];
    p[1] += w * src.p[1];
    p[2] += w * src.p[2];
  }
};

void BM_OpenSubdivReference(benchmark::State& state) {
  const Mesh cube = makeCube({});
  std::vector<int> counts(cube.polygons.size(), 4);
  std::vector<int> indices;
  for (const Polygon& p : cube.polygons) indices.insert(indices.end(), {p.a, p.b, p.c, p.d});
  const int levels = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = static_cast<int>(cube.points.size());
    descriptor.numFaces = static_cast<int>(cube.polygons.size());
    descriptor.numVertsPerFace = counts.data();
    descriptor.vertIndicesPerFace = indices.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    Far::TopologyRefiner* refiner = Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_CATMARK, options));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));

    std::vector<Vertex> buffer(static_cast<std::size_t>(refiner->GetNumVerticesTotal()));
    for (std::size_t i = 0; i < cube.points.size(); ++i) buffer[i] = {{cube.points[i].x, cube.points[i].y, cube.points[i].z}};
    Vertex* source = buffer.data();
    const Far::PrimvarRefinerReal<double> primvars(*refiner);
    for (int level = 1; level <= levels; ++level) {
      Vertex* target = source + refiner->GetLevel(level - 1).GetNumVertices();
      primvars.Interpolate(level, source, target);
      source = target;
    }
    benchmark::DoNotOptimize(source);
    delete refiner;
  }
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
