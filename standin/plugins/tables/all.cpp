// The list of every table and library the host has, and its custom data types.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {

std::vector<std::pair<int32_t, std::pair<const void*, std::size_t>>> allTables() {
  return {
      {KH_TABLE_REGISTRATION, {&registrationTable(), sizeof(KhRegistrationTable)}},
      {KH_TABLE_RESOURCES, {&resourceTable(), sizeof(KhResourceTable)}},
      {KH_TABLE_CONTAINER, {&containerTable(), sizeof(KhContainerTable)}},
      {KH_TABLE_NODE, {&nodeTable(), sizeof(KhNodeTable)}},
      {KH_TABLE_LOG, {&logTable(), sizeof(KhLogTable)}},
      {KH_LIBRARY_DESCRIPTION, {&descriptionLibrary(), sizeof(KhDescriptionLibrary)}},
  };
}

CustomCopier customCopier(int32_t) { return nullptr; }

}  // namespace standin::plugins::tables
