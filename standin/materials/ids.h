// Type and parameter ids of the host's shading kinds: the noise shader, the layer shader, the
// standard material, the texture tag and the render settings. The kinds themselves are added by
// addShadingKinds (kinds.h); every other file of this part names its ids from here.
#pragma once

#include <cstdint>

#include "host/abi/kh_shading.h"

namespace standin::materials {

// ---- type ids --------------------------------------------------------------------------------

inline constexpr int32_t kNoiseShader = KH_SHADER_NOISE;             // 1011116
inline constexpr int32_t kLayerShader = KH_SHADER_LAYER;             // 1011123
inline constexpr int32_t kStandardMaterial = KH_MATERIAL_STANDARD;   // 5703
inline constexpr int32_t kTextureTag = 9101000;                      // links an object to its material

// ---- the noise shader ------------------------------------------------------------------------

inline constexpr int32_t kNoiseType = 1001;       // int32: 2000 + noise kind (1..33); other values sample 0
inline constexpr int32_t kNoiseScale = 1002;      // float: the sample point is divided by it
inline constexpr int32_t kNoiseOctaves = 1007;    // float: octave count, a fraction blends the last one
inline constexpr int32_t kNoiseOffset = 1009;     // vector: added to the scaled point (noise space)
inline constexpr int32_t kNoiseAxisScale = 1010;  // vector: per-axis scale, divides like kNoiseScale
inline constexpr int32_t kNoiseLowClip = 1013;    // float: the raw value mapped to 0
inline constexpr int32_t kNoiseHighClip = 1014;   // float: the raw value mapped to 1
inline constexpr int32_t kNoiseSpace = 1022;      // int32: the space the point is taken in
inline constexpr int32_t kNoiseSeed = 1024;       // int32

inline constexpr int32_t kNoiseTypeBase = 2000;   // kNoiseType = kNoiseTypeBase + kind
inline constexpr int32_t kNoiseSpaceTexture = 2101;  // the sample's texture coordinates (KhSample::p)

// ---- the layer shader ------------------------------------------------------------------------

inline constexpr int32_t kLayerKindColour = 1;   // a layer of one colour
inline constexpr int32_t kLayerKindShader = 2;   // a layer that holds a shader
inline constexpr int32_t kLayerColour = 2001;    // vector: a colour layer's colour
inline constexpr int32_t kLayerShaderLink = 2002;  // link: a shader layer's shader (in the same document)

// ---- the standard material -------------------------------------------------------------------

inline constexpr int32_t kChannelColour = 0;
inline constexpr int32_t kChannelBump = 6;
inline constexpr int32_t kChannelDisplacement = 11;

inline constexpr int32_t kMaterialColour = 1000;              // vector: the colour channel without a shader
inline constexpr int32_t kMaterialColourSwitch = 2001;        // bool-like int32: the colour channel is on
inline constexpr int32_t kMaterialBumpSwitch = 2007;          // int32
inline constexpr int32_t kMaterialDisplacementSwitch = 2012;  // int32
inline constexpr int32_t kMaterialColourShader = 8000;        // link: the colour channel's shader
inline constexpr int32_t kMaterialBumpShader = 8006;          // link
inline constexpr int32_t kMaterialDisplacementShader = 8009;  // link
// Relief in the preview: the height in scene units that a channel value of 1 stands for.
inline constexpr int32_t kMaterialBumpStrength = 2100;        // float, default 1.0
inline constexpr int32_t kMaterialDisplacementHeight = 2101;  // float, default 2.0 (shown as bump)

// ---- the texture tag -------------------------------------------------------------------------

inline constexpr int32_t kTextureMaterial = 1010;  // link: the material the object is rendered with

// ---- render settings -------------------------------------------------------------------------

inline constexpr int32_t kRenderEngine = KH_RENDER_ENGINE;  // 5300, int32: the render engine id
inline constexpr int32_t kRenderEngineStandard = 0;         // the default when none is stored

}  // namespace standin::materials
