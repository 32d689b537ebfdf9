// The host's colour gradient and its render data.
//
// A Gradient is an editable list of knots plus a small integer data container; it is a value type
// (copying copies knots and data) and is only changed from the UI side. Before shading, the renderer
// turns it into GradientRenderData: the knots sorted by position, colours multiplied by brightness,
// per-knot lookup constants precomputed, held in a fixed inline array for up to
// kGradientInlineKnots knots so that preparing one inside every render sample costs no heap
// allocation. calcGradientPixel then gives a colour for any position.
//
// Between two neighbouring knots the left knot's interpolation kind applies. Every kind except step
// first remaps the segment parameter u in [0, 1] with the left knot's bias b, bias(u) = u^(ln ½ / ln b),
// so that the colour is halfway between the two knots at u == b (b == 0.5 leaves u unchanged). Then:
//   step    the left knot's colour holds until the next knot;
//   linear  straight blend;
//   smooth  smoothstep blend, 3u² − 2u³ (flat at both knots);
//   cubic   Hermite through the neighbours (Catmull-Rom on non-uniform positions): the slope at a
//           knot is the difference quotient of its two neighbours, one-sided at the first and last knot.
//
// Threads: a Gradient is not synchronised; it must not change while a render reads it. Preparing
// render data and calcGradientPixel are const, touch no shared state and may run on many threads at
// once ([render]).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "standin/util/math.h"

namespace standin::shading {

// Interpolation kinds as stored in GradientKnot::interpolation. Unknown values interpolate linearly.
enum GradientInterpolation : std::int32_t {
  kGradientStep = 0,
  kGradientLinear = 1,
  kGradientSmooth = 2,
  kGradientCubic = 3,
};

// One knot, fields in the order the host stores them.
struct GradientKnot {
  Vec3 colour{0.0, 0.0, 0.0};  // linear RGB, nominally 0..1
  double brightness = 1.0;     // multiplies the colour
  double position = 0.0;       // 0..1 along the gradient; render data clamps into 0..1, NaN counts as 0
  double bias = 0.5;           // 0..1; where between this knot and the next the colour is halfway
  std::int32_t index = 0;      // the knot's id, kept as given (not its place in the list)
  std::int32_t interpolation = kGradientSmooth;  // GradientInterpolation, used up to the next knot

  // Exact comparison; NaN fields compare equal to NaN so that an unchanged gradient is unchanged.
  bool operator==(const GradientKnot& other) const;
};

class Gradient {
 public:
  // The data entry every gradient holds from the start, an integer 0.
  static constexpr std::int32_t kDataDefaultEntry = 1002;

  // No knots; the data container holds kDataDefaultEntry = 0.
  Gradient();

  // The default two-knot gradient the shader creates: `from` at 0.0 and `to` at 1.0, brightness 1,
  // bias 0.5, index 0, smooth.
  static Gradient twoKnot(const Vec3& from, const Vec3& to);

  // Appends a knot and returns its place in the knot list (knotCount() − 1 afterwards).
  std::int32_t insertKnot(const GradientKnot& knot);
  std::int32_t knotCount() const { return static_cast<std::int32_t>(knots_.size()); }
  // The knot at place `i`; null when `i` is outside 0..knotCount()−1. Valid until the next change.
  const GradientKnot* knotAt(std::int32_t i) const;
  // Replaces the knot at place `i`; false (and nothing changes) when `i` is out of range.
  bool setKnot(std::int32_t i, const GradientKnot& knot);
  // Removes the knot at place `i`; false when `i` is out of range.
  bool removeKnot(std::int32_t i);
  void clearKnots() { knots_.clear(); }
  // Sorts the knots by position, stable (knots at one position keep their order); NaN positions last.
  void sortKnots();

  // The gradient's own data container: integer entries by id.
  std::int32_t dataInt(std::int32_t id, std::int32_t fallback) const;
  void setDataInt(std::int32_t id, std::int32_t value) { data_[id] = value; }
  const std::map<std::int32_t, std::int32_t>& data() const { return data_; }

  // Same knots in the same order and the same data: the change check of the host.
  bool operator==(const Gradient& other) const { return knots_ == other.knots_ && data_ == other.data_; }

 private:
  std::vector<GradientKnot> knots_;
  std::map<std::int32_t, std::int32_t> data_;
};

// What the renderer knows when it prepares a gradient. Nothing in it changes the lookup yet; it is
// the place for render-wide settings so that the signature does not change when they arrive.
struct RenderSetup {};

// Knots held without a heap allocation; longer gradients use the heap.
inline constexpr int kGradientInlineKnots = 16;

// A gradient ready for lookup; a plain value, safe to copy and to read from many threads.
class GradientRenderData {
 public:
  // One prepared knot: colour × brightness, clamped position, and the segment constants that the
  // lookup would otherwise recompute per call. Trivial, so that unused inline slots cost nothing.
  struct Knot {
    double r, g, b;            // colour × brightness
    double position;           // 0..1, non-decreasing along knots()
    double bias;               // clamped into (0, 1); the lookup's exponent ln ½ / ln bias is
                               // computed only for the segment looked up
    double slopeR, slopeG, slopeB;  // cubic only: d colour / d position at this knot
    std::int32_t interpolation;     // a known GradientInterpolation (unknown kinds became linear)
  };

  GradientRenderData() = default;

  int knotCount() const { return count_; }
  const Knot* knots() const { return count_ <= kGradientInlineKnots ? inline_.data() : overflow_.data(); }

 private:
  friend struct GradientRenderDataBuilder;
  int count_ = 0;
  std::array<Knot, kGradientInlineKnots> inline_;  // first count_ entries are set
  std::vector<Knot> overflow_;  // used only when count_ > kGradientInlineKnots
};

// The outcome of prepareRenderData: render data, or a message (a static string, never freed).
struct GradientPrepareResult {
  GradientRenderData renderData;  // black (no knots) when error is set
  const char* error = nullptr;

  bool ok() const { return error == nullptr; }
};

// Prepares `gradient` for lookup. A null gradient is an error; a gradient without knots is not (it
// gives black everywhere). Reads the gradient only. [render]
GradientPrepareResult prepareRenderData(const Gradient* gradient, const RenderSetup& setup);

// The colour at position `t`, for any t: below the first knot the first knot's colour, above the last
// the last knot's; NaN gives the first knot's colour; no knots give black. Where several knots share
// a position, t at that position takes the last of them (a hard edge). [render]
Vec3 calcGradientPixel(const GradientRenderData& renderData, double t);

}  // namespace standin::shading
