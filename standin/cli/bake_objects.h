// The scene's objects as the baker takes them, for `korvelin bake` and `korvelin build --bake`.
//
// The objects are those `korvelin build` writes (export_objects.h), in the same order: one per
// generator (its whole output) and one per other polygon object. Each is baked in its own space
// (the generator's, or the polygon object's), where its material's shaders sample as in the
// preview, with the corner normals of its Phong tag.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "standin/bake/bake.h"
#include "standin/bake/maps_png.h"
#include "standin/scene/document.h"

namespace standin::cli {

struct BakedObject {
  std::string name;
  std::vector<bake::MapFile> files;  // the encoded maps
  double heightMin = 0.0, heightMax = 0.0;
  std::vector<Vec3> uvw;  // the UVWs the maps belong to (see bake::BakedMaps::uvw)
  bool laidOut = false;
  int islands = 0;
  std::string material;   // the material's name
  // What was baked, for showing it (render --baked): the mesh in its own space with its corner
  // normals, where that space sits in the document, and the maps.
  geometry::Mesh mesh;
  std::vector<Vec3> cornerNormals;
  Matrix documentFromObject;
  bake::BakedMaps maps;
};

// Bakes the objects `top` shows (everything when null). Objects without a material are skipped
// when `requireMaterial` is false (their names go to `skipped`); with it, or when no object has
// one, that is an error. Generators must have been evaluated. False with a message naming the
// object at fault.
// Options of the bake as `korvelin bake` and `korvelin build --bake` take them (bake_command.cpp).
void addBakeOptions(CLI::App* sub, bake::BakeOptions& options);

// Where the time of bakeSceneObjects went, in seconds of wall time: baking the maps (the shaders'
// preparations included) and encoding them as PNG.
struct BakeTimes {
  double maps = 0.0;
  double png = 0.0;
};

bool bakeSceneObjects(scene::Document& document, const scene::Node* top, const bake::BakeOptions& options,
                      bool requireMaterial, std::vector<BakedObject>& out, std::vector<std::string>& skipped,
                      std::string& error, BakeTimes* times = nullptr);

}  // namespace standin::cli
