// Object and tag kinds of the host: the null object, the polygon object, the primitives, the Phong
// and selection tags (standin::eval) and the field objects (standin::fields).
#include "standin/eval/objects.h"
#include "standin/fields/fields.h"
#include "standin/plugins/host.h"

namespace standin::plugins {

void addObjectKinds(scene::Kinds& kinds) {
  eval::addObjectKinds(kinds);
  fields::addFieldKinds(kinds);
}

}  // namespace standin::plugins
