/*
 * Gives access to an object's matrix, points, polygons, tags and selections through the host's
 * object table, and to selection conversion through a library of its own. The free functions look
 * the table up on each call, while Neighbours and SelectionChanger keep the one they found for
 * their lifetime. Absent functions and null objects lead to empty spans, null views, false or a
 * default matrix. Owned things are created only when the host can also free them.
 */
#include "host/object.h"

namespace host {
namespace {
const KhObjectTable* table() noexcept { return static_cast<const KhObjectTable*>(findLibrary(KH_TABLE_OBJECT)); }
}  // namespace

Matrix ObjectMatrix(const Node& object) noexcept {
  auto f = slot(table(), &KhObjectTable::matrix);
  return (f && object) ? Matrix(f(object.get())) : Matrix();
}

std::span<Vector> Points(const Node& object) noexcept {
  auto f = slot(table(), &KhObjectTable::points);
  int32_t count = 0;
  KhVector* p = (f && object) ? f(object.get(), &count) : nullptr;
  if (p == nullptr || count <= 0) return {};
  // The host's array is viewed in place as Vector, which holds only while Vector and KhVector have
  // the same size and layout. The elements are not const, so a write through the span changes the
  // host's array itself.
  return {reinterpret_cast<Vector*>(p), static_cast<std::size_t>(count)};
}

std::span<const KhPolygon> Polygons(const Node& object) noexcept {
  auto f = slot(table(), &KhObjectTable::polygons);
  int32_t count = 0;
  const KhPolygon* p = (f && object) ? f(object.get(), &count) : nullptr;
  if (p == nullptr || count <= 0) return {};
  return {p, static_cast<std::size_t>(count)};
}

Node FirstTag(const Node& object) noexcept {
  auto f = slot(table(), &KhObjectTable::first_tag);
  return Node((f && object) ? f(object.get()) : nullptr);
}

Node TagOfType(const Node& object, int32_t type) noexcept {
  auto f = slot(table(), &KhObjectTable::tag_of_type);
  return Node((f && object) ? f(object.get(), type) : nullptr);
}

bool InsertTagFirst(const Node& object, OwnedNode& tag) noexcept {
  auto f = slot(table(), &KhObjectTable::insert_tag);
  if (f == nullptr || !object || !tag) return false;
  if (!f(object.get(), tag.get(), nullptr)) return false;
  // Ownership moves only after the host has accepted the tag. On each earlier return the caller's
  // OwnedNode still holds it and will free it.
  tag.release();
  return true;
}

const KhSelection* TagSelection(const Node& tag) noexcept {
  auto f = slot(table(), &KhObjectTable::tag_selection);
  return (f && tag) ? f(tag.get()) : nullptr;
}

bool SetPhong(const Node& object, bool smoothing, bool angleLimit, double angle) noexcept {
  auto f = slot(table(), &KhObjectTable::set_phong);
  return f && object && f(object.get(), smoothing, angleLimit, angle);
}

OwnedSelection OwnedSelection::Create() noexcept {
  OwnedSelection s;
  auto f = slot(table(), &KhObjectTable::create_selection);
  if (f && slot(table(), &KhObjectTable::free_selection)) s.s_ = f();
  return s;
}

OwnedSelection& OwnedSelection::operator=(OwnedSelection&& o) noexcept {
  // The former selection goes to o and is freed with it.
  std::swap(s_, o.s_);
  return *this;
}

OwnedSelection::~OwnedSelection() { FreeSelection(std::exchange(s_, nullptr)); }

bool OwnedSelection::CopyFrom(const KhSelection* from) const noexcept {
  auto f = slot(table(), &KhObjectTable::copy_selection);
  // The source comes first and the owned selection second in the host's call; swapped, the copy
  // would run the wrong way.
  return f && s_ && from && f(from, s_);
}

void FreeSelection(KhSelection* selection) noexcept {
  // Null is allowed, which lets the OwnedSelection destructor pass on its pointer without testing
  // it.
  if (selection == nullptr) return;
  if (auto f = slot(table(), &KhObjectTable::free_selection)) f(selection);
}

bool IsSelected(const KhSelection* selection, int32_t index) noexcept {
  auto f = slot(table(), &KhObjectTable::is_selected);
  return f && selection && f(selection, index);
}

Neighbours::Neighbours(int32_t pointCount, std::span<const KhPolygon> polygons) noexcept : t_(table()) {
  auto create = slot(t_, &KhObjectTable::create_neighbours);
  of_ = slot(t_, &KhObjectTable::neighbours_of);
  // All three functions must exist before n_ is set. Of relies on this: it tests n_ alone and then
  // calls of_ without a test of its own.
  if (create == nullptr || of_ == nullptr || slot(t_, &KhObjectTable::free_neighbours) == nullptr) return;
  n_ = create(pointCount, polygons.data(), static_cast<int32_t>(polygons.size()), nullptr);
}

Neighbours::~Neighbours() {
  if (n_ == nullptr) return;
  if (auto f = slot(t_, &KhObjectTable::free_neighbours)) f(n_);
}

std::span<const int32_t> Neighbours::Of(int32_t point) const noexcept {
  int32_t count = 0;
  const int32_t* p = n_ ? of_(n_, point, &count) : nullptr;
  // A point without neighbours, a null result and a failed construction all give an empty span, so
  // a loop over it simply does not run.
  if (p == nullptr || count <= 0) return {};
  return {p, static_cast<std::size_t>(count)};
}

SelectionChanger::SelectionChanger() noexcept
    : t_(static_cast<const KhSelectionChangerLibrary*>(findLibrary(KH_LIBRARY_SELECTION_CHANGER))) {
  auto create = slot(t_, &KhSelectionChangerLibrary::create_converter);
  // Without free_converter no converter is made, and Init then gives false and PointSelection
  // null.
  if (create && slot(t_, &KhSelectionChangerLibrary::free_converter)) c_ = create();
}

SelectionChanger::~SelectionChanger() {
  if (c_ == nullptr) return;
  if (auto f = slot(t_, &KhSelectionChangerLibrary::free_converter)) f(c_);
}

bool SelectionChanger::Init(const Node& tag, const Node& object) const noexcept {
  auto f = slot(t_, &KhSelectionChangerLibrary::init);
  // Only the converter is tested here; the tag and the object are passed on as they are, even when
  // null.
  return f && c_ && f(c_, tag.get(), object.get());
}

const KhSelection* SelectionChanger::PointSelection() const noexcept {
  auto f = slot(t_, &KhSelectionChangerLibrary::point_selection);
  return (f && c_) ? f(c_) : nullptr;
}

}  // namespace host
