/* Modelling commands and generator evaluation (KH_TABLE_COMMAND). */
#ifndef KH_COMMAND_H
#define KH_COMMAND_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modelling commands. */
#define KH_COMMAND_SUBDIVIDE 242
#define KH_COMMAND_CURRENT_STATE 245
#define KH_COMMAND_JOIN 246

/* Settings of the commands. */
#define KH_SUBDIVIDE_SMOOTH 2098
#define KH_SUBDIVIDE_ANGLE 2099
#define KH_SUBDIVIDE_LEVELS 2101
#define KH_SUBDIVIDE_MODE 2103
#define KH_JOIN_KEEP_SELECTIONS 2167

/* Hierarchy-clone flag: as polygons. */
#define KH_CLONE_POLYGONS 2

typedef struct KhCommandTable {
  uint32_t size;
  /* Runs modelling command `command` on `object` in `document` with `settings` (may be null).
   * `mode` and `flags` select the host's variants of a command; the module always passes 0 and 0
   * (the command's default: work on the object as given, no undo, no selection-only mode), and a
   * host may treat any other value as its own. True on success. Commands that make objects (245,
   * 246) put them in *result, a list the caller owns (free_list); 242 changes `object` in place.
   * A failure is logged by the host. [build] */
  bool (*run)(int32_t command, KhDocument* document, KhNode* object, const KhContainer* settings, int32_t mode,
              int32_t flags, KhNodeList** result);
  /* Objects in a result list. [build] */
  int32_t (*list_count)(const KhNodeList* list);
  /* Takes object `index` out of the list: owned by the caller from here; null when out of range. [build] */
  KhNode* (*list_take)(KhNodeList* list, int32_t index);
  /* Frees a list with the objects still in it; accepts null. [build] */
  void (*free_list)(KhNodeList* list);

  /* The hierarchy clone with change detection, for a generator's build. `*changed` comes in as the
   * caller's state and goes out true when the generator, `input` or anything below it changed since
   * the last build (or there is no cached output). Changed: a new clone of `input` with its children,
   * as polygon objects (flags KH_CLONE_POLYGONS), owned by the caller; null on failure. Unchanged:
   * the host's cached output of the generator, which the build returns as it came. [build] */
  KhNode* (*hierarchy_clone)(KhNode* generator, KhHierarchy* hierarchy, KhNode* input, int32_t flags,
                             bool* changed);
  /* The scene document of an evaluation. Borrowed. [build] */
  KhDocument* (*hierarchy_document)(const KhHierarchy* hierarchy);
} KhCommandTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_COMMAND_H */
