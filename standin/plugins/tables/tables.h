// The host's implementation of the boundary's tables. Each family has one file here; each file
// gives its table (or library) as a complete, full-size struct. The Host copies them, applies its
// test options (missing, shortened), and hands the copies out by id.
//
// Handles are the host's own objects: KhNode is a scene::Node, KhContainer a scene::Container,
// KhData a scene::Value, KhDocument a scene::Document, KhResource a resources::Resource, KhBitmap a
// plugins::Bitmap. No function here lets an exception reach the module.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "host/abi/kh_command.h"
#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_fields.h"
#include "host/abi/kh_gradient.h"
#include "host/abi/kh_noise.h"
#include "host/abi/kh_object.h"
#include "host/abi/kh_shading.h"
#include "host/abi/kh_ui.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_resources.h"
#include "standin/plugins/host.h"
#include "standin/resources/resource.h"
#include "standin/scene/container.h"
#include "standin/scene/document.h"
#include "standin/scene/node.h"

// The host's string: a reference count and the text. Every string alive is counted, so a test can
// see a string that was handed out and never released.
struct KhString {
  KhString();
  ~KhString();
  KhString(const KhString&) = delete;
  KhString& operator=(const KhString&) = delete;
  std::atomic<int32_t> references{1};
  std::string text;
};

namespace standin::plugins::tables {

// Every table the host has, by id, as (pointer, size) of the full struct.
std::vector<std::pair<int32_t, std::pair<const void*, std::size_t>>> allTables();

// The core services the host puts into a module's g_maxon.
const KhCoreServices& coreServices();

// The strings alive in this process.
int64_t liveStrings();

// A new string, or null when memory is exhausted.
KhString* newString(const std::string& text) noexcept;
inline const std::string& text(const KhString* s) {
  static const std::string empty;
  return s ? s->text : empty;
}

inline scene::Node* node(KhNode* n) { return reinterpret_cast<scene::Node*>(n); }
inline const scene::Node* node(const KhNode* n) { return reinterpret_cast<const scene::Node*>(n); }
inline KhNode* handle(const scene::Node* n) { return reinterpret_cast<KhNode*>(const_cast<scene::Node*>(n)); }
inline scene::Container* container(KhContainer* c) { return reinterpret_cast<scene::Container*>(c); }
inline const scene::Container* container(const KhContainer* c) {
  return reinterpret_cast<const scene::Container*>(c);
}
inline KhContainer* handle(const scene::Container* c) {
  return reinterpret_cast<KhContainer*>(const_cast<scene::Container*>(c));
}
inline scene::Value* value(KhData* d) { return reinterpret_cast<scene::Value*>(d); }
inline const scene::Value* value(const KhData* d) { return reinterpret_cast<const scene::Value*>(d); }
inline KhData* handle(const scene::Value* v) { return reinterpret_cast<KhData*>(const_cast<scene::Value*>(v)); }
inline scene::Document* document(KhDocument* d) { return reinterpret_cast<scene::Document*>(d); }
inline const scene::Document* document(const KhDocument* d) { return reinterpret_cast<const scene::Document*>(d); }
inline KhDocument* handle(const scene::Document* d) {
  return reinterpret_cast<KhDocument*>(const_cast<scene::Document*>(d));
}

// A table of type T holding only its size: every function absent until set.
template <class T>
T emptyTable() {
  T t{};
  t.size = sizeof(T);
  return t;
}

// Runs `f`; answers `fallback` when it throws (memory exhausted, or a host bug).
template <class R, class F>
R guard(R fallback, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}

template <class F>
void guardVoid(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

// The tables of each family.
const KhRegistrationTable& registrationTable();
const KhResourceTable& resourceTable();
const KhContainerTable& containerTable();
const KhNodeTable& nodeTable();
const KhLogTable& logTable();
const KhDescriptionLibrary& descriptionLibrary();
const KhObjectTable& objectTable();                  // object.cpp
const KhCommandTable& commandTable();                // command.cpp
const KhSelectionChangerLibrary& selectionChanger(); // selection.cpp
const KhFieldsLibrary& fieldsLibrary();              // fields.cpp
const KhNoiseLibrary& noiseLibrary();                // noise.cpp
const KhShadingTable& shadingTable();                // shading.cpp
const KhGradientLibrary& gradientLibrary();          // gradient.cpp
const KhLayerShaderLibrary& layerShaderLibrary();    // layer_shader.cpp
const KhUiTable& uiTable();                          // ui.cpp
const KhTrackTable& trackTable();                    // track.cpp

// Custom data types: turning an object handed across the boundary into stored custom data.
using CustomCopier = std::unique_ptr<scene::CustomData> (*)(const void* object);
// The copier for `type`, or null for a type the host does not know.
CustomCopier customCopier(int32_t type);

}  // namespace standin::plugins::tables
