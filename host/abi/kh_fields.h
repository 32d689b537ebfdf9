/* Fields (library KH_LIBRARY_FIELDS): field lists stored as custom data, sampled at points. */
#ifndef KH_FIELDS_H
#define KH_FIELDS_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The custom data type of a field list. */
#define KH_CUSTOM_FIELDLIST 440000246

typedef struct KhFieldList KhFieldList;     /* a field list: layers, each standing for an object */
typedef struct KhFieldLayer KhFieldLayer;
typedef struct KhFieldOutput KhFieldOutput;
typedef struct KhFieldInfo KhFieldInfo;

/* The points to sample: positions in the document's space; directions and UVW may be zero. */
typedef struct KhFieldInput {
  uint32_t size;
  int32_t count;
  const KhVector* positions;
  const KhVector* directions;
  const KhVector* uvw;
  KhMatrix transform;
} KhFieldInput;

typedef struct KhFieldsLibrary {
  uint32_t size;
  /* Whether the list is to be sampled for what `mask` asks. [build] */
  bool (*check)(const KhFieldList* list, int32_t mask);
  /* The list's layer root; borrowed; null when none. [build] */
  const KhFieldLayer* (*layer_root)(const KhFieldList* list);
  /* The number of layers under a root. [build] */
  int32_t (*layer_count)(const KhFieldLayer* root);
  /* The first layer under a root, and the next layer; borrowed; null at the end. [build] */
  const KhFieldLayer* (*first_layer)(const KhFieldLayer* root);
  const KhFieldLayer* (*next_layer)(const KhFieldLayer* layer);
  /* The object a layer stands for, resolved in `document`; borrowed; null when none. [build] */
  KhNode* (*linked_object)(const KhFieldLayer* layer, const KhDocument* document);
  /* Lets a linked object prepare for sampling with `mask`. [build] */
  void (*prepare_object)(KhNode* object, int32_t mask);

  /* Room for `count` values with sample `flags`, owned by the caller (free_output); null with a new
   * string in *error (owned by the caller) on failure. Here and below `error` may be null: then no
   * string is made (a module whose g_maxon lacks string_release passes null). [build] */
  KhFieldOutput* (*create_output)(int32_t count, int32_t flags, KhString** error);
  void (*free_output)(KhFieldOutput* output);
  /* The output's values (one per point) and their count; borrowed. [build] */
  const double* (*output_values)(const KhFieldOutput* output, int32_t* count);
  /* The sampling information for `caller` in `document`, owned by the caller (free_info); null with
   * an error as above on failure. [build] */
  KhFieldInfo* (*create_info)(const KhNode* caller, const KhDocument* document, int32_t flags,
                              const KhFieldInput* input, KhString** error);
  void (*free_info)(KhFieldInfo* info);
  /* Samples the list at the input's points into `output`. False with an error as above. [build] */
  bool (*sample)(const KhFieldList* list, const KhFieldInfo* info, const KhFieldInput* input,
                 KhFieldOutput* output, KhString** error);
} KhFieldsLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_FIELDS_H */
