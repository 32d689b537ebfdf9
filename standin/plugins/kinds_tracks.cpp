// Animation track kinds of the host: the one track kind (descriptions/tracks.h), so that tracks can
// also be allocated by type through the node table.
#include "standin/descriptions/tracks.h"
#include "standin/plugins/host.h"

namespace standin::plugins {

void addTrackKinds(scene::Kinds& kinds) { kinds.add(*descriptions::trackKind()); }

}  // namespace standin::plugins
