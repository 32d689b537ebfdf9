// Test support: a stand-in host with the built module loaded, a document with a standard material,
// Korvelin Shaders made the way the host makes them, and short ways to prepare, sample and release
// one and to read the render record the module keeps (its two private noise shaders).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/abi/kh_gradient.h"
#include "source/korvelin.h"
#include "standin/materials/ids.h"
#include "standin/materials/material.h"
#include "standin/materials/shader.h"
#include "standin/shading/gradient.h"
#include "tests/support/loaded_host.h"

namespace korvelin::test {

using standin::Vec3;
using standin::scene::Node;

static_assert(kShaderType == KORVELIN_SHADER_ID);

// The module's gradient data as stored in a container (the custom type the host registers).
using StoredGradient = standin::scene::CustomOf<standin::shading::Gradient, KH_CUSTOM_GRADIENT>;

// The loaded host with short ways to make, prepare, sample and release Korvelin Shaders.
struct ShaderHost : LoadedHost {
  using LoadedHost::LoadedHost;

  // A new standard material in the document.
  Node* material() {
    return document.materials().insertChild(host.kinds().create(standin::materials::kStandardMaterial));
  }
  // A new Korvelin Shader at the end of `owner`'s shader list (a material or a shader).
  Node* shaderIn(Node& owner) {
    auto made = host.kinds().create(kShaderType);
    EXPECT_NE(made, nullptr);
    return made ? owner.insertChild(std::move(made)) : nullptr;
  }
  // A Korvelin Shader in a new material.
  Node* shader() {
    Node* m = material();
    return m ? shaderIn(*m) : nullptr;
  }

  int32_t prepare(Node& shader) {
    KhRenderSetup setup{sizeof(KhRenderSetup), reinterpret_cast<KhDocument*>(&document), 0.0, 64, 64};
    return standin::materials::prepareShader(shader, &setup);
  }
  void release(Node& shader) { standin::materials::releaseShader(shader); }
  Vec3 sample(const Node& shader, const Vec3& p) {
    return standin::materials::sampleShader(shader, standin::materials::makeSample(p));
  }
};

// A copy of the render record the module keeps in the instance behind a Korvelin Shader node (its
// members are public). Read without the undefined-behaviour sanitizer's dynamic type check: the
// class's type information stays hidden inside the module file.
struct RenderRecord {
  KhNode* noise1 = nullptr;
  KhNode* noise2 = nullptr;
  int32_t noise1InitCount = 0;
  int32_t noise2InitCount = 0;
  bool noisesCreated = false;
  double noise2Scale = 0.0;
  const KhGradient* colourGradient = nullptr;
};

__attribute__((no_sanitize("vptr"))) inline RenderRecord record(const Node& shader) {
  const auto* k = static_cast<const KorvelinShader*>(static_cast<const host::NodePlugin*>(shader.instance()));
  return {k->noise1, k->noise2, k->noise1InitCount, k->noise2InitCount, k->noisesCreated, k->noise2Scale,
          k->colourGradient};
}
inline Node* asNode(KhNode* n) { return reinterpret_cast<Node*>(n); }

// The gradient stored under `id`, or null.
inline const standin::shading::Gradient* storedGradient(const Node& n, int32_t id) {
  const standin::scene::CustomData* c = n.params().getCustom(id);
  const auto* g = dynamic_cast<const StoredGradient*>(c);
  return g ? &g->value() : nullptr;
}

// Stores a gradient of the given knots (linear, brightness 1, bias 0.5) under `id`.
inline void storeGradient(Node& n, int32_t id, std::initializer_list<std::pair<double, Vec3>> knots,
                          int32_t interpolation = standin::shading::kGradientLinear) {
  standin::shading::Gradient g;
  for (const auto& [position, colour] : knots) {
    standin::shading::GradientKnot k;
    k.position = position;
    k.colour = colour;
    k.interpolation = interpolation;
    g.insertKnot(k);
  }
  n.params().setCustom(id, std::make_unique<StoredGradient>(std::move(g)));
}

// Makes a prepared host noise shader sample the constant `v` (0..1): an unknown kind samples 0, and
// the clip (0 − (−v)) / 1 maps that to exactly v. Prepares it once more (the module's release frees
// the node with whatever preparations it holds).
inline void forceNoise(KhNode* noise, double v) {
  ASSERT_NE(noise, nullptr);
  Node& n = *asNode(noise);
  n.params().setInt32(standin::materials::kNoiseType, 0);
  n.params().setFloat(standin::materials::kNoiseLowClip, -v);
  n.params().setFloat(standin::materials::kNoiseHighClip, 1.0 - v);
  ASSERT_EQ(standin::materials::prepareShader(n, nullptr), 0);
}

}  // namespace korvelin::test
