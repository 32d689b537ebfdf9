// A module's resource folder, in this project's own format (docs/resources.md):
//
//   res/strings.json             {"strings": {"20000": "Korvelin Shader", ...}}
//   res/description/NAME.json    one description resource: its static controls, nested in groups
//   res/*.png                    images (icons)
//
// Loading checks everything up front and reports the first problem with the file and the place in
// it, so a broken resource never half-loads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin::resources {

// One static control of a description resource.
struct StaticElement {
  int32_t id = 0;
  std::string name;    // the parameter's symbolic name (ROCK_SEED), may be empty
  std::string kind;    // group, separator, integer, float, vector, bool, string, link, button, cycle, gradient, fieldlist
  int32_t dtype = 0;   // description data type (KH_DTYPE_*)
  int32_t storedType = 0;  // KH_DATA_* or a custom type id; 0 for groups, separators and buttons
  std::string label;
  int32_t parent = 0;  // id of the enclosing group; 0 at the top
  std::optional<double> min, max, step, sliderMin, sliderMax;
  std::string unit;    // "", "percent", "degree", "meter"
  std::vector<std::pair<int32_t, std::string>> cycle;  // for cycles: value and label, in order
  std::vector<int32_t> accept;  // for links: accepted node types
  bool hidden = false;
  int32_t columns = 0;  // for groups
};

// A static element of `kind` (see StaticElement::kind) with its data type and stored type filled in
// from the kind; for descriptions a host kind builds in code. An unknown kind gives data type 0.
StaticElement makeElement(int32_t id, std::string name, const std::string& kind, std::string label);

struct DescriptionResource {
  std::string name;
  std::vector<StaticElement> elements;  // in resource order, groups before what they hold
  const StaticElement* find(int32_t id) const;
  const StaticElement* findByName(const std::string& name) const;
};

class Resource {
 public:
  // Loads the folder; on failure nullopt and `error` names the file and the place.
  static std::optional<Resource> load(const std::string& folder, std::string& error);

  const std::string& folder() const { return folder_; }
  // The string `id`, or "" when there is none.
  std::string string(int32_t id) const;
  const std::map<int32_t, std::string>& strings() const { return strings_; }
  const DescriptionResource* description(const std::string& name) const;
  const std::map<std::string, DescriptionResource>& descriptions() const { return descriptions_; }

 private:
  std::string folder_;
  std::map<int32_t, std::string> strings_;
  std::map<std::string, DescriptionResource> descriptions_;
};

// Parses one description resource from JSON text; `file` names it in messages.
std::optional<DescriptionResource> parseDescription(const std::string& text, const std::string& file,
                                                    std::string& error);

}  // namespace standin::resources
