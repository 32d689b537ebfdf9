// The host's own kinds of node: each family adds its kinds in its own file.
#include "host/abi/kh_node.h"
#include "standin/plugins/host.h"

namespace standin::plugins {

void addObjectKinds(scene::Kinds& kinds);   // kinds_objects.cpp: null, polygon object, primitives, tags
void addShadingKinds(scene::Kinds& kinds);  // kinds_shading.cpp: materials, host shaders
void addTrackKinds(scene::Kinds& kinds);    // kinds_tracks.cpp: animation tracks

void addHostKinds(scene::Kinds& kinds) {
  addObjectKinds(kinds);
  addShadingKinds(kinds);
  addTrackKinds(kinds);
}

}  // namespace standin::plugins
