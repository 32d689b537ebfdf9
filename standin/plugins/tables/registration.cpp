// KH_TABLE_REGISTRATION: plug-ins, the module's identifier, the plug-in base's defaults.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

bool registerPlugin(int32_t apiVersion, int32_t kind, int32_t id, const KhString* name, const KhPluginInfo* info) noexcept {
  Host* host = Host::current();
  if (host == nullptr || info == nullptr) return false;
  // Fields past the record's size do not exist: they read as zero (no functions: refused).
  KhPluginInfo whole{};
  std::memcpy(&whole, info, std::min<std::size_t>(info->size, sizeof whole));
  whole.size = static_cast<uint32_t>(std::min<std::size_t>(info->size, sizeof whole));
  return guard(false, [&] { return host->registerPlugin(apiVersion, kind, id, text(name), whole); });
}

bool registerModule(const char* identifier) noexcept {
  Host* host = Host::current();
  if (host == nullptr || identifier == nullptr) return false;
  guardVoid([&] { host->registerModule(identifier); });
  return true;
}

// The plug-in base's answers: messages are taken, controls are enabled, and a plug-in that builds
// no description of its own gets the host's (false: the host then shows the static description).
bool defaultMessage(KhNode*, int32_t, void*) noexcept { return true; }
bool defaultDescription(KhNode*, KhDescription*, int32_t*) noexcept { return false; }
bool defaultEnabling(KhNode*, const KhDescId*) noexcept { return true; }

}  // namespace

const KhRegistrationTable& registrationTable() {
  static const KhRegistrationTable table = {
      sizeof(KhRegistrationTable), registerPlugin, registerModule, defaultMessage, defaultDescription, defaultEnabling,
  };
  return table;
}

}  // namespace standin::plugins::tables
