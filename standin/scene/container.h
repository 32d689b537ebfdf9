// The host's parameter container: one Value per signed 32-bit id, kept in the order the ids were
// first written (cycles and settings read back in the order they were filled; saving is
// deterministic), with a dirty count that every change raises. Writing an id that is there already
// replaces its value in place.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>
#include <string>

#include "standin/scene/value.h"

namespace standin::scene {

class Container {
 public:
  Container() = default;
  Container(const Container&) = default;
  Container& operator=(const Container&) = default;

  const Value* find(int32_t id) const;
  int32_t storedType(int32_t id) const;
  bool contains(int32_t id) const { return find(id) != nullptr; }

  int32_t getInt32(int32_t id, int32_t fallback = 0) const;
  bool getBool(int32_t id, bool fallback = false) const;
  double getFloat(int32_t id, double fallback = 0.0) const;
  Vec3 getVector(int32_t id, Vec3 fallback = {}) const;
  std::string getString(int32_t id, const std::string& fallback = {}) const;
  Link getLink(int32_t id) const;
  const Container* getContainer(int32_t id) const;
  const CustomData* getCustom(int32_t id) const;

  void set(int32_t id, Value value);
  void setInt32(int32_t id, int32_t v) { set(id, Value(v)); }
  void setBool(int32_t id, bool v) { set(id, Value(v)); }
  void setFloat(int32_t id, double v) { set(id, Value(v)); }
  void setVector(int32_t id, Vec3 v) { set(id, Value(v)); }
  void setString(int32_t id, std::string v) { set(id, Value(std::move(v))); }
  void setLink(int32_t id, Link v) { set(id, Value(v)); }
  void setContainer(int32_t id, const Container& v);
  void setCustom(int32_t id, std::unique_ptr<CustomData> v);
  bool remove(int32_t id);
  void clear();

  // The entries in the order their ids were first written.
  const std::vector<std::pair<int32_t, Value>>& values() const { return values_; }
  std::size_t size() const { return values_.size(); }
  // Equal when both hold the same ids with equal values, in whatever order.
  bool operator==(const Container& o) const;

  // Raised by every change; a node adds it to its own dirty count.
  uint64_t dirty() const { return dirty_; }

 private:
  Value* findMutable(int32_t id);
  std::vector<std::pair<int32_t, Value>> values_;
  uint64_t dirty_ = 0;
};

}  // namespace standin::scene
