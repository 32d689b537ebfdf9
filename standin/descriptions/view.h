// What a person sees of a node's controls: its description as a tree of groups and controls, with
// labels, ranges, cycles, enabled state and current values. `korvelin describe` prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/abi/kh_types.h"
#include "standin/scene/node.h"

namespace standin::descriptions {

struct ControlView {
  KhDescId id{};
  int32_t dtype = 0;
  std::string label;
  std::string name;  // symbolic name, static controls only
  std::optional<double> min, max, step, sliderMin, sliderMax;
  int32_t unit = 0;  // kUnit* or 0
  std::vector<std::pair<int32_t, std::string>> cycle;
  std::vector<int32_t> accept;
  int32_t columns = 0;  // groups
  bool hidden = false;
  bool enabled = true;
  // The node's current value of the parameter, formatted ("0.5", "(1, 1, 1)", "32 (Electric)");
  // empty when the control stores nothing or the node holds no value for it.
  std::string value;
  std::vector<ControlView> children;
};

struct NodeView {
  std::string name;
  std::string kind;
  int32_t type = 0;
  bool answer = false;  // the node's answer to the description request
  bool loaded = false;  // the node set the loaded flag
  std::vector<ControlView> controls;  // the top level, in order
};

// Requests `node`'s description (a full request) and asks the enabling of every control. Controls
// whose group is not in the description are shown at the top. [ui]
NodeView describeNode(scene::Node& node);

// A value as `describe` shows it ("1", "0.25", "(1, 1, 1)", "true", "\"text\""); links by the
// linked node's name when it is in `node`'s document.
std::string formatValue(const scene::Node& node, const scene::Value& value);

// The tree as indented text, one control a line.
std::string formatView(const NodeView& view);

}  // namespace standin::descriptions
