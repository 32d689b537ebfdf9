/* Objects and their geometry, tags, selections, neighbours (KH_TABLE_OBJECT), and the selection
 * changer library (KH_LIBRARY_SELECTION_CHANGER). */
#ifndef KH_OBJECT_H
#define KH_OBJECT_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Host types used by the module. */
#define KH_TAG_PHONG 5612
#define KH_TAG_POLYGON_SELECTION 5673
#define KH_DATA_POINTS 5600
#define KH_DATA_POLYGONS 5604

/* Object information flag of the host besides the generator bit. */
#define KH_OBJECT_INPUT 0x1000

/* Phong tag settings. */
#define KH_PHONG_ANGLE_LIMIT 1001
#define KH_PHONG_ANGLE 1002
#define KH_PHONG_USE_EDGE_BREAKS 1003

typedef struct KhObjectTable {
  uint32_t size;
  /* The object's matrix (parent space from object space); the identity for null. [any] */
  KhMatrix (*matrix)(const KhNode* object);
  /* Sets the object's matrix. [ui/build: the object's owner] */
  void (*set_matrix)(KhNode* object, KhMatrix m);

  /* The writable points of a polygon object and their count; null (count 0) for other objects.
   * Borrowed until the object's geometry is resized. [build: the object's owner] */
  KhVector* (*points)(KhNode* object, int32_t* count);
  /* The polygons of a polygon object and their count; null (count 0) for other objects. Borrowed
   * until the object's geometry is resized. [any; reads only] */
  const KhPolygon* (*polygons)(const KhNode* object, int32_t* count);

  /* The object's first tag; borrowed; null when it has none. Walk on with the node table's next. [any] */
  KhNode* (*first_tag)(const KhNode* object);
  /* The object's first tag of `type`; borrowed; null when none. [any] */
  KhNode* (*tag_of_type)(const KhNode* object, int32_t type);
  /* Inserts `tag` (owned by the caller until now) after `predecessor`, or first when that is
   * null. The object owns it from here. False (and the caller keeps the tag) on failure. [build] */
  bool (*insert_tag)(KhNode* object, KhNode* tag, KhNode* predecessor);
  /* The selection a selection tag carries; borrowed; null for other tags. [any] */
  const KhSelection* (*tag_selection)(const KhNode* tag);

  /* Gives `object` a new Phong tag with the settings (replacing its Phong tag and carrying its
   * setting 1003 over; true when there was none). False on failure. [ui] */
  bool (*set_phong)(KhNode* object, bool smoothing, bool angle_limit, double angle);

  /* A new empty selection, owned by the caller (free_selection); null when memory is exhausted. [any] */
  KhSelection* (*create_selection)(void);
  void (*free_selection)(KhSelection* selection);
  /* Makes `to` hold the same indices as `from`. False on failure. [any] */
  bool (*copy_selection)(const KhSelection* from, KhSelection* to);
  /* Whether `index` is in the selection; false for null. [any; reads only] */
  bool (*is_selected)(const KhSelection* selection, int32_t index);
  /* Adds `index`. False on failure. [the selection's owner] */
  bool (*select)(KhSelection* selection, int32_t index);

  /* The edge neighbours of `point_count` points joined by `polygons`, owned by the caller
   * (free_neighbours); null when memory is exhausted or an index is out of range. [any] */
  KhNeighbours* (*create_neighbours)(int32_t point_count, const KhPolygon* polygons, int32_t polygon_count,
                                     const KhSelection* selection);
  void (*free_neighbours)(KhNeighbours* neighbours);
  /* The points joined to `point` by an edge, each once: a borrowed array and its count. [any] */
  const int32_t* (*neighbours_of)(const KhNeighbours* neighbours, int32_t point, int32_t* count);
} KhObjectTable;

/* The selection changer: turns a selection tag of an object into a point selection. */
typedef struct KhSelectionChanger KhSelectionChanger;

typedef struct KhSelectionChangerLibrary {
  uint32_t size;
  /* A new converter, owned by the caller (free_converter); null when memory is exhausted. [build] */
  KhSelectionChanger* (*create_converter)(void);
  void (*free_converter)(KhSelectionChanger* converter);
  /* Takes `tag` of `object`; false when it cannot (not a selection tag of that object). [build] */
  bool (*init)(KhSelectionChanger* converter, const KhNode* tag, const KhNode* object);
  /* The point selection made from the tag, borrowed until the next init or the converter's free;
   * null when none. [build] */
  const KhSelection* (*point_selection)(const KhSelectionChanger* converter);
} KhSelectionChangerLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_OBJECT_H */
