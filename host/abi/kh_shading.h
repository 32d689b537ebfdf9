/* Shading services (KH_TABLE_SHADING): host shaders by type, their parameters, materials and their
 * channels, the turbulence; and the layer-shader library (KH_LIBRARY_LAYER_SHADER). */
#ifndef KH_SHADING_H
#define KH_SHADING_H

#include "host/abi/kh_registration.h"
#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KH_SHADER_NOISE 1011116
#define KH_SHADER_LAYER 1011123
#define KH_MATERIAL_STANDARD 5703
#define KH_RENDER_ENGINE 5300

typedef struct KhShadingTable {
  uint32_t size;
  /* The host turbulence at `p`, mostly 0 … 1. [any; reads only] */
  double (*turbulence)(KhVector p, double octaves, bool absolute);
  /* Prepares a shader node for a render with `setup`; 0 on success. [ui] */
  int32_t (*prepare_shader)(KhNode* shader, const KhRenderSetup* setup);
  /* The colour of a prepared shader at one sample. [render] */
  KhVector (*sample_shader)(KhNode* shader, const KhSample* sample);
  /* Ends a preparation. [ui] */
  void (*release_shader)(KhNode* shader);
  /* Sets a node's parameter `id` to `value` (flags 0). False on failure. [ui] */
  bool (*set_parameter)(KhNode* node, const KhDescId* id, const KhData* value, int32_t flags);
  /* Reads a node's parameter `id` into `out` (a data value the caller owns). False when it cannot. [ui] */
  bool (*get_parameter)(const KhNode* node, const KhDescId* id, KhData* out, int32_t flags);

  /* Whether `material` has channel `channel`. [ui] */
  bool (*has_channel)(const KhNode* material, int32_t channel);
  /* The shader in a material's channel; borrowed; null when none. [ui] */
  KhNode* (*channel_shader)(const KhNode* material, int32_t channel);
  /* Inserts `shader` (owned by the caller until now) into `owner`'s shader list after `predecessor`, or
   * at the head when that is null. False (the caller keeps it) on failure. [ui] */
  bool (*insert_shader)(KhNode* owner, KhNode* shader, KhNode* predecessor);
  /* Removes a shader from its owner's list; the caller owns it from here (free it with the node
   * table's free_node). [ui] */
  void (*remove_shader)(KhNode* shader);
  /* Has a material update itself after its channels changed. [ui] */
  void (*update_material)(KhNode* material, bool preview, bool render);
  /* The material that owns `shader`: the material in whose shader list it sits, also when it sits
   * inside other shaders there (a layer shader's layers). Borrowed; null when the shader is in no
   * material, or for a node that is not a shader. [ui] */
  KhNode* (*owner_material)(const KhNode* shader);
} KhShadingTable;

typedef struct KhShaderLayer KhShaderLayer;

typedef struct KhLayerShaderLibrary {
  uint32_t size;
  /* The first layer of a layer shader, and the next; borrowed; null at the end. [ui] */
  KhShaderLayer* (*first_layer)(const KhNode* layer_shader);
  KhShaderLayer* (*next_layer)(const KhShaderLayer* layer);
  /* The layer's type (2: a layer that holds a shader). [ui] */
  int32_t (*layer_type)(const KhShaderLayer* layer);
  /* Reads the layer's parameter `id` into `out`; false when it cannot. [ui] */
  bool (*layer_parameter)(const KhShaderLayer* layer, int32_t id, KhData* out);
} KhLayerShaderLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_SHADING_H */
