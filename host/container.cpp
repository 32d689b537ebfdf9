/*
 * Forwards reads and writes of container entries and data values to the host's container table.
 * The wrappers look up the function's slot anew on a call, test it and their own pointer, and only
 * then call the host; a failed test gives the fallback, null or false, or does nothing. Data and
 * Container only borrow their pointer, while OwnedData and OwnedContainer also free theirs in the
 * destructor.
 */
#include "host/container.h"

#include "host/node.h"

namespace host {
namespace {
const KhContainerTable* table() noexcept { return containerTable(); }
}  // namespace

int32_t Data::type() const noexcept {
  auto f = slot(table(), &KhContainerTable::data_type);
  return (f && d_) ? f(d_) : KH_DATA_NONE;
}

int32_t Data::getInt32(int32_t fallback) const noexcept {
  auto f = slot(table(), &KhContainerTable::data_get_int32);
  return (f && d_) ? f(d_, fallback) : fallback;
}

const void* Data::custom(int32_t type) const noexcept {
  auto f = slot(table(), &KhContainerTable::data_get_custom);
  return (f && d_) ? f(d_, type) : nullptr;
}

Node Data::link(const Document& document) const noexcept {
  auto f = slot(table(), &KhContainerTable::data_get_link);
  return Node((f && d_) ? f(d_, document.get()) : nullptr);
}

// Creates a value only when the host can also free it, since the destructor would otherwise have
// no way to give it back. When either slot is absent, d_ stays null and the setters below do
// nothing.
OwnedData::OwnedData() noexcept {
  auto f = slot(table(), &KhContainerTable::create_data);
  if (f != nullptr && slot(table(), &KhContainerTable::free_data) != nullptr) d_ = f();
}

OwnedData::~OwnedData() {
  if (d_ == nullptr) return;
  if (auto f = slot(table(), &KhContainerTable::free_data)) f(d_);
}

void OwnedData::setInt32(int32_t value) noexcept {
  auto f = slot(table(), &KhContainerTable::data_set_int32);
  if (f && d_) f(d_, value);
}

void OwnedData::setFloat(double value) noexcept {
  auto f = slot(table(), &KhContainerTable::data_set_float);
  if (f && d_) f(d_, value);
}

void OwnedData::setVector(Vector value) noexcept {
  auto f = slot(table(), &KhContainerTable::data_set_vector);
  if (f && d_) f(d_, value);
}

bool OwnedData::setCustom(int32_t type, const void* object) noexcept {
  auto f = slot(table(), &KhContainerTable::data_set_custom);
  return f && d_ && f(d_, type, object);
}

int32_t Container::storedType(int32_t id) const noexcept {
  auto f = slot(table(), &KhContainerTable::stored_type);
  return (f && c_) ? f(c_, id) : KH_DATA_NONE;
}

int32_t Container::getInt32(int32_t id, int32_t fallback) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_int32);
  return (f && c_) ? f(c_, id, fallback) : fallback;
}

bool Container::getBool(int32_t id, bool fallback) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_bool);
  return (f && c_) ? f(c_, id, fallback) : fallback;
}

double Container::getFloat(int32_t id, double fallback) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_float);
  return (f && c_) ? f(c_, id, fallback) : fallback;
}

Vector Container::getVector(int32_t id, Vector fallback) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_vector);
  return (f && c_) ? Vector(f(c_, id, fallback)) : fallback;
}

// canTakeOver is tested before the call because adopt makes the String the owner of what the host
// hands out. Testing afterwards would be too late: the host's string would already be fetched,
// with no owner to release it.
String Container::getString(int32_t id) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_string);
  return (f && c_ && String::canTakeOver()) ? String::adopt(f(c_, id)) : String();
}

Node Container::getLink(int32_t id, const Document& document) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_link);
  return Node((f && c_) ? f(c_, id, document.get()) : nullptr);
}

Data Container::getData(int32_t id) const noexcept {
  auto f = slot(table(), &KhContainerTable::get_data);
  return Data((f && c_) ? f(c_, id) : nullptr);
}

// Needs no test of its own: when getData has nothing to give, it returns a null Data, and custom
// answers null for that.
const void* Container::getCustom(int32_t id, int32_t type) const noexcept {
  return getData(id).custom(type);
}

// The setters are const because they leave the pointer c_ alone. What changes is the container
// behind it, so copies of this view see the new value too.
bool Container::setInt32(int32_t id, int32_t value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_int32);
  return f && c_ && f(c_, id, value);
}

bool Container::setBool(int32_t id, bool value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_bool);
  return f && c_ && f(c_, id, value);
}

bool Container::setFloat(int32_t id, double value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_float);
  return f && c_ && f(c_, id, value);
}

bool Container::setVector(int32_t id, Vector value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_vector);
  return f && c_ && f(c_, id, value);
}

bool Container::setString(int32_t id, const String& value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_string);
  return f && c_ && f(c_, id, value.get());
}

bool Container::setLink(int32_t id, const Node& node) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_link);
  return f && c_ && f(c_, id, node.get());
}

// A null value is refused with false before the host is called, so the entry under id stays as it
// was. setString and setLink pass their pointer on without this test.
bool Container::setContainer(int32_t id, const Container& value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_container);
  return f && c_ && value.get() && f(c_, id, value.get());
}

bool Container::setData(int32_t id, const Data& value) const noexcept {
  auto f = slot(table(), &KhContainerTable::set_data);
  return f && c_ && value.get() && f(c_, id, value.get());
}

bool Container::remove(int32_t id) const noexcept {
  auto f = slot(table(), &KhContainerTable::remove);
  return f && c_ && f(c_, id);
}

OwnedContainer::OwnedContainer() noexcept {
  auto f = slot(table(), &KhContainerTable::create_container);
  if (f != nullptr && slot(table(), &KhContainerTable::free_container) != nullptr) c_ = f();
}

// The Adopt tag selects the private constructor that only stores c, whereas the default
// constructor would ask the host for a new container. A null c gives a null OwnedContainer.
OwnedContainer OwnedContainer::adopt(KhContainer* c) noexcept { return OwnedContainer(Adopt{}, c); }

// Moving from an OwnedContainer sets its c_ to null, so it is skipped here and only the new owner
// frees the container.
OwnedContainer::~OwnedContainer() {
  if (c_ == nullptr) return;
  if (auto f = slot(table(), &KhContainerTable::free_container)) f(c_);
}

}  // namespace host
