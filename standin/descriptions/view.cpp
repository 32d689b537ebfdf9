/*
 * Turns a node's description into a tree of ControlView and prints that tree as text. describeNode
 * requests the description and picks the top-level elements; collect descends through their
 * children, and makeControl copies each element's settings, enabled state and current value. Both
 * walks share one set of visited elements, so an element appears in at most one place. The
 * formatting of the tree works from the finished view alone and needs no node.
 */
#include "standin/descriptions/view.h"

#include <charconv>
#include <set>

#include "host/abi/kh_container.h"
#include "standin/descriptions/request.h"
#include "standin/scene/document.h"

namespace standin::descriptions {
namespace {

std::string number(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string quoted(const std::string& s) {
  std::string r(1, '"');
  r += s;
  r += '"';
  return r;
}

// Nullopt means the element sets no such limit; formatControl then prints "-" for a missing end of
// a range, or leaves the item out.
std::optional<double> limit(const scene::Container& s, int32_t id) {
  switch (s.storedType(id)) {
    case KH_DATA_INT32: return s.getInt32(id);
    case KH_DATA_FLOAT: return s.getFloat(id);
    case KH_DATA_VECTOR: return s.getVector(id).x;  // a vector control's limits apply per component
    default: return std::nullopt;
  }
}

// Fills everything but the children, which collect adds. It takes a non-const node because
// isEnabled may ask the plug-in.
ControlView makeControl(scene::Node& node, const Element& e) {
  ControlView c;
  c.id = e.id;
  c.dtype = e.dtype();
  c.label = e.label();
  c.name = e.name;
  const scene::Container& s = e.settings;
  c.min = limit(s, kSettingMin);
  c.max = limit(s, kSettingMax);
  c.step = limit(s, kSettingStep);
  c.sliderMin = limit(s, kSettingSliderMin);
  c.sliderMax = limit(s, kSettingSliderMax);
  c.unit = s.getInt32(kSettingUnit, 0);
  if (const scene::Container* cycle = s.getContainer(kSettingCycle)) {
    for (const auto& [value, label] : cycle->values()) {
      const std::string* text = label.as<std::string>();
      c.cycle.emplace_back(value, text ? *text : std::string());
    }
  }
  if (const scene::Container* accept = s.getContainer(kSettingAccept)) {
    for (const auto& [type, flag] : accept->values()) c.accept.push_back(type);
  }
  if (c.dtype == KH_DTYPE_GROUP) c.columns = s.getInt32(kSettingColumns, 1);
  c.hidden = s.getBool(kSettingHidden, false);
  c.enabled = isEnabled(node, e.id);
  // Elements that store nothing, such as groups, have no value to look up. A parameter missing
  // from the container leaves the text empty, and no "=" part is printed.
  if (storedTypeOf(c.dtype) != 0) {
    if (const scene::Value* v = node.params().find(e.first())) {
      c.value = formatValue(node, *v);
      // An integer that matches a cycle entry gains its label: value 2 with the entry 2 "Ridged"
      // reads "2 (Ridged)". An integer outside the cycle stays a bare number.
      if (const int32_t* i = v->as<int32_t>()) {
        for (const auto& [value, label] : c.cycle) {
          if (value == *i) c.value += " (" + label + ")";
        }
      }
    }
  }
  return c;
}

void collect(scene::Node& node, const Description& d, const Element& e, std::set<const Element*>& seen,
             ControlView& into) {
  for (const Element* child : d.children(e.first())) {
    if (!seen.insert(child).second) continue;  // a parent loop: each element is shown once
    ControlView c = makeControl(node, *child);
    // The child's subtree is completed in a local before it is moved into the parent, so no
    // reference into a growing vector is held during the recursion.
    collect(node, d, *child, seen, c);
    into.children.push_back(std::move(c));
  }
}

const char* unitName(int32_t unit) {
  switch (unit) {
    case kUnitPercent: return "%";
    case kUnitDegree: return "°";
    case kUnitMeter: return "m";
    default: return "";
  }
}

void formatControl(const ControlView& c, int indent, std::string& out) {
  std::string line(static_cast<std::size_t>(indent) * 2, ' ');
  line += formatId(c.id) + "  " + dtypeName(c.dtype) + "  \"" + c.label + "\"";
  if (!c.name.empty()) line += "  " + c.name;
  if (c.columns > 0) line += "  columns " + std::to_string(c.columns);
  // One end is enough to print the range: a minimum of 0 without a maximum gives "range 0 .. -".
  if (c.min || c.max) {
    line += "  range " + (c.min ? number(*c.min) : std::string("-")) + " .. " + (c.max ? number(*c.max) : "-");
  }
  if (c.sliderMin || c.sliderMax) {
    line += "  slider " + (c.sliderMin ? number(*c.sliderMin) : std::string("-")) + " .. " +
            (c.sliderMax ? number(*c.sliderMax) : "-");
  }
  if (c.step && c.dtype != KH_DTYPE_GROUP) line += "  step " + number(*c.step);
  if (c.unit != 0) line += std::string("  unit ") + unitName(c.unit);
  if (!c.accept.empty()) {
    line += "  accepts";
    for (int32_t t : c.accept) {
      line += ' ';
      line += std::to_string(t);
    }
  }
  if (c.hidden) line += "  hidden";
  if (!c.enabled) line += "  disabled";
  if (!c.value.empty()) line += "  = " + c.value;
  out += line + "\n";
  if (!c.cycle.empty()) {
    // The cycle line sits two levels deeper than its control, one deeper than the control's
    // children: at indent 1 it starts with six spaces.
    std::string entries(static_cast<std::size_t>(indent + 2) * 2, ' ');
    entries += "cycle:";
    for (const auto& [value, label] : c.cycle) {
      entries += ' ';
      entries += std::to_string(value);
      entries += ' ';
      entries += label.empty() ? std::string("(separator)") : label;
      entries += ';';
    }
    // Removes the semicolon after the last entry; the cycle is not empty here, so there is one to
    // remove.
    entries.pop_back();
    out += entries + "\n";
  }
  for (const ControlView& child : c.children) formatControl(child, indent + 1, out);
}

}  // namespace

std::string formatValue(const scene::Node& node, const scene::Value& value) {
  const scene::ValueData& d = value.data();
  if (const int32_t* i = std::get_if<int32_t>(&d)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&d)) return *b ? "true" : "false";
  if (const double* f = std::get_if<double>(&d)) return number(*f);
  if (const Vec3* v = std::get_if<Vec3>(&d)) {
    std::string r(1, '(');
    r += number(v->x);
    r += ", ";
    r += number(v->y);
    r += ", ";
    r += number(v->z);
    r += ')';
    return r;
  }
  if (const std::string* s = std::get_if<std::string>(&d)) return quoted(*s);
  if (const scene::Link* l = std::get_if<scene::Link>(&d)) {
    // A uid of 0 is an empty link. Any other uid is resolved through the node's own document, so a
    // node outside a document shows its links as not found.
    if (l->uid == 0) return "(none)";
    const scene::Document* doc = node.document();
    const scene::Node* target = doc ? doc->findByUid(l->uid) : nullptr;
    return target ? quoted(target->name()) : "(not in this document)";
  }
  if (value.custom() != nullptr) {
    std::string r(1, '<');
    r += dtypeName(value.type());
    r += '>';
    return r;
  }
  if (value.container() != nullptr) return "<container>";
  // Reached when the value holds none of the kinds above; callers treat the empty text as nothing
  // to show.
  return "";
}

NodeView describeNode(scene::Node& node) {
  NodeView view;
  view.name = node.name();
  view.kind = node.kind().name;
  view.type = node.type();
  DescriptionRequest request = requestDescription(node);
  view.answer = request.answer;
  view.loaded = request.loaded();
  // A node that built nothing is shown with its static description, as the interface shows it.
  if (!view.loaded && request.description.elements().empty() && node.kind().staticDescription) {
    // This has to happen before the walk below, which keeps addresses of elements in the
    // description.
    request.description.loadStatic(*node.kind().staticDescription);
  }
  const Description& d = request.description;
  // Elements are told apart by address, not by id, so two elements that share an id are both
  // shown; their children go under whichever is reached first.
  std::set<const Element*> seen;
  for (const Element& e : d.elements()) {
    // Top level: no parent, or a parent the description does not hold.
    if (e.parentId() != 0 && d.find(e.parentId()) != nullptr) continue;
    if (!seen.insert(&e).second) continue;
    ControlView c = makeControl(node, e);
    collect(node, d, e, seen, c);
    view.controls.push_back(std::move(c));
  }
  return view;
}

std::string formatView(const NodeView& view) {
  std::string out = "\"" + view.name + "\" (" + view.kind + ", type " + std::to_string(view.type) + ")\n";
  // A node that answered false added nothing of its own and is shown with its static description;
  // one that answered true but set no loaded flag left its description unfinished.
  if (view.answer && !view.loaded) out += "  (the node did not finish its description: no loaded flag)\n";
  if (view.controls.empty()) out += "  (no controls)\n";
  for (const ControlView& c : view.controls) formatControl(c, 1, out);
  return out;
}

}  // namespace standin::descriptions
