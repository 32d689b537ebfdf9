// KhSelectionChangerLibrary: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhSelectionChangerLibrary& selectionChanger() {
  static const KhSelectionChangerLibrary table = emptyTable<KhSelectionChangerLibrary>();
  return table;
}

}  // namespace standin::plugins::tables
