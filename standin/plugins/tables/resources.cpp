// KH_TABLE_RESOURCES: resource folders, their strings, bitmaps.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

// Loads resource folders and images into heap objects and hands them to the module as opaque
// handles, which are the same pointers under another type. A handle must come back to the matching
// free function, which deletes the object. A successful load raises the current host's live count
// and a free lowers it; without a current host both still work, uncounted.
const resources::Resource* resource(const KhResource* r) { return reinterpret_cast<const resources::Resource*>(r); }

KhResource* loadResource(const char* folder) noexcept {
  if (folder == nullptr) return nullptr;
  return guard<KhResource*>(nullptr, [&]() -> KhResource* {
    Host* host = Host::current();
    // Counts attempts: a folder that fails to load raises this number too, but not liveResources.
    if (host != nullptr) ++host->counters().resourceLoads;
    std::string error;
    auto r = resources::Resource::load(folder, error);
    if (!r) {
      if (host != nullptr) host->log().write(LogLine::host(error));
      return nullptr;
    }
    auto* loaded = new resources::Resource(std::move(*r));
    if (host != nullptr) ++host->counters().liveResources;
    return reinterpret_cast<KhResource*>(loaded);
  });
}

void freeResource(KhResource* r) noexcept {
  if (r == nullptr) return;
  if (Host* host = Host::current()) --host->counters().liveResources;
  delete reinterpret_cast<resources::Resource*>(r);
}

KhString* resourceString(const KhResource* r, int32_t id) noexcept {
  // A null resource gives a new empty string, not null.
  return guard<KhString*>(nullptr, [&] { return newString(r ? resource(r)->string(id) : std::string()); });
}

KhBitmap* loadBitmap(const char* path, double scale) noexcept {
  if (path == nullptr) return nullptr;
  return guard<KhBitmap*>(nullptr, [&]() -> KhBitmap* {
    Bitmap b;
    std::string error;
    // An image that cannot be read gives null and, unlike a failed folder, no log line.
    if (!image::readImage(path, b.image, error)) return nullptr;
    b.scale = scale;
    auto* bitmap = new Bitmap(std::move(b));
    if (Host* host = Host::current()) ++host->counters().liveBitmaps;
    return reinterpret_cast<KhBitmap*>(bitmap);
  });
}

void freeBitmap(KhBitmap* b) noexcept {
  if (b == nullptr) return;
  if (Host* host = Host::current()) --host->counters().liveBitmaps;
  delete reinterpret_cast<Bitmap*>(b);
}

}  // namespace

const KhResourceTable& resourceTable() {
  static const KhResourceTable table = {
      sizeof(KhResourceTable), loadResource, freeResource, resourceString, loadBitmap, freeBitmap,
  };
  return table;
}

}  // namespace standin::plugins::tables
