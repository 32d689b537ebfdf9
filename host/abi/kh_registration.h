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

/* Per-sample record of a channel shader: what a render sample hands the shader. Owned by the host
 * and valid during the sample call only; the shader reads no field past `size` (a record too short
 * to hold `p` shades black). */
typedef struct KhSample {
  uint32_t size;
  KhVector p;       /* sample point: texture coordinates (the preview renders the object-space hit) */
  KhVector n;       /* shading normal, object space */
  double time;      /* seconds */
  int32_t thread;   /* index of the render thread; informational */
} KhSample;

/* Render set-up handed to a shader's render preparation. Owned by the host and valid during the
 * preparation call only (a shader may hand it on to the shaders it prepares in that call); read no
 * further than `size`. */
typedef struct KhRenderSetup {
  uint32_t size;
  KhDocument* document; /* the document being rendered; may be null */
  double time;
  int32_t width, height;
} KhRenderSetup;

/* Entry points of one plug-in. Slots the plug-in kind does not use are null. The host reads only
 * as far as `size`. Owned by the module; valid from registration until the last end. */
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
  /* Fills the node's description. When it loaded one it sets KH_DESCRIPTION_LOADED (the value 2,
   * the second bit) in *flags; answering false with the flag unset means "nothing of my own": the
   * host shows the static description registered for the plug-in. [ui] */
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
  /* Shaders: render-information flags, a bit set the host reads before it prepares the shader to
   * learn what the shader needs of a render. Their meaning is the host's; the Korvelin Shader
   * answers 16. A host that knows no bit of the answer ignores it. [ui] */
  int32_t (*render_info)(KhNode* node);
} KhPluginFunctions;

/* What registration hands the host besides id and name. */
typedef struct KhPluginInfo {
  uint32_t size;      /* sizeof(KhPluginInfo) as the module knows it; the host reads no field past it */
  int32_t info_flags; /* object information flags (KH_OBJECT_GENERATOR, ...), passed on as they are;
                       * the host gives every bit its own meaning (the generator passes 0x810C) */
  int32_t disk_level; /* the version of the plug-in's stored data, written with every node of it into
                       * scene files so that a later plug-in can read older files; 0 for both */
  const char* description;          /* name of the description resource; may be null */
  const KhBitmap* icon;             /* may be null; the host keeps a copy of its own */
  const KhPluginFunctions* functions; /* borrowed; must outlive the registration */
} KhPluginInfo;

typedef struct KhRegistrationTable {
  uint32_t size;
  /* Registers a plug-in of `kind` (KH_PLUGIN_SHADER or KH_PLUGIN_OBJECT). `api_version` is the
   * host interface version the module was built against (KH_HOST_VERSION_MIN for this one); a
   * host may refuse a version it does not serve. True when the host accepted it; false for a taken
   * id, a bad record, or a host that refuses. Lifetime: `name` and `info` are borrowed for the call
   * (the host copies the name and the description name); `info->functions` must stay valid until
   * the last end; `info->icon` is copied, the module frees its own. [ui] */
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
