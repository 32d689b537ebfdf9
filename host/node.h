// Nodes and documents, module side: views (`Node`, `Document`) and owners (`OwnedNode`,
// `OwnedDocument`) that free through the host on every path. Handing an owned node to the host is
// an explicit `release()`.
#pragma once

#include <cstdint>

#include "host/container.h"
#include "host/string.h"
#include "host/tables.h"

namespace host {

class Document {
 public:
  Document() noexcept = default;
  explicit Document(KhDocument* d) noexcept : d_(d) {}
  KhDocument* get() const noexcept { return d_; }
  explicit operator bool() const noexcept { return d_ != nullptr; }

 protected:
  KhDocument* d_ = nullptr;
};

class OwnedDocument : public Document {
 public:
  // A new empty document; null when the host cannot make one.
  static OwnedDocument create() noexcept;
  OwnedDocument() noexcept = default;
  OwnedDocument(OwnedDocument&& o) noexcept : Document(o.d_) { o.d_ = nullptr; }
  OwnedDocument& operator=(OwnedDocument&& o) noexcept;
  ~OwnedDocument();
};

class Node {
 public:
  Node() noexcept = default;
  explicit Node(KhNode* n) noexcept : n_(n) {}
  KhNode* get() const noexcept { return n_; }
  explicit operator bool() const noexcept { return n_ != nullptr; }
  bool operator==(const Node& o) const noexcept { return n_ == o.n_; }

  int32_t type() const noexcept;
  Container container() const noexcept;
  void* instance() const noexcept;
  Node parent() const noexcept;
  Node firstChild() const noexcept;
  Node next() const noexcept;
  Node previous() const noexcept;
  String name() const noexcept;
  int32_t info() const noexcept;
  Document document() const noexcept;
  bool sendMessage(int32_t id, void* data = nullptr) const noexcept;

 protected:
  KhNode* n_ = nullptr;
};

class OwnedNode : public Node {
 public:
  OwnedNode() noexcept = default;
  explicit OwnedNode(KhNode* n) noexcept : Node(n) {}
  // A new node of `type`; null when the host cannot make one.
  static OwnedNode allocate(int32_t type) noexcept;
  // An independent copy of `node`; null on failure.
  static OwnedNode clone(const Node& node, int32_t flags = 0) noexcept;
  OwnedNode(OwnedNode&& o) noexcept : Node(o.n_) { o.n_ = nullptr; }
  OwnedNode& operator=(OwnedNode&& o) noexcept;
  ~OwnedNode();
  // Gives up ownership (to the host or a new owner).
  KhNode* release() noexcept;
  void reset() noexcept;
};

}  // namespace host
