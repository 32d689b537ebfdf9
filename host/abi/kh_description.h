/* Descriptions (library KH_LIBRARY_DESCRIPTION): the controls of a node. A static description
 * comes from a module's description resource; a plug-in adds dynamic elements when the host asks
 * for its description. */
#ifndef KH_DESCRIPTION_H
#define KH_DESCRIPTION_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Description data types. */
#define KH_DTYPE_GROUP 1
#define KH_DTYPE_SEPARATOR 12
#define KH_DTYPE_LONG 15
#define KH_DTYPE_REAL 19
#define KH_DTYPE_VECTOR 23
#define KH_DTYPE_BUTTON 8
#define KH_DTYPE_STRING 130
#define KH_DTYPE_LINK 133
#define KH_DTYPE_BOOL 400006001
#define KH_DTYPE_GRADIENT 1000481
#define KH_DTYPE_FIELDLIST 440000246

/* Bit of the description flags that says a description was loaded. */
#define KH_DESCRIPTION_LOADED 2

typedef struct KhDescriptionLibrary {
  uint32_t size;
  /* Registers the description resource `name` of `resource` for nodes of plug-in `plugin_id`.
   * False when the resource holds no such description. [ui] */
  bool (*register_description)(const KhResource* resource, int32_t plugin_id, const char* name);
} KhDescriptionLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_DESCRIPTION_H */
