// Shaders of any kind, as the host drives them for a render: the host's noise and layer shaders,
// and plug-in shaders through their entry points (render_prepare, sample, render_release).
//
// A preparation must be matched by a release before the shader changes or goes; a node of another
// family, or a plug-in without the entry point, prepares successfully and samples black.
//
// Threads: prepareShader and releaseShader are [ui]; sampleShader is [render].
#pragma once

#include <cstdint>

#include "host/abi/kh_registration.h"
#include "standin/scene/node.h"
#include "standin/util/math.h"

namespace standin::materials {

// Prepares `shader` for a render with `setup` (may be null); 0 on success.
int32_t prepareShader(scene::Node& shader, const KhRenderSetup* setup);
// The colour of a prepared shader at one sample. [render]
Vec3 sampleShader(const scene::Node& shader, const KhSample& sample);
// Ends one preparation.
void releaseShader(scene::Node& shader);

// A sample record for point `p` with normal `n` (KhSample::size set).
KhSample makeSample(const Vec3& p, const Vec3& n = {}, double time = 0.0, int32_t thread = 0);

}  // namespace standin::materials
