// KhLayerShaderLibrary: not implemented yet; every function is absent (the module sees a table of its size only).
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

const KhLayerShaderLibrary& layerShaderLibrary() {
  static const KhLayerShaderLibrary table = emptyTable<KhLayerShaderLibrary>();
  return table;
}

}  // namespace standin::plugins::tables
