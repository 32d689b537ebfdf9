/* Plug-in registration: the record of entry points a module hands the host per plug-in, the
 * host's default answers of the plug-in base, and the registration table (KH_TABLE_REGISTRATION).
 *
 * The host calls every entry point with the node handle; the module finds its instance through
 * the node table's `instance`. Entry points are `noexcept` on the module side: nothing is thrown
 * across the boundary. */
#ifndef KH_REGISTRATION_H
#define KH_REGISTRATION_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KH_PLUGIN_SHADER 1
#define KH_PLUGIN_OBJECT 5

/* Object information flags. */
#define KH_OBJECT_GENERATOR 0x4

/* Per-sample record of a channel shader: what a render sample hands the shader. */
typedef struct KhSample {
  uint32_t size;
  KhVector p;       /* sample point: texture coordinates (the preview renders the object-space hit) */
  KhVector n;       /* shading normal, object space */
  double time;      /* seconds */
  int32_t thread;   /* index of the render thread; informational */
} KhSample;

/* Render set-up handed to a shader's render preparation. */
typedef struct KhRenderSetup {
  uint32_t size;
  KhDocument* document; /* the document being rendered; may be null */
  double time;
  int32_t width, height;
} KhRenderSetup;

/* Entry points of one plug-in. Slots the plug-in kind does not use are null. The host reads only
 * as far as `size`. */
typedef struct KhPluginFunctions {
  uint32_t size;
  /* A new default instance for a node being created; null when memory is exhausted. The host owns
   * it from here and hands it back to destroy. [ui] */
  void* (*allocate)(void);
  /* Destroys what allocate made, after free; accepts null. [ui] */
  void (*destroy)(void* instance);
  /* Writes the node's initial parameters. False stops the creation of the node. [ui] */
  bool (*initialise)(KhNode* node);
  /* The counterpart of initialise, before the node is destroyed. [ui] */
  void (*free)(KhNode* node);
  /* A message to the node. `data` depends on the message. Result of the default handling. [ui] */
  bool (*message)(KhNode* node, int32_t id, void* data);
  /* Fills the node's description; sets bit 2 of *flags when it loaded one. [ui] */
  bool (*description)(KhNode* node, KhDescription* description, int32_t* flags);
  /* Whether the control with the given description id is enabled. [ui] */
  bool (*enabling)(KhNode* node, const KhDescId* id);
  /* Objects: the bounding box as centre and radius. [ui] */
  void (*dimension)(KhNode* node, KhVector* centre, KhVector* radius);
  /* Generators (object flag 0x4): the output object, owned by the host from the return on; never
   * null from a well-behaved module. [build] */
  KhNode* (*build)(KhNode* node, KhHierarchy* hierarchy);
  /* Shaders: prepares a render; 0 on success. [ui] */
  int32_t (*render_prepare)(KhNode* node, const KhRenderSetup* setup);
  /* Shaders: ends a render. [ui] */
  void (*render_release)(KhNode* node);
  /* Shaders: the colour of one sample. [render] */
  KhVector (*sample)(KhNode* node, const KhSample* sample);
  /* Shaders: render-information flags. [ui] */
  int32_t (*render_info)(KhNode* node);
} KhPluginFunctions;

/* What registration hands the host besides id and name. */
typedef struct KhPluginInfo {
  uint32_t size;
  int32_t info_flags;
  int32_t disk_level;
  const char* description;          /* name of the description resource; may be null */
  const KhBitmap* icon;             /* may be null; the host keeps a copy of its own */
  const KhPluginFunctions* functions; /* borrowed; must outlive the registration */
} KhPluginInfo;

typedef struct KhRegistrationTable {
  uint32_t size;
  /* Registers a plug-in of `kind` (KH_PLUGIN_SHADER or KH_PLUGIN_OBJECT). True when the host
   * accepted it; false for a taken id, a bad record, or a host that refuses. Name is borrowed. [ui] */
  bool (*register_plugin)(int32_t api_version, int32_t kind, int32_t id, const KhString* name,
                          const KhPluginInfo* info);
  /* Registers the module with the host's framework under a reverse-domain identifier. [ui] */
  bool (*register_module)(const char* identifier);
  /* The plug-in base's default message handling: true. [ui] */
  bool (*default_message)(KhNode* node, int32_t id, void* data);
  /* The plug-in base's default description handling: false (the plug-in added nothing of its own;
   * the host decides by the loaded flag whether the plug-in loaded a description). [ui] */
  bool (*default_description)(KhNode* node, KhDescription* description, int32_t* flags);
  /* The plug-in base's default enabling answer: true. [ui] */
  bool (*default_enabling)(KhNode* node, const KhDescId* id);
} KhRegistrationTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_REGISTRATION_H */
