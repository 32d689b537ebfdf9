/*
 * Flattens the mesh into face counts and corner indices, refines that topology first, then
 * computes positions level by level. All levels sit back to back in one buffer, so each pass reads
 * one block and writes the next.
 */
#include "bench/support/osd_reference.h"

#include <benchmark/benchmark.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <memory>
#include <vector>

namespace korvelin::bench {
namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

// The tutorial vertex: a position that Far's interpolation accumulates into.
struct Vertex {
  double p[3];
  // Interpolation clears each target point before adding its weighted sources, so sums start from
  // zero.
  void Clear() { p[0] = p[1] = p[2] = 0.0; }
  void AddWithWeight(const Vertex& src, double w) {
    p[0] += w * src.p[0];
    p[1] += w * src.p[1];
    p[2] += w * src.p[2];
  }
};

}  // namespace

std::size_t refineWithOpenSubdiv(const standin::geometry::Mesh& mesh, int levels) {
  std::vector<int> counts, indices;
  counts.reserve(mesh.polygons.size());
  for (const standin::geometry::Polygon& p : mesh.polygons) {
    counts.push_back(p.cornerCount());
    for (int k = 0; k < p.cornerCount(); ++k) indices.push_back(p[k]);
  }
  Far::TopologyDescriptor descriptor;
  descriptor.numVertices = static_cast<int>(mesh.points.size());
  descriptor.numFaces = static_cast<int>(mesh.polygons.size());
  // The descriptor only borrows these arrays, so both vectors must stay alive and unresized until
  // Create returns.
  descriptor.numVertsPerFace = counts.data();
  descriptor.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  std::unique_ptr<Far::TopologyRefiner> refiner(
      Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_CATMARK, options)));
  if (!refiner) return 0;
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));

  // Holds every level, the base included: a cube refined twice needs 8 + 26 + 98 = 132 entries.
  std::vector<Vertex> buffer(static_cast<std::size_t>(refiner->GetNumVerticesTotal()));
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    buffer[i] = {{mesh.points[i].x, mesh.points[i].y, mesh.points[i].z}};
  }
  Vertex* source = buffer.data();
  const Far::PrimvarRefinerReal<double> primvars(*refiner);
  for (int level = 1; level <= levels; ++level) {
    // The target starts right after the previous level's points; for that cube, at offsets 8 and
    // then 34.
    Vertex* target = source + refiner->GetLevel(level - 1).GetNumVertices();
    primvars.Interpolate(level, source, target);
    source = target;
  }
  // Keeps the otherwise unread positions from being optimised away.
  benchmark::DoNotOptimize(source);
  return static_cast<std::size_t>(refiner->GetLevel(levels).GetNumVertices());
}

}  // namespace korvelin::bench
