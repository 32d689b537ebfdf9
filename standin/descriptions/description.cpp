/*
 * Builds one ordered list of elements from resource entries and single add calls, and answers
 * lookups on it by id, parent or key. loadStatic starts each entry from defaultSettings, writes
 * the resource's values over that and hands the result to add, which also takes elements directly.
 * elements_ holds the order and byFirst_ maps a first-level id to positions in it; nothing is
 * removed or moved, so those positions stay right. The lookups return pointers into elements_,
 * which a later add can invalidate.
 */
#include "standin/descriptions/description.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/abi/kh_container.h"

namespace standin::descriptions {

KhDescId descId(int32_t id, int32_t dtype, int32_t creator) {
  KhDescId d{};
  d.depth = 1;
  d.level[0] = {id, dtype, creator};
  return d;
}

// The first level stays typed as a vector, so it matches the vector's own level, while the extra
// depth keeps sameId from taking the component for the vector.
KhDescId componentId(int32_t id, int32_t component) {
  KhDescId d = descId(id, KH_DTYPE_VECTOR);
  d.depth = 2;
  d.level[1] = {component, KH_DTYPE_REAL, 0};
  return d;
}

// Type 0 matches on either side, so matching is not transitive: an untyped level 5 equals both a
// float 5 and an integer 5, which differ from each other. The creator is not compared.
bool sameLevel(const KhDescLevel& a, const KhDescLevel& b) {
  if (a.id != b.id) return false;
  return a.dtype == 0 || b.dtype == 0 || a.dtype == b.dtype;
}

bool sameId(const KhDescId& a, const KhDescId& b) {
  // The depth bounds keep the loop inside the level array, and make an id without levels equal to
  // nothing, itself included.
  if (a.depth != b.depth || a.depth < 1 || a.depth > 3) return false;
  for (int i = 0; i < a.depth; ++i) {
    if (!sameLevel(a.level[i], b.level[i])) return false;
  }
  return true;
}

bool isPartOf(const KhDescId& id, const KhDescId& filter) {
  if (id.depth < 1 || id.depth > 3 || filter.depth < 1 || filter.depth > 3) return false;
  // With the filter 10027.1000 the id 10027 is a part, but with the filter 10027 the id 10027.1000
  // is not.
  if (id.depth > filter.depth) return false;
  for (int i = 0; i < id.depth; ++i) {
    if (!sameLevel(id.level[i], filter.level[i])) return false;
  }
  return true;
}

std::string formatId(const KhDescId& id) {
  std::string s;
  for (int i = 0; i < id.depth && i < 3; ++i) {
    if (i > 0) s += '.';
    s += std::to_string(id.level[i].id);
  }
  return s;
}

std::string dtypeName(int32_t dtype) {
  switch (dtype) {
    case KH_DTYPE_GROUP: return "group";
    case KH_DTYPE_SEPARATOR: return "separator";
    case KH_DTYPE_LONG: return "integer";
    case KH_DTYPE_REAL: return "float";
    case KH_DTYPE_VECTOR: return "vector";
    case KH_DTYPE_BUTTON: return "button";
    case KH_DTYPE_STRING: return "string";
    case KH_DTYPE_LINK: return "link";
    case KH_DTYPE_BOOL: return "bool";
    case KH_DTYPE_GRADIENT: return "gradient";
    case KH_DTYPE_FIELDLIST: return "fieldlist";
    default: return std::to_string(dtype);
  }
}

int32_t storedTypeOf(int32_t dtype) {
  switch (dtype) {
    case KH_DTYPE_GROUP:
    case KH_DTYPE_SEPARATOR:
    case KH_DTYPE_BUTTON: return KH_DATA_NONE;
    case KH_DTYPE_LONG: return KH_DATA_INT32;
    case KH_DTYPE_REAL: return KH_DATA_FLOAT;
    case KH_DTYPE_VECTOR: return KH_DATA_VECTOR;
    case KH_DTYPE_STRING: return KH_DATA_STRING;
    case KH_DTYPE_LINK: return KH_DATA_LINK;
    case KH_DTYPE_BOOL: return KH_DATA_BOOL;
    default: return dtype;  // custom types store custom data under their own id
  }
}

// No case writes a minimum, maximum or unit, so these entries exist only once somebody sets them.
scene::Container defaultSettings(int32_t dtype) {
  scene::Container s;
  s.setString(kSettingName, "");
  s.setString(kSettingShortName, "");
  s.setBool(kSettingHidden, false);
  s.setBool(kSettingRemovable, false);
  switch (dtype) {
    case KH_DTYPE_GROUP:
      s.setInt32(kSettingColumns, 1);
      s.setBool(kSettingScaleHorizontal, true);
      s.setBool(kSettingAnimatable, false);
      break;
    case KH_DTYPE_SEPARATOR:
      s.setBool(kSettingSeparatorLine, true);
      s.setBool(kSettingAnimatable, false);
      break;
    case KH_DTYPE_LONG:
      // No limits: the full int32 range, in steps of one.
      s.setInt32(kSettingStep, 1);
      s.setBool(kSettingAnimatable, true);
      break;
    case KH_DTYPE_REAL:
    case KH_DTYPE_VECTOR:
      s.setFloat(kSettingStep, 1.0);
      s.setBool(kSettingAnimatable, true);
      break;
    case KH_DTYPE_BOOL:
      s.setBool(kSettingAnimatable, true);
      break;
    default:  // buttons, strings, links, custom types
      s.setBool(kSettingAnimatable, false);
      break;
  }
  return s;
}

bool Description::add(const KhDescId& id, const scene::Container& settings, const KhDescId& parent) {
  if (id.depth < 1 || id.depth > 3) return false;
  KhDescId p = parent;
  // A parent with an impossible depth is replaced by an empty id, which puts the element at the
  // top.
  if (p.depth < 0 || p.depth > 3) p = KhDescId{};
  // The index by first level keeps adding n elements linear, not quadratic, in n.
  const auto [begin, end] = byFirst_.equal_range(id.level[0].id);
  // Elements can share a first-level id, as a vector and its components do, so the whole id
  // decides here. A replaced element also keeps its id and symbolic name.
  for (auto it = begin; it != end; ++it) {
    Element& e = elements_[it->second];
    if (sameId(e.id, id)) {
      e.settings = settings;
      e.parent = p;
      return true;
    }
  }
  Element e;
  e.id = id;
  e.settings = settings;
  e.parent = p;
  // Taken before push_back, the size is the position the new element is about to get.
  byFirst_.emplace(id.level[0].id, elements_.size());
  elements_.push_back(std::move(e));
  return true;
}

namespace {

// Writes a limit as the control stores it: int32 for integers, float64 otherwise.
void setLimit(scene::Container& s, int32_t setting, int32_t dtype, const std::optional<double>& v) {
  // An absent value leaves the default alone, such as the step of 1 from defaultSettings.
  if (!v) return;
  if (dtype == KH_DTYPE_LONG) {
    // Converting a double outside the int32 range is undefined, so 3e9 becomes 2147483647 first.
    // NaN ends there too, because fmin returns its other argument. The cast then drops fractions:
    // 2.7 is stored as 2.
    const double clamped = std::fmax(-2147483648.0, std::fmin(2147483647.0, *v));
    s.setInt32(setting, static_cast<int32_t>(clamped));
  } else {
    s.setFloat(setting, *v);
  }
}

// Returns 0 for an empty or unknown unit, and loadStatic then writes no unit entry.
int32_t unitId(const std::string& unit) {
  if (unit == "percent") return kUnitPercent;
  if (unit == "degree") return kUnitDegree;
  if (unit == "meter") return kUnitMeter;
  return 0;
}

}  // namespace

void Description::loadStatic(const resources::DescriptionResource& resource) {
  for (const resources::StaticElement& st : resource.elements) {
    scene::Container s = defaultSettings(st.dtype);
    s.setString(kSettingName, st.label);
    s.setString(kSettingShortName, st.label);
    setLimit(s, kSettingMin, st.dtype, st.min);
    setLimit(s, kSettingMax, st.dtype, st.max);
    setLimit(s, kSettingStep, st.dtype, st.step);
    setLimit(s, kSettingSliderMin, st.dtype, st.sliderMin);
    setLimit(s, kSettingSliderMax, st.dtype, st.sliderMax);
    // One slider bound is enough to choose the slider.
    if (st.sliderMin || st.sliderMax) s.setInt32(kSettingCustomGui, kGuiSlider);
    if (const int32_t unit = unitId(st.unit)) s.setInt32(kSettingUnit, unit);
    if (!st.cycle.empty()) {
      scene::Container cycle;
      for (const auto& [value, label] : st.cycle) cycle.setString(value, label);
      s.setContainer(kSettingCycle, cycle);
      // Written after the slider choice, so an entry with both slider bounds and a cycle ends up
      // as a drop-down.
      s.setInt32(kSettingCustomGui, kGuiCycle);
    }
    if (!st.accept.empty()) {
      scene::Container accept;
      for (int32_t type : st.accept) accept.setInt32(type, 1);
      s.setContainer(kSettingAccept, accept);
    }
    s.setBool(kSettingHidden, st.hidden);
    if (st.dtype == KH_DTYPE_GROUP) s.setInt32(kSettingColumns, st.columns > 0 ? st.columns : 1);
    const KhDescId parent = st.parent != 0 ? descId(st.parent, KH_DTYPE_GROUP) : KhDescId{};
    add(descId(st.id, st.dtype), s, parent);
    // add takes no symbolic name, so it is filled in afterwards, on each element that shares this
    // first-level id.
    for (Element& e : elements_) {
      if (e.first() == st.id) e.name = st.name;
    }
  }
}

const Element* Description::find(int32_t id) const {
  const auto [begin, end] = byFirst_.equal_range(id);
  // The multimap gives equal keys in no promised order, so the smallest position is picked, which
  // is the element added first. The list size stands for "none found".
  std::size_t first = elements_.size();
  for (auto it = begin; it != end; ++it) first = std::min(first, it->second);
  return first < elements_.size() ? &elements_[first] : nullptr;
}

// Gives direct children only; the content of a nested group needs another call with that group's
// id.
std::vector<const Element*> Description::children(int32_t parent) const {
  std::vector<const Element*> r;
  for (const Element& e : elements_) {
    if (e.parentId() == parent) r.push_back(&e);
  }
  return r;
}

const Element* Description::findByKey(const std::string& key) const {
  // Without this return an empty key would count as numeric below, since strtol stops at once on
  // the terminator, and would match id 0.
  if (key.empty()) return nullptr;
  char* end = nullptr;
  const long id = std::strtol(key.c_str(), &end, 10);
  // True only if strtol read the whole key: "12" is an id, "12a" can only be a name or label.
  const bool numeric = *end == '\0';
  // List order decides between kinds of match: an element labelled "7" wins over a later one whose
  // id is 7.
  for (const Element& e : elements_) {
    if (numeric && e.first() == id) return &e;
    if (e.name == key || e.label() == key) return &e;
  }
  return nullptr;
}

}  // namespace standin::descriptions
