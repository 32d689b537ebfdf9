// Paths of nodes in scene files, what links are written as (internal to the scene file part).
//
//   "Rock/Cube"          an object by the names from the top level down
//   "Cube"               also: the first object of that name anywhere (depth first), when no
//                        top-level object has it
//   "Rock/Cube#Top"      the tag named "Top" of that object
//   "@Stone"             the material named "Stone"; "@Stone/Noise" a shader in it
//   "Rock/Cube[2]"       the second of several siblings with the same name (from 1; [1] is left out)
//
// A backslash takes the next character as it is, so names holding / # [ ] @ or \ are written
// escaped ("A\/B" is the one object named "A/B").
#pragma once

#include <optional>
#include <string>

#include "standin/scene/document.h"
#include "standin/scenefile/scenefile.h"

namespace standin::scenefile {

class DocumentLinks final : public LinkContext {
 public:
  explicit DocumentLinks(const scene::Document& document) : document_(document) {}

  std::optional<scene::Link> resolve(const std::string& path, std::string& error) const override;
  Json pathOf(const scene::Link& link) const override;

  // The node `path` names; null with a message when there is none.
  const scene::Node* find(const std::string& path, std::string& error) const;
  // The path of `node`; nullopt for a node no path reaches (in no document's objects or
  // materials, or a track).
  std::optional<std::string> pathTo(const scene::Node& node) const;

 private:
  const scene::Document& document_;
};

// `name` with / # [ ] @ and \ escaped by a backslash.
std::string escapeName(const std::string& name);

}  // namespace standin::scenefile
