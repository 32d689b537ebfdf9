// Object kinds of the host: the null object (more to come with the geometry services).
#include "host/abi/kh_node.h"
#include "standin/plugins/host.h"

namespace standin::plugins {

void addObjectKinds(scene::Kinds& kinds) {
  scene::NodeKind null;
  null.type = KH_TYPE_NULL_OBJECT;
  null.name = "Null";
  null.family = scene::Family::Object;
  kinds.add(std::move(null));
}

}  // namespace standin::plugins
