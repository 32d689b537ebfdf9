/*
 * Creates the three hidden roots of a document and searches the trees beneath them. Only the roots
 * are given the document pointer; other nodes reach it by climbing their holders. The search by
 * uid covers children, tags and tracks through visit, while the search by name follows object
 * children alone.
 */
#include "standin/scene/document.h"

namespace standin::scene {
namespace {

std::shared_ptr<const NodeKind> rootKind(const char* name, Family family) {
  auto k = std::make_shared<NodeKind>();
  k->type = 0;
  k->name = name;
  k->family = family;
  return k;
}

}  // namespace

Document::Document() {
  // Built once, on the first construction, and shared by all documents.
  static const auto objectsKind = rootKind("Objects", Family::Root);
  static const auto materialsKind = rootKind("Materials", Family::Root);
  static const auto settingsKind = rootKind("Render Settings", Family::RenderSettings);
  objects_ = Node::create(objectsKind);
  materials_ = Node::create(materialsKind);
  renderSettings_ = Node::create(settingsKind);
  objects_->setOwnerDocument(this);
  materials_->setOwnerDocument(this);
  renderSettings_->setOwnerDocument(this);
}

Document::~Document() {
  // Materials and objects go before the render settings; children go with their holders.
  objects_.reset();
  materials_.reset();
  renderSettings_.reset();
}

// A false from `f` ends the whole walk, not just the current branch.
bool visit(const Node& node, const std::function<bool(const Node&)>& f) {
  if (!f(node)) return false;
  for (const auto* list : {&node.children(), &node.tags(), &node.tracks()}) {
    for (const auto& n : *list) {
      if (!visit(*n, f)) return false;
    }
  }
  return true;
}

Node* Document::findByUid(uint64_t uid) const {
  // Uids are handed out from 1 upwards, so 0 can stand for no node.
  if (uid == 0) return nullptr;
  const Node* found = nullptr;
  for (const Node* root : {objects_.get(), materials_.get(), renderSettings_.get()}) {
    visit(*root, [&](const Node& n) {
      if (n.uid() == uid) {
        found = &n;
        return false;
      }
      return true;
    });
    if (found != nullptr) break;
  }
  return const_cast<Node*>(found);
}

Node* Document::findObject(const std::string& name) const {
  const Node* found = nullptr;
  // Tests the children and not `n` itself, so the hidden root's own name never matches.
  // std::function lets the lambda call itself.
  std::function<bool(const Node&)> walk = [&](const Node& n) {
    for (const auto& c : n.children()) {
      if (c->name() == name) {
        found = c.get();
        return false;
      }
      if (!walk(*c)) return false;
    }
    return true;
  };
  walk(*objects_);
  return const_cast<Node*>(found);
}

}  // namespace standin::scene
