#include "standin/shading/gradient.h"

#include <algorithm>
#include <cmath>

namespace standin::shading {

namespace {

bool sameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Strict order by position with NaN after every number, so that sorting is well defined.
bool positionBefore(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

constexpr double kBiasLimit = 1e-6;  // keeps ln(bias) finite and non-zero

// The bias clamped into [kBiasLimit, 1 − kBiasLimit]; NaN counts as neutral.
double cleanBias(double bias) { return std::isnan(bias) ? 0.5 : std::clamp(bias, kBiasLimit, 1.0 - kBiasLimit); }

std::int32_t knownInterpolation(std::int32_t kind) {
  switch (kind) {
    case kGradientStep:
    case kGradientLinear:
    case kGradientSmooth:
    case kGradientCubic:
      return kind;
    default:
      return kGradientLinear;
  }
}

}  // namespace

bool GradientKnot::operator==(const GradientKnot& other) const {
  return sameDouble(colour.x, other.colour.x) && sameDouble(colour.y, other.colour.y) &&
         sameDouble(colour.z, other.colour.z) && sameDouble(brightness, other.brightness) &&
         sameDouble(position, other.position) && sameDouble(bias, other.bias) && index == other.index &&
         interpolation == other.interpolation;
}

Gradient::Gradient() { data_[kDataDefaultEntry] = 0; }

Gradient Gradient::twoKnot(const Vec3& from, const Vec3& to) {
  Gradient g;
  GradientKnot knot;
  knot.colour = from;
  knot.position = 0.0;
  g.insertKnot(knot);
  knot.colour = to;
  knot.position = 1.0;
  g.insertKnot(knot);
  return g;
}

std::int32_t Gradient::insertKnot(const GradientKnot& knot) {
  knots_.push_back(knot);
  return static_cast<std::int32_t>(knots_.size() - 1);
}

const GradientKnot* Gradient::knotAt(std::int32_t i) const {
  if (i < 0 || i >= knotCount()) return nullptr;
  return &knots_[static_cast<size_t>(i)];
}

bool Gradient::setKnot(std::int32_t i, const GradientKnot& knot) {
  if (i < 0 || i >= knotCount()) return false;
  knots_[static_cast<size_t>(i)] = knot;
  return true;
}

bool Gradient::removeKnot(std::int32_t i) {
  if (i < 0 || i >= knotCount()) return false;
  knots_.erase(knots_.begin() + i);
  return true;
}

void Gradient::sortKnots() {
  std::stable_sort(knots_.begin(), knots_.end(), [](const GradientKnot& a, const GradientKnot& b) {
    return positionBefore(a.position, b.position);
  });
}

std::int32_t Gradient::dataInt(std::int32_t id, std::int32_t fallback) const {
  const auto it = data_.find(id);
  return it == data_.end() ? fallback : it->second;
}

// Fills GradientRenderData; the only code that writes its private storage.
struct GradientRenderDataBuilder {
  static void build(const Gradient& gradient, GradientRenderData& out) {
    const int n = gradient.knotCount();
    out.count_ = n;
    if (n == 0) return;
    if (n > kGradientInlineKnots) out.overflow_.resize(static_cast<size_t>(n));
    GradientRenderData::Knot* k = n <= kGradientInlineKnots ? out.inline_.data() : out.overflow_.data();

    for (int i = 0; i < n; ++i) {
      const GradientKnot& src = *gradient.knotAt(i);
      GradientRenderData::Knot& dst = k[i];
      dst.r = src.colour.x * src.brightness;
      dst.g = src.colour.y * src.brightness;
      dst.b = src.colour.z * src.brightness;
      dst.position = std::isnan(src.position) ? 0.0 : std::clamp(src.position, 0.0, 1.0);
      dst.bias = cleanBias(src.bias);
      dst.slopeR = dst.slopeG = dst.slopeB = 0.0;
      dst.interpolation = knownInterpolation(src.interpolation);
    }

    // Stable insertion sort by position: knots usually arrive sorted, so this is one pass.
    for (int i = 1; i < n; ++i) {
      const GradientRenderData::Knot moving = k[i];
      int j = i;
      for (; j > 0 && moving.position < k[j - 1].position; --j) k[j] = k[j - 1];
      k[j] = moving;
    }

    // Slopes for cubic segments: difference quotient over the neighbours that lie at another
    // position (one-sided at the ends and beside a hard edge, flat where there is none).
    for (int i = 0; i < n; ++i) {
      const int lo = (i > 0 && k[i - 1].position < k[i].position) ? i - 1 : i;
      const int hi = (i + 1 < n && k[i + 1].position > k[i].position) ? i + 1 : i;
      const double span = k[hi].position - k[lo].position;
      if (span > 0.0) {
        k[i].slopeR = (k[hi].r - k[lo].r) / span;
        k[i].slopeG = (k[hi].g - k[lo].g) / span;
        k[i].slopeB = (k[hi].b - k[lo].b) / span;
      }
    }
  }
};

GradientPrepareResult prepareRenderData(const Gradient* gradient, const RenderSetup& /*setup*/) {
  GradientPrepareResult result;
  if (gradient == nullptr) {
    result.error = "gradient render data: no gradient was given (null)";
    return result;
  }
  GradientRenderDataBuilder::build(*gradient, result.renderData);
  return result;
}

Vec3 calcGradientPixel(const GradientRenderData& renderData, double t) {
  const int n = renderData.knotCount();
  if (n == 0) return {};
  const GradientRenderData::Knot* k = renderData.knots();
  if (!(t >= k[0].position)) return {k[0].r, k[0].g, k[0].b};  // below the first knot, or NaN
  if (t >= k[n - 1].position) return {k[n - 1].r, k[n - 1].g, k[n - 1].b};

  // The segment starts at the last knot at or before t, so among knots sharing a position the last
  // one counts. Now k[0] <= t < k[n−1]: the segment exists and has positive width.
  int lo = 0, hi = n - 1;  // invariant: k[lo].position <= t < k[hi].position
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (k[mid].position <= t) lo = mid;
    else hi = mid;
  }
  const GradientRenderData::Knot& a = k[lo];
  const GradientRenderData::Knot& b = k[hi];
  if (a.interpolation == kGradientStep) return {a.r, a.g, a.b};

  const double width = b.position - a.position;
  double u = (t - a.position) / width;
  u = std::clamp(u, 0.0, 1.0);
  // bias(u) = u^(ln ½ / ln b): reaches ½ at u = b; the identity for b = ½.
  if (a.bias != 0.5) u = std::pow(u, std::log(0.5) / std::log(a.bias));

  switch (a.interpolation) {
    case kGradientSmooth: {
      const double s = u * u * (3.0 - 2.0 * u);
      return {a.r + (b.r - a.r) * s, a.g + (b.g - a.g) * s, a.b + (b.b - a.b) * s};
    }
    case kGradientCubic: {
      const double u2 = u * u, u3 = u2 * u;
      const double h00 = 2.0 * u3 - 3.0 * u2 + 1.0;
      const double h10 = (u3 - 2.0 * u2 + u) * width;
      const double h01 = -2.0 * u3 + 3.0 * u2;
      const double h11 = (u3 - u2) * width;
      return {h00 * a.r + h10 * a.slopeR + h01 * b.r + h11 * b.slopeR,
              h00 * a.g + h10 * a.slopeG + h01 * b.g + h11 * b.slopeG,
              h00 * a.b + h10 * a.slopeB + h01 * b.b + h11 * b.slopeB};
    }
    default:  // linear
      return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
  }
}

}  // namespace standin::shading
