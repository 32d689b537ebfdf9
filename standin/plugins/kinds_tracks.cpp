// Animation track kinds of the host (to come with the description services).
#include "standin/plugins/host.h"

namespace standin::plugins {

void addTrackKinds(scene::Kinds&) {}

}  // namespace standin::plugins
