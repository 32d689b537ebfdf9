// Test support for the host's build services: a quiet Host with no module loaded (its kinds and
// tables, as a module sees them), a document freed before it, and handles for the scene's nodes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/abi/kh_command.h"
#include "host/abi/kh_fields.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_noise.h"
#include "host/abi/kh_object.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/loaded_host.h"

namespace korvelin::test {

// Members are public so that free functions and lambdas in the tests can reach them through a
// reference to the fixture.
class HostFixture : public ::testing::Test {
 public:
  HostFixture() : host(quietHost()), doc(std::make_unique<standin::scene::Document>()) {}
  ~HostFixture() override { doc.reset(); }

  // The caller must name the struct that belongs to the id, as the table arrives as an untyped
  // pointer and nothing checks the cast.
  template <class T>
  const T& table(int32_t id) const {
    const void* t = host.findTable(id);
    EXPECT_NE(t, nullptr) << "table " << id;
    return *static_cast<const T*>(t);
  }
  const KhCommandTable& commands() const { return table<KhCommandTable>(KH_TABLE_COMMAND); }
  const KhObjectTable& objects() const { return table<KhObjectTable>(KH_TABLE_OBJECT); }
  const KhNodeTable& nodes() const { return table<KhNodeTable>(KH_TABLE_NODE); }

  // The parent owns the new node. The returned pointer is only borrowed and ends with the
  // document.
  standin::scene::Node* add(standin::scene::Node& parent, int32_t type, const std::string& name = "") {
    standin::scene::Node* n = parent.insertChild(host.kinds().create(type));
    EXPECT_NE(n, nullptr) << "type " << type;
    if (n != nullptr && !name.empty()) n->setName(name);
    return n;
  }
  standin::scene::Node* addTag(standin::scene::Node& object, int32_t type, const std::string& name = "") {
    standin::scene::Node* t = object.insertTag(host.kinds().create(type));
    if (t != nullptr && !name.empty()) t->setName(name);
    return t;
  }

  // Declared before doc, so it is built first and destroyed last. The document's nodes are created
  // from this host's kinds and must not outlive it.
  standin::plugins::Host host;
  std::unique_ptr<standin::scene::Document> doc;
};

// A handle is the node's own address, so null stays null and sn() gets the node back. Constness is
// dropped because the tables take plain KhNode pointers.
inline KhNode* kh(const standin::scene::Node* n) {
  return reinterpret_cast<KhNode*>(const_cast<standin::scene::Node*>(n));
}
inline standin::scene::Node* sn(KhNode* n) { return reinterpret_cast<standin::scene::Node*>(n); }
inline KhDocument* kh(standin::scene::Document* d) { return reinterpret_cast<KhDocument*>(d); }
inline const KhContainer* kh(const standin::scene::Container* c) { return reinterpret_cast<const KhContainer*>(c); }

// The offset comes first, followed by the unchanged x, y and z axes.
inline standin::Matrix translation(double x, double y, double z) {
  return {{x, y, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

}  // namespace korvelin::test
