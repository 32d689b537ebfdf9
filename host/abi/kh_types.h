/* Plain C types shared by every family of the host boundary.
 *
 * Values cross the boundary as plain C: int32, double, a vector of three doubles, a matrix (offset
 * and three axes), a polygon of four int32 point indices, host strings and host objects by opaque
 * handle. Handles are never dereferenced by the other side.
 *
 * Thread tags used above each function:
 *   [ui]     one host thread at a time (messages, descriptions, start-up)
 *   [build]  one build per instance at a time; builds of different instances may run together
 *   [render] many threads at once, read-only
 *   [any]    any thread, any time
 */
#ifndef KH_TYPES_H
#define KH_TYPES_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KhVector {
  double x, y, z;
} KhVector;

/* M·p = off + p.x·v1 + p.y·v2 + p.z·v3. */
typedef struct KhMatrix {
  KhVector off, v1, v2, v3;
} KhMatrix;

/* Point indices of a polygon; a triangle repeats its third index as the fourth (c == d). */
typedef struct KhPolygon {
  int32_t a, b, c, d;
} KhPolygon;

/* Opaque handles. Who owns one is said where a function hands it out. */
typedef struct KhString KhString;        /* reference-counted string (core services) */
typedef struct KhContainer KhContainer;  /* parameter container */
typedef struct KhData KhData;            /* one typed value, as stored in a container */
typedef struct KhNode KhNode;            /* any node: object, tag, shader, material, track */
typedef struct KhDocument KhDocument;    /* a scene document */
typedef struct KhResource KhResource;    /* a loaded resource folder */
typedef struct KhBitmap KhBitmap;        /* an image */
typedef struct KhDescription KhDescription; /* a description being built */
typedef struct KhHierarchy KhHierarchy;  /* the host's handle of one generator evaluation */
typedef struct KhSelection KhSelection;  /* a set of point or polygon indices */
typedef struct KhNodeList KhNodeList;    /* the result list of a modelling command */
typedef struct KhNeighbours KhNeighbours; /* the edge neighbours of a polygon mesh's points */

/* A description id: one to three levels of (id, data type, creator). */
typedef struct KhDescLevel {
  int32_t id, dtype, creator;
} KhDescLevel;

typedef struct KhDescId {
  int32_t depth;
  KhDescLevel level[3];
} KhDescId;

/* Every table begins with its own size in bytes and only ever grows at the end: a function past
 * the end of a shorter table does not exist for the caller. */
typedef struct KhTableHead {
  uint32_t size;
} KhTableHead;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_TYPES_H */
