// KhCommandTable: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhCommandTable& commandTable() {
  static const KhCommandTable table = emptyTable<KhCommandTable>();
  return table;
}

}  // namespace standin::plugins::tables
