// How many cores this process may run on: the size of its CPU affinity set, which is smaller than
// the machine's core count under taskset, a container's CPU set or a job scheduler. Every thread
// pool of the stand-in host is sized from this, so workers never outnumber the cores they share.
#pragma once

namespace standin::util {

// The cores in this process's affinity set; the machine's count when the set cannot be read; at
// least 1. [any]
int usableCores();

}  // namespace standin::util
