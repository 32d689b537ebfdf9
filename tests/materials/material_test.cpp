// The standard material, the layer shader and the texture tag on their own: channel links and how
// they resolve, the shader list, layer walks and layer-shader sampling, the material of an object.
#include "standin/materials/material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "standin/materials/ids.h"
#include "standin/materials/kinds.h"
#include "standin/materials/layer_shader.h"
#include "standin/materials/noise_shader.h"
#include "standin/materials/shader.h"
#include "standin/scene/document.h"
#include "standin/scene/kinds.h"

namespace standin::materials {
namespace {

// Exercises materials, layer shaders, texture tags and the render engine setting directly on scene
// nodes, with no plugin host. The fixture registers the shading kinds plus a null object, and
// tests create nodes from those kinds and place them in its document or in a shader list. Shader
// lists are the child nodes of their owner, while channels and layers refer to shaders by link, so
// owning a shader and using it are separate steps. Sampling a layer shader gives black until it
// has been prepared, and a release undoes a preparation.
struct Fixture {
  Fixture() {
    addShadingKinds(kinds);
    scene::NodeKind null;
    null.type = 5140;
    null.name = "Null";
    kinds.add(std::move(null));
  }
  scene::Node* material() { return document.materials().insertChild(kinds.create(kStandardMaterial)); }
  // A noise shader that samples the constant `v` (an unknown kind is 0, the clip shifts it).
  std::unique_ptr<scene::Node> constantNoise(double v) {
    auto n = kinds.create(kNoiseShader);
    n->params().setInt32(kNoiseType, 0);
    // Raw noise 0 is clipped as (0 - low) / (high - low). With v = 0.25 the bounds are -0.25 and
    // 0.75, which gives 0.25 / 1 = 0.25 at any point.
    n->params().setFloat(kNoiseLowClip, -v);
    n->params().setFloat(kNoiseHighClip, 1.0 - v);
    return n;
  }
  std::vector<const scene::Node*> shaderList(const scene::Node& owner) {
    std::vector<const scene::Node*> r;
    for (const auto& c : owner.children()) r.push_back(c.get());
    return r;
  }
  scene::Kinds kinds;
  // Members are destroyed in reverse order, so the document and its nodes go before the kinds they
  // were created from.
  scene::Document document;
};

// Having a channel and having it switched on are separate questions: bump and displacement exist
// on a new material but start off. An id that is no channel, such as 1 or -1, answers false to
// both.
TEST(StandardMaterial, HasItsChannelsWithTheirSwitches) {
  Fixture f;
  scene::Node* m = f.material();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind().family, scene::Family::Material);
  struct Case {
    int32_t channel;
    bool has, on;
  };
  for (const Case& c : {Case{kChannelColour, true, true}, Case{kChannelBump, true, false},
                        Case{kChannelDisplacement, true, false}, Case{1, false, false}, Case{-1, false, false}}) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(hasChannel(*m, c.channel), c.has);
    EXPECT_EQ(channelEnabled(*m, c.channel), c.on);
  }
  m->params().setInt32(kMaterialBumpSwitch, 1);
  EXPECT_TRUE(channelEnabled(*m, kChannelBump));
  auto shader = f.kinds.create(kNoiseShader);
  EXPECT_FALSE(hasChannel(*shader, kChannelColour)) << "only a material has channels";
}

// A channel stores a link by uid, and channelShader looks the node up each time it is asked. An
// unset link, an unknown channel or a shader that has left the list gives null.
TEST(StandardMaterial, AChannelLinkResolvesInTheDocumentOrAmongTheMaterialsOwnShaders) {
  Fixture f;
  scene::Node* m = f.material();
  auto owned = f.kinds.create(kNoiseShader);
  // insertShader takes the owning pointer by reference and moves the shader into the list on
  // success. The returned raw pointer is the one to use from here on.
  scene::Node* s = insertShader(*m, owned, nullptr);
  ASSERT_NE(s, nullptr);
  // Setting the shader also turns the channel on; the switch checked on the next line was 0 in a
  // new material.
  ASSERT_TRUE(setChannelShader(*m, kChannelBump, *s));
  EXPECT_EQ(m->params().getInt32(kMaterialBumpSwitch), 1);
  EXPECT_EQ(channelShader(*m, kChannelBump), s);
  EXPECT_EQ(channelShader(*m, kChannelDisplacement), nullptr) << "unset";
  EXPECT_EQ(channelShader(*m, 1), nullptr) << "no such channel";

  // A link to a node elsewhere in the document resolves too.
  scene::Node* elsewhere = f.document.materials().insertChild(f.kinds.create(kLayerShader));
  m->params().setLink(kMaterialColourShader, scene::Link{elsewhere->uid()});
  EXPECT_EQ(channelShader(*m, kChannelColour), elsewhere);

  // A material in no document still finds the shaders of its own list, nested ones too.
  std::unique_ptr<scene::Node> loose = f.kinds.create(kStandardMaterial);
  auto layer = f.kinds.create(kLayerShader);
  scene::Node* layerNode = insertShader(*loose, layer, nullptr);
  auto inner = f.kinds.create(kNoiseShader);
  // The shader sits two levels down, inside the layer shader's own list, so the search has to
  // descend and not stop at the material's direct children.
  scene::Node* innerNode = insertShader(*layerNode, inner, nullptr);
  loose->params().setLink(kMaterialBumpShader, scene::Link{innerNode->uid()});
  EXPECT_EQ(channelShader(*loose, kChannelBump), innerNode);

  // A removed shader no longer resolves.
  std::unique_ptr<scene::Node> removed = removeShader(*s);
  // The caller now owns the shader, which stays alive in this pointer. The failing lookup below
  // therefore comes from its absence from the list, not from a destroyed node.
  ASSERT_EQ(removed.get(), s);
  EXPECT_EQ(s->holder(), nullptr);
  EXPECT_EQ(channelShader(*m, kChannelBump), nullptr);
}

// Without a predecessor a shader goes to the front, so inserting a and then b gives b, a.
// Inserting c after b gives b, c, a.
TEST(StandardMaterial, ShadersGoAtTheHeadOrAfterTheirPredecessor) {
  Fixture f;
  scene::Node* m = f.material();
  auto a = f.kinds.create(kNoiseShader);
  auto b = f.kinds.create(kNoiseShader);
  auto c = f.kinds.create(kNoiseShader);
  scene::Node* na = insertShader(*m, a, nullptr);
  scene::Node* nb = insertShader(*m, b, nullptr);
  ASSERT_NE(na, nullptr);
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(f.shaderList(*m), (std::vector<const scene::Node*>{nb, na})) << "each at the head";
  scene::Node* nc = insertShader(*m, c, nb);
  EXPECT_EQ(f.shaderList(*m), (std::vector<const scene::Node*>{nb, nc, na})) << "after its predecessor";

  struct Refusal {
    const char* name;
    std::function<bool()> attempt;
  };
  auto d = f.kinds.create(kNoiseShader);
  scene::Node* other = f.material();
  auto foreign = f.kinds.create(kNoiseShader);
  scene::Node* foreignNode = insertShader(*other, foreign, nullptr);
  scene::Node* object = f.document.objects().insertChild(f.kinds.create(5140));
  // All three attempts share the same shader d. Each refusal must leave the caller's pointer
  // untouched, or the next attempt would be made with an empty one and prove nothing.
  const Refusal refusals[] = {
      {"a predecessor in another list", [&] { return insertShader(*m, d, foreignNode) != nullptr; }},
      {"an object as owner", [&] { return insertShader(*object, d, nullptr) != nullptr; }},
      {"the document's material root", [&] { return insertShader(f.document.materials(), d, nullptr) != nullptr; }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(r.attempt());
    EXPECT_NE(d, nullptr) << "the caller keeps the shader";
  }
  // An empty pointer is refused with null as well, without touching the list.
  std::unique_ptr<scene::Node> empty;
  EXPECT_EQ(insertShader(*m, empty, nullptr), nullptr);
  // Removal applies to shader lists alone: the object is also a child node, but it stays under the
  // document's object root.
  EXPECT_EQ(removeShader(*object), nullptr) << "an object is in no shader list";
  EXPECT_EQ(object->holder(), &f.document.objects());
}

// The counter adds up over the calls, while the two flags hold just the latest one. After (true,
// false) and (false, true) the count is 2, preview is false and render is true.
TEST(StandardMaterial, UpdatesAreRecorded) {
  Fixture f;
  scene::Node* m = f.material();
  EXPECT_EQ(materialUpdates(*m), 0);
  updateMaterial(*m, true, false);
  updateMaterial(*m, false, true);
  EXPECT_EQ(materialUpdates(*m), 2);
  const auto* d = m->dataAs<MaterialData>();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->lastPreview);
  EXPECT_TRUE(d->lastRender);
}

// The first assignment creates a texture tag on the object, which is why the kinds are passed in.
// Later ones redirect the link of that tag, so the object does not collect tags.
TEST(TextureTag, PutsAMaterialOnAnObject) {
  Fixture f;
  scene::Node* m = f.material();
  scene::Node* object = f.document.objects().insertChild(f.kinds.create(5140));
  EXPECT_EQ(objectMaterial(*object), nullptr);
  ASSERT_TRUE(setObjectMaterial(f.kinds, *object, *m));
  EXPECT_EQ(objectMaterial(*object), m);
  scene::Node* second = f.material();
  ASSERT_TRUE(setObjectMaterial(f.kinds, *object, *second));
  EXPECT_EQ(object->tags().size(), 1u) << "the tag is reused";
  EXPECT_EQ(objectMaterial(*object), second);

  // A copy of the object outside the document resolves its tag in the document it names.
  auto copy = object->clone();
  // The copied tag keeps its link, but a loose copy has no document to look it up in. Passing the
  // document supplies one.
  EXPECT_EQ(objectMaterial(*copy), nullptr);
  EXPECT_EQ(objectMaterial(*copy, &f.document), second);
}

// A document that was given no engine reports the standard one, and an engine id written to the
// render settings is returned as stored.
TEST(RenderSettings, TheEngineDefaultsToTheStandardOne) {
  Fixture f;
  EXPECT_EQ(renderEngine(f.document), kRenderEngineStandard);
  f.document.renderSettings().params().setInt32(kRenderEngine, 1023342);
  EXPECT_EQ(renderEngine(f.document), 1023342);
}

// ---- the layer shader ----------------------------------------------------------------------

TEST(LayerShader, WalksItsLayersInOrder) {
  Fixture f;
  scene::Node* m = f.material();
  auto layerOwned = f.kinds.create(kLayerShader);
  scene::Node* layer = insertShader(*m, layerOwned, nullptr);
  auto noiseOwned = f.kinds.create(kNoiseShader);
  scene::Node* noise = insertShader(*layer, noiseOwned, nullptr);

  EXPECT_EQ(firstLayer(*layer), nullptr) << "a new layer shader has no layers";
  addColourLayer(*layer, {1, 0, 0});
  addShaderLayer(*layer, *noise);
  layersOf(*layer)->addLayer(7);  // a kind nothing here knows

  std::vector<int32_t> kinds;
  for (const ShaderLayer* l = firstLayer(*layer); l != nullptr; l = nextLayer(*l)) kinds.push_back(l->kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{kLayerKindColour, kLayerKindShader, 7}));
  const ShaderLayer* second = nextLayer(*firstLayer(*layer));
  EXPECT_EQ(layerShader(*layer, *second), noise);
  EXPECT_EQ(layerShader(*layer, *firstLayer(*layer)), nullptr) << "a colour layer holds no shader";

  // A noise shader carries no layer data, so adding a layer to it returns null and walking it ends
  // at once.
  EXPECT_EQ(addShaderLayer(*noise, *noise), nullptr) << "only a layer shader has layers";
  EXPECT_EQ(firstLayer(*noise), nullptr);

  // A copy has its own layers, walking the same way.
  auto copy = layer->clone();
  std::vector<int32_t> copied;
  for (const ShaderLayer* l = firstLayer(*copy); l != nullptr; l = nextLayer(*l)) copied.push_back(l->kind);
  EXPECT_EQ(copied, kinds);
  // Different addresses show that the clone does not share layer storage with its source.
  EXPECT_NE(firstLayer(*copy), firstLayer(*layer));
}

// Sampling returns the colour of the topmost usable layer, without blending. Noise over red gives
// the noise's 0.25 grey, red over noise gives red, and an unknown layer on top is passed over to
// reach the red below.
TEST(LayerShader, SamplesItsTopmostLayerAndPreparesWhatItHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> layers;  // bottom first: "colour", "noise", "unknown"
    Vec3 expected;
  };
  const Vec3 red{1, 0, 0};
  const Case cases[] = {
      {"empty", {}, {0, 0, 0}},
      {"a colour", {"colour"}, red},
      {"a shader over a colour", {"colour", "noise"}, {0.25, 0.25, 0.25}},
      {"a colour over a shader", {"noise", "colour"}, red},
      {"an unknown layer is skipped", {"colour", "unknown"}, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case keeps layers and preparation counts from carrying over.
    Fixture f;
    scene::Node* m = f.material();
    auto owned = f.kinds.create(kLayerShader);
    scene::Node* layer = insertShader(*m, owned, nullptr);
    auto noiseOwned = f.constantNoise(0.25);
    scene::Node* noise = insertShader(*layer, noiseOwned, nullptr);
    for (const std::string& kind : c.layers) {
      if (kind == "colour") addColourLayer(*layer, red);
      if (kind == "noise") addShaderLayer(*layer, *noise);
      if (kind == "unknown") layersOf(*layer)->addLayer(9);
    }
    const KhSample sample = makeSample({0.5, 0.5, 0.5});
    // Even a plain colour layer gives black here, so preparation matters for the layer shader
    // itself and not just for the shaders it links to.
    EXPECT_EQ(sampleShader(*layer, sample), Vec3()) << "unprepared";
    ASSERT_EQ(prepareShader(*layer, nullptr), 0);
    EXPECT_EQ(sampleShader(*layer, sample), c.expected);
    const bool holdsNoise = std::find(c.layers.begin(), c.layers.end(), "noise") != c.layers.end();
    // The noise shader is in the layer shader's list in every case, but it is prepared just when a
    // layer links to it.
    EXPECT_EQ(noisePreparations(*noise), holdsNoise ? 1 : 0);
    // The release passes down to the linked shaders, which brings the noise count back to 0.
    releaseShader(*layer);
    EXPECT_EQ(noisePreparations(*noise), 0);
    EXPECT_EQ(sampleShader(*layer, sample), Vec3());
  }
}

// Bottom to top, a holds b and itself, and b holds the noise and a. Preparing a goes through b to
// the noise once and skips both links back to a, which is already being prepared.
TEST(LayerShader, ACycleOfLinksEndsInsteadOfRecursingForever) {
  Fixture f;
  scene::Node* m = f.material();
  auto aOwned = f.kinds.create(kLayerShader);
  scene::Node* a = insertShader(*m, aOwned, nullptr);
  auto bOwned = f.kinds.create(kLayerShader);
  scene::Node* b = insertShader(*m, bOwned, nullptr);
  auto noiseOwned = f.constantNoise(0.5);
  // The noise lies in b's list, and b is a sibling of a. The link from a to b therefore leads to a
  // shader outside a's own list.
  scene::Node* noise = insertShader(*b, noiseOwned, nullptr);
  addShaderLayer(*a, *b);
  addShaderLayer(*b, *noise);
  addShaderLayer(*b, *a);  // b on top links back to a
  addShaderLayer(*a, *a);  // and a to itself

  ASSERT_EQ(prepareShader(*a, nullptr), 0) << "the links that close a cycle are skipped";
  EXPECT_EQ(noisePreparations(*noise), 1);
  // a's top layer (itself) and b's top layer (a) were not prepared: both fall through to the noise.
  EXPECT_EQ(sampleShader(*a, makeSample({})), Vec3(0.5, 0.5, 0.5));
  // The release has to end on the same cycle and undo the single noise preparation exactly once.
  releaseShader(*a);
  EXPECT_EQ(noisePreparations(*noise), 0);
}

}  // namespace
}  // namespace standin::materials
