/*
 * Turns one object's mesh and material into texture maps, working in texel space. The mesh's
 * polygons are split into UV triangles and listed by texel row; if polygons of the object cover
 * the same place, the islands are packed apart and the triangles are built again from the new UVs.
 * Rows are then shaded in parallel: a row first settles which triangle owns which sample point,
 * then averages colour, relief normal, height and occlusion over the covered points. Height is
 * scaled to 16 bits once the rows are finished, because its range is unknown before then, and
 * padding comes last because it spreads finished texels outward.
 */
#include "standin/bake/bake.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <cstdio>

#include "standin/bake/atlas.h"
#include "standin/materials/shader.h"
#include "standin/render/embree_scene.h"
#include "standin/render/tiles.h"

namespace standin::bake {
namespace {


// One UV triangle: its polygon, corners and what rasterising and shading it needs.
struct Triangle {
  std::int32_t polygon = 0;
  // Corner slots of the polygon (0 to 3), not point indices; the second half of a quad holds 0, 2,
  // 3. They also index per-corner arrays as 4 · polygon + corner.
  int corner[3] = {0, 1, 2};
  Vec3 p[3];         // mesh space
  Vec3 n[3];         // corner normals, unit
  double tx[3], ty[3];  // texel coordinates (u·size, v·size)
  // The sign is kept on purpose: it cancels the sign of the edge products in claimRow, so the
  // weights are positive inside a triangle of either winding, mirrored UVs included.
  double inverseArea = 0.0;  // 1 / (twice the signed texel-space area)
  Vec3 tangent, bitangent;   // tangent frame of the face (see tangentFrame)
  // Used as the step of the finite differences that turn relief height into a normal, so the slope
  // is measured at the resolution of the map.
  double stepU = 0.0, stepV = 0.0;  // one texel's length on the surface along u and v
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// The x range of the triangle within texel row y (the band y .. y + 1), widened a little so that
// the points on its edges stay in; false when it does not reach the row.
bool rowSpan(const Triangle& t, int y, double& left, double& right) {
  constexpr double margin = 1e-5;
  const double y0 = y - margin, y1 = y + 1 + margin;
  // Starts as an empty interval; if no corner or crossing narrows it, left stays above right and
  // the function reports that the row is missed.
  left = std::numeric_limits<double>::infinity();
  right = -left;
  for (int k = 0; k < 3; ++k) {
    const double ax = t.tx[k], ay = t.ty[k], bx = t.tx[(k + 1) % 3], by = t.ty[(k + 1) % 3];
    if (ay >= y0 && ay <= y1) {
      left = std::min(left, ax);
      right = std::max(right, ax);
    }
    // Where the edge crosses the band's bottom and top.
    for (const double edge : {y0, y1}) {
      // Skips an edge with both ends on the same side of the line. That includes horizontal edges,
      // so the division below never has by equal to ay. For corners (0,0), (4,0), (0,4) and row 1,
      // the slanted edge crosses at x = 3 and x = 2 and the vertical one at 0, giving a span of
      // about 0 to 3.
      if ((ay < edge) == (by < edge)) continue;
      const double x = ax + (bx - ax) * ((edge - ay) / (by - ay));
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (!(left <= right)) return false;
  left -= margin;
  right += margin;
  return true;
}

// One texel point a triangle covers.
struct Claim {
  // Index into the bake's triangle list; -1 marks a point that no triangle has taken.
  std::int32_t triangle = -1;
  // The weight of corner 0 is not stored; it is 1 - b1 - b2.
  double b1 = 0.0, b2 = 0.0;  // barycentric weights of corners 1 and 2
  double inside = 0.0;        // the smallest weight, > 0 inside
};

// Scrambles 64 bits using wrapping unsigned arithmetic. It keeps no state, so a ray direction
// derived from it depends on the texel, sample and ray number and not on which thread does the
// work.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
// result lies in 0 .. 1 and never reaches 1.
double unit(std::uint64_t h) { return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0); }

// The k-th of n points in a texel (0..1 each way): the centre for one, else the R2 sequence.
void samplePoint(int k, int n, double& x, double& y) {
  if (n == 1) {
    x = y = 0.5;
    return;
  }
  constexpr double a1 = 0.7548776662466927, a2 = 0.5698402909980532;
  // With k = 0 the point is (0.2549, 0.0698): 0.5 + 0.7549 and 0.5 + 0.5698, each with the whole
  // part dropped.
  x = std::fmod(0.5 + a1 * (k + 1), 1.0);
  y = std::fmod(0.5 + a2 * (k + 1), 1.0);
}

// Encodes a linear value with the sRGB curve. The negated test sends NaN to 0 along with negative
// values. Linear 0.5 becomes about 0.7354 and so byte 188.
std::uint8_t toSrgbByte(double linear) {
  if (!(linear > 0.0)) return 0;
  if (linear >= 1.0) return 255;
  const double s = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(s * 255.0));
}
// Like toSrgbByte but without the curve. An input of 0.5 gives 127.5, which lround takes away from
// zero to 128, the same byte that the neutral normal uses for its x and y.
std::uint8_t toUnitByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0));
}

// The relief's height at a surface point; 0 where a shader gives no finite value.
double heightAt(const std::vector<render::ReliefLayer>& relief, const Vec3& p, const Vec3& n, int32_t thread) {
  const double h = render::reliefHeight(relief, p, n, thread);
  return std::isfinite(h) ? h : 0.0;
}

// Fills texels without coverage from their covered (or already filled) neighbours, one ring of
// texels per pass, `passes` passes; `channels` values per texel. `filled` starts as the coverage.
// Texels still empty after that take `neutral`. Each pass looks only at the empty texels next to a
// filled one (the front), kept row by row, so its cost follows the front, not the whole map.
template <typename T>
void dilate(std::vector<T>& map, int channels, int size, std::vector<std::uint8_t> filled, int passes, int threads,
            const T* neutral) {
  // Widens to size_t before multiplying, so the offset of a row is not computed in int.
  const auto row = [size](int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(size); };
  const auto nextToFilled = [&](int x, int y) {
    for (int ny = std::max(0, y - 1); ny <= std::min(size - 1, y + 1); ++ny) {
      for (int nx = std::max(0, x - 1); nx <= std::min(size - 1, x + 1); ++nx) {
        if (filled[row(ny) + static_cast<std::size_t>(nx)]) return true;
      }
    }
    return false;
  };
  // Front, newly filled positions and their values are held per row, so that a thread working on
  // row y writes to that row's vectors and needs no lock.
  std::vector<std::vector<int>> front(static_cast<std::size_t>(size)), done(static_cast<std::size_t>(size));
  std::vector<std::vector<T>> values(static_cast<std::size_t>(size));
  if (passes > 0) {
    render::parallelItems(size, threads, [&](int y, int) {
      for (int x = 0; x < size; ++x) {
        if (!filled[row(y) + static_cast<std::size_t>(x)] && nextToFilled(x, y)) front[static_cast<std::size_t>(y)].push_back(x);
      }
    });
  }
  for (int pass = 0; pass < passes; ++pass) {
    std::atomic<bool> changed{false};
    // Each front texel takes the mean of its filled neighbours, read before this pass fills any.
    render::parallelItems(size, threads, [&](int y, int) {
      std::vector<int>& d = done[static_cast<std::size_t>(y)];
      std::vector<T>& v = values[static_cast<std::size_t>(y)];
      d.clear();
      v.clear();
      for (const int x : front[static_cast<std::size_t>(y)]) {
        // Room for four values, so channels must not exceed 4.
        double sum[4] = {0, 0, 0, 0};
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
            const std::size_t from = row(ny) + static_cast<std::size_t>(nx);
            // The coverage and the map are only read in this phase. Writing here would let a
            // texel's result depend on which neighbours another thread had already finished.
            if (!filled[from]) continue;
            for (int c = 0; c < channels; ++c) sum[c] += map[from * channels + c];
            ++count;
          }
        }
        if (count == 0) continue;
        d.push_back(x);
        for (int c = 0; c < channels; ++c) v.push_back(static_cast<T>(std::lround(sum[c] / count)));
      }
      if (!d.empty()) changed.store(true, std::memory_order_relaxed);
    });
    // Stops early when a pass fills nothing, as happens when the map is full or when nothing was
    // covered to begin with; later passes could not differ.
    if (!changed.load()) break;
    // The second phase writes what the first one worked out. The values lie in the order of the
    // row's done list, channels entries per texel.
    render::parallelItems(size, threads, [&](int y, int) {
      const std::vector<int>& d = done[static_cast<std::size_t>(y)];
      const std::vector<T>& v = values[static_cast<std::size_t>(y)];
      for (std::size_t i = 0; i < d.size(); ++i) {
        const std::size_t at = row(y) + static_cast<std::size_t>(d[i]);
        for (int c = 0; c < channels; ++c) map[at * channels + c] = v[i * static_cast<std::size_t>(channels) + c];
        filled[at] = 1;
      }
    });
    if (pass + 1 == passes) break;
    // The next front: the empty neighbours of the texels this pass filled.
    render::parallelItems(size, threads, [&](int y, int) {
      std::vector<int>& f = front[static_cast<std::size_t>(y)];
      f.clear();
      // Row y gathers from the fills of rows y - 1 to y + 1 and writes its own list alone. Looking
      // at new fills is enough: a texel beside an older filled one was already in the previous
      // front and has been filled by now.
      for (int ny = std::max(0, y - 1); ny <= std::min(size - 1, y + 1); ++ny) {
        for (const int x : done[static_cast<std::size_t>(ny)]) {
          for (int nx = std::max(0, x - 1); nx <= std::min(size - 1, x + 1); ++nx) {
            if (!filled[row(y) + static_cast<std::size_t>(nx)]) f.push_back(nx);
          }
        }
      }
      // An empty texel can touch several new fills and be added more than once; without removing
      // duplicates it would be averaged and stored repeatedly.
      std::sort(f.begin(), f.end());
      f.erase(std::unique(f.begin(), f.end()), f.end());
    });
  }
  render::parallelItems(size, threads, [&](int y, int) {
    for (std::size_t at = row(y), end = at + static_cast<std::size_t>(size); at < end; ++at) {
      if (filled[at]) continue;
      for (int c = 0; c < channels; ++c) map[at * channels + c] = neutral[c];
    }
  });
}

}  // namespace

// Returns the first complaint, or an empty string when the options are usable. bakeObject calls it
// before sizing any array from them.
std::string checkOptions(const BakeOptions& o) {
  if (o.size < kMinTextureSize || o.size > kMaxTextureSize) {
    return "--texture-size " + std::to_string(o.size) + " is out of range (" + std::to_string(kMinTextureSize) +
           " .. " + std::to_string(kMaxTextureSize) + ")";
  }
  if (o.samples < 1 || o.samples > 256) return "--samples " + std::to_string(o.samples) + " is out of range (1 .. 256)";
  if (o.aoSamples < 0 || o.aoSamples > 1024) {
    return "--ao-samples " + std::to_string(o.aoSamples) + " is out of range (0 .. 1024)";
  }
  // The negated comparison also rejects NaN. A distance of 0 is allowed and makes bakeObject
  // derive the reach from the object's size.
  if (!(o.aoDistance >= 0.0) || !std::isfinite(o.aoDistance)) return "the occlusion distance must be finite and >= 0";
  // A padding of -1 asks for a width derived from the texture size; 0 means no padding at all.
  if (o.padding < -1 || o.padding > o.size) return "--padding " + std::to_string(o.padding) + " is out of range";
  return "";
}

// Solves the two edge equations e = dPdu · du + dPdv · dv for the surface directions of growing u
// and v. The outputs are written only on success. For points (0,0,0), (2,0,0), (0,3,0) with UVs
// (0,0), (1,0), (0,1) and normal +z, dPdu is (2,0,0) and dPdv is (0,3,0); the tangent is +x, the
// handedness -1 and the bitangent -y.
bool tangentFrame(const Vec3 p[3], const Vec3 uv[3], const Vec3& normal, Vec3& tangent, Vec3& bitangent,
                  double& handedness) {
  const Vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
  const double du1 = uv[1].x - uv[0].x, dv1 = uv[1].y - uv[0].y;
  const double du2 = uv[2].x - uv[0].x, dv2 = uv[2].y - uv[0].y;
  const double det = du1 * dv2 - du2 * dv1;
  // The UVs enclose no area, or are NaN, so the equations have no single solution.
  if (!(std::fabs(det) > 1e-300)) return false;
  const Vec3 dPdu = (e1 * dv2 - e2 * dv1) / det;
  const Vec3 dPdv = (e2 * du1 - e1 * du2) / det;
  const Vec3 n = normalize(normal);
  // Removes the part along the normal, so the tangent lies in the plane perpendicular to it.
  // Nothing is left when dPdu runs parallel to the normal, which the next test catches.
  const Vec3 t = normalize(dPdu - n * dot(n, dPdu));
  if (length(t) == 0.0) return false;
  // v grows downward over the texel rows, so the image's up direction is against dPdv.
  const Vec3 up = dPdv * -1.0;  // image up
  const Vec3 b = cross(n, t);
  // The cross product alone gives a fixed orientation. The sign turns the bitangent toward image
  // up, which differs between mirrored and unmirrored UVs.
  handedness = dot(b, up) < 0.0 ? -1.0 : 1.0;
  tangent = t;
  bitangent = b * handedness;
  return true;
}

// Length of the surface stretch that one texel covers in each direction. A side of length 2 laid
// over the full width of a 1024 texture gives 2 / 1024, about 0.00195. Both lengths are 0 where
// the UVs enclose no area.
void texelLengths(const Vec3 p[3], const Vec3 uv[3], int size, double& alongU, double& alongV) {
  const Vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
  const double du1 = uv[1].x - uv[0].x, dv1 = uv[1].y - uv[0].y;
  const double du2 = uv[2].x - uv[0].x, dv2 = uv[2].y - uv[0].y;
  const double det = du1 * dv2 - du2 * dv1;
  if (!(std::fabs(det) > 1e-300)) {
    alongU = alongV = 0.0;
    return;
  }
  alongU = length((e1 * dv2 - e2 * dv1) / det) / size;
  alongV = length((e2 * du1 - e1 * du2) / det) / size;
}

// Returns an empty string on success and otherwise a message that begins with the object's name.
// Failures found before the first layout leave out untouched; an overlap error resets it.
std::string bakeObject(const BakeInput& input, render::PreparedShaders& shaders, const KhRenderSetup& setup,
                       const BakeOptions& options, BakedMaps& out) {
  const std::string object = "object \"" + input.name + "\"";
  if (std::string e = checkOptions(options); !e.empty()) return object + ": " + e;
  if (input.mesh == nullptr || input.material == nullptr) return object + " has no material; nothing to bake";
  const geometry::Mesh& mesh = *input.mesh;
  if (std::string e = geometry::validate(mesh); !e.empty()) return object + ": " + e;
  if (!mesh.hasUvw()) return object + " has no UVs; give its base shape UVs to bake it";
  // Given normals count only with exactly four per polygon; with any other number the faces are
  // shaded flat.
  const bool givenNormals = input.cornerNormals.size() == 4 * mesh.polygons.size();
  const int size = options.size;

  // ---- the material, prepared as the preview prepares it ----
  render::MaterialLook look;
  if (std::string e = render::prepareLook(*input.material, shaders, setup, look); !e.empty()) {
    return object + ": " + e;
  }
  const scene::Node* colourShader = look.colourShader;
  const Vec3 plainColour = look.plainColour;
  // A reference into look, which therefore has to stay alive until the texel loops are done.
  const std::vector<render::ReliefLayer>& relief = look.relief;

  // ---- the ray structure for occlusion, over the object's own triangles ----
  std::vector<float> rayVertices;
  std::vector<std::uint32_t> rayTriangles;
  rayVertices.reserve(mesh.points.size() * 3);
  for (const Vec3& p : mesh.points) {
    rayVertices.push_back(static_cast<float>(p.x));
    rayVertices.push_back(static_cast<float>(p.y));
    rayVertices.push_back(static_cast<float>(p.z));
  }
  // Box corners of the mesh, which set the default occlusion reach and the ray offset; both are
  // the zero vector for a mesh without points.
  Vec3 lo = mesh.points.empty() ? Vec3{} : mesh.points.front(), hi = lo;
  for (const Vec3& p : mesh.points) {
    lo = min(lo, p);
    hi = max(hi, p);
  }
  // Quads are cut along the diagonal from corner 0 to corner 2. The ray structure and the UV
  // triangles share this table, so occlusion rays start from the same surface that they are tested
  // against.
  const int splits[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const geometry::Polygon& poly : mesh.polygons) {
    for (int s = 0; s < (poly.isTriangle() ? 1 : 2); ++s) {
      const int i0 = poly[splits[s][0]], i1 = poly[splits[s][1]], i2 = poly[splits[s][2]];
      if (i0 == i1 || i1 == i2 || i0 == i2) continue;
      rayTriangles.push_back(static_cast<std::uint32_t>(i0));
      rayTriangles.push_back(static_cast<std::uint32_t>(i1));
      rayTriangles.push_back(static_cast<std::uint32_t>(i2));
    }
  }

  // ---- triangles in texel space ----
  std::vector<Triangle> triangles;
  // For each texel row, the indices of the triangles that may reach it. They ascend, and claimRow
  // depends on that order to decide who takes a point.
  std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(size));
  // Each polygon's triangles are set up on many threads, into slots of their own, then gathered in
  // polygon order, so the list is the same for any thread count.
  const auto layOut = [&](const std::vector<Vec3>& uvs) {
    // Runs a second time when the islands are packed, so the results of the first layout are
    // dropped here.
    triangles.clear();
    for (auto& r : rows) r.clear();
    constexpr int kPolygonsPerItem = 1024;
    const std::size_t polygons = mesh.polygons.size();
    std::vector<Triangle> slots(2 * polygons);
    // Bytes instead of vector<bool>, whose packed bits would let two threads modify the same
    // memory for neighbouring slots.
    std::vector<std::uint8_t> kept(2 * polygons, 0);
    // Rounds up: 2500 polygons make 3 items, the last one with 452 polygons.
    const int items = static_cast<int>((polygons + kPolygonsPerItem - 1) / kPolygonsPerItem);
    render::parallelItems(items, options.threads, [&](int item, int) {
      const std::size_t end = std::min(polygons, static_cast<std::size_t>(item + 1) * kPolygonsPerItem);
      for (std::size_t pi = static_cast<std::size_t>(item) * kPolygonsPerItem; pi < end; ++pi) {
        const geometry::Polygon& poly = mesh.polygons[pi];
        for (int s = 0; s < (poly.isTriangle() ? 1 : 2); ++s) {
          Triangle& t = slots[2 * pi + static_cast<std::size_t>(s)];
          t.polygon = static_cast<std::int32_t>(pi);
          Vec3 uv[3];
          for (int k = 0; k < 3; ++k) {
            const int corner = splits[s][k];
            t.corner[k] = corner;
            t.p[k] = mesh.points[static_cast<std::size_t>(poly[corner])];
            uv[k] = uvs[4 * pi + static_cast<std::size_t>(corner)];
            t.tx[k] = uv[k].x * size;
            t.ty[k] = uv[k].y * size;
          }
          const Vec3 face = normalize(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
          if (length(face) == 0.0) continue;  // no area in space
          for (int k = 0; k < 3; ++k) {
            const std::size_t at = 4 * pi + static_cast<std::size_t>(t.corner[k]);
            const Vec3 n = givenNormals ? normalize(input.cornerNormals[at]) : face;
            // A corner normal of no length falls back to the face normal, so shading always has a
            // direction to start from.
            t.n[k] = length(n) > 0.0 ? n : face;
          }
          const double area2 =
              (t.tx[1] - t.tx[0]) * (t.ty[2] - t.ty[0]) - (t.tx[2] - t.tx[0]) * (t.ty[1] - t.ty[0]);
          // Too small to divide by: the inverse would blow up rounding errors in the barycentric
          // weights.
          if (!(std::fabs(area2) > 1e-12)) continue;  // no area in UV
          t.inverseArea = 1.0 / area2;
          double handedness = 1.0;
          if (!tangentFrame(t.p, uv, face, t.tangent, t.bitangent, handedness)) continue;
          texelLengths(t.p, uv, size, t.stepU, t.stepV);
          t.minX = std::min({t.tx[0], t.tx[1], t.tx[2]});
          t.maxX = std::max({t.tx[0], t.tx[1], t.tx[2]});
          t.minY = std::min({t.ty[0], t.ty[1], t.ty[2]});
          t.maxY = std::max({t.ty[0], t.ty[1], t.ty[2]});
          // Drops triangles wholly outside the texture. One that is partly outside stays and is
          // clipped to the rows and columns that exist.
          if (t.maxX < 0.0 || t.maxY < 0.0 || t.minX > size || t.minY > size) continue;
          kept[2 * pi + static_cast<std::size_t>(s)] = 1;
        }
      }
    });
    // Gathering is sequential so that indices follow polygon order, which decides the owner of a
    // contested point.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (kept[i]) triangles.push_back(slots[i]);
    }
    // Triangles by the texel rows they reach, in polygon order.
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      const int y0 = std::max(0, static_cast<int>(std::floor(triangles[i].minY)));
      const int y1 = std::min(size - 1, static_cast<int>(std::floor(triangles[i].maxY)));
      for (int y = y0; y <= y1; ++y) rows[static_cast<std::size_t>(y)].push_back(static_cast<std::int32_t>(i));
    }
  };

  const int samples = options.samples;
  std::vector<double> sx(static_cast<std::size_t>(samples)), sy(static_cast<std::size_t>(samples));
  // The same sample offsets serve every texel, so they are computed once.
  for (int k = 0; k < samples; ++k) samplePoint(k, samples, sx[static_cast<std::size_t>(k)], sy[static_cast<std::size_t>(k)]);

  // The texel points of row y that triangles cover, the first triangle (in polygon order) taking a
  // point; a point well inside two triangles of different polygons is an overlap, described in
  // `overlap` (shared edges only touch).
  const auto claimRow = [&](int y, std::vector<Claim>& claims, std::string& overlap) {
    // One entry per sample point of the row, at x · samples + k.
    claims.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(samples), Claim{});
    for (const std::int32_t ti : rows[static_cast<std::size_t>(y)]) {
      const Triangle& t = triangles[static_cast<std::size_t>(ti)];
      double left = 0.0, right = 0.0;
      if (!rowSpan(t, y, left, right)) continue;
      const int x0 = std::max(0, static_cast<int>(std::floor(left)));
      const int x1 = std::min(size - 1, static_cast<int>(std::floor(right)));
      for (int x = x0; x <= x1; ++x) {
        for (int k = 0; k < samples; ++k) {
          const double px = x + sx[static_cast<std::size_t>(k)], py = y + sy[static_cast<std::size_t>(k)];
          // Weights as ratios of signed areas. For texel corners (0,0), (4,0), (0,4) the inverse
          // area is 1/16, and the point (1,1) gets b1 = 4/16, b2 = 4/16 and 0.5 left for corner 0,
          // so inside is 0.25.
          const double b1 = ((px - t.tx[0]) * (t.ty[2] - t.ty[0]) - (t.tx[2] - t.tx[0]) * (py - t.ty[0])) * t.inverseArea;
          const double b2 = ((t.tx[1] - t.tx[0]) * (py - t.ty[0]) - (px - t.tx[0]) * (t.ty[1] - t.ty[0])) * t.inverseArea;
          const double inside = std::min({1.0 - b1 - b2, b1, b2});
          // The small tolerance lets a point on a shared edge count for both triangles, so
          // rounding cannot leave it to neither; the earlier triangle then keeps it.
          if (inside < -1e-9) continue;
          Claim& c = claims[static_cast<std::size_t>(x) * samples + static_cast<std::size_t>(k)];
          if (c.triangle >= 0) {
            const Triangle& first = triangles[static_cast<std::size_t>(c.triangle)];
            // Both weights must clear 0.001, which keeps touching edges from being reported. The
            // two halves of one quad are not compared with each other, and the first finding in a
            // row is the one described.
            if (inside > 1e-3 && c.inside > 1e-3 && overlap.empty() && first.polygon != t.polygon) {
              char where[64];
              std::snprintf(where, sizeof where, "(%.4f, %.4f)", px / size, py / size);
              overlap = "polygons " + std::to_string(first.polygon) + " and " + std::to_string(t.polygon) +
                        " cover the same place of the texture near (u, v) = " + where;
            }
            continue;
          }
          c = {ti, b1, b2, inside};
        }
      }
    }
  };
  // Whether two polygons cover the same place anywhere; the rows left stop being looked at once
  // one does.
  const auto anyOverlap = [&]() -> bool {
    // The flag is only ever raised, so relaxed order is enough: a thread that sees it late merely
    // examines a row more than needed.
    std::atomic<bool> found{false};
    render::parallelItems(size, options.threads, [&](int y, int) {
      if (found.load(std::memory_order_relaxed)) return;
      std::vector<Claim> claims;
      std::string overlap;
      claimRow(y, claims, overlap);
      if (!overlap.empty()) found.store(true, std::memory_order_relaxed);
    });
    return found.load();
  };
  const auto overlapError = [&](const std::string& overlap) {
    // Clears what was filled so far, so a failed bake does not hand back maps that look finished.
    out = BakedMaps{};
    return object + ": its UVs overlap themselves (" + overlap +
           ", inside one UV island); baking needs every surface point in a place of its own on the texture";
  };

  out = BakedMaps{};
  // The mesh's own UVs are used as they are unless an overlap turns up.
  out.uvw = mesh.uvw;
  layOut(out.uvw);
  if (triangles.empty()) return object + ": no UV triangle lies inside the texture (UVs 0 .. 1)";
  // After a layout the texel pass itself looks for overlaps left inside an island, the first by
  // row (the lowest row wins, whatever the threads), and the bake fails if it finds one.
  const bool checkOverlap = anyOverlap();
  if (checkOverlap) {
    // Sides that share the texture (a cube's six sides) are laid out side by side, the islands
    // apart by twice the padding.
    const int gapTexels = 2 * (options.padding >= 0 ? options.padding : std::max(2, size / 128)) + 2;
    // With size 1024 and padding -1 the padding is 8 texels and the gap 2 · 8 + 2 = 18, passed as
    // 18 / 1024. Two islands can each grow by 8 texels without meeting.
    out.uvw = packIslands(mesh, static_cast<double>(gapTexels) / size, out.islands);
    out.laidOut = true;
    layOut(out.uvw);
    if (triangles.empty()) return overlapError("no UV triangle is left");
  }
  // Stays empty when the mesh's own UVs are kept, which also makes the overlap check after the
  // texel pass do nothing.
  std::vector<std::string> rowOverlap(checkOverlap ? static_cast<std::size_t>(size) : 0);

  std::unique_ptr<render::RayScene> rays;
  // Without a given distance, rays reach 0.4 of half the box's diagonal: a diagonal of 10 gives 2.
  const double reach = options.aoDistance > 0.0 ? options.aoDistance : 0.4 * 0.5 * length(hi - lo);
  if (options.aoSamples > 0) {
    std::string error;
    render::runOnOneThread([&] {
      rays = render::RayScene::build(rayVertices, rayTriangles, render::RayScene::Quality::kThorough, error);
    });
    if (!rays) return object + ": cannot build the occlusion rays' structure: " + error;
  }

  // ---- the texels, row by row on many threads ----
  const std::size_t texels = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  out.size = size;
  out.hasRelief = !relief.empty();
  out.baseColour.assign(texels * 3, 0);
  out.normal.assign(texels * 3, 0);
  // An empty occlusion array is the sign, here and further down, that no occlusion was asked for.
  if (options.aoSamples > 0) out.occlusion.assign(texels, 0);
  out.coverage.assign(texels, 0);
  std::vector<double> heights;
  // Heights wait in double precision until the lowest and highest are known.
  if (options.height) heights.assign(texels, 0.0);
  const double scale = length(hi - lo);
  // Scales with the object so that rays clear their own triangle at any model size; the ray
  // vertices are rounded to float, so a start exactly on the surface could hit it.
  const double lift = 1e-5 * (scale > 0.0 ? scale : 1.0);  // occlusion rays start this far off the surface

  // A row writes to its own texels and its own overlap slot, so the shared arrays need no lock.
  render::parallelItems(size, options.threads, [&](int y, int thread) {
    std::vector<Claim> claims;
    std::string overlap;
    claimRow(y, claims, overlap);
    if (checkOverlap) rowOverlap[static_cast<std::size_t>(y)] = std::move(overlap);
    for (int x = 0; x < size; ++x) {
      Vec3 colour, normalSum;
      double open = 0.0, height = 0.0;
      int covered = 0;
      for (int k = 0; k < samples; ++k) {
        const Claim& c = claims[static_cast<std::size_t>(x) * samples + static_cast<std::size_t>(k)];
        // Uncovered points do not enter the means, so a texel on an island's border is not
        // darkened by the empty part.
        if (c.triangle < 0) continue;
        const Triangle& t = triangles[static_cast<std::size_t>(c.triangle)];
        const double b0 = 1.0 - c.b1 - c.b2;
        const Vec3 p = t.p[0] * b0 + t.p[1] * c.b1 + t.p[2] * c.b2;
        Vec3 n = normalize(t.n[0] * b0 + t.n[1] * c.b1 + t.n[2] * c.b2);
        // Opposed corner normals can cancel out; the face normal stands in.
        if (length(n) == 0.0) n = normalize(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
        ++covered;
        if (colourShader != nullptr) {
          Vec3 c3 = materials::sampleShader(*colourShader, materials::makeSample(p, n, 0.0, thread));
          if (!isFinite(c3)) c3 = {};
          colour += c3;
        } else {
          colour += plainColour;
        }
        // The frame at the point: the face's tangent made perpendicular to the smooth normal.
        Vec3 tangent = normalize(t.tangent - n * dot(n, t.tangent));
        if (length(tangent) == 0.0) tangent = t.tangent;
        // The sign comes from the face's bitangent, so the frame keeps the handedness of mirrored
        // UVs after the tangent has been bent to the smooth normal.
        const Vec3 bitangent = cross(n, tangent) * (dot(cross(n, tangent), t.bitangent) < 0.0 ? -1.0 : 1.0);
        if (!relief.empty()) {
          // Replaces a zero step, which would otherwise be a divisor below.
          const double su = t.stepU > 0.0 ? t.stepU : 1e-6, sv = t.stepV > 0.0 ? t.stepV : 1e-6;
          const double h0 = heightAt(relief, p, n, thread);
          const double gu = (heightAt(relief, p + tangent * su, n, thread) - h0) / su;
          const double gv = (heightAt(relief, p + bitangent * sv, n, thread) - h0) / sv;
          // Forward differences over one texel give the slopes. A rise of 0.01 over a step of 0.02
          // along u gives gu = 0.5 and the normal (-0.447, 0, 0.894), stored as bytes 70, 128,
          // 242.
          normalSum += normalize(Vec3{-gu, -gv, 1.0});
          height += h0;
        } else {
          normalSum += Vec3{0.0, 0.0, 1.0};
          if (options.height) height += 0.0;
        }
        if (rays) {
          const Vec3 face = normalize(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
          // Turns the face normal to the side of the smooth normal, so rays leave on the shaded
          // side whatever the polygon's winding.
          const Vec3 up = dot(face, n) < 0.0 ? face * -1.0 : face;
          // Picks an axis well away from n, so the cross product that starts the ray frame cannot
          // vanish.
          const Vec3 a = std::fabs(n.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
          const Vec3 e1 = normalize(cross(n, a)), e2 = cross(n, e1);
          // There are at most 256 samples, so multiplying the texel index by 257 gives each texel
          // and sample pair a number of its own to hash.
          const std::uint64_t base =
              mix((static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(size) + static_cast<std::uint64_t>(x)) * 257u +
                  static_cast<std::uint64_t>(k));
          int hits = 0;
          for (int r = 0; r < options.aoSamples; ++r) {
            const std::uint64_t h = mix(base ^ (static_cast<std::uint64_t>(r) * 0xD1B54A32D192ED03ull));
            const double r1 = unit(h), r2 = unit(mix(h));
            // Cosine-weighted directions: a uniform r1 sets the squared distance from the normal's
            // axis. With r1 = 0.25 the radius is 0.5 and the height 0.866, 30 degrees off the
            // normal. The weighting is in the density, so hits can simply be counted.
            const double radius = std::sqrt(r1), phi = 2.0 * kPi * r2;
            const Vec3 d = normalize(e1 * (radius * std::cos(phi)) + e2 * (radius * std::sin(phi)) +
                                     n * std::sqrt(std::max(0.0, 1.0 - r1)));
            // The smooth normal's hemisphere can dip below the flat face; such a direction counts
            // as blocked and needs no ray.
            if (dot(d, up) <= 0.0) {
              ++hits;  // below the face itself
              continue;
            }
            if (rays->occluded(p + up * lift, d, reach)) ++hits;
          }
          // The share of unblocked rays: 16 hits out of 64 give 0.75.
          open += 1.0 - static_cast<double>(hits) / options.aoSamples;
        }
      }
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
      // Leaves the texel at zero with no coverage, which is how dilate recognises that it has to
      // be filled.
      if (covered == 0) continue;
      out.coverage[at] = 1;
      const double w = 1.0 / covered;
      // The mean is taken in linear light and encoded afterwards; averaging encoded bytes would
      // shift the result.
      out.baseColour[3 * at] = toSrgbByte(colour.x * w);
      out.baseColour[3 * at + 1] = toSrgbByte(colour.y * w);
      out.baseColour[3 * at + 2] = toSrgbByte(colour.z * w);
      Vec3 tn = normalize(normalSum);
      if (length(tn) == 0.0) tn = {0, 0, 1};
      out.normal[3 * at] = toUnitByte(0.5 + 0.5 * tn.x);
      out.normal[3 * at + 1] = toUnitByte(0.5 + 0.5 * tn.y);
      out.normal[3 * at + 2] = toUnitByte(0.5 + 0.5 * tn.z);
      if (!out.occlusion.empty()) out.occlusion[at] = toUnitByte(open * w);
      if (!heights.empty()) heights[at] = height * w;
    }
  });
  // Scanned in row order after the threads are done, so the reported overlap does not depend on
  // their timing.
  for (const std::string& overlap : rowOverlap) {
    if (!overlap.empty()) return overlapError(overlap);
  }
  // ---- the height map, its range over the covered texels ----
  if (options.height) {
    double hMin = std::numeric_limits<double>::infinity(), hMax = -hMin;
    for (std::size_t i = 0; i < texels; ++i) {
      if (!out.coverage[i]) continue;
      hMin = std::min(hMin, heights[i]);
      hMax = std::max(hMax, heights[i]);
    }
    // With no covered texel the limits are still infinite; the range becomes 0 to 0.
    if (!(hMax >= hMin)) hMin = hMax = 0.0;
    out.heightMin = hMin;
    out.heightMax = hMax;
    out.height.assign(texels, 32768);
    // A flat height map would divide by zero, so the span becomes 1 and the covered texels store
    // 0.
    const double span = hMax > hMin ? hMax - hMin : 1.0;
    for (std::size_t i = 0; i < texels; ++i) {
      // With a range of -0.2 to 0.6, height 0 is a quarter of the way up and is stored as 16384.
      // The returned minimum and maximum are needed to turn it back into a length.
      if (out.coverage[i]) out.height[i] = static_cast<std::uint16_t>(std::lround((heights[i] - hMin) / span * 65535.0));
    }
  }

  // ---- padding, then neutral values beyond it ----
  const int padding = options.padding >= 0 ? options.padding : std::max(2, size / 128);
  const std::uint8_t grey[3] = {128, 128, 128}, flat[3] = {128, 128, 255}, open[1] = {255};
  const std::uint16_t middle[1] = {32768};
  // dilate takes the coverage by value, so each map starts from the baked texels and out.coverage
  // goes on marking those alone, without the padding.
  dilate(out.baseColour, 3, size, out.coverage, padding, options.threads, grey);
  dilate(out.normal, 3, size, out.coverage, padding, options.threads, flat);
  if (!out.occlusion.empty()) dilate(out.occlusion, 1, size, out.coverage, padding, options.threads, open);
  if (!out.height.empty()) dilate(out.height, 1, size, out.coverage, padding, options.threads, middle);
  return "";
}

}  // namespace standin::bake
