/*
 * Turns the noise settings stored on a node into a seeded generator with per-axis multipliers, and
 * answers colour lookups from that snapshot. Preparing reads the container and swaps the result
 * into the node's payload, so a later edit to the container shows only after another preparation.
 * Lookups never touch the container. Bad scales and unknown kinds are settled once, at
 * construction, so a lookup needs just two flag checks before it evaluates and clips.
 */
#include "standin/materials/noise_shader.h"

#include <algorithm>
#include <cmath>

#include "standin/materials/ids.h"

namespace standin::materials {
namespace {

// Fractal tables deep enough for the octaves asked, never shallower than the library's default.
constexpr int32_t kDefaultMaxOctaves = 8;
constexpr int32_t kLibraryMaxOctaves = 32;
constexpr double kLacunarity = 2.0;
constexpr double kExponent = 0.5;

int32_t tableOctaves(double octaves) {
  if (!(octaves > kDefaultMaxOctaves)) return kDefaultMaxOctaves;  // also NaN
  if (octaves >= kLibraryMaxOctaves) return kLibraryMaxOctaves;
  // Rounding up gives a fractional count its last, partly blended octave: 8.2 needs 9 tables. The
  // returns above keep the cast in range.
  return static_cast<int32_t>(std::ceil(octaves));
}

// 1 / (scale · axis) for one axis; false when that is not a finite, non-zero number.
bool inverseOf(double scale, double axis, double& out) {
  // The product is tested, not the factors, because two finite factors can still overflow or
  // underflow to zero. A tiny non-zero product can also overflow when inverted, hence the second
  // check.
  const double s = scale * axis;
  if (!std::isfinite(s) || s == 0.0) return false;
  out = 1.0 / s;
  return std::isfinite(out);
}

NoiseShaderState* stateOf(scene::Node& node) {
  // An existing payload is reused, so its preparation count survives repeated preparations.
  if (auto* s = node.dataAs<NoiseShaderState>()) return s;
  node.setData(std::make_unique<NoiseShaderState>());
  return node.dataAs<NoiseShaderState>();
}

}  // namespace

NoiseSettings readNoiseSettings(const scene::Container& c) {
  const NoiseSettings d;
  NoiseSettings s;
  s.type = c.getInt32(kNoiseType, d.type);
  s.scale = c.getFloat(kNoiseScale, d.scale);
  s.octaves = c.getFloat(kNoiseOctaves, d.octaves);
  s.offset = c.getVector(kNoiseOffset, d.offset);
  s.axisScale = c.getVector(kNoiseAxisScale, d.axisScale);
  s.lowClip = c.getFloat(kNoiseLowClip, d.lowClip);
  s.highClip = c.getFloat(kNoiseHighClip, d.highClip);
  s.space = c.getInt32(kNoiseSpace, d.space);
  s.seed = c.getInt32(kNoiseSeed, d.seed);
  return s;
}

void writeNoiseSettings(const NoiseSettings& s, scene::Container& c) {
  c.setInt32(kNoiseType, s.type);
  c.setFloat(kNoiseScale, s.scale);
  c.setFloat(kNoiseOctaves, s.octaves);
  c.setVector(kNoiseOffset, s.offset);
  c.setVector(kNoiseAxisScale, s.axisScale);
  c.setFloat(kNoiseLowClip, s.lowClip);
  c.setFloat(kNoiseHighClip, s.highClip);
  c.setInt32(kNoiseSpace, s.space);
  c.setInt32(kNoiseSeed, s.seed);
}

double clipNoise(double v, double low, double high) {
  if (std::isnan(v)) return 0.0;
  if (!(low < high)) return v > low ? 1.0 : 0.0;  // a step (also for a NaN bound: v > NaN is false)
  // With low 0.2 and high 0.7, 0.45 gives 0.5. Infinite bounds can make this NaN, which the
  // negated test below turns into 0.
  const double t = (v - low) / (high - low);
  if (!(t > 0.0)) return 0.0;
  return t < 1.0 ? t : 1.0;
}

PreparedNoise::PreparedNoise(const NoiseSettings& settings) : settings_(settings), noise_(settings.seed) {
  noise_.initFbm(tableOctaves(settings.octaves), kLacunarity, kExponent);
  const int32_t kind = settings.type - kNoiseTypeBase;
  kind_ = noise::findKind(kind) != nullptr ? kind : 0;
  // The chain stops at the first failing axis and leaves later multipliers unset, so they may be
  // read only when degenerate_ is false.
  degenerate_ = !(inverseOf(settings.scale, settings.axisScale.x, inverseScale_.x) &&
                  inverseOf(settings.scale, settings.axisScale.y, inverseScale_.y) &&
                  inverseOf(settings.scale, settings.axisScale.z, inverseScale_.z));
}

double PreparedNoise::value(const Vec3& p) const {
  double raw = 0.0;
  if (kind_ != 0 && !degenerate_) {
    // The offset is added after scaling, so its size does not depend on the scale: p 4, scale 2
    // and offset 0.5 give 2.5.
    const Vec3 q = componentMul(p, inverseScale_) + settings_.offset;
    raw = noise_.noise(kind_, false, q, 0.0, settings_.octaves, false, 0.0, 0.0, 0);
  }
  // The fallback 0 is clipped too, so it need not end up black: with bounds -1 and 1 it becomes
  // 0.5.
  return clipNoise(raw, settings_.lowClip, settings_.highClip);
}

int32_t prepareNoiseShader(scene::Node& shader) {
  if (shader.type() != kNoiseShader) return -1;
  NoiseShaderState* state = stateOf(shader);
  // The new snapshot is complete before it replaces and destroys the old one, and the count rises
  // only afterwards.
  state->prepared = std::make_unique<const PreparedNoise>(readNoiseSettings(shader.params()));
  ++state->preparations;
  return 0;
}

void releaseNoiseShader(scene::Node& shader) {
  auto* state = shader.dataAs<NoiseShaderState>();
  if (state == nullptr || state->preparations <= 0) return;
  if (--state->preparations == 0) state->prepared.reset();
}

Vec3 sampleNoiseShader(const scene::Node& shader, const Vec3& p) {
  const auto* state = shader.dataAs<NoiseShaderState>();
  if (state == nullptr || state->prepared == nullptr) return {};
  const double v = state->prepared->value(p);
  return {v, v, v};
}

int32_t noisePreparations(const scene::Node& shader) {
  const auto* state = shader.dataAs<NoiseShaderState>();
  return state ? state->preparations : 0;
}

}  // namespace standin::materials
