// The renderer's own copy of a RenderScene: checked, transformed to world space and triangulated.
//
// Every point of every mesh is transformed once (float64) into one world vertex array; polygons become
// triangles that remember their mesh, polygon and corners, so that a hit can be mapped back to object
// space and to the mesh's normals. Triangles with a repeated index or zero world-space area are
// dropped. Built on one thread before rendering; read-only afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/render/render.h"

namespace standin::render {

struct SceneTriangle {
  std::int32_t mesh = 0;
  std::int32_t polygon = 0;
  std::uint32_t vertex[3] = {0, 0, 0};  // into PreparedScene::worldPoints
  std::int32_t point[3] = {0, 0, 0};    // into the mesh's points
  std::int32_t corner[3] = {0, 1, 2};   // 0..3: corner of the polygon, for corner normals
};

struct PreparedMesh {
  const RenderMesh* source = nullptr;
  std::uint32_t firstVertex = 0;      // the mesh's point 0 in PreparedScene::worldPoints
  std::vector<Vec3> smoothNormals;    // object space, per point; only when the mesh gives no normals
  Matrix objectFromWorld;             // its axes map world normals back to object space (transposed)
};

struct PreparedScene {
  std::vector<PreparedMesh> meshes;
  std::vector<Vec3> worldPoints;
  std::vector<SceneTriangle> triangles;  // index = triangle index of the ray scene
  // The ray scene's input: float32 world vertices (x, y, z each) and three vertex indices per triangle.
  std::vector<float> rayVertices;
  std::vector<std::uint32_t> rayTriangles;
  // Bounds of the points that kept triangles use; valid when hasGeometry.
  bool hasGeometry = false;
  Vec3 boundsMin, boundsMax;
  std::vector<std::uint8_t> vertexUsed;  // per world point: 1 when a kept triangle uses it

  double boundingRadius() const { return hasGeometry ? 0.5 * length(boundsMax - boundsMin) : 0.0; }
};

// Checks and prepares `scene`. False with a message naming the mesh and the point, polygon or
// normal at fault when the scene holds data that cannot be rendered.
bool prepareScene(const RenderScene& scene, PreparedScene& out, std::string& error);

}  // namespace standin::render
