/*
 * Converts parameter values to and from JSON in two shapes: a bare value whose type the caller
 * knows, and a typed one wrapped with its type. The typed functions handle the wrapper and pass
 * the inner value to the described ones, while container entries go back through the typed ones,
 * so containers can nest. Reading checks a value before storing it in the caller's container;
 * writing follows the alternative the value really holds. Other types go to the hooks in
 * CustomTypes, and links to LinkContext. Messages describe only the value, and callers add the
 * place.
 */
#include "standin/scenefile/values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "host/abi/kh_container.h"

namespace standin::scenefile {
namespace {

struct TypeName {
  int32_t type;
  const char* name;
};

// Used in both directions, so a name must stay unique, and changing one changes the file format.
// It is searched before the hooks: a custom type named "int" could be written but would be read
// back as an integer.
constexpr TypeName kTypeNames[] = {
    {KH_DATA_INT32, "int"},     {KH_DATA_BOOL, "bool"}, {KH_DATA_FLOAT, "float"},         {KH_DATA_VECTOR, "vector"},
    {KH_DATA_STRING, "string"}, {KH_DATA_LINK, "link"}, {KH_DATA_CONTAINER, "container"},
};

std::string number(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string typeName(int32_t type, const CustomTypes& types) {
  for (const auto& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  if (const CustomTypeHook* hook = types.find(type)) return hook->name;
  return std::to_string(type);
}

// 0 when `v` names no type.
int32_t typeFromJson(const Json& v, const CustomTypes& types) {
  if (v.isInteger()) {
    const int64_t t = v.asInteger();
    // Tested before the cast, which would otherwise turn 4294967297 into 1 and select a wrong
    // type. A number in range is accepted without a lookup; readDescribedValue refuses it later if
    // nothing can read it.
    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(t);
  }
  if (!v.isString()) return 0;
  for (const auto& t : kTypeNames) {
    if (v.asString() == t.name) return t.type;
  }
  return types.findByName(v.asString());
}

// The text starts with a space so it can follow a noun directly: limits 0 and 100 give "an integer
// from 0 to 100". Without limits it is empty and the sentence still reads well.
std::string range(const resources::StaticElement* e) {
  if (e == nullptr || (!e->min && !e->max)) return "";
  if (e->min && e->max) return " from " + number(*e->min) + " to " + number(*e->max);
  return e->min ? " of at least " + number(*e->min) : " of at most " + number(*e->max);
}

// Both limits are inclusive, and a missing one does not restrict.
bool inRange(const resources::StaticElement* e, double v) {
  if (e == nullptr) return true;
  return !(e->min && v < *e->min) && !(e->max && v > *e->max);
}

std::string cycleList(const resources::StaticElement& e) {
  std::string s;
  for (const auto& [value, label] : e.cycle) {
    if (!s.empty()) s += ", ";
    s += std::to_string(value) + " (\"" + label + "\")";
  }
  return s;
}

// A cycle, meaning an element with a list of choices, accepts a label or its number. If labels
// repeat, the first entry wins. Saving writes the number, so it does not depend on labels.
bool readInt(int32_t id, const resources::StaticElement* e, const Json& v, scene::Container& params,
             std::string& error) {
  const bool cycle = e != nullptr && !e->cycle.empty();
  if (cycle && v.isString()) {
    for (const auto& [value, label] : e->cycle) {
      if (label == v.asString()) {
        params.setInt32(id, value);
        return true;
      }
    }
    error = "expected one of " + cycleList(*e) + ", got " + v.describe();
    return false;
  }
  // The 64-bit value is compared before narrowing, so one beyond int32 is refused and not wrapped.
  // Text for an element without choices also ends here.
  if (!v.isInteger() || v.asInteger() < std::numeric_limits<int32_t>::min() ||
      v.asInteger() > std::numeric_limits<int32_t>::max()) {
    error = std::string("expected ") + (cycle ? "one of " + cycleList(*e) : "an integer" + range(e)) + ", got " +
            v.describe();
    return false;
  }
  const auto value = static_cast<int32_t>(v.asInteger());
  // For a cycle the list alone decides; min and max are not looked at.
  if (cycle) {
    bool found = false;
    for (const auto& entry : e->cycle) found = found || entry.first == value;
    if (!found) {
      error = "expected one of " + cycleList(*e) + ", got " + v.describe();
      return false;
    }
  } else if (!inRange(e, value)) {
    error = "expected an integer" + range(e) + ", got " + v.describe();
    return false;
  }
  params.setInt32(id, value);
  return true;
}

bool readVector(const Json& v, const resources::StaticElement* e, Vec3& out, std::string& error) {
  // The size is tested before the items are indexed, so a shorter array fails cleanly.
  const bool shape = v.isArray() && v.items().size() == 3 && v.items()[0].isNumber() && v.items()[1].isNumber() &&
                     v.items()[2].isNumber();
  if (!shape) {
    error = "expected a vector [x, y, z] of numbers" + range(e) + ", got " + v.describe();
    return false;
  }
  out = {v.items()[0].asNumber(), v.items()[1].asNumber(), v.items()[2].asNumber()};
  // The limits hold for each component separately: with 0 to 1, [0.5, 2, 0] is refused because of
  // its y.
  if (!inRange(e, out.x) || !inRange(e, out.y) || !inRange(e, out.z)) {
    error = "expected a vector [x, y, z] of numbers" + range(e) + ", got [" + number(out.x) + ", " + number(out.y) +
            ", " + number(out.z) + "]";
    return false;
  }
  return true;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Exactly these two members are required, so an object with a third key does not count as typed.
bool isTypedValue(const Json& v) {
  return v.isObject() && v.members().size() == 2 && v.find("type") != nullptr && v.find("value") != nullptr;
}

// The whole text must be one int32. "12" and "-5" pass; "12a", "+3", " 3" and "3000000000" do not.
// Savers use the same test to avoid names that would be taken for ids.
std::optional<int32_t> numericKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  int32_t id = 0;
  const auto r = std::from_chars(key.data(), key.data() + key.size(), id);
  if (r.ec != std::errc() || r.ptr != key.data() + key.size()) return std::nullopt;
  return id;
}

// `params` changes only once the value has passed every check, so false leaves it as it was. `e`
// may be null, which means no limits and no choices.
bool readDescribedValue(scene::Container& params, int32_t id, int32_t storedType, const resources::StaticElement* e,
                        const Json& v, const CustomTypes& types, const LinkContext& links, std::string& error) {
  switch (storedType) {
    case KH_DATA_NONE:
      error = "it stores no value (a group, separator or button)";
      return false;
    case KH_DATA_INT32:
      return readInt(id, e, v, params, error);
    case KH_DATA_BOOL:
      if (!v.isBool()) {
        error = "expected true or false, got " + v.describe();
        return false;
      }
      params.setBool(id, v.asBool());
      return true;
    case KH_DATA_FLOAT:
      if (!v.isNumber() || !inRange(e, v.asNumber())) {
        error = "expected a number" + range(e) + ", got " + v.describe();
        return false;
      }
      params.setFloat(id, v.asNumber());
      return true;
    case KH_DATA_VECTOR: {
      Vec3 out;
      if (!readVector(v, e, out, error)) return false;
      params.setVector(id, out);
      return true;
    }
    case KH_DATA_STRING:
      if (!v.isString()) {
        error = "expected a string, got " + v.describe();
        return false;
      }
      params.setString(id, v.asString());
      return true;
    case KH_DATA_LINK: {
      if (v.isNull()) {
        // Null is stored as an empty link, not skipped, so the parameter exists afterwards. It
        // mirrors the null that pathOf gives for an empty link.
        params.setLink(id, scene::Link{});
        return true;
      }
      if (!v.isString()) {
        error = "expected a link (the path of a node, or null), got " + v.describe();
        return false;
      }
      auto link = links.resolve(v.asString(), error);
      if (!link) return false;
      params.setLink(id, *link);
      return true;
    }
    case KH_DATA_CONTAINER: {
      if (!v.isObject()) {
        error = "expected a container (an object of typed values by numeric id), got " + v.describe();
        return false;
      }
      // Entries gather in a separate container, so a bad one leaves `params` untouched. Each level
      // adds its prefix, as in "entry 5: entry 2: expected a string".
      scene::Container sub;
      for (const auto& [key, item] : v.members()) {
        const auto subId = numericKey(key);
        if (!subId) {
          error = "a container's keys are numeric ids, not \"" + key + "\"";
          return false;
        }
        if (!readTypedValue(sub, *subId, item, types, links, error)) {
          error = "entry " + key + ": " + error;
          return false;
        }
      }
      params.setContainer(id, sub);
      return true;
    }
    default: {
      const CustomTypeHook* hook = types.find(storedType);
      // A hook may lack a reader, and calling an empty std::function would throw.
      if (hook == nullptr || !hook->read) {
        error = "the host cannot read custom data of type " + std::to_string(storedType);
        return false;
      }
      auto data = hook->read(v, links, error);
      if (!data) return false;
      // Keeps the stored object's type equal to the one asked for, since later code picks the hook
      // by the type the data reports.
      if (data->type() != storedType) {
        error = "the reader of " + hook->name + " made data of another type";
        return false;
      }
      params.setCustom(id, std::move(data));
      return true;
    }
  }
}

bool readTypedValue(scene::Container& params, int32_t id, const Json& v, const CustomTypes& types,
                    const LinkContext& links, std::string& error) {
  if (!isTypedValue(v)) {
    error = "expected a typed value {\"type\": ..., \"value\": ...}, got " + v.describe();
    return false;
  }
  const int32_t type = typeFromJson(*v.find("type"), types);
  if (type == 0) {
    error = "unknown value type " + v.find("type")->describe() +
            " (int, bool, float, vector, string, link, container or a custom type)";
    return false;
  }
  // Null stands for the description: a typed value brings its own type but no limits or choices.
  return readDescribedValue(params, id, type, nullptr, *v.find("value"), types, links, error);
}

bool writeDescribedValue(const scene::Value& value, const CustomTypes& types, const LinkContext& links, Json& out,
                         std::string& error) {
  const scene::ValueData& d = value.data();
  if (const auto* i = std::get_if<int32_t>(&d)) {
    out = Json(*i);
  } else if (const auto* b = std::get_if<bool>(&d)) {
    out = Json(*b);
  } else if (const auto* f = std::get_if<double>(&d)) {
    // JSON has no notation for infinity or NaN, so the save fails here instead of producing
    // unreadable text.
    if (!std::isfinite(*f)) {
      error = "the number " + number(*f) + " has no form in a scene file";
      return false;
    }
    out = Json(*f);
  } else if (const auto* v = std::get_if<Vec3>(&d)) {
    if (!finite(*v)) {
      error =
          "the vector [" + number(v->x) + ", " + number(v->y) + ", " + number(v->z) + "] has no form in a scene file";
      return false;
    }
    out = Json::vector3(v->x, v->y, v->z);
  } else if (const auto* s = std::get_if<std::string>(&d)) {
    out = Json(*s);
  } else if (const auto* l = std::get_if<scene::Link>(&d)) {
    out = links.pathOf(*l);
  } else if (const scene::Container* c = value.container()) {
    // Entries are written typed because no description gives their types. An empty container
    // becomes {}.
    out = Json::object();
    for (const auto& [id, item] : c->values()) {
      Json j;
      if (!writeTypedValue(item, types, links, j, error)) {
        error = "entry " + std::to_string(id) + ": " + error;
        return false;
      }
      out.set(std::to_string(id), std::move(j));
    }
  } else if (const scene::CustomData* custom = value.custom()) {
    const CustomTypeHook* hook = types.find(custom->type());
    if (hook == nullptr || !hook->write) {
      error = "the host cannot write custom data of type " + std::to_string(custom->type());
      return false;
    }
    return hook->write(*custom, links, out, error);
  } else {
    out = Json();
  }
  return true;
}

bool writeTypedValue(const scene::Value& value, const CustomTypes& types, const LinkContext& links, Json& out,
                     std::string& error) {
  // Filled apart from `out`, so a failure leaves `out` unchanged. Converting the value first also
  // means custom data without a writer fails before its type is named.
  Json inner;
  if (!writeDescribedValue(value, types, links, inner, error)) return false;
  out = Json::object();
  out.set("type", Json(typeName(value.type(), types)));
  out.set("value", std::move(inner));
  return true;
}

}  // namespace standin::scenefile
