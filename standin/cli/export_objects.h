// What `korvelin build` writes: the scene's objects as the mesh exporter's list of named objects.
//
// One object per generator (its output, all of it, named after the generator: a rock is named after
// its Korvelin Maker) and one per other polygon object (named after its node), in scene order, each
// in document space with its UVWs, the Phong angle of the Phong tag it wears (its own, a generator
// output's, else the nearest parent's; flat without one) and its material (its own texture tag's,
// else the nearest parent's). A material's base colour is the average colour of its colour channel:
// the channel's shader sampled at up to 4096 of the object's points, or its plain colour.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/io/mesh_export.h"
#include "standin/scene/document.h"
#include "standin/scene/node.h"

namespace standin::cli {

// One object the scene shows, as `korvelin build` writes it and `korvelin bake` bakes it: its node,
// its mesh (with UVWs), where the object's space sits in the document, and what it wears (the
// nearest material and Phong tag, as above).
struct ShownObject {
  const scene::Node* node = nullptr;
  geometry::Mesh mesh;
  Matrix documentFromObject;
  const scene::Node* material = nullptr;
  const scene::Node* phong = nullptr;
};

// Which space ShownObject::mesh is in: the document's, or the object's own.
enum class MeshSpace { kDocument, kObject };

// The objects `top` shows (everything when null), in scene order; those without polygons are left
// out. Generators must have been evaluated.
std::vector<ShownObject> collectShownObjects(scene::Document& document, const scene::Node* top, MeshSpace space);

// The Phong angle a Phong tag gives (none: 0, flat; an unlimited angle: nullopt, all smooth).
std::optional<double> phongAngleOf(const scene::Node* phong);

// The objects `top` shows, or everything the document shows when `top` is null. Generators must
// have been evaluated. False with a message when a material's shader fails to prepare.
bool collectExportObjects(scene::Document& document, const scene::Node* top, std::vector<io::ExportObject>& out,
                          std::string& error);

// All of `objects` as one object named `name` (the --merge output), its material and Phong angle
// those of the first object.
io::ExportObject mergeExportObjects(std::vector<io::ExportObject> objects, const std::string& name);

}  // namespace standin::cli
