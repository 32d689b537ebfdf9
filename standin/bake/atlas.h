// A UV layout without overlaps, made from one that reuses parts of the texture.
//
// Many base shapes give every side the whole texture (a cube's six sides each 0..1), which suits a
// tiling material but not a bake, where each surface point needs a texel of its own. packIslands
// keeps the shape of every UV island (polygons joined by edges whose two corners have the same UVs
// on both sides) and places the islands side by side, each scaled alike, row by row from the
// tallest down, with a gap of `gap` (in the final 0..1 units) between them.
#pragma once

#include <vector>

#include "standin/geometry/mesh.h"

namespace standin::bake {

// The islands of `mesh` (which must have valid UVWs) placed without overlap in 0..1, as new UVWs
// (four per polygon). `islands` receives their count.
std::vector<Vec3> packIslands(const geometry::Mesh& mesh, double gap, int& islands);

}  // namespace standin::bake
