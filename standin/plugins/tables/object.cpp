// KhObjectTable: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhObjectTable& objectTable() {
  static const KhObjectTable table = emptyTable<KhObjectTable>();
  return table;
}

}  // namespace standin::plugins::tables
