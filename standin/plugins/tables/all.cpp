// The list of every table and library the host has, and its custom data types.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

// Each entry pairs an id with the table's address and its byte count. The Host constructor copies
// that many bytes, so the sizeof must belong to the struct that the address points to. An id that
// is not listed here is answered with null by Host::findTable.
std::vector<std::pair<int32_t, std::pair<const void*, std::size_t>>> allTables() {
  return {
      {KH_TABLE_REGISTRATION, {&registrationTable(), sizeof(KhRegistrationTable)}},
      {KH_TABLE_RESOURCES, {&resourceTable(), sizeof(KhResourceTable)}},
      {KH_TABLE_CONTAINER, {&containerTable(), sizeof(KhContainerTable)}},
      {KH_TABLE_NODE, {&nodeTable(), sizeof(KhNodeTable)}},
      {KH_TABLE_LOG, {&logTable(), sizeof(KhLogTable)}},
      {KH_LIBRARY_DESCRIPTION, {&descriptionLibrary(), sizeof(KhDescriptionLibrary)}},
      {KH_TABLE_OBJECT, {&objectTable(), sizeof(KhObjectTable)}},
      {KH_TABLE_COMMAND, {&commandTable(), sizeof(KhCommandTable)}},
      {KH_LIBRARY_SELECTION_CHANGER, {&selectionChanger(), sizeof(KhSelectionChangerLibrary)}},
      {KH_LIBRARY_FIELDS, {&fieldsLibrary(), sizeof(KhFieldsLibrary)}},
      {KH_LIBRARY_NOISE, {&noiseLibrary(), sizeof(KhNoiseLibrary)}},
      {KH_TABLE_SHADING, {&shadingTable(), sizeof(KhShadingTable)}},
      {KH_LIBRARY_GRADIENT, {&gradientLibrary(), sizeof(KhGradientLibrary)}},
      {KH_LIBRARY_LAYER_SHADER, {&layerShaderLibrary(), sizeof(KhLayerShaderLibrary)}},
      {KH_TABLE_UI, {&uiTable(), sizeof(KhUiTable)}},
      {KH_TABLE_TRACK, {&trackTable(), sizeof(KhTrackTable)}},
  };
}

// Each custom type's copier lives with its family (gradient.cpp, fields.cpp).
CustomCopier gradientCopier();
CustomCopier fieldListCopier();

// Maps a custom type id to the function that copies its objects. An unknown type gives null, on
// which dataSetCustom refuses the value, so a new custom type needs a case here as well as its
// copier.
CustomCopier customCopier(int32_t type) {
  switch (type) {
    case KH_CUSTOM_GRADIENT: return gradientCopier();
    case KH_CUSTOM_FIELDLIST: return fieldListCopier();
    default: return nullptr;
  }
}

}  // namespace standin::plugins::tables
