// Fields: objects that give every point of space a value in 0..1, and field lists that blend the
// values of several field objects, layer by layer, into one value per point.
//
// Field objects are host object kinds (placed by their matrices like any object):
//   Spherical Field  1 inside radius·(1 − falloff), falling linearly to 0 at the radius
//   Linear Field     0 at −length/2 along the axis (object space), rising linearly to 1 at +length/2
//   Random Field     the seeded basic noise (0..1) at the point divided by the scale
//
// A field list (custom data type 440000246) is an ordered list of layers; each layer links a field
// object (scene::Link, resolved in the document being sampled), says how it blends into the value
// so far (mode and strength) and whether it is enabled. Sampling starts at 0 for every point and
// applies the enabled layers whose link resolves to a field object in order, clamping to 0..1
// after each:
//   normal    a + (v − a)·s          add      a + v·s           subtract  a − v·s
//   multiply  a·(1 − s + v·s)        max      a + (max(a, v) − a)·s     min  a + (min(a, v) − a)·s
//
// Sampling reads the document and the list only: any number of threads may sample at once while
// nobody changes them. Arithmetic is float64.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/abi/kh_fields.h"
#include "standin/scene/document.h"
#include "standin/scene/kinds.h"
#include "standin/scene/value.h"

namespace standin::fields {

inline constexpr int32_t kFieldListType = KH_CUSTOM_FIELDLIST;

// Field object kinds.
inline constexpr int32_t kSphericalField = 9100100;
inline constexpr int32_t kLinearField = 9100101;
inline constexpr int32_t kRandomField = 9100102;

// Their parameters.
inline constexpr int32_t kSphericalRadius = 1000;   // float, >= 0
inline constexpr int32_t kSphericalFalloff = 1001;  // float, 0..1 of the radius
inline constexpr int32_t kLinearAxis = 1000;        // cycle: 0 X, 1 Y, 2 Z
inline constexpr int32_t kLinearLength = 1001;      // float, > 0 (0 or less: a step at the origin)
inline constexpr int32_t kRandomSeed = 1000;        // integer
inline constexpr int32_t kRandomScale = 1001;       // float, > 0 (0 or less counts as 1)

bool isFieldObject(int32_t type);

// Adds the field object kinds with their static descriptions.
void addFieldKinds(scene::Kinds& kinds);

enum class BlendMode : int32_t { Normal = 0, Add = 1, Subtract = 2, Multiply = 3, Max = 4, Min = 5 };

// The modes by name ("normal", "add", ...), as scene files write them; false for an unknown name.
bool blendModeFromName(std::string_view name, BlendMode& mode);
std::string_view blendModeName(BlendMode mode);

class FieldList;

// One layer of a field list. The list it belongs to and its place there are bookkeeping for the
// boundary's walk (first/next); they are not part of the layer's value.
struct FieldLayer {
  scene::Link object;
  BlendMode mode = BlendMode::Normal;
  double strength = 1.0;
  bool enabled = true;

  bool operator==(const FieldLayer& o) const {
    return object == o.object && mode == o.mode && strength == o.strength && enabled == o.enabled;
  }

 private:
  friend class FieldList;
  const FieldList* owner_ = nullptr;
  int32_t index_ = -1;  // -1: the list's root
};

class FieldList {
 public:
  FieldList() { rebind(); }
  FieldList(const FieldList& o) : layers_(o.layers_) { rebind(); }
  FieldList& operator=(const FieldList& o) {
    layers_ = o.layers_;
    rebind();
    return *this;
  }
  bool operator==(const FieldList& o) const { return layers_ == o.layers_; }

  const std::vector<FieldLayer>& layers() const { return layers_; }
  void add(const FieldLayer& layer) {
    layers_.push_back(layer);
    rebind();
  }
  void clear() {
    layers_.clear();
    rebind();
  }

  // True when at least one layer is enabled.
  bool anyEnabled() const;

  // The walk the boundary offers: the root stands for the list, first() and next() give the layers.
  const FieldLayer* root() const { return &root_; }
  static const FieldList* listOf(const FieldLayer* layerOrRoot) { return layerOrRoot ? layerOrRoot->owner_ : nullptr; }
  static bool isRoot(const FieldLayer* layer) { return layer != nullptr && layer->index_ < 0; }
  const FieldLayer* first() const { return layers_.empty() ? nullptr : &layers_.front(); }
  const FieldLayer* next(const FieldLayer* layer) const;

 private:
  void rebind();
  std::vector<FieldLayer> layers_;
  FieldLayer root_;
};

using FieldListData = scene::CustomOf<FieldList, kFieldListType>;

// The value (0..1) of field object `field` at `point` in document space; 0 for a node that is not
// a field object.
double fieldValue(const scene::Node& field, const Vec3& point);

// Samples `list` at `positions` (document space) into `values` (one per position, values.size() >=
// positions.size()); links resolve in `document` (null: no layer resolves, every value is 0).
// False with a message when `values` is too short.
bool sample(const FieldList& list, const scene::Document* document, std::span<const Vec3> positions,
            std::span<double> values, std::string& error);

// The field list stored under `id` of `params`, or null.
const FieldList* fieldListOf(const scene::Container& params, int32_t id);

}  // namespace standin::fields
