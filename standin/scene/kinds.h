// The kinds of node the host knows: its own (null object, polygon object, primitives, tags,
// materials, shaders) and those that plug-ins registered. One table, looked up by type id or name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin/scene/node.h"

namespace standin::scene {

class Kinds {
 public:
  // Adds a kind; false when its type id is taken.
  bool add(NodeKind kind);
  std::shared_ptr<const NodeKind> find(int32_t type) const;
  // By name, ignoring case and spaces ("Korvelin Maker", "korvelinmaker"); null when none.
  std::shared_ptr<const NodeKind> findByName(const std::string& name) const;
  std::vector<std::shared_ptr<const NodeKind>> all() const;
  // Removes every plug-in kind (when its module is unloaded).
  void removePluginKinds();

  // A new node of `type`; null for an unknown type or a failed plug-in allocation.
  std::unique_ptr<Node> create(int32_t type) const;

 private:
  std::map<int32_t, std::shared_ptr<const NodeKind>> kinds_;
};

}  // namespace standin::scene
