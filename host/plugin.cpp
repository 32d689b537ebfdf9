/*
 * Connects the host's C-style entry points to the module's C++ plug-in classes. Registering fills
 * a static record with trampolines and hands it to the host; a trampoline is then called with a
 * node, fetches the instance behind that node and calls its virtual method. Methods a plug-in
 * leaves alone either give a fixed answer or pass the question back to the host through the
 * registration table. The description is registered against the module resource, so
 * LoadModuleResource belongs before any registration.
 */
#include "host/plugin.h"

#include <cstddef>
#include <cstring>

#include "host/abi/kh_description.h"

namespace host {

// ---- the host's defaults -------------------------------------------------------------------

bool NodePlugin::Initialise(Node) noexcept { return true; }
void NodePlugin::Free(Node) noexcept {}
bool NodePlugin::Message(Node node, int32_t id, void* data) noexcept { return DefaultMessage(node, id, data); }
bool NodePlugin::BuildDescription(Node node, Description description, int32_t& flags) noexcept {
  return DefaultDescription(node, description, flags);
}
bool NodePlugin::Enabling(Node node, const KhDescId& id) noexcept { return DefaultEnabling(node, id); }

// The && chain settles a missing call: when slot finds no function, the answer is false and
// nothing is called. An override of Message can end here for the ids it does not handle itself.
bool NodePlugin::DefaultMessage(Node node, int32_t id, void* data) noexcept {
  auto f = slot(registrationTable(), &KhRegistrationTable::default_message);
  return f && f(node.get(), id, data);
}

bool NodePlugin::DefaultDescription(Node node, Description description, int32_t& flags) noexcept {
  auto f = slot(registrationTable(), &KhRegistrationTable::default_description);
  return f && f(node.get(), description.get(), &flags);
}

bool NodePlugin::DefaultEnabling(Node node, const KhDescId& id) noexcept {
  auto f = slot(registrationTable(), &KhRegistrationTable::default_enabling);
  return f && f(node.get(), &id);
}

void ObjectPlugin::Dimension(Node, Vector&, Vector&) noexcept {}
KhNode* ObjectPlugin::Build(Node, KhHierarchy*) noexcept { return nullptr; }

int32_t ShaderPlugin::RenderPrepare(Node, const KhRenderSetup*) noexcept { return 0; }
void ShaderPlugin::RenderRelease(Node) noexcept {}
Vector ShaderPlugin::Sample(Node, const KhSample&) noexcept { return {}; }
int32_t ShaderPlugin::RenderInfo(Node) noexcept { return 0; }

// ---- trampolines: the host calls these with the node ---------------------------------------

namespace {

// The stored pointer is read back as NodePlugin first, because Allocate converts that base pointer
// to void*; going straight to T would rest on both having the same address. The downcast is
// unchecked, so T must fit the kind the record was made for, while NodePlugin fits both kinds. A
// null instance stays null.
template <class T>
T* instanceOf(KhNode* node) noexcept {
  return static_cast<T*>(static_cast<NodePlugin*>(Node(node).instance()));
}

// The virtual destructor of NodePlugin lets this one function serve every plug-in class. The
// instance must come from new, as Allocate makes it.
void destroy(void* instance) noexcept { delete static_cast<NodePlugin*>(instance); }

bool initialise(KhNode* node) noexcept {
  auto* p = instanceOf<NodePlugin>(node);
  return p != nullptr && p->Initialise(Node(node));
}

void free(KhNode* node) noexcept {
  if (auto* p = instanceOf<NodePlugin>(node)) p->Free(Node(node));
}

bool message(KhNode* node, int32_t id, void* data) noexcept {
  auto* p = instanceOf<NodePlugin>(node);
  return p != nullptr && p->Message(Node(node), id, data);
}

bool description(KhNode* node, KhDescription* d, int32_t* flags) noexcept {
  auto* p = instanceOf<NodePlugin>(node);
  // The pointers are tested before *flags is formed, since BuildDescription takes the flags by
  // reference and cannot be told of a null.
  if (p == nullptr || d == nullptr || flags == nullptr) return false;
  return p->BuildDescription(Node(node), Description(d), *flags);
}

bool enabling(KhNode* node, const KhDescId* id) noexcept {
  auto* p = instanceOf<NodePlugin>(node);
  if (p == nullptr || id == nullptr) return false;
  return p->Enabling(Node(node), *id);
}

void dimension(KhNode* node, KhVector* centre, KhVector* radius) noexcept {
  auto* p = instanceOf<ObjectPlugin>(node);
  if (p == nullptr || centre == nullptr || radius == nullptr) return;
  // The copies start with the host's own values, so a Dimension that changes nothing, like the
  // default, writes the same box back.
  Vector c(*centre), r(*radius);
  p->Dimension(Node(node), c, r);
  *centre = c;
  *radius = r;
}

KhNode* build(KhNode* node, KhHierarchy* hierarchy) noexcept {
  auto* p = instanceOf<ObjectPlugin>(node);
  return p != nullptr ? p->Build(Node(node), hierarchy) : nullptr;
}

int32_t renderPrepare(KhNode* node, const KhRenderSetup* setup) noexcept {
  auto* p = instanceOf<ShaderPlugin>(node);
  // Zero means success for this call, so a node without an instance has to answer with something
  // else.
  return p != nullptr ? p->RenderPrepare(Node(node), setup) : -1;
}

void renderRelease(KhNode* node) noexcept {
  if (auto* p = instanceOf<ShaderPlugin>(node)) p->RenderRelease(Node(node));
}

KhVector sample(KhNode* node, const KhSample* s) noexcept {
  auto* p = instanceOf<ShaderPlugin>(node);
  // A record too short to hold the sample point has no point to shade: black.
  if (p == nullptr || s == nullptr || s->size < offsetof(KhSample, p) + sizeof(KhVector)) return KhVector{0, 0, 0};
  if (s->size < sizeof(KhSample)) {
    // An older, shorter record: the fields past its size read as zero.
    KhSample whole{};
    // Copies just the bytes the record has; the test above keeps that count below
    // sizeof(KhSample), so the copy stays inside whole.
    std::memcpy(&whole, s, s->size);
    return p->Sample(Node(node), whole);
  }
  // A record of full size or longer is passed without a copy; whatever follows the fields of
  // KhSample is ignored.
  return p->Sample(Node(node), *s);
}

int32_t renderInfo(KhNode* node) noexcept {
  auto* p = instanceOf<ShaderPlugin>(node);
  return p != nullptr ? p->RenderInfo(Node(node)) : 0;
}

// Records handed to the host; they must outlive the registrations, so they are static. The host
// never registers more plug-ins of one module than there are slots here.
constexpr int kMaxPlugins = 8;
KhPluginFunctions records[kMaxPlugins];
int recordCount = 0;

// Takes the next unused slot, or gives null when none is left: with kMaxPlugins at 8, the first
// eight calls fill records[0] to records[7], and a ninth finds recordCount at 8.
const KhPluginFunctions* makeRecord(int32_t kind, Allocator allocator) noexcept {
  if (recordCount == kMaxPlugins) return nullptr;
  KhPluginFunctions& r = records[recordCount++];
  // After forgetPluginRecords the slot may still hold an earlier registration, so it is cleared
  // first. This also leaves the other kind's entries null.
  r = KhPluginFunctions{};
  r.size = sizeof(KhPluginFunctions);
  r.allocate = allocator;
  r.destroy = destroy;
  r.initialise = initialise;
  r.free = free;
  r.message = message;
  r.description = description;
  r.enabling = enabling;
  // Every kind but the object kind gets the shader entries, so a third kind needs a branch of its
  // own. These trampolines cast to ObjectPlugin or ShaderPlugin, and the allocator must make an
  // instance of the matching class.
  if (kind == KH_PLUGIN_OBJECT) {
    r.dimension = dimension;
    r.build = build;
  } else {
    r.render_prepare = renderPrepare;
    r.render_release = renderRelease;
    r.sample = sample;
    r.render_info = renderInfo;
  }
  return &r;
}

constexpr int32_t kApiVersion = 2026000;

bool registerPlugin(int32_t kind, int32_t id, const String& name, int32_t info, Allocator allocator,
                    const char* descriptionName, const KhBitmap* icon, int32_t diskLevel) noexcept {
  // The description resource first: refused when the host offers no description service.
  const auto* descriptions = static_cast<const KhDescriptionLibrary*>(findLibrary(KH_LIBRARY_DESCRIPTION));
  auto registerDescription = slot(descriptions, &KhDescriptionLibrary::register_description);
  if (registerDescription == nullptr || !registerDescription(ModuleResource(), id, descriptionName)) return false;

  // Looked up before makeRecord, so a host without this call does not use up a slot.
  auto registerFn = slot(registrationTable(), &KhRegistrationTable::register_plugin);
  if (registerFn == nullptr) return false;
  const KhPluginFunctions* functions = makeRecord(kind, allocator);
  if (functions == nullptr) return false;
  // This structure lives only until the function returns, unlike the static record that its
  // functions field points to.
  KhPluginInfo pluginInfo{};
  pluginInfo.size = sizeof(KhPluginInfo);
  pluginInfo.info_flags = info;
  pluginInfo.disk_level = diskLevel;
  pluginInfo.description = descriptionName;
  pluginInfo.icon = icon;
  pluginInfo.functions = functions;
  return registerFn(kApiVersion, kind, id, name.get(), &pluginInfo);
}

}  // namespace

bool RegisterShaderPlugin(int32_t id, const String& name, int32_t info, Allocator allocator,
                          const char* descriptionName, int32_t diskLevel) noexcept {
  return registerPlugin(KH_PLUGIN_SHADER, id, name, info, allocator, descriptionName, nullptr, diskLevel);
}

bool RegisterObjectPlugin(int32_t id, const String& name, int32_t info, Allocator allocator,
                          const char* descriptionName, const Bitmap& icon, int32_t diskLevel) noexcept {
  return registerPlugin(KH_PLUGIN_OBJECT, id, name, info, allocator, descriptionName, icon.get(), diskLevel);
}

namespace detail {
// Forgets the records at the last end; the host has dropped the registrations by then.
void forgetPluginRecords() noexcept { recordCount = 0; }
}  // namespace detail

}  // namespace host
