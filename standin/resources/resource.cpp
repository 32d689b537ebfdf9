/*
 * Turns a folder of JSON files into a read-only table of strings and descriptions, or into one
 * error message. Resource::load reads strings.json first, then hands the text of each file in the
 * description folder to parseDescription, which flattens the nested groups through readElements
 * into one list. Each step fills a caller's error string and returns at the first problem, so load
 * builds into a local Resource and gives it out once everything has passed. JSON is parsed without
 * exceptions, and types are tested before values are read, because the library's typed getters
 * throw on a mismatch.
 */
#include "standin/resources/resource.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "standin/util/file.h"
#include "standin/util/utf8_path.h"

namespace standin::resources {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One row of the kind table: the word used in the JSON, the control's data type, and the type of
// the value it stores.
struct KindInfo {
  const char* kind;
  int32_t dtype;
  int32_t storedType;
};

// Several kinds may share their types: "integer" and "cycle" both give KH_DTYPE_LONG and
// KH_DATA_INT32, so the element also keeps its kind string to tell them apart. Kinds that store no
// value carry KH_DATA_NONE.
constexpr KindInfo kKinds[] = {
    {"group", KH_DTYPE_GROUP, KH_DATA_NONE},
    {"separator", KH_DTYPE_SEPARATOR, KH_DATA_NONE},
    {"button", KH_DTYPE_BUTTON, KH_DATA_NONE},
    {"integer", KH_DTYPE_LONG, KH_DATA_INT32},
    {"cycle", KH_DTYPE_LONG, KH_DATA_INT32},
    {"float", KH_DTYPE_REAL, KH_DATA_FLOAT},
    {"vector", KH_DTYPE_VECTOR, KH_DATA_VECTOR},
    {"bool", KH_DTYPE_BOOL, KH_DATA_BOOL},
    {"string", KH_DTYPE_STRING, KH_DATA_STRING},
    {"link", KH_DTYPE_LINK, KH_DATA_LINK},
    {"gradient", KH_DTYPE_GRADIENT, KH_DTYPE_GRADIENT},
    {"fieldlist", KH_DTYPE_FIELDLIST, KH_DTYPE_FIELDLIST},
};

// Exact, case-sensitive match; null for an unknown kind, including the empty string that a missing
// "kind" turns into.
const KindInfo* findKind(const std::string& kind) {
  for (const auto& k : kKinds) {
    if (kind == k.kind) return &k;
  }
  return nullptr;
}

// Reads the elements of one group, depth first, into `out`.
// Groups may hold groups; a resource nesting them deeper than this is refused, so the walk (and the
// place names it builds) stay bounded.
constexpr int kMaxGroupDepth = 32;

// `where` grows with each level, giving places such as "F.json.elements[0].elements[2]". `parent`
// is the id of the group that holds `list`, 0 at the top. On failure `out` keeps the elements read
// so far, so the caller has to discard it.
bool readElements(const json& list, int32_t parent, const std::string& where, DescriptionResource& out,
                  std::string& error, int depth = 0) {
  // The description's own list has depth 0, so lists inside 32 nested groups are read and the list
  // of a 33rd is refused.
  if (depth > kMaxGroupDepth) {
    error = where + ": groups nest deeper than " + std::to_string(kMaxGroupDepth) + " levels";
    return false;
  }
  if (!list.is_array()) {
    error = where + ": \"elements\" must be an array";
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    const std::string at = where + ".elements[" + std::to_string(i) + "]";
    if (!e.is_object()) {
      error = at + ": an element must be an object";
      return false;
    }
    // A key this format does not know is a misspelling ("lable") that would silently drop a
    // setting: refused, naming it.
    static constexpr const char* kElementKeys[] = {"id",   "kind", "name",      "label",     "unit",   "hidden",
                                                   "columns", "min", "max",     "step",      "sliderMin",
                                                   "sliderMax", "cycle", "accept", "elements"};
    for (const auto& [key, value] : e.items()) {
      // The init-capture gives the structured binding `key` an ordinary name, since capturing the
      // binding itself is not allowed before C++20.
      if (std::find_if(std::begin(kElementKeys), std::end(kElementKeys),
                       [&name = key](const char* k) { return name == k; }) == std::end(kElementKeys)) {
        // This runs before "id" has been checked, so the id joins the message only when it is
        // present and an integer.
        error = at + (e.contains("id") && e["id"].is_number_integer() ? " (id " + std::to_string(e["id"].get<int64_t>()) + ")"
                                                                        : std::string()) +
                ": unknown key \"" + key + "\"";
        return false;
      }
    }
    StaticElement el;
    if (!e.contains("id") || !e["id"].is_number_integer()) {
      error = at + ": \"id\" must be an integer";
      return false;
    }
    el.id = e["id"].get<int32_t>();
    // Each optional key must hold its own type: a label of 5 is a mistake in the file, named here.
    for (const char* key : {"kind", "name", "label", "unit"}) {
      if (e.contains(key) && !e[key].is_string()) {
        error = at + " (id " + std::to_string(el.id) + "): \"" + key + "\" must be a string";
        return false;
      }
    }
    if (e.contains("hidden") && !e["hidden"].is_boolean()) {
      error = at + " (id " + std::to_string(el.id) + "): \"hidden\" must be true or false";
      return false;
    }
    // A number written as 2.0 is refused too, since the parser stores it as floating point.
    if (e.contains("columns") && !e["columns"].is_number_integer()) {
      error = at + " (id " + std::to_string(el.id) + "): \"columns\" must be an integer";
      return false;
    }
    for (const char* key : {"cycle", "accept"}) {
      if (e.contains(key) && !e[key].is_array()) {
        error = at + " (id " + std::to_string(el.id) + "): \"" + key + "\" must be a list";
        return false;
      }
    }
    const std::string kind = e.value("kind", std::string());
    const KindInfo* info = findKind(kind);
    if (info == nullptr) {
      error = at + " (id " + std::to_string(el.id) + "): unknown kind \"" + kind + "\"";
      return false;
    }
    // `out` holds the whole description read so far, enclosing groups included, so an id must be
    // unique across all groups and not just among its siblings.
    if (out.find(el.id) != nullptr) {
      error = at + ": id " + std::to_string(el.id) + " is used twice";
      return false;
    }
    el.kind = kind;
    el.dtype = info->dtype;
    el.storedType = info->storedType;
    el.parent = parent;
    el.name = e.value("name", std::string());
    el.label = e.value("label", std::string());
    el.unit = e.value("unit", std::string());
    el.hidden = e.value("hidden", false);
    el.columns = e.value("columns", 0);
    // An absent key succeeds and leaves the optional empty, which keeps "no minimum" distinct from
    // a minimum of 0. Integers count as numbers: "min": 2 is stored as 2.0.
    auto number = [&](const char* key, std::optional<double>& slot) -> bool {
      if (!e.contains(key)) return true;
      if (!e[key].is_number()) {
        error = at + " (id " + std::to_string(el.id) + "): \"" + key + "\" must be a number";
        return false;
      }
      slot = e[key].get<double>();
      return true;
    };
    if (!number("min", el.min) || !number("max", el.max) || !number("step", el.step) ||
        !number("sliderMin", el.sliderMin) || !number("sliderMax", el.sliderMax)) {
      return false;
    }
    if (e.contains("cycle")) {
      // For example [2, "Fine"] becomes the pair (2, "Fine"); file order is kept.
      for (const auto& c : e["cycle"]) {
        if (!c.is_array() || c.size() != 2 || !c[0].is_number_integer() || !c[1].is_string()) {
          error = at + " (id " + std::to_string(el.id) + "): a cycle entry is [value, \"label\"]";
          return false;
        }
        el.cycle.emplace_back(c[0].get<int32_t>(), c[1].get<std::string>());
      }
    }
    if (e.contains("accept")) {
      for (const auto& t : e["accept"]) {
        if (!t.is_number_integer()) {
          error = at + " (id " + std::to_string(el.id) + "): \"accept\" lists node type ids";
          return false;
        }
        el.accept.push_back(t.get<int32_t>());
      }
    }
    // Added before its children are read: that puts a group ahead of its contents and lets the
    // duplicate check see its id. `el` is a separate copy, so el.id stays valid below while the
    // recursion grows the vector.
    out.elements.push_back(el);
    if (e.contains("elements")) {
      if (kind != "group") {
        error = at + " (id " + std::to_string(el.id) + "): only a group holds elements";
        return false;
      }
      if (!readElements(e["elements"], el.id, at, out, error, depth + 1)) return false;
    }
  }
  return true;
}

}  // namespace

// Uses the same table as the JSON reader, so elements built in code get the same types as loaded
// ones. `parent` stays 0; an element meant for a group needs it set afterwards.
StaticElement makeElement(int32_t id, std::string name, const std::string& kind, std::string label) {
  StaticElement e;
  e.id = id;
  e.name = std::move(name);
  e.kind = kind;
  e.label = std::move(label);
  if (const KindInfo* info = findKind(kind)) {
    e.dtype = info->dtype;
    e.storedType = info->storedType;
  }
  return e;
}

// Linear search. The pointer goes into `elements` and must not be kept across an insertion there.
const StaticElement* DescriptionResource::find(int32_t id) const {
  for (const auto& e : elements) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Nameless elements are skipped, so an empty `n` finds nothing. If a name occurs twice, the first
// in resource order is returned.
const StaticElement* DescriptionResource::findByName(const std::string& n) const {
  for (const auto& e : elements) {
    if (!e.name.empty() && e.name == n) return &e;
  }
  return nullptr;
}

std::optional<DescriptionResource> parseDescription(const std::string& text, const std::string& file,
                                                    std::string& error) {
  // No callback and no exceptions: malformed text comes back as a discarded value.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = file + ": not a JSON object";
    return std::nullopt;
  }
  // A missing "elements" is legal, so without this check a misspelled one would load as an empty
  // description.
  for (const auto& [key, value] : doc.items()) {
    if (key != "name" && key != "elements") {
      error = file + ": unknown key \"" + key + "\"";
      return std::nullopt;
    }
  }
  DescriptionResource d;
  if (doc.contains("name") && !doc["name"].is_string()) {
    error = file + ": \"name\" must be a string";
    return std::nullopt;
  }
  d.name = doc.value("name", std::string());
  if (d.name.empty()) {
    error = file + ": \"name\" is missing";
    return std::nullopt;
  }
  // The default empty array makes a description without elements valid; a value that is not an
  // array is refused by readElements.
  if (!readElements(doc.value("elements", json::array()), 0, file, d, error)) return std::nullopt;
  return d;
}

// strings.json is required, while the description folder may be absent. With `ec` passed, a
// failing directory test answers false instead of throwing.
std::optional<Resource> Resource::load(const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path root = util::pathFromUtf8(folder);
  if (!fs::is_directory(root, ec)) {
    error = folder + ": no resource folder";
    return std::nullopt;
  }
  Resource r;
  r.folder_ = folder;

  const std::string stringsFile = util::utf8FromPath(root / "strings.json");
  std::string text;
  if (!util::readFile(stringsFile, text, error)) return std::nullopt;
  json strings = json::parse(text, nullptr, false);
  if (strings.is_discarded() || !strings.is_object() || !strings.contains("strings") || !strings["strings"].is_object()) {
    error = stringsFile + ": expected {\"strings\": {\"id\": \"text\", ...}}";
    return std::nullopt;
  }
  for (const auto& [key, value] : strings.items()) {
    if (key != "strings") {
      error = stringsFile + ": unknown key \"" + key + "\"";
      return std::nullopt;
    }
  }
  for (const auto& [key, value] : strings["strings"].items()) {
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    // `end` must reach the terminator, so "12x" is refused. The empty key needs its own test
    // because strtol stops at once on the terminator and would yield 0.
    if (key.empty() || *end != '\0' || !value.is_string()) {
      error = stringsFile + ": entry \"" + key + "\" must map an integer id to a text";
      return std::nullopt;
    }
    r.strings_[static_cast<int32_t>(id)] = value.get<std::string>();
  }

  const fs::path descriptions = root / "description";
  if (fs::is_directory(descriptions, ec)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(descriptions, ec)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the first reported error the same on each run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string name = util::utf8FromPath(file);
      if (!util::readFile(name, text, error)) return std::nullopt;
      auto d = parseDescription(text, name, error);
      if (!d) return std::nullopt;
      // ROCK.json must hold the name "ROCK". File names in one folder differ, so the names used as
      // map keys below do too.
      if (d->name != util::utf8FromPath(file.stem())) {
        error = name + ": \"name\" is \"" + d->name + "\", but the file is named for \"" +
                util::utf8FromPath(file.stem()) + "\"";
        return std::nullopt;
      }
      // std::move is only a cast here; the key is copied from d->name before the description is
      // moved into the map entry.
      r.descriptions_.emplace(d->name, std::move(*d));
    }
  }
  return r;
}

// An absent id and a stored empty text look alike here; strings() tells them apart.
std::string Resource::string(int32_t id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? std::string() : it->second;
}

// Null when there is no such description; otherwise the pointer refers to an entry owned by this
// Resource and must not outlive it.
const DescriptionResource* Resource::description(const std::string& name) const {
  auto it = descriptions_.find(name);
  return it == descriptions_.end() ? nullptr : &it->second;
}

}  // namespace standin::resources
