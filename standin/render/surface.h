// A material's look in the preview: the colour channel gives the albedo (its shader, else the
// channel's colour), and relief tilts the shading normal. The bump channel's shader, when the
// channel is on, is a height field of strength "Bump Strength" (scene units per channel value of
// 1); the displacement channel is shown the same way, as bump of height "Displacement Height",
// since the preview does not move points. The normal is tilted by the height's slope, taken from
// value differences a small step apart along two tangents of the surface.
//
// Threads: applyMaterial and PreparedShaders may run on several threads at once (each preparation
// and release takes shaderPreparationMutex); the callbacks they install are [render].
#pragma once

#include <string>
#include <mutex>
#include <vector>

#include "host/abi/kh_registration.h"
#include "standin/render/render.h"
#include "standin/scene/node.h"

namespace standin::render {

// The shaders of one render, or of several renders that share preparations: each prepared once,
// released (newest first) when this goes. prepare may be called from several threads at once.
// Held while a shader is prepared or released: preparations and releases take turns, also when
// several documents render at once; whoever prepares a shader outside a PreparedShaders takes it.
std::mutex& shaderPreparationMutex();

class PreparedShaders {
 public:
  PreparedShaders() = default;
  PreparedShaders(const PreparedShaders&) = delete;
  PreparedShaders& operator=(const PreparedShaders&) = delete;
  ~PreparedShaders();
  // Prepares `shader` unless it is prepared already; the preparation's code (0 on success).
  int32_t prepare(scene::Node& shader, const KhRenderSetup& setup);

 private:
  std::vector<scene::Node*> prepared_;
};

// One height field of a material's relief: a channel's shader and the height (scene units) that a
// value of 1 stands for.
struct ReliefLayer {
  const scene::Node* shader = nullptr;
  double height = 0.0;
};

// What a material shows, its shaders prepared: the colour channel's shader (null: `plainColour`)
// and the relief layers (the bump channel's, then the displacement channel's; empty: no relief).
struct MaterialLook {
  const scene::Node* colourShader = nullptr;
  Vec3 plainColour;
  std::vector<ReliefLayer> relief;
};

// Finds the shaders of `material`'s colour, bump and displacement channels (each when the channel
// is on and, for relief, its height is finite and not 0) and prepares them in `shaders`. "" on
// success, else a message naming the channel and shader that failed to prepare. [ui]
std::string prepareLook(const scene::Node& material, PreparedShaders& shaders, const KhRenderSetup& setup,
                        MaterialLook& look);

// The summed height of `relief` at `p` with normal `n`, a shader's value being its colour's mean;
// may be non-finite when a shader's value is. [render]
double reliefHeight(const std::vector<ReliefLayer>& relief, const Vec3& p, const Vec3& n, int32_t thread);

// Sets `mesh.shade` and, when the material has relief, `mesh.shadingNormal` from `material`,
// preparing the shaders it uses in `shaders` (which must outlive the render). `step` is the
// distance in object space between the samples of a slope (> 0). "" on success, else a message
// naming the channel and shader that failed to prepare.
std::string applyMaterial(RenderMesh& mesh, const scene::Node& material, PreparedShaders& shaders,
                          const KhRenderSetup& setup, double step);

// A step suited to `points`: a thousandth of their bounding box's diagonal (1e-6 when that is 0).
double reliefStep(const std::vector<Vec3>& points);

}  // namespace standin::render
