/*
 * Wraps the host's command table for modules. RunCommand lets a modelling command fill a NodeList,
 * Take moves single objects out of it into an OwnedNode, and the list's destructor hands the list
 * with the rest back to the host. Where the host lacks a function, the wrappers answer with 0,
 * false or null.
 */
#include "host/command.h"

namespace host {
namespace {
const KhCommandTable* table() noexcept { return static_cast<const KhCommandTable*>(findLibrary(KH_TABLE_COMMAND)); }
}  // namespace

NodeList::~NodeList() {
  if (l_ == nullptr) return;
  if (auto f = slot(table(), &KhCommandTable::free_list)) f(l_);
}

int32_t NodeList::Count() const noexcept {
  auto f = slot(table(), &KhCommandTable::list_count);
  return (f && l_) ? f(l_) : 0;
}

// The object is taken only when free_node exists, because the OwnedNode returned here has to free
// it later. Otherwise it stays in the list, and the caller gets an empty OwnedNode.
OwnedNode NodeList::Take(int32_t index) noexcept {
  auto f = slot(table(), &KhCommandTable::list_take);
  if (f == nullptr || l_ == nullptr || slot(nodeTable(), &KhNodeTable::free_node) == nullptr) return OwnedNode();
  return OwnedNode(f(l_, index));
}

bool RunCommand(int32_t command, const Document& document, const Node& object, const Container* settings,
                NodeList* result) noexcept {
  auto f = slot(table(), &KhCommandTable::run);
  // A command that makes objects is run only when its list can be freed again.
  if (f == nullptr || (result != nullptr && slot(table(), &KhCommandTable::free_list) == nullptr)) return false;
  return f(command, document.get(), object.get(), settings ? settings->get() : nullptr, 0, 0,
           result ? result->out() : nullptr);
}

KhNode* HierarchyClone(const Node& generator, KhHierarchy* hierarchy, const Node& input, int32_t flags,
                       bool& changed) noexcept {
  auto f = slot(table(), &KhCommandTable::hierarchy_clone);
  return f ? f(generator.get(), hierarchy, input.get(), flags, &changed) : nullptr;
}

Document HierarchyDocument(const KhHierarchy* hierarchy) noexcept {
  auto f = slot(table(), &KhCommandTable::hierarchy_document);
  return Document((f && hierarchy) ? f(hierarchy) : nullptr);
}

}  // namespace host
