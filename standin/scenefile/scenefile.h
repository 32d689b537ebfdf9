// Scene files: a document as JSON text in this project's own format (docs/scene-files.md), read
// and written without loss.
//
// Loading checks everything before the document is handed out and stops at the first problem with
// one message naming the file, the object (its path by names) and the key; a failed load leaves
// nothing behind. Nodes are created in the order of the file, parents before children; parameters
// are set once every node exists, so links may point forward. A plug-in object written without
// "layers" is created as an artist creates it (creation message, first description request).
//
// Parameters are addressed by symbolic name, label or numeric id through the node's description,
// and each value is checked against the stored type (and the limits) the description gives.
// Custom data types (field lists, gradients) are read and written by hooks registered per type.
//
// Saving writes what loading reads back to an equal document, and the text of save, load, save is
// the same as that of the first save. Saving asks plug-in nodes for their description (to write
// their noise layers by label), which may let a plug-in write initial values it had not written yet.
//
// All of it runs on the host's user-interface thread ([ui]): plug-in nodes are created and asked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "standin/scene/document.h"
#include "standin/scene/kinds.h"
#include "standin/scene/value.h"
#include "standin/scenefile/json.h"

namespace standin::scenefile {

// Links by path, both ways, within one document (see "Links" in docs/scene-files.md).
class LinkContext {
 public:
  virtual ~LinkContext() = default;
  // The node `path` names; nullopt with a message when there is none.
  virtual std::optional<scene::Link> resolve(const std::string& path, std::string& error) const = 0;
  // The path of the linked node; a null value for an empty link or a node not in the document.
  virtual Json pathOf(const scene::Link& link) const = 0;
};

// Reading and writing one custom data type.
struct CustomTypeHook {
  // The type's name in typed values ({"type": "field list", "value": ...}) and in messages.
  std::string name;
  // A new custom data object made from `value`. Null with a message on failure; the message names
  // the place inside the value ("layer 2: ..."), the caller adds file, object and key.
  std::function<std::unique_ptr<scene::CustomData>(const Json& value, const LinkContext& links, std::string& error)>
      read;
  // The JSON of `data` (an object of this hook's type). False with a message on failure.
  std::function<bool(const scene::CustomData& data, const LinkContext& links, Json& value, std::string& error)> write;
};

class CustomTypes {
 public:
  // Adds the hook for custom type `type`, replacing one it had.
  void add(int32_t type, CustomTypeHook hook);
  const CustomTypeHook* find(int32_t type) const;
  // The type whose hook has `name`; 0 when none.
  int32_t findByName(const std::string& name) const;

 private:
  std::map<int32_t, CustomTypeHook> hooks_;
};

// The hook of field lists (custom type 440000246): an array of layers, each
//   {"object": "<path>", "mode": "normal", "strength": 1.0, "enabled": true}.
CustomTypeHook fieldListHook();
// The hook of gradients (custom type 1000481): {"knots": [...], "data": {...}} (gradient_type.cpp).
CustomTypeHook gradientHook();
// The custom types this part knows (field lists, gradients). Others add theirs with CustomTypes::add.
CustomTypes standardCustomTypes();

// The largest scene file loadScene reads (a file of a million inline points is about 60 MB).
constexpr std::uint64_t kMaxSceneFileBytes = std::uint64_t{128} << 20;

// Reads the scene file `path` into a new document. Null with one message on failure. [ui]
std::unique_ptr<scene::Document> loadScene(const std::string& path, const scene::Kinds& kinds, const CustomTypes& types,
                                           std::string& error);
// The same from `text`; `file` names it in messages, `folder` is where relative mesh file paths
// start. [ui]
std::unique_ptr<scene::Document> readScene(const std::string& text, const std::string& file, const std::string& folder,
                                           const scene::Kinds& kinds, const CustomTypes& types, std::string& error);

// The document as scene file text. False with one message when a value has no form in the file
// (a non-finite number, a custom type without a hook). [ui]
bool writeScene(scene::Document& document, const scene::Kinds& kinds, const CustomTypes& types, std::string& text,
                std::string& error);
// Writes the document to `path` whole or not at all. Empty on success, else one message naming the
// file. [ui]
std::string saveScene(const std::string& path, scene::Document& document, const scene::Kinds& kinds,
                      const CustomTypes& types);

}  // namespace standin::scenefile
