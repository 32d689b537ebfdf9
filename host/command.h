// Modelling commands and the hierarchy clone, module side.
#pragma once

#include <cstdint>
#include <utility>

#include "host/abi/kh_command.h"
#include "host/container.h"
#include "host/node.h"

namespace host {

// A result list of a modelling command; frees what is left in it.
class NodeList {
 public:
  NodeList() noexcept = default;
  ~NodeList();
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  KhNodeList** out() noexcept { return &l_; }
  int32_t Count() const noexcept;
  // Takes the object at `index` out of the list.
  OwnedNode Take(int32_t index) noexcept;

 private:
  KhNodeList* l_ = nullptr;
};

// Runs a modelling command; false on failure or without the call. [build]
bool RunCommand(int32_t command, const Document& document, const Node& object, const Container* settings,
                NodeList* result) noexcept;

// The hierarchy clone with change detection; see KhCommandTable. [build]
KhNode* HierarchyClone(const Node& generator, KhHierarchy* hierarchy, const Node& input, int32_t flags,
                       bool& changed) noexcept;
// The scene document of an evaluation, or null. [build]
Document HierarchyDocument(const KhHierarchy* hierarchy) noexcept;

}  // namespace host
