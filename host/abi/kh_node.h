/* Nodes and documents (KH_TABLE_NODE): objects, tags, shaders and materials are all nodes, each
 * with a type id, a parameter container and a place in a tree. */
#ifndef KH_NODE_H
#define KH_NODE_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif


/* The host null object: an empty group. */
#define KH_TYPE_NULL_OBJECT 5140

typedef struct KhNodeTable {
  uint32_t size;
  /* The node's type id; 0 for null. [any] */
  int32_t (*type)(const KhNode* node);
  /* A new node of `type` with its initial parameters, in no document, owned by the caller until it
   * is inserted or returned to the host (free_node); null for an unknown type or when memory is
   * exhausted. [ui/build] */
  KhNode* (*allocate)(int32_t type);
  /* Frees a node the caller owns, with its children and tags; accepts null. [ui/build] */
  void (*free_node)(KhNode* node);
  /* An independent copy of the node with its children and tags, owned by the caller; `flags` 0
   * copies everything. Null when memory is exhausted. [ui/build] */
  KhNode* (*clone)(const KhNode* node, int32_t flags);
  /* The node's parameter container; borrowed and writable for the node's owner. [ui/build] */
  KhContainer* (*container)(KhNode* node);
  /* The plug-in instance that the node's allocator made; null for a host node. [any] */
  void* (*instance)(const KhNode* node);

  /* Tree walks; borrowed, null at the ends. [any; reads only] */
  KhNode* (*parent)(const KhNode* node);
  KhNode* (*first_child)(const KhNode* node);
  KhNode* (*next)(const KhNode* node);
  KhNode* (*previous)(const KhNode* node);
  /* The node's name as a new reference owned by the caller; empty when unnamed; null only when
   * memory is exhausted. [any; reads only] */
  KhString* (*name)(const KhNode* node);
  /* Object information flags of the node's type (KH_OBJECT_GENERATOR, ...); 0 for other nodes. [any] */
  int32_t (*info)(const KhNode* node);

  /* The document that holds the node; null when it is in none. Borrowed. [any] */
  KhDocument* (*document)(const KhNode* node);
  /* A new empty document, owned by the caller (free_document); null when memory is exhausted. [ui/build] */
  KhDocument* (*create_document)(void);
  /* Frees a document with everything in it; accepts null. [ui/build] */
  void (*free_document)(KhDocument* document);

  /* Sends message `id` with `data` to the node (and its plug-in). The node's answer. [ui] */
  bool (*send_message)(KhNode* node, int32_t id, void* data);
} KhNodeTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_NODE_H */
