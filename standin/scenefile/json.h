// The JSON values scene files are made of, as plain data: null, bool, integer, float, string,
// array, and object (members kept in the order written, each key once).
//
// Integers and floats stay apart as the text wrote them ("2" is an integer, "2.0" a float), so a
// float written as 2.0 reads back as a float. Reading and writing the text is done by the JSON
// library behind json_nlohmann.cpp; nothing else in the host sees that library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace standin::scenefile {

// How deep arrays and objects may nest in JSON text: a scene file of objects nested 100 deep uses
// about 200 levels. Deeper text is refused when it is read.
constexpr std::size_t kMaxJsonDepth = 256;

class Json {
 public:
  enum class Kind { Null, Bool, Integer, Float, String, Array, Object };
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool v) : v_(v) {}
  Json(int32_t v) : v_(static_cast<int64_t>(v)) {}
  Json(int64_t v) : v_(v) {}
  Json(double v) : v_(v) {}
  Json(std::string v) : v_(std::move(v)) {}
  Json(const char* v) : v_(std::string(v)) {}
  Json(Array v) : v_(std::move(v)) {}
  static Json array() { return Json(Array{}); }
  static Json object() {
    Json j;
    j.v_ = Object{};
    return j;
  }
  static Json vector3(double x, double y, double z) { return Json(Array{Json(x), Json(y), Json(z)}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInteger() const { return kind() == Kind::Integer; }
  bool isFloat() const { return kind() == Kind::Float; }
  bool isNumber() const { return isInteger() || isFloat(); }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  bool asBool() const { return std::get<bool>(v_); }
  int64_t asInteger() const { return std::get<int64_t>(v_); }
  // Integers convert.
  double asNumber() const { return isInteger() ? static_cast<double>(asInteger()) : std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const Array& items() const { return std::get<Array>(v_); }
  Array& items() { return std::get<Array>(v_); }
  const Object& members() const { return std::get<Object>(v_); }
  Object& members() { return std::get<Object>(v_); }

  // The member `key` of an object; null when there is none (or this is no object).
  const Json* find(const std::string& key) const;
  // Adds (or replaces) member `key` of an object.
  void set(const std::string& key, Json value);
  // Appends to an array.
  void push(Json value);

  // "an integer", "a string", ...: for messages.
  std::string describe() const;

  bool operator==(const Json& o) const = default;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> v_;
};

// Parses JSON text. False with "line L, column C: what is wrong" in `error` on malformed text, when
// an object holds a key twice, or when containers nest deeper than kMaxJsonDepth.
bool parseJson(const std::string& text, Json& out, std::string& error);

// The text of `value`: two-space indentation, an array of plain values (numbers, bools, strings,
// null) on one line, floats in the shortest form that reads back to the same double (always with a
// decimal point or exponent), a final newline. Non-finite floats are written as null.
std::string writeJson(const Json& value);

}  // namespace standin::scenefile
