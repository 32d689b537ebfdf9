// The stand-in host's choice of memory allocator settings.
//
// A build allocates and frees the same few large arrays every time (the subdivided points and
// polygons, their copies in the host's cache, the neighbour rows). With the C library's default
// settings the freed memory above a size threshold is handed back to the kernel at once and faulted
// in again, page by page, by the next build of the session. keepFreedMemoryForBuilds() raises the
// thresholds so that such arrays stay in the process's heap between builds: the next build reuses
// the pages it already touched. Memory in use is unchanged; the process keeps up to its peak.
#pragma once

namespace standin::util {

// Applies the settings once per process (later calls do nothing); a no-op where the C library
// has no such settings. Call before the first build, from one thread.
void keepFreedMemoryForBuilds();

}  // namespace standin::util
