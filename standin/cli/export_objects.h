// What `korvelin build` writes: the scene's objects as the mesh exporter's list of named objects.
//
// One object per generator (its output, all of it, named after the generator: a rock is named after
// its Korvelin Maker) and one per other polygon object (named after its node), in scene order, each
// in document space with its UVWs, the Phong angle of the Phong tag it wears (its own, a generator
// output's, else the nearest parent's; flat without one) and its material (its own texture tag's,
// else the nearest parent's). A material's base colour is the average colour of its colour channel:
// the channel's shader sampled at up to 4096 of the object's points, or its plain colour.
#pragma once

#include <string>
#include <vector>

#include "standin/io/mesh_export.h"
#include "standin/scene/document.h"
#include "standin/scene/node.h"

namespace standin::cli {

// The objects `top` shows, or everything the document shows when `top` is null. Generators must
// have been evaluated. False with a message when a material's shader fails to prepare.
bool collectExportObjects(scene::Document& document, const scene::Node* top, std::vector<io::ExportObject>& out,
                          std::string& error);

// All of `objects` as one object named `name` (the --merge output), its material and Phong angle
// those of the first object.
io::ExportObject mergeExportObjects(std::vector<io::ExportObject> objects, const std::string& name);

}  // namespace standin::cli
