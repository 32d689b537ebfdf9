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

/* The flag (the value 2, the second bit) a description entry sets in *flags when it loaded a
 * description of its own. */
#define KH_DESCRIPTION_LOADED 2

typedef struct KhDescriptionLibrary {
  uint32_t size;
  /* Registers the description resource `name` of `resource` for nodes of plug-in `plugin_id`.
   * False when the resource holds no such description. [ui] */
  bool (*register_description)(const KhResource* resource, int32_t plugin_id, const char* name);
  /* Loads into `description` the static description registered for nodes of `type`. False when
   * there is none. [ui] */
  bool (*load_static)(KhDescription* description, int32_t type);
  /* The description's single-id filter into *filter; false when there is none. [ui] */
  bool (*single_id_filter)(const KhDescription* description, KhDescId* filter);
  /* The host's default settings for an element of data type `dtype`: a new container owned by the
   * caller; null when memory is exhausted. [ui] */
  KhContainer* (*default_settings)(int32_t dtype);
  /* Adds an element with (a copy of) its settings under `parent`. False when the host refuses. [ui] */
  bool (*add_element)(KhDescription* description, const KhDescId* id, const KhContainer* settings,
                      const KhDescId* parent);
  /* Whether `id` is part of `filter`: the levels of `id` are the first levels of `filter` (an
   * element is part of a filter that names it or one of its sub-channels). [any] */
  bool (*is_part_of)(const KhDescId* id, const KhDescId* filter);
} KhDescriptionLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_DESCRIPTION_H */
