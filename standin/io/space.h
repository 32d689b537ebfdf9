// The one conversion from the host's space into a mesh file's space.
//
// Host space: left-handed, +Y up, +X to the right and +Z into the screen, in centimetres (the
// renderer, scene files and the module all work in it). Every format written here is taken in the
// right-handed, Y-up convention its readers assume (+Z out of the screen toward the viewer), so a
// point goes over with its Z mirrored and its length scaled into the file's unit. The mirror would
// turn every face inside out; polygons are therefore written with their corners in reverse order
// (a b c d -> a d c b), which keeps them facing outward. Normals mirror like points but are not
// scaled. Texture coordinates keep their place on the surface: formats whose v runs up the image
// (OBJ, PLY, FBX) get 1 - v, glTF (v down the image, like the host) gets v as it is.
//
// Import is the inverse: a file's point comes back with its Z mirrored and its length scaled from
// the file's unit into centimetres, and its polygons' corners reversed again.
//
// Nothing else in the house knows a format's convention: the writers and the importer ask this
// file for points, normals, UVs and corner order.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "standin/geometry/mesh.h"
#include "standin/util/math.h"

namespace standin::io {

enum class LengthUnit { Metre, Centimetre, Millimetre, Inch };

// "m", "cm", "mm", "in"; nullopt for anything else.
std::optional<LengthUnit> lengthUnitFromName(std::string_view name);
std::string_view lengthUnitName(LengthUnit unit);
// Centimetres in one `unit` (100 for metres, 2.54 for inches).
double centimetresPer(LengthUnit unit);

struct FileSpace {
  double scale = 0.01;  // file units per host centimetre
  bool uvUp = true;     // the format's v runs up the image

  // (0.0 - z, not -z: a zero stays +0 and is written as "0".)
  Vec3 point(const Vec3& host) const { return {host.x * scale, host.y * scale, (0.0 - host.z) * scale}; }
  Vec3 normal(const Vec3& host) const { return {host.x, host.y, 0.0 - host.z}; }
  // The host point of a point the file holds.
  Vec3 hostPoint(const Vec3& file) const { return {file.x / scale, file.y / scale, (0.0 - file.z) / scale}; }
  // (u, v) as the format stores it, from a host UVW.
  std::array<double, 2> uv(const Vec3& hostUvw) const { return {hostUvw.x, uvUp ? 1.0 - hostUvw.y : hostUvw.y}; }
};

// The host corner (0..n-1) written as corner k of an n-cornered polygon: the order reversed from
// the first corner.
constexpr int hostCorner(int k, int n) { return k == 0 ? 0 : n - k; }

// A polygon read from a file, its corners in host order (hostCorner undoes itself: the same
// reversal turns the file's order back into the host's).
constexpr geometry::Polygon hostPolygon(const geometry::Polygon& file) {
  return file.isTriangle() ? geometry::triangle(file.a, file.c, file.b) : geometry::quad(file.a, file.d, file.c, file.b);
}

// The space a mesh file read from `path` is in, by its extension: glTF (.gltf, .glb) in metres;
// FBX in the unit it says (`fileCentimetresPerUnit`, 0 when it says none: then centimetres, the
// format's default); every other format in `units`.
FileSpace fileSpaceForImport(std::string_view path, LengthUnit units, double fileCentimetresPerUnit);

}  // namespace standin::io
