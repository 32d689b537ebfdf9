// KH_TABLE_NODE: nodes and documents.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

// Gives plug-ins the node tree: creating, copying and freeing nodes and documents, stepping
// between relatives, and sending messages. Handles are host nodes cast in place, so the stepping
// functions lend pointers, while allocate, clone and createDocument hand over something the caller
// must free or give away. A null node gives 0, null or false, except that name returns an empty
// string.
int32_t type(const KhNode* n) noexcept { return n ? node(n)->type() : 0; }

KhNode* allocate(int32_t t) noexcept {
  Host* host = Host::current();
  // The host's options can refuse a node type, which the caller sees as null, like a failed
  // creation.
  if (host == nullptr || host->options().refusedNodeTypes.count(t) != 0) return nullptr;
  return guard<KhNode*>(nullptr, [&] { return handle(host->kinds().create(t).release()); });
}

void freeNode(KhNode* n) noexcept {
  if (n == nullptr) return;
  guardVoid([&] {
    // A node still in a tree leaves it first, so the tree is never left pointing at freed memory.
    std::unique_ptr<scene::Node> owned = node(n)->detach();
    // For a node in a tree, detach returns its ownership and owned frees it at the end of this
    // block. An empty result means nothing held the node, so it is deleted here; doing both would
    // free it twice.
    if (!owned) delete node(n);
  });
}

KhNode* clone(const KhNode* n, int32_t) noexcept {
  if (n == nullptr) return nullptr;
  return guard<KhNode*>(nullptr, [&] { return handle(node(n)->clone().release()); });
}

KhContainer* containerOf(KhNode* n) noexcept { return n ? handle(&node(n)->params()) : nullptr; }
void* instance(const KhNode* n) noexcept { return n ? node(n)->instance() : nullptr; }
KhNode* parent(const KhNode* n) noexcept { return n ? handle(node(n)->parent()) : nullptr; }
KhNode* firstChild(const KhNode* n) noexcept {
  // Calling front on an empty list is undefined, hence the test before it.
  return (n && !node(n)->children().empty()) ? handle(node(n)->children().front().get()) : nullptr;
}
KhNode* next(const KhNode* n) noexcept { return n ? handle(node(n)->next()) : nullptr; }
KhNode* previous(const KhNode* n) noexcept { return n ? handle(node(n)->previous()) : nullptr; }
KhString* name(const KhNode* n) noexcept {
  return guard<KhString*>(nullptr, [&] { return newString(n ? node(n)->name() : std::string()); });
}
int32_t info(const KhNode* n) noexcept { return n ? node(n)->kind().info : 0; }
KhDocument* documentOf(const KhNode* n) noexcept { return n ? handle(node(n)->document()) : nullptr; }
KhDocument* createDocument() noexcept {
  return guard<KhDocument*>(nullptr, [] { return handle(new scene::Document()); });
}
void freeDocument(KhDocument* d) noexcept { delete document(d); }

bool sendMessage(KhNode* n, int32_t id, void* data) noexcept {
  if (n == nullptr) return false;
  const auto& f = node(n)->kind().functions;
  // A kind with its own message function decides the result, and its answer is returned unchanged.
  if (f && f->message != nullptr) return f->message(n, id, data);
  return true;  // host nodes take every message
}

}  // namespace

const KhNodeTable& nodeTable() {
  static const KhNodeTable table = {
      sizeof(KhNodeTable), type, allocate, freeNode, clone, containerOf, instance,
      parent, firstChild, next, previous, name, info,
      documentOf, createDocument, freeDocument, sendMessage,
  };
  return table;
}

}  // namespace standin::plugins::tables
