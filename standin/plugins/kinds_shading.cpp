// Shading kinds of the host: the noise and layer shaders, the standard material and the texture
// tag (standin/materials/kinds.h).
#include "standin/materials/kinds.h"
#include "standin/plugins/host.h"

namespace standin::plugins {

void addShadingKinds(scene::Kinds& kinds) { materials::addShadingKinds(kinds); }

}  // namespace standin::plugins
