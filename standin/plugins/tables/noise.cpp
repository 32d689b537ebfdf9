// KhNoiseLibrary: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhNoiseLibrary& noiseLibrary() {
  static const KhNoiseLibrary table = emptyTable<KhNoiseLibrary>();
  return table;
}

}  // namespace standin::plugins::tables
