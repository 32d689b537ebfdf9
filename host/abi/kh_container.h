/* Parameter containers and data values (KH_TABLE_CONTAINER).
 *
 * A container stores one typed value per signed 32-bit parameter id. Every read names a fallback,
 * returned when the id holds nothing or a value of another type. A data value (KhData) is one such
 * typed value on its own; custom types (gradients, field lists) are stored through it. */
#ifndef KH_CONTAINER_H
#define KH_CONTAINER_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Types of stored values. Custom data is stored under the id of its custom type. */
#define KH_DATA_NONE 0
#define KH_DATA_CONTAINER 1
#define KH_DATA_LINK 14
#define KH_DATA_INT32 15
#define KH_DATA_FLOAT 19
#define KH_DATA_VECTOR 23
#define KH_DATA_STRING 130
#define KH_DATA_BOOL 400006001

typedef struct KhContainerTable {
  uint32_t size;
  /* A new empty container, owned by the caller (free_container); null when memory is exhausted. [any] */
  KhContainer* (*create_container)(void);
  /* Frees a container the caller owns; accepts null. [any] */
  void (*free_container)(KhContainer* c);
  /* An independent copy, owned by the caller; null when memory is exhausted. [any] */
  KhContainer* (*clone_container)(const KhContainer* c);

  /* The value's type under `id`, KH_DATA_NONE when there is none. [any; reads only] */
  int32_t (*stored_type)(const KhContainer* c, int32_t id);
  /* Removes the value under `id`; false when there was none. [ui/build: the container's owner] */
  bool (*remove)(KhContainer* c, int32_t id);

  /* Typed reads: the stored value, else `fallback` (also for another stored type). [any; reads only] */
  int32_t (*get_int32)(const KhContainer* c, int32_t id, int32_t fallback);
  bool (*get_bool)(const KhContainer* c, int32_t id, bool fallback);
  double (*get_float)(const KhContainer* c, int32_t id, double fallback);
  KhVector (*get_vector)(const KhContainer* c, int32_t id, KhVector fallback);
  /* The stored string as a new reference owned by the caller; an empty string when there is none;
   * null only when memory is exhausted. [any; reads only] */
  KhString* (*get_string)(const KhContainer* c, int32_t id);
  /* The linked node resolved in `document`; null when unset, when the node is not in that
   * document, or when `document` is null. Borrowed. [any; reads only] */
  KhNode* (*get_link)(const KhContainer* c, int32_t id, const KhDocument* document);
  /* A stored sub-container; borrowed while `c` is unchanged; null when none. [any; reads only] */
  const KhContainer* (*get_container)(const KhContainer* c, int32_t id);
  /* The stored value of any type; borrowed while `c` is unchanged; null when none. [any; reads only] */
  const KhData* (*get_data)(const KhContainer* c, int32_t id);

  /* Typed writes replace what was stored under `id`. False when memory is exhausted (or the
   * value cannot be stored). [ui/build: the container's owner] */
  bool (*set_int32)(KhContainer* c, int32_t id, int32_t value);
  bool (*set_bool)(KhContainer* c, int32_t id, bool value);
  bool (*set_float)(KhContainer* c, int32_t id, double value);
  bool (*set_vector)(KhContainer* c, int32_t id, KhVector value);
  /* Stores a copy of the text; null stores an empty string. */
  bool (*set_string)(KhContainer* c, int32_t id, const KhString* value);
  /* Stores a link to `node` (null stores an empty link). */
  bool (*set_link)(KhContainer* c, int32_t id, const KhNode* node);
  /* Stores a copy of `value`. */
  bool (*set_container)(KhContainer* c, int32_t id, const KhContainer* value);
  /* Stores a copy of `value`. */
  bool (*set_data)(KhContainer* c, int32_t id, const KhData* value);

  /* A new empty data value owned by the caller (free_data); null when memory is exhausted. [any] */
  KhData* (*create_data)(void);
  /* Frees a data value; accepts null. [any] */
  void (*free_data)(KhData* d);
  /* The type of the value, KH_DATA_NONE for an empty one or null. [any] */
  int32_t (*data_type)(const KhData* d);
  /* Makes `d` an integer value. [the value's owner] */
  void (*data_set_int32)(KhData* d, int32_t value);
  /* The integer held, else `fallback`. [any] */
  int32_t (*data_get_int32)(const KhData* d, int32_t fallback);
  /* Makes `d` a value of custom `type` holding a copy of `object` (an object of that type, such as a
   * gradient). False for a type the host does not know, or when memory is exhausted. [the owner] */
  bool (*data_set_custom)(KhData* d, int32_t type, const void* object);
  /* The object of custom `type` held by `d`; null for another type. Borrowed while `d` lives
   * unchanged. [any] */
  const void* (*data_get_custom)(const KhData* d, int32_t type);
  /* The node a link value holds, resolved in `document`; null when none. Borrowed. [any] */
  KhNode* (*data_get_link)(const KhData* d, const KhDocument* document);
  /* Makes `d` a float, a vector or a bool value. [the value's owner] */
  void (*data_set_float)(KhData* d, double value);
  void (*data_set_vector)(KhData* d, KhVector value);
  void (*data_set_bool)(KhData* d, bool value);
  /* The float or vector held, else `fallback`. [any] */
  double (*data_get_float)(const KhData* d, double fallback);
  KhVector (*data_get_vector)(const KhData* d, KhVector fallback);
} KhContainerTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_CONTAINER_H */
