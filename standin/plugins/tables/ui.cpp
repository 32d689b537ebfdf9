// KhUiTable: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhUiTable& uiTable() {
  static const KhUiTable table = emptyTable<KhUiTable>();
  return table;
}

}  // namespace standin::plugins::tables
