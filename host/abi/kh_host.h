/* The host record handed to the module at initialise, the core-service record `g_maxon`, the
 * module's exported symbols and the ids under which tables and libraries are found. */
#ifndef KH_HOST_H
#define KH_HOST_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The oldest host interface the module accepts. */
#define KH_HOST_VERSION_MIN 2026000

/* Host service tables: ids of this interface's own. */
#define KH_TABLE_REGISTRATION 1
#define KH_TABLE_RESOURCES 2
#define KH_TABLE_CONTAINER 3
#define KH_TABLE_NODE 4
#define KH_TABLE_LOG 5
#define KH_TABLE_OBJECT 6
#define KH_TABLE_COMMAND 7
#define KH_TABLE_SHADING 8
#define KH_TABLE_UI 9
#define KH_TABLE_TRACK 10

/* Host libraries, by the host's numeric ids. */
#define KH_LIBRARY_SELECTION_CHANGER 1019533
#define KH_LIBRARY_FIELDS 440000224
#define KH_LIBRARY_NOISE 1011190
#define KH_LIBRARY_GRADIENT 1000480
#define KH_LIBRARY_LAYER_SHADER 450000055
#define KH_LIBRARY_DESCRIPTION 1000467

/* The record the host passes as p1 of initialise. Its first field is the host's interface version;
 * the module reads nothing else when that is below KH_HOST_VERSION_MIN. `size` is the record's
 * size in bytes: a field past it does not exist (a record of 8 bytes has no find_table).
 * Lifetime: borrowed for the initialise call only. The module copies find_table and never reads
 * the record again; the host may free or reuse it once initialise has returned. */
typedef struct KhHostRecord {
  int32_t version;
  uint32_t size;
  /* Finds a service table or a library by id. Null when the host has none. The table is borrowed
   * and must stay valid, unchanged, until the last end; its first field is its size in bytes.
   * The function itself must stay callable until the last end. [any] */
  const void* (*find_table)(int32_t id);
} KhHostRecord;

/* Core services, exported by the module as `g_maxon` and filled by the host before initialise.
 * The module sets `size` to its own sizeof; the host fills at most that many bytes and then sets
 * `size` to the number of bytes it filled (its own sizeof when that is smaller). Lifetime: the
 * record is the module's; the functions the host puts there must stay callable until the module
 * is unloaded (strings the module holds are released as late as the last end). The module takes a
 * string or memory from the host only when the matching release (string_release, free_memory) is
 * within `size`; a host without them gets no string and no memory taken. */
typedef struct KhCoreServices {
  uint32_t size;
  /* Allocates `bytes`; null when memory is exhausted. Free with free_memory. [any] */
  void* (*alloc)(size_t bytes);
  /* Frees what alloc gave; accepts null. [any] */
  void (*free_memory)(void* memory);
  /* A new string from `length` bytes of UTF-8, with one reference owned by the caller; null when
   * memory is exhausted. [any] */
  KhString* (*string_create)(const char* utf8, size_t length);
  /* Adds a reference (atomic). [any] */
  void (*string_retain)(KhString* s);
  /* Drops a reference and frees the string with the last one (atomic); accepts null. [any] */
  void (*string_release)(KhString* s);
  /* The NUL-terminated UTF-8 text; borrowed while the caller holds a reference. "" for null. [any] */
  const char* (*string_utf8)(const KhString* s);
  /* Length in bytes; 0 for null. [any] */
  size_t (*string_length)(const KhString* s);
} KhCoreServices;

/* Actions of the entry point, c4d_main(action, p1, p2, p3). The host calls, in this order and on
 * one thread: INITIALISE (p1 the KhHostRecord, p3 the module file's path as NUL-terminated UTF-8,
 * borrowed for the call); MESSAGE with p1 = 1 (load the resource folder "res" beside the module
 * file: the plug-in names come from it, so it must come before START); START; any further
 * MESSAGEs (p1 the message id as an integer, p2 its data); END when the module is unloaded.
 * Results: INITIALISE 1, or -3 for a null record, a version below KH_HOST_VERSION_MIN or a null
 * path (a nested INITIALISE answers 1 and reads nothing); START 1 when both plug-ins registered,
 * else 0; END 1 (the last of nested ENDs releases everything); QUERY 5; MESSAGE 1 when handled,
 * else -1; any other action -1. */
#define KH_ACTION_INITIALISE 1
#define KH_ACTION_START 2
#define KH_ACTION_END 3
#define KH_ACTION_QUERY 4
#define KH_ACTION_MESSAGE 6

/* The module's exports. Declared here so the host can name their types. */
typedef int32_t (*KhMainFunction)(int32_t action, void* p1, void* p2, void* p3);
typedef void (*KhCpuYieldFunction)(void);

#define KH_SYMBOL_MAIN "c4d_main"
#define KH_SYMBOL_CORE "g_maxon"
#define KH_SYMBOL_CPU_YIELD "g_CpuYieldDelegate"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_HOST_H */
