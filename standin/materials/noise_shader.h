// The host's noise shader (type 1011116): one noise kind of the noise library, scaled, offset and
// clipped into a grey value.
//
// Its settings live in the node's container (ids in ids.h). A render preparation reads them once
// into a PreparedNoise (a seeded generator and the constants of the mapping); a sample then gives
//
//   q = p / (scale · axisScale) + offset      (per axis; p is the sample's texture coordinates)
//   v = noise(kind, q)                        in [0, 1]; 0 for an unknown kind
//   out = clip(v, low, high)                  (v − low) / (high − low), clamped to [0, 1]
//
// as the colour (out, out, out). A larger scale gives larger features. When low is not below high
// the clip is a step at low (v <= low gives 0, above gives 1), the limit of a shrinking interval,
// never a division by zero. A scale (or axis scale) of zero or a non-finite one samples 0 before
// the clip. Every space setting samples KhSample::p: the stand-in host hands the shader no other
// coordinates (the preview passes the object-space hit as texture coordinates). The pattern does
// not move with time.
//
// Preparations count: each one rebuilds the prepared noise from the current settings; each release
// undoes one, and the last drops the prepared noise. A sample of an unprepared shader is black.
//
// Threads: prepare and release are [ui]; sampleNoiseShader is [render] (const, any number of threads
// at once, while nobody prepares or releases the same node).
#pragma once

#include <cstdint>
#include <memory>

#include "standin/noise/noise.h"
#include "standin/scene/container.h"
#include "standin/scene/node.h"
#include "standin/util/math.h"

namespace standin::materials {

// The settings of a noise shader, with the values a new noise shader starts with.
struct NoiseSettings {
  int32_t type = 2013;           // 2000 + kind
  double scale = 1.0;
  double octaves = 5.0;
  Vec3 offset{0.0, 0.0, 0.0};
  Vec3 axisScale{1.0, 1.0, 1.0};
  double lowClip = 0.0;
  double highClip = 1.0;
  int32_t space = 2101;
  int32_t seed = 0;
};

// The settings stored in `c`; a missing or mistyped entry takes the default above.
NoiseSettings readNoiseSettings(const scene::Container& c);
// Writes every setting into `c`.
void writeNoiseSettings(const NoiseSettings& s, scene::Container& c);

// The clip: (v − low) / (high − low) clamped to [0, 1]; a step at `low` when low >= high; NaN
// gives 0.
double clipNoise(double v, double low, double high);

// A noise shader ready to sample; immutable.
class PreparedNoise {
 public:
  explicit PreparedNoise(const NoiseSettings& settings);
  // The clipped value at texture coordinates `p`, 0..1. [render]
  double value(const Vec3& p) const;
  const NoiseSettings& settings() const { return settings_; }

 private:
  NoiseSettings settings_;
  noise::SeededNoise noise_;
  int32_t kind_ = 0;     // 0 when the type names no kind
  Vec3 inverseScale_;    // 1 / (scale · axisScale), per axis
  bool degenerate_ = false;  // a zero or non-finite scale: the raw value is 0
};

// A noise shader node's payload: its preparations. A copy of the node starts unprepared.
class NoiseShaderState final : public scene::NodeData {
 public:
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<NoiseShaderState>(); }
  int32_t preparations = 0;
  std::unique_ptr<const PreparedNoise> prepared;  // set while preparations > 0
};

// Prepares a noise shader node (one more preparation); 0 on success, -1 for a node of another type.
int32_t prepareNoiseShader(scene::Node& shader);
// Undoes one preparation; nothing when there is none.
void releaseNoiseShader(scene::Node& shader);
// The grey value of a prepared noise shader at `p`; black when it is not prepared. [render]
Vec3 sampleNoiseShader(const scene::Node& shader, const Vec3& p);
// Preparations not yet released (0 for any other node).
int32_t noisePreparations(const scene::Node& shader);

}  // namespace standin::materials
