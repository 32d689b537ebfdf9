// The description of a node: the controls a person sees, in order, each an element with a
// description id, a settings container and the id of the group that holds it.
//
// A description is built per request: the host makes an empty one (optionally with a single-id
// filter, when it wants one element only), and the node fills it. A plug-in node loads its static
// part from its registered description resource (loadStatic) and adds its dynamic elements one by
// one; a host node gets its static description alone. KhDescription* handles are Description*.
//
// Settings of an element are a scene::Container keyed by the Setting ids below. Labels are
// strings, ranges are int32 for integer controls and float64 for float and vector controls (a
// vector's range applies to each component), flags are bools, the cycle (14) and the accepted types
// (17) are sub-containers. A container keeps its entries in the order they were first written, so
// a cycle lists its entries in the order the module (or the resource) gave them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/abi/kh_description.h"
#include "host/abi/kh_types.h"
#include "standin/resources/resource.h"
#include "standin/scene/container.h"

namespace standin::descriptions {

// Entry ids of an element's settings container.
enum Setting : int32_t {
  kSettingName = 1,              // string: the label
  kSettingShortName = 2,         // string: the label in narrow places
  kSettingMin = 5,               // int32 or float64
  kSettingMax = 6,
  kSettingStep = 9,
  kSettingAnimatable = 10,       // bool
  kSettingUnit = 12,             // int32: kUnit*
  kSettingCycle = 14,            // container: value -> label string
  kSettingHidden = 15,           // bool: stores a value, not shown
  kSettingDefault = 16,          // the default value, stored as the parameter stores it
  kSettingAccept = 17,           // container: accepted node type -> int32 1
  kSettingCustomGui = 21,        // int32: kGui*
  kSettingColumns = 22,          // int32: columns of a group
  kSettingRemovable = 24,        // bool
  kSettingSliderMin = 27,        // like min/max: the slider's range inside the limits
  kSettingSliderMax = 28,
  kSettingScaleHorizontal = 30,  // bool: the control takes the width it gets
  kSettingSeparatorLine = 2403,  // bool: a separator draws a line
};

// Units of number controls (kSettingUnit). A percent control stores a fraction (1.0 is 100 %).
constexpr int32_t kUnitPercent = 1718641524;  // 'fpct'
constexpr int32_t kUnitDegree = 1717855591;   // 'fdeg'
constexpr int32_t kUnitMeter = 1718449266;    // 'fmtr'

// Custom controls (kSettingCustomGui).
constexpr int32_t kGuiCycle = 1668899692;   // 'cycl': an integer shown as a drop-down of its cycle
constexpr int32_t kGuiSlider = 1936483442;  // 'sldr': a number with a slider

// Components of a vector parameter: the second level of a component's description id.
constexpr int32_t kVectorX = 1000;
constexpr int32_t kVectorY = 1001;
constexpr int32_t kVectorZ = 1002;

// Description ids.
KhDescId descId(int32_t id, int32_t dtype = 0, int32_t creator = 0);
// The id of a vector parameter's component (kVectorX ... kVectorZ).
KhDescId componentId(int32_t id, int32_t component);
// Levels compare by id, and by data type where both name one (0 is "any").
bool sameLevel(const KhDescLevel& a, const KhDescLevel& b);
bool sameId(const KhDescId& a, const KhDescId& b);
// Whether `id` is part of `filter`: 1..3 levels, and each of them matches the filter's level at
// the same place (an element is part of a filter that names it or one of its sub-channels).
bool isPartOf(const KhDescId& id, const KhDescId& filter);
// "10027", "10027.1000" (levels joined by dots).
std::string formatId(const KhDescId& id);

// The name of a description data type ("group", "float", ...); the number for a custom type.
std::string dtypeName(int32_t dtype);
// The parameter type an element of `dtype` stores (KH_DATA_*, a custom type id), or 0 for groups,
// separators and buttons.
int32_t storedTypeOf(int32_t dtype);

// The host's default settings for an element of data type `dtype`: what every such control has
// until the module says otherwise.
scene::Container defaultSettings(int32_t dtype);

struct Element {
  KhDescId id{};
  scene::Container settings;
  KhDescId parent{};  // depth 0 at the top
  std::string name;   // symbolic name from a description resource (ROCK_SEED); empty for dynamic ones

  int32_t first() const { return id.depth > 0 ? id.level[0].id : 0; }
  int32_t dtype() const { return id.depth > 0 ? id.level[0].dtype : 0; }
  int32_t parentId() const { return parent.depth > 0 ? parent.level[0].id : 0; }
  std::string label() const { return settings.getString(kSettingName); }
};

class Description {
 public:
  Description() = default;
  explicit Description(std::optional<KhDescId> filter) : filter_(filter) {}

  // Adds an element, or replaces the settings and parent of the element with the same id (which
  // keeps its place). False for an id of no or more than three levels.
  bool add(const KhDescId& id, const scene::Container& settings, const KhDescId& parent);
  // Adds the elements of a static description resource, groups before what they hold.
  void loadStatic(const resources::DescriptionResource& resource);

  // The single-id filter the host set for this request.
  const std::optional<KhDescId>& filter() const { return filter_; }

  const std::vector<Element>& elements() const { return elements_; }
  // The element whose first level has `id`; null when none.
  const Element* find(int32_t id) const;
  // The elements whose parent's first level is `parent` (0: the top), in order.
  std::vector<const Element*> children(int32_t parent) const;
  // The first element whose label or symbolic name is `key`, or whose id is `key` as a number.
  const Element* findByKey(const std::string& key) const;

 private:
  std::optional<KhDescId> filter_;
  std::vector<Element> elements_;
  std::unordered_multimap<int32_t, std::size_t> byFirst_;  // first level id -> index in elements_
};

}  // namespace standin::descriptions
