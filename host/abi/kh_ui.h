/* The user interface (KH_TABLE_UI) and animation tracks (KH_TABLE_TRACK). */
#ifndef KH_UI_H
#define KH_UI_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KH_MESSAGE_BOX_OK 48

typedef struct KhUiTable {
  uint32_t size;
  /* Shows `text` in the modal message box with `flags`; the button pressed. [ui] */
  int32_t (*message_box)(const KhString* text, int32_t flags);
  /* Has the system open a file (UTF-8 path) with its usual program; false when it cannot. [ui] */
  bool (*open_file)(const char* path);
  /* The document's active render settings node; borrowed; null when none. [ui] */
  KhNode* (*render_settings)(const KhDocument* document);
  /* Asks the host to redraw. [ui] */
  void (*refresh)(int32_t flags);
} KhUiTable;

typedef struct KhTrackTable {
  uint32_t size;
  /* A node's first animation track; borrowed; null when none. Walk on with the node table's next. [ui] */
  KhNode* (*first_track)(const KhNode* node);
  /* The node's track for parameter `id`; borrowed; null when none. [ui] */
  KhNode* (*find_track)(const KhNode* node, const KhDescId* id);
  /* A track's information text, a new string owned by the caller; null when memory is exhausted. [ui] */
  KhString* (*info_text)(const KhNode* track, int32_t key, bool reading);
  /* Releases a track: hands it to the host's track release, removes it from its node and frees it. [ui] */
  void (*release_track)(KhNode* track);
} KhTrackTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_UI_H */
