// Objects, geometry, tags, selections and neighbours, module side.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "host/abi/kh_object.h"
#include "host/node.h"
#include "host/vector.h"

namespace host {

// The object's matrix; the identity without the call. [any]
Matrix ObjectMatrix(const Node& object) noexcept;
// The writable points of a polygon object (empty for others). [build]
std::span<Vector> Points(const Node& object) noexcept;
// The polygons of a polygon object (empty for others). [any]
std::span<const KhPolygon> Polygons(const Node& object) noexcept;
// Tags. [any]
Node FirstTag(const Node& object) noexcept;
Node TagOfType(const Node& object, int32_t type) noexcept;
// Inserts `tag` as the object's first tag; the object owns it then. On failure the tag stays owned
// by `tag`. [build]
bool InsertTagFirst(const Node& object, OwnedNode& tag) noexcept;
const KhSelection* TagSelection(const Node& tag) noexcept;
// Gives the object a new Phong tag. [ui]
bool SetPhong(const Node& object, bool smoothing, bool angleLimit, double angle) noexcept;

// A selection the module owns.
class OwnedSelection {
 public:
  OwnedSelection() noexcept = default;
  static OwnedSelection Create() noexcept;
  OwnedSelection(OwnedSelection&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  OwnedSelection& operator=(OwnedSelection&& o) noexcept;
  ~OwnedSelection();
  KhSelection* get() const noexcept { return s_; }
  explicit operator bool() const noexcept { return s_ != nullptr; }
  bool CopyFrom(const KhSelection* from) const noexcept;
  KhSelection* release() noexcept { return std::exchange(s_, nullptr); }

 private:
  KhSelection* s_ = nullptr;
};

// Frees a selection the module owns; accepts null.
void FreeSelection(KhSelection* selection) noexcept;
// Whether `index` is selected; false for null. [any]
bool IsSelected(const KhSelection* selection, int32_t index) noexcept;

// The host's neighbour structure over a polygon mesh.
class Neighbours {
 public:
  Neighbours(int32_t pointCount, std::span<const KhPolygon> polygons) noexcept;
  ~Neighbours();
  Neighbours(const Neighbours&) = delete;
  Neighbours& operator=(const Neighbours&) = delete;
  explicit operator bool() const noexcept { return n_ != nullptr; }
  // The points joined to `point` by an edge.
  std::span<const int32_t> Of(int32_t point) const noexcept;

 private:
  const KhObjectTable* t_;
  KhNeighbours* n_ = nullptr;
  decltype(KhObjectTable::neighbours_of) of_ = nullptr;
};

// The selection changer (library 1019533): one converter for a build.
class SelectionChanger {
 public:
  SelectionChanger() noexcept;
  ~SelectionChanger();
  SelectionChanger(const SelectionChanger&) = delete;
  SelectionChanger& operator=(const SelectionChanger&) = delete;
  explicit operator bool() const noexcept { return c_ != nullptr; }
  bool Init(const Node& tag, const Node& object) const noexcept;
  const KhSelection* PointSelection() const noexcept;

 private:
  const KhSelectionChangerLibrary* t_;
  KhSelectionChanger* c_ = nullptr;
};

}  // namespace host
