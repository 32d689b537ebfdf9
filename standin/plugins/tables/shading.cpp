// KhShadingTable: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhShadingTable& shadingTable() {
  static const KhShadingTable table = emptyTable<KhShadingTable>();
  return table;
}

}  // namespace standin::plugins::tables
