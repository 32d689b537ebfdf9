/*
 * Provides the field object kinds and turns a list of blended fields into one number per point.
 * Sampling runs in two stages: each usable layer is first prepared once, with its inverse matrix
 * and any seeded noise, and then every point is taken into each field's object space, evaluated
 * there and blended into a running value. The same per-field evaluation serves the single-field
 * query. Lists keep back-pointers in their layers so that a walk can go on from a bare layer
 * pointer.
 */
#include "standin/fields/fields.h"

#include <algorithm>
#include <optional>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "standin/noise/noise.h"

namespace standin::fields {

using resources::StaticElement;

namespace {

struct ModeName {
  BlendMode mode;
  std::string_view name;
};

// Read in both directions, by name and by mode, so a new blend mode needs a row here as well as a
// case in `blend`; without the row its name is rejected and it is written as "normal".
constexpr ModeName kModes[] = {
    {BlendMode::Normal, "normal"},     {BlendMode::Add, "add"}, {BlendMode::Subtract, "subtract"},
    {BlendMode::Multiply, "multiply"}, {BlendMode::Max, "max"}, {BlendMode::Min, "min"},
};

// NaN counts as 0.
double clamp01(double v) { return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v); }

StaticElement floatElement(int32_t id, const char* name, const char* label, std::optional<double> min,
                           std::optional<double> max, const char* unit) {
  StaticElement e = resources::makeElement(id, name, "float", label);
  e.min = min;
  e.max = max;
  e.unit = unit;
  return e;
}

StaticElement intElement(int32_t id, const char* name, const char* label) {
  return resources::makeElement(id, name, "integer", label);
}

// `resource` both names the static description and is the kind's reference to it, so the two can't
// drift apart.
void addKind(scene::Kinds& kinds, int32_t type, const char* name, const char* resource,
             std::vector<StaticElement> elements, std::function<void(scene::Node&)> initialise) {
  auto d = std::make_shared<resources::DescriptionResource>();
  d->name = resource;
  d->elements = std::move(elements);
  scene::NodeKind k;
  k.type = type;
  k.name = name;
  k.family = scene::Family::Object;
  k.description = resource;
  k.staticDescription = std::move(d);
  k.initialise = std::move(initialise);
  kinds.add(std::move(k));
}

// One layer made ready for sampling: its field object, and the noise of a random field.
struct PreparedLayer {
  // Both pointers are borrowed: the list and the document must outlive the prepared layer.
  const FieldLayer* layer;
  const scene::Node* field;
  Matrix objectFromWorld;
  // Set by `prepare` for random fields only; `valueInObjectSpace` dereferences it unchecked for
  // that type.
  std::optional<noise::SeededNoise> noise;
  double inverseScale = 1.0;
};

double valueInObjectSpace(const PreparedLayer& l, const Vec3& p) {
  const scene::Container& c = l.field->params();
  switch (l.field->type()) {
    case kSphericalField: {
      const double radius = std::max(0.0, c.getFloat(kSphericalRadius, 100.0));
      const double falloff = clamp01(c.getFloat(kSphericalFalloff, 0.0));
      const double inner = radius * (1.0 - falloff);
      const double d = length(p);
      // With radius 100 and falloff 0.5, inner is 50 and a distance of 75 gives 0.5. With falloff
      // 0, inner equals the radius, and these two returns catch every distance before the division
      // could be by zero.
      if (d <= inner) return 1.0;
      if (d >= radius) return 0.0;
      return (radius - d) / (radius - inner);
    }
    case kLinearField: {
      // Keeps a stored axis outside 0..2 from indexing past the vector's components.
      const int32_t axis = std::clamp(c.getInt32(kLinearAxis, 2), 0, 2);
      const double len = c.getFloat(kLinearLength, 100.0);
      const double t = p[axis];
      if (!(len > 0.0)) return t >= 0.0 ? 1.0 : 0.0;
      // For length 100, t = -50 gives 0, t = 0 gives 0.5 and t = 25 gives 0.75.
      return clamp01(t / len + 0.5);
    }
    case kRandomField:
      return clamp01(l.noise->basic(p * l.inverseScale));
    default:
      return 0.0;
  }
}

// Does the work that doesn't depend on the point, so `sample` pays for the matrix inversion and
// noise seeding once per layer.
PreparedLayer prepare(const FieldLayer& layer, const scene::Node& field) {
  PreparedLayer p{&layer, &field, inverse(field.worldFromObject()), std::nullopt, 1.0};
  if (field.type() == kRandomField) {
    p.noise.emplace(field.params().getInt32(kRandomSeed, 0));
    const double scale = field.params().getFloat(kRandomScale, 100.0);
    p.inverseScale = scale > 0.0 ? 1.0 / scale : 1.0;
  }
  return p;
}

// Strength 0 returns `a` in every mode. The result may leave 0..1, and the caller clamps it.
// Multiply with a = 0.8, v = 0.5, s = 0.5 gives 0.8 · 0.75 = 0.6.
double blend(BlendMode mode, double a, double v, double s) {
  switch (mode) {
    case BlendMode::Normal:
      return a + (v - a) * s;
    case BlendMode::Add:
      return a + v * s;
    case BlendMode::Subtract:
      return a - v * s;
    case BlendMode::Multiply:
      return a * (1.0 - s + v * s);
    case BlendMode::Max:
      return a + (std::max(a, v) - a) * s;
    case BlendMode::Min:
      return a + (std::min(a, v) - a) * s;
  }
  return a;
}

}  // namespace

bool isFieldObject(int32_t type) { return type == kSphericalField || type == kLinearField || type == kRandomField; }

void addFieldKinds(scene::Kinds& kinds) {
  addKind(kinds, kSphericalField, "Spherical Field", "spherical field",
          {floatElement(kSphericalRadius, "SPHERICAL_RADIUS", "Radius", 0.0, std::nullopt, "meter"),
           floatElement(kSphericalFalloff, "SPHERICAL_FALLOFF", "Falloff", 0.0, 1.0, "percent")},
          [](scene::Node& n) {
            n.params().setFloat(kSphericalRadius, 100.0);
            n.params().setFloat(kSphericalFalloff, 0.5);
          });
  StaticElement axis = intElement(kLinearAxis, "LINEAR_AXIS", "Axis");
  axis.kind = "cycle";
  axis.cycle = {{0, "X"}, {1, "Y"}, {2, "Z"}};
  axis.min = 0;
  axis.max = 2;
  addKind(kinds, kLinearField, "Linear Field", "linear field",
          {axis, floatElement(kLinearLength, "LINEAR_LENGTH", "Length", 0.0, std::nullopt, "meter")},
          [](scene::Node& n) {
            n.params().setInt32(kLinearAxis, 2);
            n.params().setFloat(kLinearLength, 100.0);
          });
  addKind(kinds, kRandomField, "Random Field", "random field",
          {intElement(kRandomSeed, "RANDOM_SEED", "Seed"),
           floatElement(kRandomScale, "RANDOM_SCALE", "Scale", 0.0, std::nullopt, "meter")},
          [](scene::Node& n) {
            n.params().setInt32(kRandomSeed, 12345);
            n.params().setFloat(kRandomScale, 100.0);
          });
}

bool blendModeFromName(std::string_view name, BlendMode& mode) {
  for (const auto& m : kModes) {
    if (m.name == name) {
      mode = m.mode;
      return true;
    }
  }
  return false;
}

std::string_view blendModeName(BlendMode mode) {
  for (const auto& m : kModes) {
    if (m.mode == mode) return m.name;
  }
  return "normal";
}

// Looks at the flags alone: true doesn't mean that an enabled layer's link resolves.
bool FieldList::anyEnabled() const {
  return std::any_of(layers_.begin(), layers_.end(), [](const FieldLayer& l) { return l.enabled; });
}

// The root has index -1 and yields null here, so a walk starts with `first`. Layers owned by
// another list, a copy included, are refused too.
const FieldLayer* FieldList::next(const FieldLayer* layer) const {
  if (layer == nullptr || layer->owner_ != this || layer->index_ < 0) return nullptr;
  const auto i = static_cast<std::size_t>(layer->index_) + 1;
  return i < layers_.size() ? &layers_[i] : nullptr;
}

// Must run after every change to `layers_`: copied layers still carry the source list's address,
// and their indices may be stale.
void FieldList::rebind() {
  root_.owner_ = this;
  root_.index_ = -1;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].owner_ = this;
    layers_[i].index_ = static_cast<int32_t>(i);
  }
}

double fieldValue(const scene::Node& field, const Vec3& point) {
  if (!isFieldObject(field.type())) return 0.0;
  // Only fills the slot in `PreparedLayer`; evaluation never reads mode or strength.
  const FieldLayer layer;
  const PreparedLayer p = prepare(layer, field);
  return valueInObjectSpace(p, p.objectFromWorld.apply(point));
}

bool sample(const FieldList& list, const scene::Document* document, std::span<const Vec3> positions,
            std::span<double> values, std::string& error) {
  // Checked before anything is written, so a failed call leaves `values` untouched.
  if (values.size() < positions.size()) {
    error = "the field output holds " + std::to_string(values.size()) + " values, but " +
            std::to_string(positions.size()) + " points are to be sampled";
    return false;
  }
  std::vector<PreparedLayer> layers;
  for (const FieldLayer& l : list.layers()) {
    if (!l.enabled || document == nullptr) continue;
    const scene::Node* field = document->findByUid(l.object.uid);
    if (field == nullptr || !isFieldObject(field->type())) continue;
    layers.push_back(prepare(l, *field));
  }
  // Runs even with no prepared layers, so that old contents of `values` become 0. Clamping after
  // each layer makes order matter: subtracting 0.3 from 0 stays 0 and adding 0.5 then gives 0.5,
  // not 0.2.
  for (std::size_t i = 0; i < positions.size(); ++i) {
    double a = 0.0;
    for (const PreparedLayer& l : layers) {
      const double v = valueInObjectSpace(l, l.objectFromWorld.apply(positions[i]));
      a = clamp01(blend(l.layer->mode, a, v, l.layer->strength));
    }
    values[i] = a;
  }
  return true;
}

const FieldList* fieldListOf(const scene::Container& params, int32_t id) {
  const scene::CustomData* c = params.getCustom(id);
  // The type check is what makes the downcast below valid.
  if (c == nullptr || c->type() != kFieldListType) return nullptr;
  return &static_cast<const FieldListData*>(c)->value();
}

}  // namespace standin::fields
