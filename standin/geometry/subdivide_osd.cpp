// The one adapter over OpenSubdiv (Far): uniform refinement for the subdivide command.
//
// The base level is handed to Far through a TopologyRefinerFactory specialised for our polygon
// list, so Far derives the edges once and the crease pass reads them back (each edge's two faces)
// to mark hard edges infinitely sharp, with no edge map of our own. The refiner's base level is
// built first and its counts checked against the budget before RefineUniform allocates anything.
// A refined topology is kept per thread and reused while the base topology and the settings stay
// the same (see TopologyCache); the budget is checked again on every request.
//
// Positions are interpolated with double weights (PrimvarRefinerReal<double>) level by level
// between two scratch buffers, the last level straight into the result's points. Far's default
// uniform ordering (orderVerticesFromFacesFirst = false) puts each level's vertex children first,
// in the order of their parents, which keeps the original points at indices 0..N-1. Face parents
// come from Far's face-uniform interpolation of the original face indices.
//
// UVWs are Far's one face-varying channel: corners of one point with the same UVW share a value
// (so a UV island is continuous inside), corners that differ are a seam. Island boundaries are
// refined linearly (FVAR_LINEAR_BOUNDARIES): both sides of a seam stay on the straight UV edge of
// their own island, a cube side keeps its square and a lat/long seam keeps u = 0 and u = 1 exact,
// while the inside of an island is smoothed like the positions.
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyRefinerFactory.h>
#include <opensubdiv/sdc/options.h>

#include <array>
#include <bit>
#include <cassert>
#include <limits>
#include <unordered_map>
#include <memory>
#include <numeric>

#include "standin/geometry/normals.h"
#include "standin/geometry/subdivide.h"

namespace standin::geometry {

namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

// What the factory reads: the cleaned polygons, and for the crease pass their normals.
struct BaseMesh {
  std::int32_t pointCount = 0;
  std::vector<Polygon> polygons;  // each with three distinct corners (c == d) or four
  bool creases = false;
  double creaseAngle = kPi;
  std::vector<Vec3> faceNormals;      // filled only when creases
  std::string* topologyError;  // first message Far reports while building the base level
  // The UVW channel: per corner of `polygons` (cornerCount() per polygon, in order) its value index.
  std::vector<int> uvwIndices;
  int uvwValueCount = 0;  // 0: no channel
};

// Position slots as Far's interpolation expects them (Clear / AddWithWeight), over plain Vec3 arrays.
struct SourcePoint {
  const Vec3& p;
};
struct SourcePoints {
  const Vec3* data;
  SourcePoint operator[](int i) const { return {data[i]}; }
};
// Far reads back face points it has just written to the target while it builds edge and vertex
// points, hence the second overload.
struct TargetPoint {
  Vec3& p;
  void Clear() { p = Vec3{}; }
  void add(const Vec3& source, double weight) {
    p.x += weight * source.x;
    p.y += weight * source.y;
    p.z += weight * source.z;
  }
  void AddWithWeight(const SourcePoint& source, double weight) { add(source.p, weight); }
  void AddWithWeight(const TargetPoint& source, double weight) { add(source.p, weight); }
};
struct TargetPoints {
  Vec3* data;
  TargetPoint operator[](int i) const { return {data[i]}; }
};

}  // namespace

}  // namespace standin::geometry

namespace OpenSubdiv {
namespace OPENSUBDIV_VERSION {
namespace Far {

using standin::geometry::BaseMesh;

template <>
bool TopologyRefinerFactory<BaseMesh>::resizeComponentTopology(TopologyRefiner& refiner, const BaseMesh& mesh) {
  setNumBaseVertices(refiner, mesh.pointCount);
  setNumBaseFaces(refiner, static_cast<int>(mesh.polygons.size()));
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    setNumBaseFaceVertices(refiner, static_cast<Index>(f), mesh.polygons[f].cornerCount());
  }
  return true;
}

template <>
bool TopologyRefinerFactory<BaseMesh>::assignComponentTopology(TopologyRefiner& refiner, const BaseMesh& mesh) {
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const standin::geometry::Polygon& p = mesh.polygons[f];
    IndexArray corners = getBaseFaceVertices(refiner, static_cast<Index>(f));
    for (int k = 0; k < corners.size(); ++k) corners[k] = p[k];
  }
  return true;
}

template <>
bool TopologyRefinerFactory<BaseMesh>::assignComponentTags(TopologyRefiner& refiner, const BaseMesh& mesh) {
  if (!mesh.creases) return true;
  const int edgeCount = getNumBaseEdges(refiner);
  for (Index e = 0; e < edgeCount; ++e) {
    const IndexArray faces = getBaseEdgeFaces(refiner, e);
    if (faces.size() != 2) continue;  // boundary and non-manifold edges follow the boundary rules
    const double angle = standin::geometry::angleBetween(mesh.faceNormals[faces[0]], mesh.faceNormals[faces[1]]);
    if (angle > mesh.creaseAngle) setBaseEdgeSharpness(refiner, e, Sdc::Crease::SHARPNESS_INFINITE);
  }
  return true;
}

template <>
bool TopologyRefinerFactory<BaseMesh>::assignFaceVaryingTopology(TopologyRefiner& refiner, const BaseMesh& mesh) {
  if (mesh.uvwValueCount == 0) return true;
  const int channel = createBaseFVarChannel(refiner, mesh.uvwValueCount);
  std::size_t next = 0;
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    IndexArray values = getBaseFaceFVarValues(refiner, static_cast<Index>(f), channel);
    for (int k = 0; k < values.size(); ++k) values[k] = mesh.uvwIndices[next++];
  }
  return true;
}

template <>
void TopologyRefinerFactory<BaseMesh>::reportInvalidTopology(TopologyError, const char* message, const BaseMesh& mesh) {
  if (mesh.topologyError->empty()) *mesh.topologyError = message;
}

}  // namespace Far
}  // namespace OPENSUBDIV_VERSION
}  // namespace OpenSubdiv

namespace standin::geometry {

namespace {

// A corner's UVW value is keyed by its point and the exact bits of its UVW.
struct UvwKey {
  std::int32_t point;
  std::uint64_t u, v, w;
  bool operator==(const UvwKey&) const = default;
};
struct UvwKeyHash {
  std::size_t operator()(const UvwKey& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.point) * 0x9e3779b97f4a7c15ull;
    for (const std::uint64_t x : {k.u, k.v, k.w}) {
      h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }
};
using UvwKeys = std::unordered_map<UvwKey, int, UvwKeyHash>;
UvwKey uvwKey(std::int32_t point, const Vec3& value) {
  const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d == 0.0 ? 0.0 : d); };
  return {point, bits(value.x), bits(value.y), bits(value.z)};
}

SubdivisionResult failure(std::string message) {
  SubdivisionResult result;
  result.error = std::move(message);
  return result;
}

Sdc::Options::VtxBoundaryInterpolation boundaryInterpolation(int mode) {
  switch (mode) {
    case 0: return Sdc::Options::VTX_BOUNDARY_NONE;
    case 2: return Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER;
    default: return Sdc::Options::VTX_BOUNDARY_EDGE_ONLY;
  }
}

// The refined topology of the last request on this thread, kept for the next one with the same
// base topology and settings (a generator rebuilding one shape with new points is the common case):
// the refiner's tables, the last level's quads and their face parents depend on the topology alone,
// so a repeat only interpolates the points and the UVWs again. One per thread keeps subdivide safe
// on several threads; a request with another topology replaces it.
struct TopologyCache {
  bool valid = false;
  bool smooth = true;
  int mode = 1;
  int levels = 0;
  std::int32_t pointCount = 0;
  std::vector<Polygon> polygons;
  std::vector<int> uvwIndices;
  int uvwValueCount = 0;
  bool creases = false;
  std::uint64_t creaseAngleBits = 0;
  std::vector<Vec3> faceNormals;
  SubdivisionCounts counts;
  std::unique_ptr<Far::TopologyRefiner> refiner;
  std::vector<Polygon> faces;            // of the last level
  std::vector<std::int32_t> faceParents;  // per face of the last level
  std::vector<int> cornerValues;          // per corner of the last level: its UVW value (with UVWs)
  // Interpolation buffers of the levels in between (and of the last level's UVW values), kept with
  // the topology so that a repeat allocates only its result.
  std::vector<Vec3> scratch[2];
};

bool sameBits(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  if (a.size() != b.size()) return false;
  const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (bits(a[i].x) != bits(b[i].x) || bits(a[i].y) != bits(b[i].y) || bits(a[i].z) != bits(b[i].z)) return false;
  }
  return true;
}

bool matches(const TopologyCache& c, const BaseMesh& base, const SubdivisionSettings& settings) {
  return c.valid && c.smooth == settings.smooth && c.mode == settings.mode && c.levels == settings.levels &&
         c.pointCount == base.pointCount && c.creases == base.creases &&
         (!base.creases || (c.creaseAngleBits == std::bit_cast<std::uint64_t>(base.creaseAngle) &&
                            sameBits(c.faceNormals, base.faceNormals))) &&
         c.uvwValueCount == base.uvwValueCount && c.polygons == base.polygons && c.uvwIndices == base.uvwIndices;
}

TopologyCache& topologyCache() {
  thread_local TopologyCache cache;
  return cache;
}

}  // namespace

SubdivisionResult subdivide(const Mesh& mesh, const SubdivisionSettings& settings) {
  if (settings.levels < 0) return failure(checkSubdivision({}, settings));
  if (std::string problem = validate(mesh); !problem.empty()) return failure("cannot subdivide: " + problem);
  if (mesh.points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      mesh.polygons.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return failure("cannot subdivide: the mesh is too large to index");
  }

  std::string topologyError;
  BaseMesh base{static_cast<std::int32_t>(mesh.points.size()), {}, false, settings.creaseAngle, {}, &topologyError, {}, 0};
  base.polygons.reserve(mesh.polygons.size());
  std::uint64_t corners = 0;
  const bool uvw = mesh.hasUvw();
  std::vector<Vec3> uvwValues;
  UvwKeys uvwKeys;
  if (uvw) base.uvwIndices.reserve(4 * mesh.polygons.size());
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    Polygon p;
    std::array<int, 4> from{};
    if (!canonicalPolygon(mesh.polygons[f], p, from)) {
      return failure("cannot subdivide: polygon " + std::to_string(f) +
                     " is degenerate (fewer than three distinct corners, or a corner repeated)");
    }
    corners += static_cast<std::uint64_t>(p.cornerCount());
    base.polygons.push_back(p);
    if (!uvw) continue;
    for (int k = 0; k < p.cornerCount(); ++k) {
      const Vec3& value = mesh.uvw[4 * f + static_cast<std::size_t>(from[static_cast<std::size_t>(k)])];
      const auto [it, inserted] = uvwKeys.try_emplace(uvwKey(p[k], value), static_cast<int>(uvwValues.size()));
      if (inserted) uvwValues.push_back(value);
      base.uvwIndices.push_back(it->second);
    }
  }
  base.uvwValueCount = static_cast<int>(uvwValues.size());

  if (settings.levels == 0 || base.polygons.empty()) {
    // Nothing to refine: points are their own children (also at every level of a mesh without
    // polygons), polygons their own parents.
    if (std::string problem = checkSubdivision({mesh.points.size(), 0, 0, 0}, settings); !problem.empty()) {
      return failure(problem);
    }
    SubdivisionResult result;
    result.mesh = mesh;
    result.faceParents.resize(mesh.polygons.size());
    std::iota(result.faceParents.begin(), result.faceParents.end(), 0);
    return result;
  }

  base.creases = settings.smooth && settings.creaseAngle < kPi;
  if (base.creases) {
    base.faceNormals.reserve(base.polygons.size());
    for (const Polygon& p : base.polygons) base.faceNormals.push_back(faceNormal(mesh.points, p));
  }

  TopologyCache& cache = topologyCache();
  if (!matches(cache, base, settings)) {
    cache = TopologyCache{};
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(boundaryInterpolation(settings.mode));
    options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_BOUNDARIES);
    using Factory = Far::TopologyRefinerFactory<BaseMesh>;
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(base, Factory::Options(settings.smooth ? Sdc::SCHEME_CATMARK : Sdc::SCHEME_BILINEAR, options)));
    if (!refiner) {
      return failure("cannot subdivide: the mesh's topology is not usable" +
                     (topologyError.empty() ? std::string() : " (" + topologyError + ")"));
    }
    const Far::TopologyLevel& level0 = refiner->GetLevel(0);
    const SubdivisionCounts counts{static_cast<std::uint64_t>(level0.GetNumVertices()),
                                   static_cast<std::uint64_t>(level0.GetNumEdges()),
                                   static_cast<std::uint64_t>(level0.GetNumFaces()), corners, base.uvwValueCount > 0};
    if (std::string problem = checkSubdivision(counts, settings); !problem.empty()) return failure(problem);

    const int levels = settings.levels;
    Far::TopologyRefiner::UniformOptions uniform(levels);
    uniform.orderVerticesFromFacesFirst = false;  // vertex children first: original points keep 0..N-1
    uniform.fullTopologyInLastLevel = false;
    refiner->RefineUniform(uniform);

    // Faces of the last level (all quads) and, through every level, their original polygon.
    const Far::TopologyLevel& last = refiner->GetLevel(levels);
    const int faceCount = last.GetNumFaces();
    std::vector<Polygon> faces(static_cast<std::size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
      const Far::ConstIndexArray v = last.GetFaceVertices(f);
      assert(v.size() == 4 && "uniform refinement makes quads");
      faces[static_cast<std::size_t>(f)] = quad(v[0], v[1], v[2], v[3]);
    }
    const Far::PrimvarRefinerReal<double> primvars(*refiner);
    std::vector<std::int32_t> parents, children;
    parents.reserve(static_cast<std::size_t>(faceCount));
    children.reserve(static_cast<std::size_t>(faceCount));
    parents.resize(base.polygons.size());
    std::iota(parents.begin(), parents.end(), 0);
    for (int l = 1; l <= levels; ++l) {
      children.resize(static_cast<std::size_t>(refiner->GetLevel(l).GetNumFaces()));
      const std::int32_t* from = parents.data();
      std::int32_t* to = children.data();
      primvars.InterpolateFaceUniform(l, from, to);
      parents.swap(children);
    }

    cache.smooth = settings.smooth;
    cache.mode = settings.mode;
    cache.levels = levels;
    cache.pointCount = base.pointCount;
    cache.polygons = base.polygons;
    cache.uvwIndices = base.uvwIndices;
    cache.uvwValueCount = base.uvwValueCount;
    cache.creases = base.creases;
    cache.creaseAngleBits = std::bit_cast<std::uint64_t>(base.creaseAngle);
    cache.faceNormals = base.faceNormals;
    cache.counts = counts;
    cache.refiner = std::move(refiner);
    cache.faces = std::move(faces);
    cache.faceParents = std::move(parents);
    if (base.uvwValueCount > 0) {
      cache.cornerValues.resize(4 * static_cast<std::size_t>(faceCount));
      for (int f = 0; f < faceCount; ++f) {
        const Far::ConstIndexArray values = last.GetFaceFVarValues(f, 0);
        for (int k = 0; k < 4; ++k) cache.cornerValues[4 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)] = values[k];
      }
    }
    cache.valid = true;
  } else if (std::string problem = checkSubdivision(cache.counts, settings); !problem.empty()) {
    return failure(problem);
  }

  const Far::TopologyRefiner& refiner = *cache.refiner;
  const int levels = settings.levels;
  const Far::TopologyLevel& last = refiner.GetLevel(levels);
  SubdivisionResult result;
  result.mesh.points.resize(static_cast<std::size_t>(last.GetNumVertices()));

  // Positions: level l - 1 -> level l, alternating between two scratch buffers; the last level
  // goes straight into the result.
  const Far::PrimvarRefinerReal<double> primvars(refiner);
  std::vector<Vec3>* scratch = cache.scratch;
  const Vec3* source = mesh.points.data();
  for (int l = 1; l <= levels; ++l) {
    Vec3* target = result.mesh.points.data();
    if (l < levels) {
      std::vector<Vec3>& buffer = scratch[l % 2];
      const auto size = static_cast<std::size_t>(refiner.GetLevel(l).GetNumVertices());
      if (buffer.size() < size) buffer.resize(size);
      target = buffer.data();
    }
    const SourcePoints from{source};
    TargetPoints to{target};
    primvars.Interpolate(l, from, to);
    source = target;
  }
  result.mesh.polygons = cache.faces;
  result.faceParents = cache.faceParents;

  // UVWs: the channel level by level like the positions, through the same two buffers, then read
  // per corner of the last level.
  if (base.uvwValueCount > 0) {
    const Vec3* from = uvwValues.data();
    for (int l = 1; l <= levels; ++l) {
      std::vector<Vec3>& buffer = scratch[l % 2];
      const auto size = static_cast<std::size_t>(refiner.GetLevel(l).GetNumFVarValues(0));
      if (buffer.size() < size) buffer.resize(size);
      const SourcePoints src{from};
      TargetPoints dst{buffer.data()};
      primvars.InterpolateFaceVarying(l, src, dst, 0);
      from = buffer.data();
    }
    result.mesh.uvw.resize(cache.cornerValues.size());
    for (std::size_t c = 0; c < cache.cornerValues.size(); ++c) {
      result.mesh.uvw[c] = from[static_cast<std::size_t>(cache.cornerValues[c])];
    }
  }
  return result;
}

}  // namespace standin::geometry
