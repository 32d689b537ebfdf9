// A typed value as stored in a parameter container: int32, bool, float64, vector, string, link,
// sub-container or custom data (gradients, field lists). Values copy deeply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "host/abi/kh_container.h"
#include "standin/util/math.h"

namespace standin::scene {

class Container;

// A reference to a node by its unique id; resolved against a document when read.
struct Link {
  uint64_t uid = 0;
  bool operator==(const Link&) const = default;
};

// An object of a custom data type (a gradient, a field list). Each type registers a copier so that
// the boundary can store an object it is handed (see CustomTypes).
class CustomData {
 public:
  virtual ~CustomData() = default;
  virtual int32_t type() const = 0;
  virtual std::unique_ptr<CustomData> clone() const = 0;
  virtual bool equals(const CustomData& other) const = 0;
  // The object handed across the boundary (for example a shading::Gradient*).
  virtual const void* object() const = 0;
};

// The custom data object holding a T (copyable, comparable with ==).
template <class T, int32_t Type>
class CustomOf final : public CustomData {
 public:
  explicit CustomOf(T value) : value_(std::move(value)) {}
  int32_t type() const override { return Type; }
  std::unique_ptr<CustomData> clone() const override { return std::make_unique<CustomOf>(value_); }
  bool equals(const CustomData& other) const override {
    return other.type() == Type && static_cast<const CustomOf&>(other).value_ == value_;
  }
  const void* object() const override { return &value_; }
  const T& value() const { return value_; }
  T& value() { return value_; }

 private:
  T value_;
};

// A value-semantic owning pointer (deep copies).
template <class T>
class Box {
 public:
  Box() = default;
  explicit Box(std::unique_ptr<T> p) : p_(std::move(p)) {}
  Box(const Box& o);
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) *this = Box(o);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box();
  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }
  // Deep comparison of what the boxes hold.
  bool operator==(const Box& o) const;

 private:
  std::unique_ptr<T> p_;
};

using ValueData = std::variant<std::monostate, int32_t, bool, double, Vec3, std::string, Link, Box<Container>,
                               Box<CustomData>>;

class Value {
 public:
  Value() = default;
  template <class T>
  explicit Value(T v) : data_(std::move(v)) {}

  // KH_DATA_* for the built-in types, the custom type id for custom data, KH_DATA_NONE when empty.
  int32_t type() const;
  bool empty() const { return std::holds_alternative<std::monostate>(data_); }
  const ValueData& data() const { return data_; }
  ValueData& data() { return data_; }
  bool operator==(const Value& o) const;

  template <class T>
  const T* as() const { return std::get_if<T>(&data_); }
  const Container* container() const;
  const CustomData* custom() const;

 private:
  ValueData data_;
};

}  // namespace standin::scene
