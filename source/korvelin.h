// The Korvelin Shader: a channel shader that multiplies two private host noise shaders into a
// pattern value, maps it (optionally pulled toward a host turbulence value) onto one of two
// gradients, and adjusts contrast, brightness, saturation and a power curve.
#pragma once

#include <cstdint>

#include "host/node.h"
#include "host/plugin.h"

constexpr int32_t KORVELIN_SHADER_ID = 1065197;

enum ShaderParameter : int32_t {
  SHADER_MODE = 2000,               // integer: 0 colour, 1 grey
  SHADER_NOISE1_VARIANT = 2001,     // integer switch: first noise type 2025 when non-zero, else 2027
  SHADER_NOISE1_SEED = 2002,        // integer
  SHADER_NOISE1_SCALE = 2003,       // float
  SHADER_NOISE1_THRESHOLD = 2004,   // float
  SHADER_NOISE1_LOW = 2005,         // float
  SHADER_NOISE2_SEED = 5000,        // integer
  SHADER_NOISE2_SCALE = 5001,       // float; also scales the point for the turbulence
  SHADER_COLOUR_GRADIENT = 5002,    // gradient
  SHADER_TURBULENCE_MIX = 5003,     // float
  SHADER_NOISE2_TYPE = 5004,        // integer: second noise type 2000 + value
  SHADER_MARGIN = 5005,             // float
  SHADER_GREY_GRADIENT = 6001,      // gradient
  SHADER_COPY_TO_BUMP = 9201,       // button
  SHADER_COPY_TO_DISPLACEMENT = 9202,  // button
  SHADER_ABOUT = 9203,              // button
  SHADER_BRIGHTNESS = 10000,        // float
  SHADER_CONTRAST = 10001,          // float
  SHADER_POWER = 10002,             // float
  SHADER_SATURATION = 10003,        // float
};

constexpr int32_t SHADER_MODE_COLOUR = 0;
constexpr int32_t SHADER_MODE_GREY = 1;

class KorvelinShader : public host::ShaderPlugin {
 public:
  // The shader's parameters, gradients and render behaviour arrive with the shading services; the
  // class is registered from the start so that the host lists it.
};
