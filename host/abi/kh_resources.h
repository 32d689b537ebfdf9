/* Resources (KH_TABLE_RESOURCES): a module's resource folder, its strings, images. */
#ifndef KH_RESOURCES_H
#define KH_RESOURCES_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KhResourceTable {
  uint32_t size;
  /* Loads the resource folder at `folder` (UTF-8 path): string table, description resources,
   * images. Null when it cannot be read. Owned by the caller: free_resource. [ui] */
  KhResource* (*load_resource)(const char* folder);
  /* Frees a loaded resource; accepts null. [ui] */
  void (*free_resource)(KhResource* resource);
  /* The string with `id`; an empty string when there is none (or resource is null). A new
   * reference owned by the caller; null only when memory is exhausted. [any] */
  KhString* (*resource_string)(const KhResource* resource, int32_t id);
  /* Loads an image file into a bitmap that records `scale`. Null when the file cannot be loaded.
   * Owned by the caller: free_bitmap. [ui] */
  KhBitmap* (*load_bitmap)(const char* path, double scale);
  /* Frees a bitmap; accepts null. [ui] */
  void (*free_bitmap)(KhBitmap* bitmap);
} KhResourceTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_RESOURCES_H */
