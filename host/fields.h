// Fields, module side: sampling a field list (library 440000224) at the points of an object.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "host/abi/kh_fields.h"
#include "host/node.h"
#include "host/string.h"
#include "host/tables.h"

namespace host {

class FieldsLibrary {
 public:
  FieldsLibrary() noexcept;
  explicit operator bool() const noexcept { return t_ != nullptr; }

  bool Check(const KhFieldList* list, int32_t mask) const noexcept;
  const KhFieldLayer* LayerRoot(const KhFieldList* list) const noexcept;
  int32_t LayerCount(const KhFieldLayer* root) const noexcept;
  const KhFieldLayer* FirstLayer(const KhFieldLayer* root) const noexcept;
  const KhFieldLayer* NextLayer(const KhFieldLayer* layer) const noexcept;
  Node LinkedObject(const KhFieldLayer* layer, const Document& document) const noexcept;
  void PrepareObject(const Node& object, int32_t mask) const noexcept;

  // Each gives null and sets `error` (a host text, or a text of the module's own when the host has
  // no such call) on failure. The caller frees what it got with the matching Free.
  KhFieldOutput* CreateOutput(int32_t count, int32_t flags, String& error) const noexcept;
  void FreeOutput(KhFieldOutput* output) const noexcept;
  std::span<const double> Values(const KhFieldOutput* output) const noexcept;
  KhFieldInfo* CreateInfo(const Node& caller, const Document& document, int32_t flags, const KhFieldInput& input,
                          String& error) const noexcept;
  void FreeInfo(KhFieldInfo* info) const noexcept;
  bool Sample(const KhFieldList* list, const KhFieldInfo* info, const KhFieldInput& input, KhFieldOutput* output,
              String& error) const noexcept;

 private:
  const KhFieldsLibrary* t_;
};

}  // namespace host
