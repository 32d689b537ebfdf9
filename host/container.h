// Parameter containers and data values, module side.
//
// `Container` is a view of a container the host or an owner holds; `OwnedContainer` owns one the
// module made. Every read names a fallback and gives it when the host has no such call, the id
// holds nothing, or the container is null. Writes answer false when they could not be made.
#pragma once

#include <cstdint>

#include "host/string.h"
#include "host/tables.h"
#include "host/vector.h"

namespace host {

class Node;
class Document;

// A view of a data value (borrowed).
class Data {
 public:
  Data() noexcept = default;
  explicit Data(const KhData* d) noexcept : d_(d) {}
  const KhData* get() const noexcept { return d_; }
  explicit operator bool() const noexcept { return d_ != nullptr; }
  int32_t type() const noexcept;
  int32_t getInt32(int32_t fallback = 0) const noexcept;
  // The object of custom `type` held, or null.
  const void* custom(int32_t type) const noexcept;
  // The node a link value holds, resolved in `document`.
  Node link(const Document& document) const noexcept;

 private:
  const KhData* d_ = nullptr;
};

// An owned data value.
class OwnedData {
 public:
  OwnedData() noexcept;
  ~OwnedData();
  OwnedData(const OwnedData&) = delete;
  OwnedData& operator=(const OwnedData&) = delete;
  KhData* get() const noexcept { return d_; }
  explicit operator bool() const noexcept { return d_ != nullptr; }
  void setInt32(int32_t value) noexcept;
  void setFloat(double value) noexcept;
  void setVector(Vector value) noexcept;
  bool setCustom(int32_t type, const void* object) noexcept;
  Data view() const noexcept { return Data(d_); }

 private:
  KhData* d_ = nullptr;
};

class Container {
 public:
  Container() noexcept = default;
  explicit Container(KhContainer* c) noexcept : c_(c) {}
  KhContainer* get() const noexcept { return c_; }
  explicit operator bool() const noexcept { return c_ != nullptr; }

  int32_t storedType(int32_t id) const noexcept;
  int32_t getInt32(int32_t id, int32_t fallback = 0) const noexcept;
  bool getBool(int32_t id, bool fallback = false) const noexcept;
  double getFloat(int32_t id, double fallback = 0.0) const noexcept;
  Vector getVector(int32_t id, Vector fallback = {}) const noexcept;
  String getString(int32_t id) const noexcept;
  // The linked node resolved in `document`; null when unset or not in it.
  Node getLink(int32_t id, const Document& document) const noexcept;
  Data getData(int32_t id) const noexcept;
  // The custom-type object stored under `id` (its data value asked for `type`), or null.
  const void* getCustom(int32_t id, int32_t type) const noexcept;

  bool setInt32(int32_t id, int32_t value) const noexcept;
  bool setBool(int32_t id, bool value) const noexcept;
  bool setFloat(int32_t id, double value) const noexcept;
  bool setVector(int32_t id, Vector value) const noexcept;
  bool setString(int32_t id, const String& value) const noexcept;
  bool setLink(int32_t id, const Node& node) const noexcept;
  bool setContainer(int32_t id, const Container& value) const noexcept;
  bool setData(int32_t id, const Data& value) const noexcept;
  bool remove(int32_t id) const noexcept;

 protected:
  KhContainer* c_ = nullptr;
};

// A container the module made and frees.
class OwnedContainer : public Container {
 public:
  // A new empty container; null when the host cannot make one (or cannot free it).
  OwnedContainer() noexcept;
  // Takes over a container the caller owns (as a host call handed it out).
  static OwnedContainer adopt(KhContainer* c) noexcept;
  OwnedContainer(OwnedContainer&& o) noexcept : Container(o.c_) { o.c_ = nullptr; }
  ~OwnedContainer();
  OwnedContainer(const OwnedContainer&) = delete;
  OwnedContainer& operator=(const OwnedContainer&) = delete;

 private:
  struct Adopt {};
  OwnedContainer(Adopt, KhContainer* c) noexcept : Container(c) {}
};

}  // namespace host
