// c4d_main and the two exported data symbols. This is the one place where the host's actions meet
// the module: exceptions stop here and become the action's failure result.
#include "host/entry.h"

#include "host/plugin.h"
#include "host/resource.h"
#include "host/tables.h"

#if defined(_WIN32)
#define KH_EXPORT __declspec(dllexport)
#else
#define KH_EXPORT __attribute__((visibility("default")))
#endif

namespace {

void doNothing() {}

// Nested initialisations: only the first takes over the host; only the last end lets go.
int nesting = 0;
const char* moduleIdentifier = nullptr;

int32_t initialise(const KhHostRecord* record, const char* path) noexcept {
  if (nesting > 0) {
    ++nesting;
    return 1;
  }
  // A null record is answered like a host that is too old: nothing of it is read.
  if (record == nullptr || record->version < KH_HOST_VERSION_MIN || path == nullptr) return -3;
  host::detail::takeOver(record);
  host::detail::storeModulePath(path);
  if (moduleIdentifier != nullptr) {
    if (auto f = host::slot(host::registrationTable(), &KhRegistrationTable::register_module)) f(moduleIdentifier);
  }
  nesting = 1;
  return 1;
}

int32_t end() noexcept {
  if (nesting == 0) return 1;
  if (--nesting > 0) return 1;
  PluginEnd();
  host::detail::releaseModule();
  host::detail::forgetPluginRecords();
  host::detail::release();
  return 1;
}

}  // namespace

extern "C" {
KH_EXPORT KhCoreServices g_maxon = {sizeof(KhCoreServices), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
KH_EXPORT KhCpuYieldFunction g_CpuYieldDelegate = &doNothing;
KH_EXPORT int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3);
}

int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3) {
  try {
    switch (action) {
      case KH_ACTION_INITIALISE:
        return initialise(static_cast<const KhHostRecord*>(p1), static_cast<const char*>(p3));
      case KH_ACTION_START:
        return PluginStart() ? 1 : 0;
      case KH_ACTION_END:
        return end();
      case KH_ACTION_QUERY:
        return 5;
      case KH_ACTION_MESSAGE:
        return PluginMessage(static_cast<int32_t>(reinterpret_cast<intptr_t>(p1)), p2) ? 1 : -1;
      default:
        return -1;
    }
  } catch (...) {
    return action == KH_ACTION_START ? 0 : -1;
  }
}

namespace host {

ModuleRegistration::ModuleRegistration(const char* identifier) noexcept { moduleIdentifier = identifier; }

const char* ModuleIdentifier() noexcept { return moduleIdentifier; }

}  // namespace host
