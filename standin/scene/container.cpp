/*
 * Keeps typed values by id in a flat vector and gives them value semantics, even where a value is
 * a nested container or custom data. Box supplies the deep copy and comparison for those two, and
 * Value holds boxes beside the plain types. Typed getters go through find and fall back when the
 * id or the type does not fit. Changes pass through set, remove and clear, which raise the dirty
 * count.
 */
#include "standin/scene/container.h"

namespace standin::scene {

// An empty box copies to an empty box. Custom data is copied by its own clone(), a container by
// its copy constructor, which copies the boxes nested inside it in turn.
template <class T>
Box<T>::Box(const Box& o) {
  if (!o.p_) return;
  if constexpr (std::is_same_v<T, CustomData>) {
    p_ = o.p_->clone();
  } else {
    p_ = std::make_unique<T>(*o.p_);
  }
}

// Defined where Container is complete, because unique_ptr can delete only a complete type.
template <class T>
Box<T>::~Box() = default;

// Compares contents, not addresses; two empty boxes are equal, an empty and a filled one are not.
template <>
bool Box<Container>::operator==(const Box& o) const {
  if (!p_ || !o.p_) return !p_ && !o.p_;
  return *p_ == *o.p_;
}

template <>
bool Box<CustomData>::operator==(const Box& o) const {
  if (!p_ || !o.p_) return !p_ && !o.p_;
  return p_->equals(*o.p_);
}

// The member bodies are in this source file, so other files link against these two instantiations.
template class Box<Container>;
template class Box<CustomData>;

int32_t Value::type() const {
  struct Visitor {
    int32_t operator()(std::monostate) const { return KH_DATA_NONE; }
    int32_t operator()(int32_t) const { return KH_DATA_INT32; }
    int32_t operator()(bool) const { return KH_DATA_BOOL; }
    int32_t operator()(double) const { return KH_DATA_FLOAT; }
    int32_t operator()(const Vec3&) const { return KH_DATA_VECTOR; }
    int32_t operator()(const std::string&) const { return KH_DATA_STRING; }
    int32_t operator()(const Link&) const { return KH_DATA_LINK; }
    int32_t operator()(const Box<Container>&) const { return KH_DATA_CONTAINER; }
    // Custom data reports its own type id, and an empty box reads as no data.
    int32_t operator()(const Box<CustomData>& c) const { return c ? c->type() : KH_DATA_NONE; }
  };
  return std::visit(Visitor{}, data_);
}

// Values of different types are unequal even when the numbers agree: integer 1 is not float 1.0.
bool Value::operator==(const Value& o) const { return data_ == o.data_; }

const Container* Value::container() const {
  const auto* c = std::get_if<Box<Container>>(&data_);
  return c ? c->get() : nullptr;
}

const CustomData* Value::custom() const {
  const auto* c = std::get_if<Box<CustomData>>(&data_);
  return c ? c->get() : nullptr;
}

const Value* Container::find(int32_t id) const {
  for (const auto& [key, value] : values_) {
    if (key == id) return &value;
  }
  return nullptr;
}

Value* Container::findMutable(int32_t id) { return const_cast<Value*>(std::as_const(*this).find(id)); }

// Ids are unique within a container, so with equal sizes checking one direction is enough. The
// dirty counts take no part.
bool Container::operator==(const Container& o) const {
  if (values_.size() != o.values_.size()) return false;
  for (const auto& [key, value] : values_) {
    const Value* other = o.find(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

int32_t Container::storedType(int32_t id) const {
  const Value* v = find(id);
  return v ? v->type() : KH_DATA_NONE;
}

namespace {
// Nothing is converted here: when as<T>() gives null, the caller gets the fallback, just as for a
// missing id.
template <class T>
T read(const Container& c, int32_t id, T fallback) {
  const Value* v = c.find(id);
  if (v == nullptr) return fallback;
  const T* t = v->as<T>();
  return t ? *t : fallback;
}
}  // namespace

int32_t Container::getInt32(int32_t id, int32_t fallback) const { return read<int32_t>(*this, id, fallback); }
bool Container::getBool(int32_t id, bool fallback) const { return read<bool>(*this, id, fallback); }
double Container::getFloat(int32_t id, double fallback) const { return read<double>(*this, id, fallback); }
Vec3 Container::getVector(int32_t id, Vec3 fallback) const { return read<Vec3>(*this, id, fallback); }
std::string Container::getString(int32_t id, const std::string& fallback) const {
  return read<std::string>(*this, id, fallback);
}
Link Container::getLink(int32_t id) const { return read<Link>(*this, id, Link{}); }

const Container* Container::getContainer(int32_t id) const {
  const Value* v = find(id);
  return v ? v->container() : nullptr;
}

const CustomData* Container::getCustom(int32_t id) const {
  const Value* v = find(id);
  return v ? v->custom() : nullptr;
}

// Replacing keeps the position: writing ids 5, 3 and 5 again leaves the order 5, 3. The count
// rises even when the new value equals the old one.
void Container::set(int32_t id, Value value) {
  if (Value* existing = findMutable(id)) {
    *existing = std::move(value);
  } else {
    values_.emplace_back(id, std::move(value));
  }
  ++dirty_;
}

// The copy is finished before set() touches the vector, so `v` may itself be held in this
// container.
void Container::setContainer(int32_t id, const Container& v) {
  set(id, Value(Box<Container>(std::make_unique<Container>(v))));
}

void Container::setCustom(int32_t id, std::unique_ptr<CustomData> v) { set(id, Value(Box<CustomData>(std::move(v)))); }

// Erasing shifts the later entries, so pointers obtained from find() to them no longer hold. A
// missing id leaves the dirty count alone.
bool Container::remove(int32_t id) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it->first == id) {
      values_.erase(it);
      ++dirty_;
      return true;
    }
  }
  return false;
}

void Container::clear() {
  values_.clear();
  // Raised, not reset, so that whoever remembered the earlier count notices the change.
  ++dirty_;
}

}  // namespace standin::scene
