/*
 * Implements the ownership tree of nodes and the life of a plug-in instance attached to one. A
 * holder owns its children, tags and tracks through unique pointers, while `holder_` points back
 * without owning. Insertion and detaching keep the two sides in step, and navigation, world
 * matrices and the document lookup all climb `holder_`. Each change raises the count of the node
 * it is made on, not of its ancestors.
 */
#include "standin/scene/node.h"

#include <algorithm>
#include <atomic>

#include "standin/scene/document.h"

namespace standin::scene {
namespace {

uint64_t nextUid() {
  static std::atomic<uint64_t> counter{1};
  // Relaxed order is enough, since only uniqueness matters.
  return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Node::Node(std::shared_ptr<const NodeKind> kind) : kind_(std::move(kind)), uid_(nextUid()) {}

std::unique_ptr<Node> Node::create(std::shared_ptr<const NodeKind> kind) {
  std::unique_ptr<Node> node(new Node(std::move(kind)));
  node->name_ = node->kind_->name;
  if (const auto& f = node->kind_->functions) {
    if (f->allocate == nullptr) return nullptr;
    node->instance_ = f->allocate();
    if (node->instance_ == nullptr) return nullptr;
    // On a failure here the instance is already set, so the destructor still calls the plug-in's
    // free and destroy. After a failed allocation it calls neither.
    if (f->initialise != nullptr && !f->initialise(reinterpret_cast<KhNode*>(node.get()))) return nullptr;
  } else if (node->kind_->initialise) {
    node->kind_->initialise(*node);
  }
  return node;
}

Node::~Node() {
  // Runs before the members are destroyed, so name, parameters and held nodes still exist during
  // the plug-in's calls.
  if (instance_ != nullptr) {
    const auto& f = kind_->functions;
    if (f->free != nullptr) f->free(reinterpret_cast<KhNode*>(this));
    if (f->destroy != nullptr) f->destroy(instance_);
    instance_ = nullptr;
  }
}

// The copy has no holder and belongs to no document until inserted. If any held node cannot be
// cloned, null is returned and the partial copy is destroyed with everything made so far.
std::unique_ptr<Node> Node::clone() const {
  std::unique_ptr<Node> copy(new Node(kind_));
  if (const auto& f = kind_->functions) {
    if (f->allocate == nullptr) return nullptr;
    copy->instance_ = f->allocate();
    if (copy->instance_ == nullptr) return nullptr;
  }
  copy->name_ = name_;
  copy->params_ = params_;
  copy->matrix_ = matrix_;
  if (data_) copy->data_ = data_->clone();
  for (const auto& c : children_) {
    auto cc = c->clone();
    if (!cc) return nullptr;
    copy->insertChild(std::move(cc));
  }
  for (const auto& t : tags_) {
    auto tc = t->clone();
    if (!tc) return nullptr;
    copy->insertTag(std::move(tc));
  }
  for (const auto& t : tracks_) {
    auto tc = t->clone();
    if (!tc) return nullptr;
    copy->insertTrack(std::move(tc));
  }
  return copy;
}

void Node::setName(std::string name) {
  name_ = std::move(name);
  touch();
}

void Node::setMatrix(const Matrix& m) {
  matrix_ = m;
  touch();
}

Matrix Node::worldFromObject() const {
  Matrix m = matrix_;
  // Works from the inside out: for N under B under A the result is compose(A, compose(B, N)). The
  // hidden root ends the loop and adds no matrix.
  for (const Node* p = parent(); p != nullptr; p = p->parent()) m = compose(p->matrix_, m);
  return m;
}

void Node::setData(std::unique_ptr<NodeData> data) {
  data_ = std::move(data);
  touch();
}

Node* Node::parent() const {
  if (holder_ == nullptr || holder_->kind_->family == Family::Root) return nullptr;
  return holder_;
}

// Only the topmost holder is asked, so a node outside any document gives null.
Document* Node::document() const {
  const Node* n = this;
  while (n->holder_ != nullptr) n = n->holder_;
  return n->ownerDocument_;
}

// A node does not record which of the three lists it sits in, so each is searched.
std::vector<std::unique_ptr<Node>>* Node::listOf(const Node* member) const {
  for (auto* list : {&children_, &tags_, &tracks_}) {
    for (const auto& n : *list) {
      if (n.get() == member) return const_cast<std::vector<std::unique_ptr<Node>>*>(list);
    }
  }
  return nullptr;
}

Node* Node::next() const {
  if (holder_ == nullptr) return nullptr;
  auto* list = holder_->listOf(this);
  if (list == nullptr) return nullptr;
  // Written as i + 1 < size because size - 1 would wrap around on an empty list.
  for (size_t i = 0; i + 1 < list->size(); ++i) {
    if ((*list)[i].get() == this) return (*list)[i + 1].get();
  }
  return nullptr;
}

Node* Node::previous() const {
  if (holder_ == nullptr) return nullptr;
  auto* list = holder_->listOf(this);
  if (list == nullptr) return nullptr;
  for (size_t i = 1; i < list->size(); ++i) {
    if ((*list)[i].get() == this) return (*list)[i - 1].get();
  }
  return nullptr;
}

Node* Node::insertInto(std::vector<std::unique_ptr<Node>>& list, std::unique_ptr<Node> node, int at) {
  if (!node) return nullptr;
  node->holder_ = this;
  Node* raw = node.get();
  // With three nodes in the list, -1 and 7 both give index 3, the end, and 0 gives the front.
  const size_t index = at < 0 ? list.size() : std::min(static_cast<size_t>(at), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
  touch();
  return raw;
}

Node* Node::insertChild(std::unique_ptr<Node> child, int at) { return insertInto(children_, std::move(child), at); }
Node* Node::insertTag(std::unique_ptr<Node> tag, int at) { return insertInto(tags_, std::move(tag), at); }
Node* Node::insertTrack(std::unique_ptr<Node> track, int at) { return insertInto(tracks_, std::move(track), at); }

std::unique_ptr<Node> Node::detach() {
  if (holder_ == nullptr) return nullptr;
  auto* list = holder_->listOf(this);
  if (list == nullptr) return nullptr;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->get() == this) {
      // Ownership must leave the slot before the erase, which would otherwise destroy this node. A
      // caller that drops the returned pointer destroys it too.
      std::unique_ptr<Node> self = std::move(*it);
      list->erase(it);
      holder_->touch();
      holder_ = nullptr;
      return self;
    }
  }
  return nullptr;
}

Node* Node::findTag(int32_t type) const {
  for (const auto& t : tags_) {
    if (t->type() == type) return t.get();
  }
  return nullptr;
}

}  // namespace standin::scene
