/*
 * Turns a scene into the arrays the renderer reads, in passes that build on each other. Every mesh
 * is checked before any is converted, so the conversion can index points and normals without
 * testing again. Conversion appends each mesh's world points to one shared array and records where
 * they start, which is how mesh-local indices become global ones. Later passes flatten the kept
 * triangles, measure their bounds and narrow the points to float32. The result points back into
 * the input scene, which must outlive it.
 */
#include "standin/render/prepared_scene.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace standin::render {

namespace {

// World coordinates must stay well inside float range: the ray scene holds float32 vertices.
constexpr double kWorldLimit = 1e30;

std::string vecText(const Vec3& v) {
  std::ostringstream s;
  s << '(' << v.x << ", " << v.y << ", " << v.z << ')';
  return s.str();
}

bool matrixFinite(const Matrix& m) { return isFinite(m.off) && isFinite(m.v1) && isFinite(m.v2) && isFinite(m.v3); }

std::string where(size_t mesh) { return "render scene: mesh " + std::to_string(mesh); }

// Stops at the first fault, so `error` describes just one. The conversion relies on the index and
// normal-count tests here.
bool checkMesh(const RenderMesh& mesh, size_t m, std::string& error) {
  if (!matrixFinite(mesh.worldFromObject)) {
    error = where(m) + ": worldFromObject is not finite";
    return false;
  }
  for (size_t i = 0; i < mesh.points.size(); ++i) {
    if (!isFinite(mesh.points[i])) {
      error = where(m) + ", point " + std::to_string(i) + ": not finite " + vecText(mesh.points[i]);
      return false;
    }
  }
  // Signed and 64-bit, so a negative index compares as negative instead of turning into a huge
  // unsigned value. With no points, even index 0 is rejected.
  const std::int64_t pointCount = static_cast<std::int64_t>(mesh.points.size());
  for (size_t p = 0; p < mesh.polygons.size(); ++p) {
    const Polygon& poly = mesh.polygons[p];
    for (const std::int32_t index : {poly.a, poly.b, poly.c, poly.d}) {
      if (index < 0 || index >= pointCount) {
        error = where(m) + ", polygon " + std::to_string(p) + ": point index " + std::to_string(index) +
                " is out of range (the mesh has " + std::to_string(pointCount) + " points)";
        return false;
      }
    }
  }
  if (!mesh.pointNormals.empty() && mesh.pointNormals.size() != mesh.points.size()) {
    error = where(m) + ": " + std::to_string(mesh.pointNormals.size()) + " point normals for " +
            std::to_string(mesh.points.size()) + " points (give one per point, or none)";
    return false;
  }
  // Triangles also take four entries, because shading looks up 4 * polygon + corner: polygon 2,
  // corner 3 reads entry 11.
  if (!mesh.cornerNormals.empty() && mesh.cornerNormals.size() != 4 * mesh.polygons.size()) {
    error = where(m) + ": " + std::to_string(mesh.cornerNormals.size()) + " corner normals for " +
            std::to_string(mesh.polygons.size()) + " polygons (give four per polygon, or none)";
    return false;
  }
  for (const auto* normals : {&mesh.pointNormals, &mesh.cornerNormals}) {
    for (size_t i = 0; i < normals->size(); ++i) {
      if (!isFinite((*normals)[i])) {
        error = where(m) + (normals == &mesh.pointNormals ? ", point normal " : ", corner normal ") +
                std::to_string(i) + ": not finite " + vecText((*normals)[i]);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// A scene without meshes succeeds, with hasGeometry left false. A failure during conversion leaves
// `out` partly filled, so use it only after true.
bool prepareScene(const RenderScene& scene, PreparedScene& out, std::string& error) {
  out = PreparedScene{};
  size_t totalPoints = 0;
  for (size_t m = 0; m < scene.meshes.size(); ++m) {
    if (!checkMesh(scene.meshes[m], m, error)) return false;
    totalPoints += scene.meshes[m].points.size();
  }
  // Must come before the casts below: vertex indices are stored as uint32 and mesh numbers as
  // int32.
  if (totalPoints > std::numeric_limits<std::uint32_t>::max() ||
      scene.meshes.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) {
    error = "render scene: " + std::to_string(totalPoints) + " points in all meshes are more than the renderer can index";
    return false;
  }

  out.worldPoints.reserve(totalPoints);
  size_t totalTriangles = 0;  // at most two per polygon
  for (const RenderMesh& mesh : scene.meshes) totalTriangles += 2 * mesh.polygons.size();
  out.triangles.reserve(totalTriangles);
  // Sized once before the loop, so the reference `pm` stays valid while its mesh is filled.
  out.meshes.resize(scene.meshes.size());
  for (size_t m = 0; m < scene.meshes.size(); ++m) {
    const RenderMesh& mesh = scene.meshes[m];
    PreparedMesh& pm = out.meshes[m];
    pm.source = &mesh;
    // Read before this mesh's points are appended. After a mesh of 8 points the next one starts at
    // 8, and its point 3 is vertex 11.
    pm.firstVertex = static_cast<std::uint32_t>(out.worldPoints.size());
    pm.objectFromWorld = inverse(mesh.worldFromObject);
    for (size_t i = 0; i < mesh.points.size(); ++i) {
      const Vec3 w = mesh.worldFromObject.apply(mesh.points[i]);
      // Finite inputs can still overflow in the transform. The negated test also catches NaN, for
      // which every comparison is false.
      if (!(std::abs(w.x) < kWorldLimit && std::abs(w.y) < kWorldLimit && std::abs(w.z) < kWorldLimit)) {
        error = where(m) + ", point " + std::to_string(i) + ": world position " + vecText(w) +
                " is out of the renderer's range (each coordinate below 1e30 in size)";
        return false;
      }
      out.worldPoints.push_back(w);
    }
    const bool needSmooth = mesh.pointNormals.empty() && mesh.cornerNormals.empty();
    if (needSmooth) pm.smoothNormals.assign(mesh.points.size(), Vec3{});

    // Takes mesh-local point indices and the polygon corner each came from. A dropped triangle
    // adds nothing to the smooth normals either.
    auto addTriangle = [&](size_t polygon, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t ca,
                           std::int32_t cb, std::int32_t cc) {
      if (a == b || b == c || a == c) return;
      const std::uint32_t va = pm.firstVertex + static_cast<std::uint32_t>(a);
      const std::uint32_t vb = pm.firstVertex + static_cast<std::uint32_t>(b);
      const std::uint32_t vc = pm.firstVertex + static_cast<std::uint32_t>(c);
      const Vec3& wa = out.worldPoints[va];
      const Vec3 worldCross = cross(out.worldPoints[vb] - wa, out.worldPoints[vc] - wa);
      if (!(dot(worldCross, worldCross) > 0.0)) return;  // zero area (or overflow) in world space
      SceneTriangle t;
      t.mesh = static_cast<std::int32_t>(m);
      t.polygon = static_cast<std::int32_t>(polygon);
      t.vertex[0] = va;
      t.vertex[1] = vb;
      t.vertex[2] = vc;
      t.point[0] = a;
      t.point[1] = b;
      t.point[2] = c;
      t.corner[0] = ca;
      t.corner[1] = cb;
      t.corner[2] = cc;
      out.triangles.push_back(t);
      if (needSmooth) {
        // Area-weighted: the unnormalised cross product of the object-space triangle.
        const Vec3& pa = mesh.points[static_cast<size_t>(a)];
        // Its length is twice the area: legs of 2 and 3 at a right angle weigh 6, legs of 1 and 1
        // weigh 1.
        const Vec3 n = cross(mesh.points[static_cast<size_t>(b)] - pa, mesh.points[static_cast<size_t>(c)] - pa);
        pm.smoothNormals[static_cast<size_t>(a)] += n;
        pm.smoothNormals[static_cast<size_t>(b)] += n;
        pm.smoothNormals[static_cast<size_t>(c)] += n;
      }
    };
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
      const Polygon& poly = mesh.polygons[p];
      addTriangle(p, poly.a, poly.b, poly.c, 0, 1, 2);
      // A quad splits along a–c: points 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3). A triangle is
      // stored with d equal to c and stops after the first.
      if (poly.c != poly.d) addTriangle(p, poly.a, poly.c, poly.d, 0, 2, 3);
    }
    // Has to wait until every polygon has added its share, or the area weights would be lost.
    for (Vec3& n : pm.smoothNormals) n = normalize(n);
  }

  out.vertexUsed.assign(out.worldPoints.size(), 0);
  out.rayTriangles.reserve(out.triangles.size() * 3);
  // Keeps the order of out.triangles, since shading uses the ray scene's triangle number to index
  // that array.
  for (const SceneTriangle& t : out.triangles) {
    for (const std::uint32_t v : t.vertex) {
      out.rayTriangles.push_back(v);
      if (out.vertexUsed[v] == 0) {
        out.vertexUsed[v] = 1;
        const Vec3& p = out.worldPoints[v];
        // The first used point seeds both bounds, so the flag may be set only after both lines.
        // Stray points never widen the bounds.
        out.boundsMin = out.hasGeometry ? min(out.boundsMin, p) : p;
        out.boundsMax = out.hasGeometry ? max(out.boundsMax, p) : p;
        out.hasGeometry = true;
      }
    }
  }
  out.rayVertices.reserve(out.worldPoints.size() * 3);
  // Unused points are written too, so that vertex v stays at floats 3v to 3v + 2 and the indices
  // above still match.
  for (const Vec3& p : out.worldPoints) {
    out.rayVertices.push_back(static_cast<float>(p.x));
    out.rayVertices.push_back(static_cast<float>(p.y));
    out.rayVertices.push_back(static_cast<float>(p.z));
  }
  return true;
}

}  // namespace standin::render
