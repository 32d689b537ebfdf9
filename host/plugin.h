// Plug-in base classes, module side: one base per plug-in kind with virtual operations and the
// host's default answers, and the registration of a plug-in with its allocator.
//
// The host calls the entry points of KhPluginFunctions with the node; the trampolines in
// plugin.cpp find the instance the allocator made and forward to it. They are noexcept: an
// exception is caught there and answered with the operation's empty result.
#pragma once

#include <cstdint>
#include <new>

#include "host/abi/kh_registration.h"
#include "host/node.h"
#include "host/resource.h"
#include "host/vector.h"

namespace host {

// A view of a description being built (filled by the description family).
class Description {
 public:
  explicit Description(KhDescription* d) noexcept : d_(d) {}
  KhDescription* get() const noexcept { return d_; }

 private:
  KhDescription* d_;
};

// The part every plug-in instance has. One instance per node.
class NodePlugin {
 public:
  virtual ~NodePlugin() = default;
  // Writes the node's initial parameters. [ui]
  virtual bool Initialise(Node node) noexcept;
  // Counterpart of Initialise. [ui]
  virtual void Free(Node node) noexcept;
  // A message; the default handling's answer. [ui]
  virtual bool Message(Node node, int32_t id, void* data) noexcept;
  // The description; the default handling's answer. [ui]
  virtual bool BuildDescription(Node node, Description description, int32_t& flags) noexcept;
  // Whether a control is enabled; the default answer. [ui]
  virtual bool Enabling(Node node, const KhDescId& id) noexcept;

 protected:
  // The host plug-in base's defaults (false when the host has none).
  static bool DefaultMessage(Node node, int32_t id, void* data) noexcept;
  static bool DefaultDescription(Node node, Description description, int32_t& flags) noexcept;
  static bool DefaultEnabling(Node node, const KhDescId& id) noexcept;
};

// An object plug-in; a generator overrides Build.
class ObjectPlugin : public NodePlugin {
 public:
  // The bounding box; the default leaves both unchanged. [ui]
  virtual void Dimension(Node node, Vector& centre, Vector& radius) noexcept;
  // The generator's output, owned by the host from the return on; the default gives null. [build]
  virtual KhNode* Build(Node node, KhHierarchy* hierarchy) noexcept;
};

// A channel shader plug-in.
class ShaderPlugin : public NodePlugin {
 public:
  // 0 on success. [ui]
  virtual int32_t RenderPrepare(Node node, const KhRenderSetup* setup) noexcept;
  virtual void RenderRelease(Node node) noexcept;
  // The colour of one sample. [render]
  virtual Vector Sample(Node node, const KhSample& sample) noexcept;
  virtual int32_t RenderInfo(Node node) noexcept;
};

// Makes a new default instance, or null when memory is exhausted. The host's allocator signature.
using Allocator = void* (*)();

// Registers a shader plug-in: first its description resource under `id` (refused when the host has
// no description service), then its record. True when the host accepted both. [ui]
bool RegisterShaderPlugin(int32_t id, const String& name, int32_t info, Allocator allocator,
                          const char* description, int32_t diskLevel) noexcept;

// Registers an object plug-in the same way; `icon` may be null. [ui]
bool RegisterObjectPlugin(int32_t id, const String& name, int32_t info, Allocator allocator,
                          const char* description, const Bitmap& icon, int32_t diskLevel) noexcept;

}  // namespace host

namespace host {

// The allocator for plug-in class T: a new default T as its NodePlugin part, or null when memory is
// exhausted.
template <class T>
void* Allocate() noexcept {
  NodePlugin* p = new (std::nothrow) T();
  return p;
}

namespace detail {
void forgetPluginRecords() noexcept;
}  // namespace detail

}  // namespace host
