// KhFieldsLibrary: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhFieldsLibrary& fieldsLibrary() {
  static const KhFieldsLibrary table = emptyTable<KhFieldsLibrary>();
  return table;
}

CustomCopier fieldListCopier() { return nullptr; }

}  // namespace standin::plugins::tables
