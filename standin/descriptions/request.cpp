/*
 * Passes the host's questions about a node to the function table of its kind, and supplies a
 * default answer when the table or the entry is absent. pressControl goes through sendMessage and
 * so shares its default.
 */
#include "standin/descriptions/request.h"

namespace standin::descriptions {
namespace {

KhNode* handle(scene::Node& node) { return reinterpret_cast<KhNode*>(&node); }

}  // namespace

DescriptionRequest requestDescription(scene::Node& node, std::optional<KhDescId> filter) {
  DescriptionRequest r{Description(filter), 0, false};
  const auto& f = node.kind().functions;
  if (f && f->description != nullptr) {
    r.answer = f->description(handle(node), reinterpret_cast<KhDescription*>(&r.description), &r.flags);
    return r;
  }
  // A kind without a static description still answers true, but flags stays 0 and loaded() reports
  // false.
  if (const auto& resource = node.kind().staticDescription) {
    r.description.loadStatic(*resource);
    r.flags |= KH_DESCRIPTION_LOADED;
  }
  r.answer = true;
  return r;
}

bool isEnabled(scene::Node& node, const KhDescId& id) {
  const auto& f = node.kind().functions;
  if (f && f->enabling != nullptr) return f->enabling(handle(node), &id);
  return true;
}

bool sendMessage(scene::Node& node, int32_t id, void* data) {
  const auto& f = node.kind().functions;
  if (f && f->message != nullptr) return f->message(handle(node), id, data);
  return true;
}

bool pressControl(scene::Node& node, const KhDescId& id) {
  // The message takes a non-const pointer, so it gets a local copy that is valid only during the
  // call.
  KhDescId pressed = id;
  return sendMessage(node, kMessageCommand, &pressed);
}

}  // namespace standin::descriptions
