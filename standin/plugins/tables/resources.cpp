// KH_TABLE_RESOURCES: resource folders, their strings, bitmaps.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

const resources::Resource* resource(const KhResource* r) { return reinterpret_cast<const resources::Resource*>(r); }

KhResource* loadResource(const char* folder) noexcept {
  if (folder == nullptr) return nullptr;
  return guard<KhResource*>(nullptr, [&]() -> KhResource* {
    std::string error;
    auto r = resources::Resource::load(folder, error);
    if (!r) {
      if (Host* host = Host::current()) host->log().write(LogLine::host(error));
      return nullptr;
    }
    return reinterpret_cast<KhResource*>(new resources::Resource(std::move(*r)));
  });
}

void freeResource(KhResource* r) noexcept { delete reinterpret_cast<resources::Resource*>(r); }

KhString* resourceString(const KhResource* r, int32_t id) noexcept {
  return guard<KhString*>(nullptr, [&] { return newString(r ? resource(r)->string(id) : std::string()); });
}

KhBitmap* loadBitmap(const char* path, double scale) noexcept {
  if (path == nullptr) return nullptr;
  return guard<KhBitmap*>(nullptr, [&]() -> KhBitmap* {
    Bitmap b;
    std::string error;
    if (!image::readImage(path, b.image, error)) return nullptr;
    b.scale = scale;
    return reinterpret_cast<KhBitmap*>(new Bitmap(std::move(b)));
  });
}

void freeBitmap(KhBitmap* b) noexcept { delete reinterpret_cast<Bitmap*>(b); }

}  // namespace

const KhResourceTable& resourceTable() {
  static const KhResourceTable table = {
      sizeof(KhResourceTable), loadResource, freeResource, resourceString, loadBitmap, freeBitmap,
  };
  return table;
}

}  // namespace standin::plugins::tables
