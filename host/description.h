// Descriptions, module side: description ids and the description library (id 1000467).
#pragma once

#include <cstdint>
#include <optional>

#include "host/abi/kh_description.h"
#include "host/container.h"
#include "host/plugin.h"

namespace host {

// A one-level description id (id, data type, creator).
inline KhDescId DescId(int32_t id, int32_t dtype = 0, int32_t creator = 0) noexcept {
  KhDescId d{};
  d.depth = 1;
  d.level[0] = {id, dtype, creator};
  return d;
}

// The first level's id of a description id; 0 for an empty one.
inline int32_t FirstId(const KhDescId& d) noexcept { return d.depth > 0 ? d.level[0].id : 0; }

// The description library, looked up once per use.
class DescriptionLibrary {
 public:
  DescriptionLibrary() noexcept;
  // Loads the static description of node type `type`; false when there is none or no library.
  bool LoadStatic(Description description, int32_t type) const noexcept;
  // The single-id filter, when the host asks for one element only.
  std::optional<KhDescId> Filter(Description description) const noexcept;
  // The host's default settings for data type `dtype`; null on failure.
  OwnedContainer DefaultSettings(int32_t dtype) const noexcept;
  // Adds an element; false when the host refuses (or has no such call).
  bool AddElement(Description description, const KhDescId& id, const Container& settings,
                  const KhDescId& parent) const noexcept;
  // Whether `id` is part of `filter`; false without the call.
  bool IsPartOf(const KhDescId& id, const KhDescId& filter) const noexcept;

 private:
  const KhDescriptionLibrary* t_;
};

}  // namespace host
