// The one adapter over the mesh library (assimp): import of every format it reads, and the FBX
// writer.
//
// Reading (done in the reading process that mesh_import.cpp starts, never in the host's own)
// checks that there is a mesh at all, then runs only the library's structure validation (which
// turns, for example, a polygon index past the vertex list into a message instead of a bad scene);
// deliberately without its triangulation, so quads arrive as quads. The node tree is walked with
// transforms composed in double; each mesh's polygons are appended with its vertices, in the
// file's own space. Welding and the conversion into host space happen in the host's process.
//
// Text FBX export (an explicit option; binary FBX is written by mesh_export_fbx.cpp) builds a
// scene with one node and mesh per object (vertices split by normal and UV, polygons as they are,
// in the file's space) and has the library encode it to memory as text FBX 7.5. The library's
// binary FBX is not used: this version's fails to read back in its own reader (a block offset out
// of range). Its text FBX is written in the file space like the binary one, its global settings
// saying the unit written (UnitScaleFactor, from the scene's metadata; the library's other
// settings, axes included, are its defaults, which are that space's).
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "standin/geometry/normals.h"
#include "standin/io/mesh_encoders.h"
#include "standin/io/mesh_read.h"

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

namespace detail {

std::string readMeshWithLibrary(const std::string& path, FileMesh& out) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) {
    // The library catches its own failed allocations and says so in its message: an exhausted
    // address space, not a broken file.
    if (std::strstr(importer.GetErrorString(), "bad_alloc") != nullptr) throw std::bad_alloc();
    return std::string("cannot read (") + importer.GetErrorString() + ")";
  }
  if (scene->mNumMeshes == 0 || scene->mRootNode == nullptr) return "no mesh in the file";
  scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
  if (scene == nullptr) return std::string("the file is broken (") + importer.GetErrorString() + ")";

  Mesh joined;
  std::string problem;
  if (!appendNode(*scene, *scene->mRootNode, Matrix{}, joined, problem, 0)) return problem;
  // FBX says its unit (centimetres per file unit) in its global settings; other formats do not.
  double unit = 0.0;
  if (scene->mMetaData != nullptr) {
    float single = 0.0f;
    if (!scene->mMetaData->Get("UnitScaleFactor", unit) && scene->mMetaData->Get("UnitScaleFactor", single)) {
      unit = single;
    }
  }
  out.mesh = std::move(joined);
  out.centimetresPerUnit = std::isfinite(unit) && unit > 0.0 ? unit : 0.0;
  return {};
}

}  // namespace detail

namespace detail {

std::string encodeFbxText(std::span<const ExportObject> objects, const MeshExportOptions& options,
                          const TableSource& tables, Output& output) {
  const FileSpace space = fileSpaceOf(MeshFormat::Fbx, options);
  const MaterialTable table = materialTable(objects);
  // The scene owns everything below it; its destructor frees meshes, materials and nodes.
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("Korvelin");
  scene->mNumMaterials = static_cast<unsigned>(table.materials.size());
  scene->mMaterials = new aiMaterial*[table.materials.size()];
  for (std::size_t m = 0; m < table.materials.size(); ++m) {
    auto* material = new aiMaterial();
    const aiString name(table.materials[m].name);
    material->AddProperty(&name, AI_MATKEY_NAME);
    const Vec3& c = table.materials[m].baseColour;
    const aiColor3D colour(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
    material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
    scene->mMaterials[m] = material;
  }
  scene->mNumMeshes = static_cast<unsigned>(objects.size());
  scene->mMeshes = new aiMesh*[objects.size()]();
  scene->mRootNode->mNumChildren = static_cast<unsigned>(objects.size());
  scene->mRootNode->mChildren = new aiNode*[objects.size()]();
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const Mesh& mesh = objects[o].mesh;
    ObjectTable own;
    const ObjectTable& corners = tables.of(o, objects[o], options, Indexing::Together, own);
    const bool normals = !corners.normals.empty();
    const SplitVertices& split = corners.vertices;
    const std::size_t vertexCount = split.point.size();
    auto* out = new aiMesh();
    scene->mMeshes[o] = out;
    auto* node = new aiNode(objectName(objects[o], o));
    node->mParent = scene->mRootNode;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{static_cast<unsigned>(o)};
    scene->mRootNode->mChildren[o] = node;
    out->mName = objectName(objects[o], o);
    out->mMaterialIndex = static_cast<unsigned>(table.ofObject[o]);
    out->mNumVertices = static_cast<unsigned>(vertexCount);
    out->mVertices = new aiVector3D[vertexCount];
    if (normals) out->mNormals = new aiVector3D[vertexCount];
    if (mesh.hasUvw()) {
      out->mTextureCoords[0] = new aiVector3D[vertexCount];
      out->mNumUVComponents[0] = 2;
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
      const Vec3 p = space.point(mesh.points[static_cast<std::size_t>(split.point[v])]);
      out->mVertices[v] = aiVector3D(static_cast<ai_real>(p.x), static_cast<ai_real>(p.y), static_cast<ai_real>(p.z));
      const auto corner = static_cast<std::size_t>(split.corner[v]);
      if (normals) {
        const Vec3 n = space.normal(corners.normalAt(corner));
        out->mNormals[v] = aiVector3D(static_cast<ai_real>(n.x), static_cast<ai_real>(n.y), static_cast<ai_real>(n.z));
      }
      if (mesh.hasUvw()) {
        const auto uv = space.uv(mesh.uvw[corner]);
        out->mTextureCoords[0][v] = aiVector3D(static_cast<ai_real>(uv[0]), static_cast<ai_real>(uv[1]), 0);
      }
    }
    out->mNumFaces = static_cast<unsigned>(mesh.polygons.size());
    out->mFaces = new aiFace[mesh.polygons.size()];
    unsigned types = 0;
    for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
      const Polygon& p = mesh.polygons[f];
      const int n = p.cornerCount();
      aiFace& face = out->mFaces[f];
      face.mNumIndices = static_cast<unsigned>(n);
      face.mIndices = new unsigned[face.mNumIndices];
      for (int k = 0; k < n; ++k) {
        face.mIndices[k] = static_cast<unsigned>(split.cornerVertex[4 * f + static_cast<std::size_t>(hostCorner(k, n))]);
      }
      types |= p.isTriangle() ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
    }
    out->mPrimitiveTypes = types;
  }

  // The unit the lengths are written in, as FBX's global settings say it (centimetres per unit);
  // without it the library marks the file in centimetres whatever unit was written.
  scene->mMetaData = aiMetadata::Alloc(1);
  scene->mMetaData->Set(0, "UnitScaleFactor", centimetresPer(options.units));
  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "fbxa");
  if (blob == nullptr) return std::string("the FBX writer failed (") + exporter.GetErrorString() + ")";
  if (blob->next != nullptr) return "the FBX writer made more than one file";
  output.buffer().append(static_cast<const char*>(blob->data), blob->size);
  return {};
}

}  // namespace detail

}  // namespace standin::io
