// Gradients (custom type 1000481) in scene files: a gradient is an object with its knots and its
// data entries,
//   {"knots": [{"position": 0.0, "colour": [r, g, b], "brightness": 1.0, "bias": 0.5,
//               "index": 0, "interpolation": "smooth"}, ...], "data": {"1002": 0}}
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "host/abi/kh_gradient.h"
#include "standin/scene/value.h"
#include "standin/scenefile/scenefile.h"
#include "standin/shading/gradient.h"

namespace standin::scenefile {

namespace {

using scenefile::Json;
using StoredGradient = scene::CustomOf<shading::Gradient, KH_CUSTOM_GRADIENT>;

// Used in both directions: readKnot looks up the number by name, writeGradient the name by number.
// The names are repeated in readKnot's error message, which has to change along with this table.
constexpr std::pair<int32_t, const char*> kInterpolations[] = {
    {shading::kGradientStep, "step"},
    {shading::kGradientLinear, "linear"},
    {shading::kGradientSmooth, "smooth"},
    {shading::kGradientCubic, "cubic"},
};

// A decimal integer of at most `digits` digits (a leading '-' when `sign`), the whole of `text`.
std::optional<long long> parseInteger(const std::string& text, std::size_t digits, bool sign) {
  // Skipping the sign here keeps it out of the digit count, so "-12" is measured as two digits and
  // then negated at the end.
  const std::size_t start = (sign && !text.empty() && text[0] == '-') ? 1 : 0;
  // Refuses empty text and a lone "-" (size 1, start 1). The digit cap also keeps the sum below
  // from overflowing: ten digits reach at most 9999999999, far inside long long.
  if (text.size() <= start || text.size() - start > digits) return std::nullopt;
  long long v = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return start == 1 ? -v : v;
}

// Takes integers as well as floats, so 1 and 1.0 read alike. `out` is untouched on failure.
bool readNumber(const Json& j, const std::string& where, double& out, std::string& error) {
  if (!j.isNumber()) {
    error = where + ": expected a number, got " + j.describe();
    return false;
  }
  out = j.asNumber();
  return true;
}

bool readInt32(const Json& j, const std::string& where, int32_t& out, std::string& error) {
  // The kind is tested first because asInteger() throws on anything else, and the range is tested
  // on the 64-bit value before narrowing. So 2147483648 is refused rather than wrapped, and 3.0 is
  // refused because it parses as a float.
  if (!j.isInteger() || j.asInteger() < INT32_MIN || j.asInteger() > INT32_MAX) {
    error = where + ": expected an integer, got " + j.describe();
    return false;
  }
  out = static_cast<int32_t>(j.asInteger());
  return true;
}

// Writes into `k` key by key, so after a failure it may be half filled and must be dropped, as
// readGradient does by giving up the whole gradient.
bool readKnot(const Json& j, const std::string& where, shading::GradientKnot& k, std::string& error) {
  if (!j.isObject()) {
    error = where + ": expected an object, got " + j.describe();
    return false;
  }
  // Only these two keys are required. The others keep what `k` held on entry, which is why the
  // caller passes a fresh knot.
  bool position = false, colour = false;
  for (const auto& [key, value] : j.members()) {
    const std::string at = where + ": \"" + key + "\"";
    if (key == "position") {
      if (!readNumber(value, at, k.position, error)) return false;
      position = true;
    } else if (key == "colour") {
      // The order of the tests matters: items() throws unless the value is an array, and the three
      // elements are indexed below only once the size is known.
      if (!value.isArray() || value.items().size() != 3 ||
          !std::all_of(value.items().begin(), value.items().end(), [](const Json& c) { return c.isNumber(); })) {
        error = at + ": expected three numbers [r, g, b], got " + value.describe();
        return false;
      }
      k.colour = {value.items()[0].asNumber(), value.items()[1].asNumber(), value.items()[2].asNumber()};
      colour = true;
    } else if (key == "brightness") {
      if (!readNumber(value, at, k.brightness, error)) return false;
    } else if (key == "bias") {
      if (!readNumber(value, at, k.bias, error)) return false;
    } else if (key == "index") {
      if (!readInt32(value, at, k.index, error)) return false;
    } else if (key == "interpolation") {
      // A string must match a table name exactly. An integer is taken without checking it against
      // the table, so a number that has no name here survives writing and reading back.
      if (value.isString()) {
        const auto* found = std::find_if(std::begin(kInterpolations), std::end(kInterpolations),
                                         [&name = value.asString()](const auto& e) { return name == e.second; });
        if (found == std::end(kInterpolations)) {
          error = at + ": expected step, linear, smooth, cubic or an integer, got \"" + value.asString() + "\"";
          return false;
        }
        k.interpolation = found->first;
      } else if (!readInt32(value, at, k.interpolation, error)) {
        return false;
      }
    } else {
      error = where + ": unknown key \"" + key + "\" (position, colour, brightness, bias, index, interpolation)";
      return false;
    }
  }
  // Names one missing key at a time; when both are absent, "position" is the one reported.
  if (!position || !colour) {
    error = where + ": \"" + (position ? "colour" : "position") + "\" is missing";
    return false;
  }
  return true;
}

// Gradients hold no links, so the context goes unused and is there only to fit the hook's
// signature. Both keys are optional: {} yields a default-constructed gradient.
std::unique_ptr<scene::CustomData> readGradient(const Json& v, const LinkContext&, std::string& error) {
  if (!v.isObject()) {
    error = "expected a gradient (an object with \"knots\"), got " + v.describe();
    return nullptr;
  }
  shading::Gradient g;
  for (const auto& [key, value] : v.members()) {
    if (key == "knots") {
      if (!value.isArray()) {
        error = "\"knots\": expected an array of knots, got " + value.describe();
        return nullptr;
      }
      for (std::size_t i = 0; i < value.items().size(); ++i) {
        // Declared inside the loop so that an optional key set on one knot does not carry over to
        // the next.
        shading::GradientKnot k;
        if (!readKnot(value.items()[i], "knot " + std::to_string(i + 1), k, error)) return nullptr;
        g.insertKnot(k);
      }
    } else if (key == "data") {
      if (!value.isObject()) {
        error = "\"data\": expected an object of integer entries by id, got " + value.describe();
        return nullptr;
      }
      for (const auto& [id, entry] : value.members()) {
        const std::string at = "\"data\": entry \"" + id + "\"";
        // Object keys are always text, so the id is parsed from it. Ten digits are enough for
        // every int32 but also let through larger values such as 2147483648, hence the range check
        // that follows.
        const std::optional<long long> entryId = parseInteger(id, 10, true);
        if (!entryId || *entryId < INT32_MIN || *entryId > INT32_MAX) {
          error = at + ": the key must be an integer id";
          return nullptr;
        }
        int32_t number = 0;
        if (!readInt32(entry, at, number, error)) return nullptr;
        g.setDataInt(static_cast<int32_t>(*entryId), number);
      }
    } else {
      error = "unknown key \"" + key + "\" (knots, data)";
      return nullptr;
    }
  }
  return std::make_unique<StoredGradient>(std::move(g));
}

bool writeGradient(const scene::CustomData& data, const LinkContext&, Json& out, std::string& error) {
  // The pointer form of dynamic_cast gives null on a mismatch, so custom data of another class
  // ends in an error instead of a bad cast.
  const auto* stored = dynamic_cast<const StoredGradient*>(&data);
  if (stored == nullptr) {
    error = "not a gradient";
    return false;
  }
  const shading::Gradient& g = stored->value();
  // Knots and entries are collected in locals and `out` is assigned only after every knot has
  // passed, so a failure leaves it unchanged.
  Json knots = Json::array();
  for (int32_t i = 0; i < g.knotCount(); ++i) {
    const shading::GradientKnot& k = *g.knotAt(i);
    // A non-finite number would end up as null in the text, and readNumber would then refuse the
    // scene file on loading, so it is reported while writing.
    if (!std::isfinite(k.position) || !isFinite(k.colour) || !std::isfinite(k.brightness) || !std::isfinite(k.bias)) {
      error = "knot " + std::to_string(i + 1) + " holds a number that is not finite";
      return false;
    }
    Json j = Json::object();
    j.set("position", Json(k.position));
    j.set("colour", Json::vector3(k.colour.x, k.colour.y, k.colour.z));
    j.set("brightness", Json(k.brightness));
    j.set("bias", Json(k.bias));
    j.set("index", Json(k.index));
    const auto* named = std::find_if(std::begin(kInterpolations), std::end(kInterpolations),
                                     [&](const auto& e) { return e.first == k.interpolation; });
    // Falls back to the bare integer when the table has no name for the value; readKnot accepts
    // either form.
    j.set("interpolation", named != std::end(kInterpolations) ? Json(named->second) : Json(k.interpolation));
    knots.push(std::move(j));
  }
  Json entries = Json::object();
  // Ids become decimal text, with a leading "-" when negative. Even -2147483648 fits what
  // readGradient parses: ten digits plus the sign.
  for (const auto& [id, value] : g.data()) entries.set(std::to_string(id), Json(value));
  out = Json::object();
  out.set("knots", std::move(knots));
  out.set("data", std::move(entries));
  return true;
}

}  // namespace

// The name given here is the one CustomTypes::findByName matches, so changing it changes how the
// type is looked up.
CustomTypeHook gradientHook() { return {"gradient", readGradient, writeGradient}; }



}  // namespace standin::scenefile
