// KH_LIBRARY_DESCRIPTION: description resources registered for plug-ins.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

bool registerDescription(const KhResource* r, int32_t pluginId, const char* name) noexcept {
  Host* host = Host::current();
  if (host == nullptr || r == nullptr || name == nullptr) return false;
  return guard(false, [&] {
    return host->registerDescription(*reinterpret_cast<const resources::Resource*>(r), pluginId, name);
  });
}

}  // namespace

const KhDescriptionLibrary& descriptionLibrary() {
  static const KhDescriptionLibrary table = [] {
    auto t = emptyTable<KhDescriptionLibrary>();
    t.register_description = registerDescription;
    return t;
  }();
  return table;
}

}  // namespace standin::plugins::tables
