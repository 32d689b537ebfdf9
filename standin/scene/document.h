// A scene document: the object tree, the materials, the render settings, and the lookup of nodes
// by unique id that links are resolved against.
#pragma once

#include <memory>
#include <string>

#include "standin/scene/node.h"

namespace standin::scene {

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The hidden roots: top-level objects are the children of objects(), materials of materials().
  Node& objects() { return *objects_; }
  const Node& objects() const { return *objects_; }
  Node& materials() { return *materials_; }
  const Node& materials() const { return *materials_; }
  // The active render settings node (created with the document).
  Node& renderSettings() { return *renderSettings_; }

  // The node with `uid` anywhere in this document, or null.
  Node* findByUid(uint64_t uid) const;
  // The first object with `name`, searching depth first in scene order; null when none.
  Node* findObject(const std::string& name) const;

  std::string path;  // the file it was loaded from, for messages; may be empty
  double time = 0.0;

 private:
  std::unique_ptr<Node> objects_;
  std::unique_ptr<Node> materials_;
  std::unique_ptr<Node> renderSettings_;
};

// Visits `node` and everything it holds (children, tags, tracks), depth first; stops when `f`
// answers false. Returns false when stopped.
bool visit(const Node& node, const std::function<bool(const Node&)>& f);

}  // namespace standin::scene
