// KH_LIBRARY_DESCRIPTION: description resources registered for plug-ins, and the description being
// built for a request (a KhDescription* is a descriptions::Description*).
#include "standin/descriptions/description.h"
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

// Lets plug-ins register description resources and fill in the description of a request.
// Description handles are cast to the host type in place, so loadStatic and addElement change the
// very description the caller holds. Arguments are checked for null first, and work that may throw
// runs inside guard with false or null as its fallback.
descriptions::Description* desc(KhDescription* d) { return reinterpret_cast<descriptions::Description*>(d); }
const descriptions::Description* desc(const KhDescription* d) {
  return reinterpret_cast<const descriptions::Description*>(d);
}

bool registerDescription(const KhResource* r, int32_t pluginId, const char* name) noexcept {
  Host* host = Host::current();
  if (host == nullptr || r == nullptr || name == nullptr) return false;
  return guard(false, [&] {
    return host->registerDescription(*reinterpret_cast<const resources::Resource*>(r), pluginId, name);
  });
}

bool loadStatic(KhDescription* d, int32_t type) noexcept {
  Host* host = Host::current();
  if (host == nullptr || d == nullptr) return false;
  return guard(false, [&] {
    // Plug-in kinds carry their registered resource, host kinds their own.
    const auto kind = host->kinds().find(type);
    // A type that is not known, or that has no static description, gives false and leaves the
    // description as it was.
    if (!kind || !kind->staticDescription) return false;
    desc(d)->loadStatic(*kind->staticDescription);
    return true;
  });
}

bool singleIdFilter(const KhDescription* d, KhDescId* filter) noexcept {
  if (d == nullptr || filter == nullptr) return false;
  const auto& f = desc(d)->filter();
  // Without a filter the caller's record is not written, so its content means something only after
  // a true result.
  if (!f) return false;
  *filter = *f;
  return true;
}

KhContainer* defaultSettings(int32_t dtype) noexcept {
  // The settings move to a new heap container for the caller; no pointer to it is kept here.
  return guard<KhContainer*>(nullptr, [&] { return handle(new scene::Container(descriptions::defaultSettings(dtype))); });
}

bool addElement(KhDescription* d, const KhDescId* id, const KhContainer* settings, const KhDescId* parent) noexcept {
  if (d == nullptr || id == nullptr || settings == nullptr) return false;
  Host* host = Host::current();
  // The host's options can refuse an element by the id of its first level, before the description
  // is touched. The depth test comes first so that level[0] is not consulted for an empty id.
  if (host != nullptr && id->depth > 0 && host->options().refusedElements.count(id->level[0].id) != 0) return false;
  // A null parent is passed on as an empty id, so add does not have to deal with a missing one.
  return guard(false, [&] { return desc(d)->add(*id, *container(settings), parent ? *parent : KhDescId{}); });
}

bool isPartOf(const KhDescId* id, const KhDescId* filter) noexcept {
  return id != nullptr && filter != nullptr && descriptions::isPartOf(*id, *filter);
}

}  // namespace

const KhDescriptionLibrary& descriptionLibrary() {
  static const KhDescriptionLibrary table = {
      sizeof(KhDescriptionLibrary), registerDescription, loadStatic, singleIdFilter, defaultSettings, addElement, isPartOf,
  };
  return table;
}

}  // namespace standin::plugins::tables
