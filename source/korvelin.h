// The Korvelin Shader: a channel shader that multiplies two private host noise shaders into a
// pattern value, maps it (optionally pulled toward a host turbulence value) onto one of two
// gradients, and adjusts contrast, brightness, saturation and a power curve. Two buttons place a
// grey-mode copy of it into the owning material's bump or displacement channel.
#pragma once

#include <cstdint>

#include "host/abi/kh_gradient.h"
#include "host/abi/kh_shading.h"
#include "host/node.h"
#include "host/plugin.h"
#include "host/vector.h"

constexpr int32_t KORVELIN_SHADER_ID = 1065197;

enum ShaderParameter : int32_t {
  SHADER_MODE = 2000,                  // integer: 0 colour, 1 grey
  SHADER_NOISE1_VARIANT = 2001,        // integer switch: first noise type 2025 when non-zero, else 2027
  SHADER_NOISE1_SEED = 2002,           // integer
  SHADER_NOISE1_SCALE = 2003,          // float
  SHADER_NOISE1_THRESHOLD = 2004,      // float
  SHADER_NOISE1_LOW = 2005,            // float
  SHADER_NOISE2_SEED = 5000,           // integer
  SHADER_NOISE2_SCALE = 5001,          // float; also scales the point for the turbulence
  SHADER_COLOUR_GRADIENT = 5002,       // gradient
  SHADER_TURBULENCE_MIX = 5003,        // float
  SHADER_NOISE2_TYPE = 5004,           // integer: second noise type 2000 + value
  SHADER_MARGIN = 5005,                // float
  SHADER_GREY_GRADIENT = 6001,         // gradient
  SHADER_COPY_TO_BUMP = 9201,          // button
  SHADER_COPY_TO_DISPLACEMENT = 9202,  // button
  SHADER_ABOUT = 9203,                 // button
  SHADER_BRIGHTNESS = 10000,           // float
  SHADER_CONTRAST = 10001,             // float
  SHADER_POWER = 10002,                // float
  SHADER_SATURATION = 10003,           // float
};

constexpr int32_t SHADER_MODE_COLOUR = 0;
constexpr int32_t SHADER_MODE_GREY = 1;

// The linear map that sends a to c and b to d, unclamped.
double Remap(double x, double a, double b, double c, double d) noexcept;

class KorvelinShader : public host::ShaderPlugin {
 public:
  bool Initialise(host::Node node) noexcept override;
  void Free(host::Node node) noexcept override;
  bool Message(host::Node node, int32_t id, void* data) noexcept override;
  bool Enabling(host::Node node, const KhDescId& id) noexcept override;
  int32_t RenderPrepare(host::Node node, const KhRenderSetup* setup) noexcept override;
  void RenderRelease(host::Node node) noexcept override;
  host::Vector Sample(host::Node node, const KhSample& sample) noexcept override;
  int32_t RenderInfo(host::Node node) noexcept override;

  // Puts a grey-mode copy of the shader into its material's channel, or updates the copy there.
  // False when `node` is not a Korvelin Shader. [ui]
  static bool CopyToChannel(host::Node node, int32_t channel) noexcept;
  // Whether `node` is the shader its material uses in `channel`. [ui]
  static bool IsInChannel(host::Node node, int32_t channel) noexcept;
  // The first Korvelin Shader reachable through a layer shader's shader layers, or null. [ui]
  static host::Node FindShaderInLayers(host::Node layerShader) noexcept;

  // The render record, filled by RenderPrepare; sampling reads only these.
  KhNode* noise1 = nullptr;  // owned: the first noise shader
  KhNode* noise2 = nullptr;  // owned: the second noise shader
  int32_t mode = 0;
  int32_t noise1Variant = 0;
  int32_t noise1Seed = 0;
  double noise1Scale = 0.0;
  double noise1High = 0.0;
  double noise1Low = 0.0;
  const KhGradient* greyGradient = nullptr;  // borrowed from the node's container
  int32_t noise2Seed = 0;
  double noise2Scale = 0.0;
  const KhGradient* colourGradient = nullptr;  // borrowed from the node's container
  double turbulenceMix = 0.0;
  int32_t noise2Type = 0;
  double margin = 0.0;
  double brightness = 0.0;
  double saturation = 0.0;
  double contrast = 0.0;
  double power = 0.0;
  bool noisesCreated = false;
  int32_t noise1InitCount = 0;
  int32_t noise2InitCount = 0;

 private:
  // The services a sample calls, found once per render preparation.
  const KhShadingTable* shading_ = nullptr;
  const KhGradientLibrary* gradients_ = nullptr;
};
