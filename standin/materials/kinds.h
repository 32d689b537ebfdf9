// The host's shading kinds: the noise shader, the layer shader, the standard material and the
// texture tag, each with its initial parameters and a static description (parameter ids, names,
// labels and stored types, which scene files and the CLI address parameters by).
#pragma once

#include "standin/scene/kinds.h"

namespace standin::materials {

void addShadingKinds(scene::Kinds& kinds);

}  // namespace standin::materials
