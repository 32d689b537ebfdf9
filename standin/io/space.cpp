/*
 * Derives an imported mesh's scale and UV direction from its path's extension first and the
 * caller's unit second, going through centimetres as the common measure.
 */
#include "standin/io/space.h"

#include <cctype>

namespace standin::io {

std::optional<LengthUnit> lengthUnitFromName(std::string_view name) {
  if (name == "m") return LengthUnit::Metre;
  if (name == "cm") return LengthUnit::Centimetre;
  if (name == "mm") return LengthUnit::Millimetre;
  if (name == "in") return LengthUnit::Inch;
  return std::nullopt;
}

std::string_view lengthUnitName(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Metre: return "m";
    case LengthUnit::Centimetre: return "cm";
    case LengthUnit::Millimetre: return "mm";
    case LengthUnit::Inch: return "in";
  }
  // Reached only by a value outside the enum; centimetresPer falls back to metres as well, so the
  // two agree.
  return "m";
}

double centimetresPer(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Metre: return 100.0;
    case LengthUnit::Centimetre: return 1.0;
    case LengthUnit::Millimetre: return 0.1;
    case LengthUnit::Inch: return 2.54;
  }
  return 100.0;
}

FileSpace fileSpaceForImport(std::string_view path, LengthUnit units, double fileCentimetresPerUnit) {
  std::string extension;
  // A dot before the last slash belongs to a directory: "v1.2/mesh" has no extension and takes
  // `units`.
  if (const std::size_t dot = path.find_last_of('.'); dot != std::string_view::npos &&
                                                       path.find('/', dot) == std::string_view::npos) {
    for (const char c : path.substr(dot)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  FileSpace space;
  double centimetres = centimetresPer(units);
  if (extension == ".gltf" || extension == ".glb") {
    centimetres = centimetresPer(LengthUnit::Metre);
    space.uvUp = false;
  } else if (extension == ".fbx") {
    // A negative or NaN unit fails this comparison too and becomes 1.
    centimetres = fileCentimetresPerUnit > 0.0 ? fileCentimetresPerUnit : 1.0;
  }
  // Inches give 1 / 2.54, about 0.394; hostPoint divides by it, so 1 becomes 2.54 cm.
  space.scale = 1.0 / centimetres;
  return space;
}

}  // namespace standin::io
