// KhTrackTable: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhTrackTable& trackTable() {
  static const KhTrackTable table = emptyTable<KhTrackTable>();
  return table;
}

}  // namespace standin::plugins::tables
