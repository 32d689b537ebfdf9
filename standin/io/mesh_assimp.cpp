// The one adapter over the mesh library (assimp): import of every format it reads, and the FBX
// writer.
//
// Import reads, checks that there is a mesh at all, then runs only the library's structure
// validation (which turns, for example, a polygon index past the vertex list into a message
// instead of a bad scene); deliberately without its triangulation, so quads arrive as quads. The node tree is walked with transforms composed in
// double; each mesh's polygons are appended with its vertices; then identical positions are
// welded (geometry::weldIdenticalPoints).
//
// FBX export builds a one-mesh scene (split vertices with their Phong normals, polygons as they
// are) and has the library encode it to memory as text FBX 7.5; the file itself is written
// atomically by the caller, like every other format. Text, not binary: the binary FBX this
// library version writes fails to read back in its own reader (a block offset out of range),
// while the text form reads back whole.
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "standin/geometry/normals.h"
#include "standin/io/mesh_encoders.h"
#include "standin/io/mesh_bounds.h"
#include "standin/io/mesh_import.h"

namespace standin::io {

using geometry::Mesh;
using geometry::Polygon;

namespace {

Matrix toMatrix(const aiMatrix4x4& m) {
  // assimp's matrices are row-major with the translation in the fourth column.
  Matrix out;
  out.v1 = {m.a1, m.b1, m.c1};
  out.v2 = {m.a2, m.b2, m.c2};
  out.v3 = {m.a3, m.b3, m.c3};
  out.off = {m.a4, m.b4, m.c4};
  return out;
}

std::string meshLabel(const aiMesh& mesh, unsigned index) {
  std::string label = "mesh " + std::to_string(index);
  if (mesh.mName.length > 0) label += " ('" + std::string(mesh.mName.C_Str()) + "')";
  return label;
}

// Appends `source` placed by `worldFromMesh`. False with a message for a non-finite vertex.
bool appendMesh(const aiMesh& source, unsigned index, const Matrix& worldFromMesh, Mesh& out, std::string& error) {
  const auto base = static_cast<std::int64_t>(out.points.size());
  for (unsigned v = 0; v < source.mNumVertices; ++v) {
    const aiVector3D& p = source.mVertices[v];
    const Vec3 local{p.x, p.y, p.z};
    if (!isFinite(local)) {
      char text[96];
      std::snprintf(text, sizeof text, "(%g, %g, %g)", local.x, local.y, local.z);
      error = meshLabel(source, index) + " has vertex " + std::to_string(v) + " with a non-finite coordinate " + text;
      return false;
    }
    out.points.push_back(worldFromMesh.apply(local));
  }
  const bool mirrored = dot(worldFromMesh.v1, cross(worldFromMesh.v2, worldFromMesh.v3)) < 0.0;
  const auto at = [&](const aiFace& face, unsigned k) {
    return static_cast<std::int32_t>(base + face.mIndices[mirrored ? face.mNumIndices - 1 - k : k]);
  };
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
      if (face.mIndices[k] >= source.mNumVertices) {
        error = meshLabel(source, index) + ": polygon " + std::to_string(f) + " refers to vertex " +
                std::to_string(face.mIndices[k]) + " of " + std::to_string(source.mNumVertices);
        return false;
      }
    }
    const unsigned n = face.mNumIndices;
    if (n < 3) continue;  // points and lines
    if (n == 3) {
      out.polygons.push_back(geometry::triangle(at(face, 0), at(face, 1), at(face, 2)));
      continue;
    }
    // A fan of quads from corner 0: (0 1 2 3), (0 3 4 5), ..., and a triangle when one is left.
    unsigned k = 1;
    while (k + 2 < n) {
      out.polygons.push_back(geometry::quad(at(face, 0), at(face, k), at(face, k + 1), at(face, k + 2)));
      k += 2;
    }
    if (k + 1 < n) out.polygons.push_back(geometry::triangle(at(face, 0), at(face, k), at(face, k + 1)));
  }
  return true;
}

bool appendNode(const aiScene& scene, const aiNode& node, const Matrix& parentFromNode, Mesh& out, std::string& error,
                int depth) {
  // A cycle or absurd depth in a broken file must not recurse without end.
  if (depth > 1000) {
    error = "the node tree is deeper than 1000 levels";
    return false;
  }
  const Matrix worldFromNode = compose(parentFromNode, toMatrix(node.mTransformation));
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const unsigned m = node.mMeshes[i];
    if (m >= scene.mNumMeshes || scene.mMeshes[m] == nullptr) continue;
    if (!appendMesh(*scene.mMeshes[m], m, worldFromNode, out, error)) return false;
    if (out.points.size() > static_cast<std::size_t>(INT32_MAX)) {
      error = "the file has more vertices than a mesh can index";
      return false;
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) {
    if (node.mChildren[c] != nullptr && !appendNode(scene, *node.mChildren[c], worldFromNode, out, error, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool importMesh(const std::string& path, Mesh& mesh, std::string& error) {
  // The library's messages for files it cannot open are vague; say which and why first.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": cannot open (it is a folder)";
    return false;
  }
  if (std::FILE* f = std::fopen(path.c_str(), "rb"); f != nullptr) {
    std::fclose(f);
  } else {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  if (info.st_size == 0) {
    error = path + ": cannot read (the file is empty)";
    return false;
  }

  if (static_cast<std::uint64_t>(info.st_size) > kMaxMeshFileBytes) {
    error = path + ": the file holds " + std::to_string(info.st_size) + " bytes, more than the " +
            std::to_string(kMaxMeshFileBytes) + " this host imports";
    return false;
  }
  if (std::string problem = checkMeshHeader(path, static_cast<std::uint64_t>(info.st_size)); !problem.empty()) {
    error = path + ": " + problem;
    return false;
  }

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) {
    error = path + ": cannot read (" + importer.GetErrorString() + ")";
    return false;
  }
  if (scene->mNumMeshes == 0 || scene->mRootNode == nullptr) {
    error = path + ": no mesh in the file";
    return false;
  }
  scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
  if (scene == nullptr) {
    error = path + ": the file is broken (" + importer.GetErrorString() + ")";
    return false;
  }

  Mesh joined;
  std::string problem;
  if (!appendNode(*scene, *scene->mRootNode, Matrix{}, joined, problem, 0)) {
    error = path + ": " + problem;
    return false;
  }
  if (joined.polygons.empty()) {
    error = path + ": no polygons in the file (only points or lines)";
    return false;
  }
  geometry::weldIdenticalPoints(joined);
  if (joined.polygons.empty()) {
    error = path + ": every polygon in the file is degenerate";
    return false;
  }
  if (std::string invalid = geometry::validate(joined); !invalid.empty()) {
    error = path + ": " + invalid;  // not expected after the checks above; reported, not asserted
    return false;
  }
  mesh = std::move(joined);
  return true;
}

namespace detail {

std::string encodeFbx(const Mesh& mesh, const MeshExportOptions& options, std::string& bytes) {
  SplitVertices split;
  if (options.normals) split = splitByNormal(mesh, geometry::cornerNormals(mesh, options.phongAngle));
  const std::size_t vertexCount = options.normals ? split.point.size() : mesh.points.size();

  // The scene owns everything below it; its destructor frees meshes, materials and nodes.
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("Korvelin");
  scene->mRootNode->mNumMeshes = 1;
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{new aiMesh()};
  aiMesh& out = *scene->mMeshes[0];
  out.mName = "mesh";
  out.mMaterialIndex = 0;
  out.mNumVertices = static_cast<unsigned>(vertexCount);
  out.mVertices = new aiVector3D[vertexCount];
  if (options.normals) out.mNormals = new aiVector3D[vertexCount];
  for (std::size_t v = 0; v < vertexCount; ++v) {
    const Vec3& p = mesh.points[options.normals ? static_cast<std::size_t>(split.point[v]) : v];
    out.mVertices[v] = aiVector3D(static_cast<ai_real>(p.x), static_cast<ai_real>(p.y), static_cast<ai_real>(p.z));
    if (options.normals) {
      const Vec3& n = split.normal[v];
      out.mNormals[v] = aiVector3D(static_cast<ai_real>(n.x), static_cast<ai_real>(n.y), static_cast<ai_real>(n.z));
    }
  }
  out.mNumFaces = static_cast<unsigned>(mesh.polygons.size());
  out.mFaces = new aiFace[mesh.polygons.size()];
  unsigned types = 0;
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const Polygon& p = mesh.polygons[f];
    aiFace& face = out.mFaces[f];
    face.mNumIndices = static_cast<unsigned>(p.cornerCount());
    face.mIndices = new unsigned[face.mNumIndices];
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
      const std::int32_t v = options.normals ? split.cornerVertex[4 * f + k] : p[static_cast<int>(k)];
      face.mIndices[k] = static_cast<unsigned>(v);
    }
    types |= p.isTriangle() ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
  }
  out.mPrimitiveTypes = types;

  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "fbxa");
  if (blob == nullptr) return std::string("the FBX writer failed (") + exporter.GetErrorString() + ")";
  if (blob->next != nullptr) return "the FBX writer made more than one file";
  bytes.assign(static_cast<const char*>(blob->data), blob->size);
  return {};
}

}  // namespace detail

}  // namespace standin::io
