// The one adapter over nlohmann_json in the scene file part: reading JSON text into Json values
// (through the library's event parser, which also lets a repeated key be caught), writing Json
// values as text (numbers and strings formatted by the library: floats in their shortest
// round-trip form), and the bridge to the descriptions part's track JSON.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "standin/descriptions/json.h"
#include "standin/scenefile/json.h"
#include "standin/scenefile/tracks.h"
#include "standin/util/printable.h"

namespace standin::scenefile {
namespace {

using nlohmann::json;

// A library message as a person reads it: without the "[json.exception.parse_error.101] " tag, and
// with control characters and bytes that are not UTF-8 (the library quotes what it last read,
// which may be any byte of the file) spelled as escapes.
std::string plainText(const std::string& what) {
  std::string text = what;
  if (text.rfind("[json.exception.", 0) == 0) {
    const std::size_t end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return util::printable(text);
}

// Builds a Json value from the parser's events.
class Builder : public nlohmann::json_sax<json> {
 public:
  explicit Builder(Json& root) : root_(root) {}

  bool null() override { return put(Json()); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(static_cast<int64_t>(v))); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) {
      return put(Json(static_cast<int64_t>(v)));
    }
    return put(Json(static_cast<double>(v)));
  }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(static_cast<double>(v))); }
  bool string(string_t& v) override { return put(Json(v)); }
  bool binary(binary_t&) override {
    problem = "binary values are not JSON text";
    return false;
  }
  bool start_object(std::size_t) override {
    if (!deeper()) return false;
    stack_.push_back(addContainer(Json::object()));
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    Json* object = stack_.back();
    // A set per open object keeps the repeated-key check linear in the number of keys.
    if (!keys_.back().insert(k).second) {
      problem = "the key \"" + k + "\" appears twice in one object";
      return false;
    }
    object->members().emplace_back(k, Json());
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (!deeper()) return false;
    stack_.push_back(addContainer(Json::array()));
    keys_.emplace_back();
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    // Where the library stopped: the last character of the offending token.
    errorPosition = position;
    // The library's text reads "[json.exception.parse_error.101] parse error at line 1, column 5:
    // syntax error while parsing value - unexpected ..."; keep what follows the location.
    std::string what = e.what();
    const std::size_t column = what.find("column");
    const std::size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    problem = plainText(colon == std::string::npos ? what : what.substr(colon + 2));
    return false;
  }

  std::string problem;
  std::size_t errorPosition = 0;

 private:
  // Puts `v` where the parser is: the root, the next array item, or the value of the last key.
  Json* place(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json* top = stack_.back();
    if (top->isArray()) {
      top->items().push_back(std::move(v));
      return &top->items().back();
    }
    top->members().back().second = std::move(v);
    return &top->members().back().second;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  Json* addContainer(Json v) { return place(std::move(v)); }

  // Refuses one more level of nesting past kMaxJsonDepth. The library parses without recursion, but
  // Json values are freed and walked recursively, so depth must stay bounded.
  bool deeper() {
    if (stack_.size() < kMaxJsonDepth) return true;
    problem = "arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }

  Json& root_;
  // Keys seen so far in each open container (empty for arrays), parallel to stack_.
  std::vector<std::unordered_set<std::string>> keys_;
  // Containers being filled. Pointers stay valid: only the innermost container grows while it is
  // on top, and the outer ones are not touched until it is closed.
  std::vector<Json*> stack_;
};

// Line and column (from 1) of byte `position` (the library counts the byte it stopped after).
std::string location(const std::string& text, std::size_t position) {
  const std::size_t end = std::min(position > 0 ? position - 1 : 0, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool isPlain(const Json& j) { return !j.isArray() && !j.isObject(); }

std::string scalarText(const Json& j) {
  switch (j.kind()) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return j.asBool() ? "true" : "false";
    case Json::Kind::Integer:
      return json(j.asInteger()).dump();
    case Json::Kind::Float: {
      const double v = j.asNumber();
      return std::isfinite(v) ? json(v).dump() : "null";
    }
    case Json::Kind::String:
      return json(j.asString()).dump();
    default:
      return "";
  }
}

void write(const Json& j, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
  const std::string inner(static_cast<std::size_t>(indent + 1) * 2, ' ');
  if (j.isArray()) {
    const auto& items = j.items();
    if (items.empty()) {
      out += "[]";
      return;
    }
    const bool flat = std::all_of(items.begin(), items.end(), isPlain);
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (flat) {
        if (i > 0) out += ", ";
      } else {
        out += i > 0 ? ",\n" : "\n";
        out += inner;
      }
      write(items[i], indent + 1, out);
    }
    if (!flat) out += "\n" + pad;
    out += ']';
    return;
  }
  if (j.isObject()) {
    const auto& members = j.members();
    if (members.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += i > 0 ? ",\n" : "\n";
      out += inner;
      out += json(members[i].first).dump();
      out += ": ";
      write(members[i].second, indent + 1, out);
    }
    out += "\n" + pad + "}";
    return;
  }
  out += scalarText(j);
}

json toLibrary(const Json& j) {
  switch (j.kind()) {
    case Json::Kind::Null:
      return nullptr;
    case Json::Kind::Bool:
      return j.asBool();
    case Json::Kind::Integer:
      return j.asInteger();
    case Json::Kind::Float:
      return j.asNumber();
    case Json::Kind::String:
      return j.asString();
    case Json::Kind::Array: {
      json a = json::array();
      for (const auto& i : j.items()) a.push_back(toLibrary(i));
      return a;
    }
    case Json::Kind::Object: {
      json o = json::object();
      for (const auto& [k, v] : j.members()) o[k] = toLibrary(v);
      return o;
    }
  }
  return nullptr;
}

Json fromLibrary(const json& j) {
  switch (j.type()) {
    case json::value_t::boolean:
      return Json(j.get<bool>());
    case json::value_t::number_integer:
      return Json(j.get<int64_t>());
    case json::value_t::number_unsigned: {
      const auto u = j.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Json(static_cast<int64_t>(u));
      return Json(static_cast<double>(u));
    }
    case json::value_t::number_float:
      return Json(j.get<double>());
    case json::value_t::string:
      return Json(j.get<std::string>());
    case json::value_t::array: {
      Json a = Json::array();
      for (const auto& i : j) a.push(fromLibrary(i));
      return a;
    }
    case json::value_t::object: {
      Json o = Json::object();
      for (const auto& [k, v] : j.items()) o.set(k, fromLibrary(v));
      return o;
    }
    default:
      return Json();
  }
}

}  // namespace

const Json* Json::find(const std::string& key) const {
  if (!isObject()) return nullptr;
  for (const auto& [k, v] : members()) {
    if (k == key) return &v;
  }
  return nullptr;
}

void Json::set(const std::string& key, Json value) {
  for (auto& [k, v] : members()) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  members().emplace_back(key, std::move(value));
}

void Json::push(Json value) { items().push_back(std::move(value)); }

std::string Json::describe() const {
  switch (kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return asBool() ? "true" : "false";
    case Kind::Integer:
      return "the integer " + std::to_string(asInteger());
    case Kind::Float:
      return "the number " + scalarText(*this);
    case Kind::String:
      return "the string " + scalarText(*this);
    case Kind::Array:
      return "an array of " + std::to_string(items().size());
    case Kind::Object:
      return "an object";
  }
  return "a value";
}

bool parseJson(const std::string& text, Json& out, std::string& error) {
  Json root;
  Builder builder(root);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    builder.problem = plainText(e.what());
  }
  if (!ok && builder.errorPosition == 0 && builder.problem.empty()) builder.problem = "malformed JSON";
  if (!ok) {
    error = (builder.errorPosition > 0 ? location(text, builder.errorPosition) + ": " : std::string()) +
            (builder.problem.empty() ? std::string("malformed JSON") : builder.problem);
    return false;
  }
  out = std::move(root);
  return true;
}

std::string writeJson(const Json& value) {
  std::string out;
  write(value, 0, out);
  out += '\n';
  return out;
}

Json tracksOf(const scene::Node& node) { return fromLibrary(descriptions::tracksToJson(node)); }

bool readTracks(scene::Node& node, const Json& tracks, const std::string& where, std::string& error) {
  return descriptions::tracksFromJson(node, toLibrary(tracks), where, error);
}

}  // namespace standin::scenefile
