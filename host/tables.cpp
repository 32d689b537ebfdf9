#include "host/tables.h"

namespace host {
namespace {

// Written once by the first initialise, before the host creates any node or thread; read-only
// until the last end. The host record itself is the host's only during initialise: what is needed
// of it later (its look-up function) is copied here.
struct Tables {
  const void* (*find)(int32_t id) = nullptr;
  const KhRegistrationTable* registration = nullptr;
  const KhResourceTable* resources = nullptr;
  const KhContainerTable* containers = nullptr;
  const KhNodeTable* nodes = nullptr;
  const KhLogTable* log = nullptr;
};

Tables tables;

const void* lookup(const KhHostRecord* record, int32_t id) noexcept {
  if (record == nullptr) return nullptr;
  if (auto find = slot(record, &KhHostRecord::find_table)) return find(id);
  return nullptr;
}

const void* lookup(const void* (*find)(int32_t), int32_t id) noexcept { return find ? find(id) : nullptr; }

}  // namespace

const KhRegistrationTable* registrationTable() noexcept { return tables.registration; }
const KhResourceTable* resourceTable() noexcept { return tables.resources; }
const KhContainerTable* containerTable() noexcept { return tables.containers; }
const KhNodeTable* nodeTable() noexcept { return tables.nodes; }
const KhLogTable* logTable() noexcept { return tables.log; }

const void* findLibrary(int32_t id) noexcept { return lookup(tables.find, id); }

namespace detail {

void takeOver(const KhHostRecord* record) noexcept {
  tables.find = record != nullptr ? slot(record, &KhHostRecord::find_table) : nullptr;
  tables.registration = static_cast<const KhRegistrationTable*>(lookup(record, KH_TABLE_REGISTRATION));
  tables.resources = static_cast<const KhResourceTable*>(lookup(record, KH_TABLE_RESOURCES));
  tables.containers = static_cast<const KhContainerTable*>(lookup(record, KH_TABLE_CONTAINER));
  tables.nodes = static_cast<const KhNodeTable*>(lookup(record, KH_TABLE_NODE));
  tables.log = static_cast<const KhLogTable*>(lookup(record, KH_TABLE_LOG));
}

void release() noexcept { tables = Tables{}; }

}  // namespace detail
}  // namespace host
