// The host's own kinds of node.
#include "host/abi/kh_node.h"
#include "standin/plugins/host.h"

namespace standin::plugins {

void addHostKinds(scene::Kinds& kinds) {
  scene::NodeKind null;
  null.type = KH_TYPE_NULL_OBJECT;
  null.name = "Null";
  null.family = scene::Family::Object;
  kinds.add(std::move(null));
}

}  // namespace standin::plugins
