// KhGradientLibrary: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhGradientLibrary& gradientLibrary() {
  static const KhGradientLibrary table = emptyTable<KhGradientLibrary>();
  return table;
}

CustomCopier gradientCopier() { return nullptr; }

}  // namespace standin::plugins::tables
