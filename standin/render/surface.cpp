/*
 * Dresses a RenderMesh with a scene material by giving it shading callbacks. applyMaterial() has
 * prepareLook() pick and prepare the shaders of the enabled channels, then wraps them in closures
 * that the render threads call at each hit. Bump and displacement both end up as height layers
 * that only tilt the normal; no point moves. The closures hold plain shader pointers, so the nodes
 * and the PreparedShaders that prepared them must outlive the mesh's last render.
 */
#include "standin/render/surface.h"

#include <algorithm>
#include <mutex>
#include <cmath>
#include <limits>

#include "standin/materials/ids.h"
#include "standin/materials/material.h"
#include "standin/materials/shader.h"

namespace standin::render {
namespace {

image::Rgb toRgb(const Vec3& c) { return {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)}; }

}  // namespace

// One mutex serves every PreparedShaders object, so preparing and releasing never overlap between
// them. It is not recursive: a thread holding it must not call prepare() or destroy a
// PreparedShaders.
std::mutex& shaderPreparationMutex() {
  static std::mutex m;
  return m;
}

PreparedShaders::~PreparedShaders() {
  const std::lock_guard<std::mutex> lock(shaderPreparationMutex());
  // Released in reverse order of preparation.
  for (auto it = prepared_.rbegin(); it != prepared_.rend(); ++it) materials::releaseShader(**it);
}

int32_t PreparedShaders::prepare(scene::Node& shader, const KhRenderSetup& setup) {
  // The list is read and grown under the lock too: one PreparedShaders may serve several renders
  // that dress their meshes at once.
  const std::lock_guard<std::mutex> lock(shaderPreparationMutex());
  // A node already listed is not prepared again, so it is released just once. A failed one is not
  // listed: it gets no release, and a later call tries it again.
  if (std::find(prepared_.begin(), prepared_.end(), &shader) != prepared_.end()) return 0;
  const int32_t code = materials::prepareShader(shader, &setup);
  if (code == 0) prepared_.push_back(&shader);
  return code;
}

// Gives a thousandth of the bounding box diagonal, in object space: points (0, 0, 0) and (3, 4, 0)
// give 0.005. Empty, coincident or non-finite extents fall back to 1e-6, so the result can be
// divided by.
double reliefStep(const std::vector<Vec3>& points) {
  if (points.empty()) return 1e-6;
  Vec3 lo = points.front(), hi = points.front();
  for (const Vec3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const Vec3 d = hi - lo;
  const double diagonal = std::sqrt(dot(d, d));
  return std::isfinite(diagonal) && diagonal > 0.0 ? 1e-3 * diagonal : 1e-6;
}

double reliefHeight(const std::vector<ReliefLayer>& relief, const Vec3& p, const Vec3& n, int32_t thread) {
  const KhSample sample = materials::makeSample(p, n, 0.0, thread);
  double h = 0.0;
  for (const ReliefLayer& r : relief) {
    const Vec3 c = materials::sampleShader(*r.shader, sample);
    // The channel mean scales the layer's height: a grey of 0.5 at height 2 adds 1.
    h += r.height * (c.x + c.y + c.z) / 3.0;
  }
  return h;
}

// Returns an empty string on success. After an error the look may be half filled and should not be
// used.
std::string prepareLook(const scene::Node& material, PreparedShaders& shaders, const KhRenderSetup& setup,
                        MaterialLook& look) {
  look = MaterialLook{};
  // A channel's shader when the channel is on; null otherwise.
  const auto channelShader = [&](int32_t channel) -> scene::Node* {
    return materials::channelEnabled(material, channel) ? materials::channelShader(material, channel) : nullptr;
  };
  const auto prepare = [&](scene::Node& shader, const char* channel) -> std::string {
    const int32_t code = shaders.prepare(shader, setup);
    if (code == 0) return "";
    return "material \"" + material.name() + "\": its " + channel + " shader \"" + shader.name() +
           "\" failed to prepare (code " + std::to_string(code) + ")";
  };
  look.plainColour = materials::materialColour(material);
  if (scene::Node* colour = channelShader(materials::kChannelColour)) {
    if (std::string e = prepare(*colour, "colour"); !e.empty()) return e;
    look.colourShader = colour;
  }
  const struct {
    int32_t channel, heightId;
    double fallback;
    const char* name;
  } channels[] = {
      {materials::kChannelBump, materials::kMaterialBumpStrength, 1.0, "bump"},
      {materials::kChannelDisplacement, materials::kMaterialDisplacementHeight, 2.0, "displacement"},
  };
  for (const auto& c : channels) {
    scene::Node* shader = channelShader(c.channel);
    if (shader == nullptr) continue;
    const double height = material.params().getFloat(c.heightId, c.fallback);
    // Checked before preparing, so a layer without effect cannot fail the material.
    if (!std::isfinite(height) || height == 0.0) continue;
    if (std::string e = prepare(*shader, c.name); !e.empty()) return e;
    look.relief.push_back({shader, height});
  }
  return "";
}

std::string applyMaterial(RenderMesh& mesh, const scene::Node& material, PreparedShaders& shaders,
                          const KhRenderSetup& setup, double step) {
  MaterialLook look;
  // Returning here leaves the mesh untouched on an error.
  if (std::string e = prepareLook(material, shaders, setup, look); !e.empty()) return e;
  if (const scene::Node* s = look.colourShader) {
    // The thread index is passed on because render threads run this concurrently.
    mesh.shade = [s](const ShadePoint& hit) {
      return toRgb(materials::sampleShader(*s, materials::makeSample(hit.objectPosition, hit.objectNormal, 0.0,
                                                                     hit.threadIndex)));
    };
  } else {
    const image::Rgb c = toRgb(look.plainColour);
    mesh.shade = [c](const ShadePoint&) { return c; };
  }
  if (look.relief.empty()) return "";

  // The step is a divisor below; zero, negative, NaN and infinite values are replaced.
  const double d = step > 0.0 && std::isfinite(step) ? step : 1e-6;
  mesh.shadingNormal = [relief = std::move(look.relief), d](const ShadePoint& hit) {
    const Vec3 n = normalize(hit.objectNormal);
    // Two tangents: the axis least along n, made perpendicular, and the third direction.
    const Vec3 axis = std::fabs(n.x) < std::fabs(n.y) ? (std::fabs(n.x) < std::fabs(n.z) ? Vec3{1, 0, 0} : Vec3{0, 0, 1})
                                                      : (std::fabs(n.y) < std::fabs(n.z) ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
    // The chosen axis is never parallel to n, so this cross product cannot vanish.
    const Vec3 t1 = normalize(cross(n, axis));
    const Vec3 t2 = cross(n, t1);
    const Vec3& p = hit.objectPosition;
    // Forward differences cost three samples of every layer per hit, all taken with the same
    // normal so that only the position varies.
    const double h0 = reliefHeight(relief, p, n, hit.threadIndex);
    const double h1 = reliefHeight(relief, p + t1 * d, n, hit.threadIndex);
    const double h2 = reliefHeight(relief, p + t2 * d, n, hit.threadIndex);
    // The surface p + h n has the normal n − ∇h (to first order in the slope).
    return n - t1 * ((h1 - h0) / d) - t2 * ((h2 - h0) / d);
  };
  return "";
}

}  // namespace standin::render
