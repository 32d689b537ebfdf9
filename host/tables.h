// The module's access to the host's tables: the slot check every wrapper goes through, and the
// framework state that initialise fills.
//
// A call happens only when the table exists, is long enough to hold the function, and the pointer
// is not null; `slot` answers null otherwise and the wrapper returns its empty result. A wrapper
// takes a resource from the host only when the host also offers the call that gives it back. Service
// tables are taken over at the first initialise; libraries are looked up by id when a wrapper
// needs one (a wrapper object keeps the table it found).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/abi/kh_container.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_resources.h"

extern "C" KhCoreServices g_maxon;

namespace host {

// The function `member` of `table`, or null when the table is null, shorter than the member's end,
// or holds no function there. The member's address is computed, never read, before the size check.
template <class Table, class Fn>
inline Fn slot(const Table* table, Fn Table::*member) noexcept {
  if (table == nullptr) return nullptr;
  const auto* base = reinterpret_cast<const unsigned char*>(table);
  const auto* field = reinterpret_cast<const unsigned char*>(&(table->*member));
  const auto end = static_cast<std::size_t>(field - base) + sizeof(Fn);
  if (table->size < end) return nullptr;
  return table->*member;
}

// The host's service tables as taken over at initialise; null when the host has none. [any]
const KhRegistrationTable* registrationTable() noexcept;
const KhResourceTable* resourceTable() noexcept;
const KhContainerTable* containerTable() noexcept;
const KhNodeTable* nodeTable() noexcept;
const KhLogTable* logTable() noexcept;

// Looks up a host library (or any table) by id through the host record; null when the host lacks
// it or no host record was taken over. Not cached: callers keep what they found. [any]
const void* findLibrary(int32_t id) noexcept;

// The core services filled by the host, with the same slot check. [any]
inline const KhCoreServices* core() noexcept { return &g_maxon; }

namespace detail {
// Called by the entry glue at the first initialise and at the last end.
void takeOver(const KhHostRecord* record) noexcept;
void release() noexcept;
}  // namespace detail

}  // namespace host
