/*
 * Reaches the host's nodes and documents through one function table. The Node methods are plain
 * views: on a null node or an absent function they give 0, false, null or an empty value, so calls
 * such as parent and next can be chained without tests between them. The owners allocate only when
 * the matching free function exists, and their destructors give back what they still hold.
 */
#include "host/node.h"

#include <utility>

namespace host {
namespace {
const KhNodeTable* table() noexcept { return nodeTable(); }
}  // namespace

OwnedDocument OwnedDocument::create() noexcept {
  OwnedDocument d;
  auto f = slot(table(), &KhNodeTable::create_document);
  // The document is made only if free_document exists as well, because the destructor has no other
  // way to give it back.
  if (f != nullptr && slot(table(), &KhNodeTable::free_document) != nullptr) d.d_ = f();
  return d;
}

OwnedDocument& OwnedDocument::operator=(OwnedDocument&& o) noexcept {
  // The swap leaves the former document in o, whose destructor frees it, so it may live a little
  // longer than the assignment. Assigning an object to itself changes nothing.
  std::swap(d_, o.d_);
  return *this;
}

OwnedDocument::~OwnedDocument() {
  if (d_ == nullptr) return;
  if (auto f = slot(table(), &KhNodeTable::free_document)) f(d_);
}

int32_t Node::type() const noexcept {
  auto f = slot(table(), &KhNodeTable::type);
  return (f && n_) ? f(n_) : 0;
}

Container Node::container() const noexcept {
  auto f = slot(table(), &KhNodeTable::container);
  return Container((f && n_) ? f(n_) : nullptr);
}

void* Node::instance() const noexcept {
  auto f = slot(table(), &KhNodeTable::instance);
  return (f && n_) ? f(n_) : nullptr;
}

Node Node::parent() const noexcept {
  auto f = slot(table(), &KhNodeTable::parent);
  return Node((f && n_) ? f(n_) : nullptr);
}

Node Node::firstChild() const noexcept {
  auto f = slot(table(), &KhNodeTable::first_child);
  return Node((f && n_) ? f(n_) : nullptr);
}

Node Node::next() const noexcept {
  auto f = slot(table(), &KhNodeTable::next);
  return Node((f && n_) ? f(n_) : nullptr);
}

Node Node::previous() const noexcept {
  auto f = slot(table(), &KhNodeTable::previous);
  return Node((f && n_) ? f(n_) : nullptr);
}

String Node::name() const noexcept {
  auto f = slot(table(), &KhNodeTable::name);
  // The host's string is requested only when the module can take it over, as adopt makes this side
  // its owner.
  return (f && n_ && String::canTakeOver()) ? String::adopt(f(n_)) : String();
}

int32_t Node::info() const noexcept {
  auto f = slot(table(), &KhNodeTable::info);
  return (f && n_) ? f(n_) : 0;
}

Document Node::document() const noexcept {
  auto f = slot(table(), &KhNodeTable::document);
  return Document((f && n_) ? f(n_) : nullptr);
}

bool Node::sendMessage(int32_t id, void* data) const noexcept {
  auto f = slot(table(), &KhNodeTable::send_message);
  return f && n_ && f(n_, id, data);
}

OwnedNode OwnedNode::allocate(int32_t type) noexcept {
  auto f = slot(table(), &KhNodeTable::allocate);
  if (f == nullptr || slot(table(), &KhNodeTable::free_node) == nullptr) return OwnedNode();
  return OwnedNode(f(type));
}

OwnedNode OwnedNode::clone(const Node& node, int32_t flags) noexcept {
  auto f = slot(table(), &KhNodeTable::clone);
  // A null source is refused here and never reaches the host.
  if (f == nullptr || !node || slot(table(), &KhNodeTable::free_node) == nullptr) return OwnedNode();
  return OwnedNode(f(node.get(), flags));
}

OwnedNode& OwnedNode::operator=(OwnedNode&& o) noexcept {
  std::swap(n_, o.n_);
  return *this;
}

OwnedNode::~OwnedNode() { reset(); }

// After this the owner is null and its destructor does nothing; the caller has to hand the node on
// or free it.
KhNode* OwnedNode::release() noexcept { return std::exchange(n_, nullptr); }

void OwnedNode::reset() noexcept {
  // The member is cleared before the host is called, so the node cannot be freed a second time
  // through this owner, even if reset runs again.
  KhNode* n = std::exchange(n_, nullptr);
  if (n == nullptr) return;
  if (auto f = slot(table(), &KhNodeTable::free_node)) f(n);
}

}  // namespace host
