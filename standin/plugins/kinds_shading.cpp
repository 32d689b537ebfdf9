// Shading kinds of the host: materials and host shaders (to come with the shading services).
#include "standin/plugins/host.h"

namespace standin::plugins {

void addShadingKinds(scene::Kinds&) {}

}  // namespace standin::plugins
