/*
 * Maps each length unit to its short name and back, and to its size in centimetres; names are
 * matched exactly, so "CM" or an empty string gives no unit.
 */
#include "standin/io/space.h"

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
  // Reached just for a value outside the enum, which then reads as metres, as in centimetresPer.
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

}  // namespace standin::io
