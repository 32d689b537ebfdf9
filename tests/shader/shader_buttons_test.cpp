// The Korvelin Shader's buttons and its enabling, through the real boundary: the buttons pressed as
// the interface presses them, on a standard material whose bump or displacement channel holds
// nothing, a Korvelin Shader (the pressed one itself included), or layer shaders with or without
// one; on a shader that no material owns; and the About button.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/abi/kh_description.h"
#include "host/abi/kh_shading.h"
#include <cstddef>
#include "standin/descriptions/description.h"
#include "standin/descriptions/request.h"
#include "standin/materials/layer_shader.h"
#include "tests/shader/shader_fixture.h"

namespace korvelin::test {
namespace {

namespace m = standin::materials;
using standin::scene::Container;

// Presses buttons on Korvelin Shader nodes, asks whether controls are enabled, and compares the
// nodes with what was recorded before. A typical test builds a ShaderHost, places shaders in a
// material, links one in a channel if the case needs it, copies the parameters, presses, and then
// checks the parameters, the child list, the channel link and its switch. The copies have to be
// taken before the press, because the press edits the same containers in place. Pressing and
// enabling are separate questions: a press is delivered even where the enabling query answers no,
// and several tests rely on that.
bool press(Node& node, int32_t id) {
  return standin::descriptions::pressControl(node, standin::descriptions::descId(id, KH_DTYPE_BUTTON));
}
// Asks with the bare id, without the button type that press() adds, so the same helper also serves
// gradients and numeric parameters.
bool enabled(Node& node, int32_t id) { return standin::descriptions::isEnabled(node, standin::descriptions::descId(id)); }

// Lists the direct children in order, so one comparison checks identity, order and number
// together. Shaders nested in a layer shader do not appear. The pointers own nothing: after a
// press that removes a child, an older list may still be compared but not dereferenced.
std::vector<const Node*> shaderList(const Node& owner) {
  std::vector<const Node*> r;
  for (const auto& c : owner.children()) r.push_back(c.get());
  return r;
}

// The eight parameters a copy takes over, and one it keeps.
constexpr int32_t kCopied[] = {SHADER_NOISE2_TYPE,  SHADER_NOISE2_SCALE, SHADER_NOISE2_SEED,      SHADER_NOISE1_VARIANT,
                               SHADER_NOISE1_SCALE, SHADER_NOISE1_LOW,   SHADER_NOISE1_THRESHOLD, SHADER_NOISE1_SEED};

// Gives a shader settings that differ from the defaults in every copied parameter and in brightness.
void customise(Node& s, int32_t salt) {
  // The salt keeps two shaders apart: salt 1 gives type 21, scale 4.0 and seed 101, salt 4 gives
  // type 24, scale 7.0 and seed 104.
  s.params().setInt32(SHADER_NOISE2_TYPE, 20 + salt);
  s.params().setFloat(SHADER_NOISE2_SCALE, 3.0 + salt);
  s.params().setInt32(SHADER_NOISE2_SEED, 100 + salt);
  // The variant is 1 for every salt, so it differs from the default but not between two customised
  // shaders.
  s.params().setInt32(SHADER_NOISE1_VARIANT, 1);
  s.params().setFloat(SHADER_NOISE1_SCALE, 5.0 + salt);
  s.params().setFloat(SHADER_NOISE1_LOW, 0.1 * salt);
  s.params().setFloat(SHADER_NOISE1_THRESHOLD, 0.5 + 0.01 * salt);
  s.params().setInt32(SHADER_NOISE1_SEED, 7 + salt);
  // Brightness is not in kCopied. It shows whether a copy into an existing shader stops at the
  // eight noise parameters.
  s.params().setFloat(SHADER_BRIGHTNESS, 0.05 * salt);
}

// Ties a copy button to the material side it acts on: the channel id that channelShader() takes,
// and the ids of the material parameters that hold the channel's link and its on switch.
struct Channel {
  const char* name;
  int32_t button, channel, link, onSwitch;
};
// Tests that loop over this table build a new host for each row, so a press for one channel leaves
// nothing behind for the other.
const Channel kChannels[] = {
    {"bump", SHADER_COPY_TO_BUMP, m::kChannelBump, m::kMaterialBumpShader, m::kMaterialBumpSwitch},
    {"displacement", SHADER_COPY_TO_DISPLACEMENT, m::kChannelDisplacement, m::kMaterialDisplacementShader,
     m::kMaterialDisplacementSwitch},
};

// With nothing linked in the channel, the press has to create the copy, insert it, link it and
// turn the channel on. The checks follow these effects one by one.
TEST(ShaderButtons, AnEmptyChannelGetsAGreyCopyAtTheHeadOfTheShaderList) {
  for (const Channel& ch : kChannels) {
    SCOPED_TRACE(ch.name);
    ShaderHost h;
    Node* material = h.material();
    Node* shader = h.shaderIn(*material);
    ASSERT_NE(shader, nullptr);
    customise(*shader, 2);
    // A copy by value, not a reference: it serves both as the base of the expected copy and as
    // proof that the pressed shader did not change.
    const Container original = shader->params();
    press(*shader, ch.button);

    Node* copy = m::channelShader(*material, ch.channel);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shader);
    EXPECT_EQ(copy->type(), kShaderType);
    // The whole list is compared, so a copy appended at the end or a second copy would fail as
    // well.
    EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{copy, shader}));
    EXPECT_EQ(material->params().getInt32(ch.onSwitch), 1);
    EXPECT_EQ(copy->params().getInt32(SHADER_MODE), SHADER_MODE_GREY);
    Container expected = original;
    expected.setInt32(SHADER_MODE, SHADER_MODE_GREY);
    EXPECT_TRUE(copy->params() == expected) << "a copy of every parameter, in grey mode";
    EXPECT_TRUE(shader->params() == original) << "the original is unchanged";
    // Only a lower bound: the press must notify the material, but how many times is left open.
    EXPECT_GE(m::materialUpdates(*material), 1);
    EXPECT_FALSE(h.host.ui().refreshes.empty());
  }
}

TEST(ShaderButtons, ACopyInTheChannelTakesOverTheEightNoiseParametersOnly) {
  for (const Channel& ch : kChannels) {
    SCOPED_TRACE(ch.name);
    ShaderHost h;
    Node* material = h.material();
    Node* shader = h.shaderIn(*material);
    Node* existing = h.shaderIn(*material);
    // Different salts make a parameter that was not taken over visible: the noise seed, for
    // example, is 101 in the pressed shader and 104 in the existing one.
    customise(*shader, 1);
    customise(*existing, 4);
    existing->params().setFloat(SHADER_CONTRAST, 0.7);
    // Writes only the link and leaves the channel's switch alone, so the switch value of 1 checked
    // below comes from the press.
    material->params().setLink(ch.link, standin::scene::Link{existing->uid()});
    const Container before = existing->params();
    press(*shader, ch.button);

    EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{shader, existing})) << "no new shader";
    EXPECT_EQ(m::channelShader(*material, ch.channel), existing);
    EXPECT_EQ(material->params().getInt32(ch.onSwitch), 1);
    // The expectation has three sources: the existing shader's state before the press, grey mode,
    // and the eight values read from the pressed shader. Comparing whole containers also catches a
    // parameter changed by mistake.
    Container expected = before;
    expected.setInt32(SHADER_MODE, SHADER_MODE_GREY);
    // find() is dereferenced without a check, which holds because customise() has stored all eight
    // parameters in the pressed shader.
    for (int32_t id : kCopied) expected.set(id, *shader->params().find(id));
    EXPECT_TRUE(existing->params() == expected);
    // The existing shader had salt 4, so its brightness is 0.05 * 4 = 0.2, while the pressed
    // shader has 0.05. Multiplying by a power of two does not round here, so exact comparison
    // works.
    EXPECT_EQ(existing->params().getFloat(SHADER_BRIGHTNESS), 0.2) << "kept";
    EXPECT_EQ(existing->params().getFloat(SHADER_CONTRAST), 0.7) << "kept";
  }
}

// A bump channel holding a layer shader: what the button finds in it.
struct LayerCase {
  const char* name;
  // Builds the layer shader's content; answers the Korvelin Shader it holds, or null.
  std::function<Node*(ShaderHost&, Node& layer)> build;
};

// Works in two steps: the layer shader first takes the noise shader as its child, which gives it
// an owner, and then gets a shader layer for it. The returned pointer stays owned by the layer
// shader.
Node* addNoiseLayer(ShaderHost& h, Node& layer) {
  Node* noise = layer.insertChild(h.host.kinds().create(m::kNoiseShader));
  m::addShaderLayer(layer, *noise);
  return noise;
}

// The builder's answer selects the expectation: a pointer means that this shader is updated in
// place and the layer shader stays, null means that the layer shader gives way to a new copy.
TEST(ShaderButtons, ALayerShaderInTheChannelIsSearchedForACopy) {
  const LayerCase cases[] = {
      {"no Korvelin Shader: the layer shader is replaced",
       [](ShaderHost& h, Node& layer) -> Node* {
         // One colour layer and one layer with a foreign shader: neither counts as a copy, so the
         // search has to end without a result.
         m::addColourLayer(layer, {1, 0, 0});
         addNoiseLayer(h, layer);
         return nullptr;
       }},
      {"no layers at all: replaced", [](ShaderHost&, Node&) -> Node* { return nullptr; }},
      {"a Korvelin Shader in a later shader layer",
       [](ShaderHost& h, Node& layer) -> Node* {
         // The two layers in front make sure that the search goes on past a layer without a shader
         // and one with a foreign shader.
         m::addColourLayer(layer, {1, 0, 0});
         addNoiseLayer(h, layer);
         Node* k = h.shaderIn(layer);
         m::addShaderLayer(layer, *k);
         return k;
       }},
      {"a Korvelin Shader in a nested layer shader",
       [](ShaderHost& h, Node& layer) -> Node* {
         // Both levels begin with a noise layer, so the search must enter the inner layer shader
         // and also continue beyond its first layer.
         addNoiseLayer(h, layer);
         Node* inner = layer.insertChild(h.host.kinds().create(m::kLayerShader));
         m::addShaderLayer(layer, *inner);
         addNoiseLayer(h, *inner);
         Node* k = h.shaderIn(*inner);
         m::addShaderLayer(*inner, *k);
         return k;
       }},
      {"a shader layer whose link is gone, then a Korvelin Shader",
       [](ShaderHost& h, Node& layer) -> Node* {
         m::ShaderLayer& broken = m::layersOf(layer)->addLayer(m::kLayerKindShader);
         // A uid that the test gives to no node, so the link resolves to nothing. The search has
         // to skip this layer and still reach the one after it.
         broken.params.setLink(m::kLayerShaderLink, standin::scene::Link{987654321});
         Node* k = h.shaderIn(layer);
         m::addShaderLayer(layer, *k);
         return k;
       }},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* material = h.material();
    Node* shader = h.shaderIn(*material);
    customise(*shader, 3);
    Node* layer = material->insertChild(h.host.kinds().create(m::kLayerShader));
    Node* inside = c.build(h, *layer);
    material->params().setLink(m::kMaterialBumpShader, standin::scene::Link{layer->uid()});
    // Read before the press, which may free the layer shader. Afterwards findByUid() can tell
    // whether the node still exists without touching the old pointer.
    const uint64_t layerUid = layer->uid();
    press(*shader, SHADER_COPY_TO_BUMP);

    if (inside != nullptr) {
      EXPECT_EQ(h.document.findByUid(layerUid), layer) << "the layer shader stays";
      EXPECT_EQ(m::channelShader(*material, m::kChannelBump), layer) << "the channel still links it";
      EXPECT_EQ(inside->params().getInt32(SHADER_MODE), SHADER_MODE_GREY);
      // The values are compared with the pressed shader's as they are now, one id at a time, and
      // the id is printed on failure.
      for (int32_t id : kCopied) EXPECT_TRUE(*inside->params().find(id) == *shader->params().find(id)) << id;
      // The two are the pressed shader and the layer shader. The updated shader lies deeper and is
      // not counted, so a third entry would be an unwanted copy.
      EXPECT_EQ(shaderList(*material).size(), 2u);
    } else {
      // From here on `layer` points to a freed node and must not be used. Only its saved uid is.
      EXPECT_EQ(h.document.findByUid(layerUid), nullptr) << "the layer shader is gone";
      Node* copy = m::channelShader(*material, m::kChannelBump);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->type(), kShaderType);
      EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{copy, shader}));
      EXPECT_EQ(copy->params().getInt32(SHADER_MODE), SHADER_MODE_GREY);
    }
    EXPECT_EQ(material->params().getInt32(m::kMaterialBumpSwitch), 1);
  }
}

// The plain counterpart of the layer shader case: the foreign shader is linked directly, and it
// has to leave the document, not just the channel.
TEST(ShaderButtons, AForeignShaderInTheChannelIsReplaced) {
  ShaderHost h;
  Node* material = h.material();
  Node* shader = h.shaderIn(*material);
  Node* noise = material->insertChild(h.host.kinds().create(m::kNoiseShader));
  const uint64_t noiseUid = noise->uid();
  material->params().setLink(m::kMaterialDisplacementShader, standin::scene::Link{noiseUid});
  press(*shader, SHADER_COPY_TO_DISPLACEMENT);
  EXPECT_EQ(h.document.findByUid(noiseUid), nullptr);
  Node* copy = m::channelShader(*material, m::kChannelDisplacement);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), kShaderType);
  // Two entries prove both halves of the exchange: the noise shader is no longer a child of the
  // material, and the copy stands in front of the pressed shader.
  EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{copy, shader}));
}

// A Korvelin Shader that sits inside a layer shader (at one or two levels) belongs to the material
// that holds the layer shader: that material's channels decide its buttons, and its copies go there.
TEST(ShaderButtons, AShaderInsideALayerShaderBelongsToTheMaterial) {
  struct Case {
    const char* name;
    int32_t channel;  // the channel that links the outer layer shader
    int depth;        // layer shaders around the Korvelin Shader
    bool enabled;     // both buttons
  };
  // One flag covers both buttons, so a shader used in the displacement channel is expected to have
  // its bump button off as well. The colour channel does not count, however deep the shader lies.
  const Case cases[] = {
      {"colour channel, one layer shader", m::kChannelColour, 1, true},
      {"colour channel, nested layer shaders", m::kChannelColour, 2, true},
      {"bump channel, one layer shader", m::kChannelBump, 1, false},
      {"bump channel, nested layer shaders", m::kChannelBump, 2, false},
      {"displacement channel, one layer shader", m::kChannelDisplacement, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* material = h.material();
    Node* outer = material->insertChild(h.host.kinds().create(m::kLayerShader));
    Node* holder = outer;
    // Depth 1 skips the loop and the outer layer shader itself is the holder. Depth 2 runs it once
    // and moves the holder one level down.
    for (int d = 1; d < c.depth; ++d) {
      Node* inner = holder->insertChild(h.host.kinds().create(m::kLayerShader));
      m::addShaderLayer(*holder, *inner);
      holder = inner;
    }
    addNoiseLayer(h, *holder);
    Node* shader = h.shaderIn(*holder);
    ASSERT_NE(shader, nullptr);
    m::addShaderLayer(*holder, *shader);
    ASSERT_TRUE(m::setChannelShader(*material, c.channel, *outer));
    customise(*shader, 2);
    const Container original = shader->params();

    // Has to be asked before the press, which puts a shader into the bump channel or changes the
    // one already used there.
    EXPECT_EQ(enabled(*shader, SHADER_COPY_TO_BUMP), c.enabled);
    EXPECT_EQ(enabled(*shader, SHADER_COPY_TO_DISPLACEMENT), c.enabled);

    // The interface sends the press whether or not the button is enabled.
    press(*shader, SHADER_COPY_TO_BUMP);
    EXPECT_EQ(material->params().getInt32(m::kMaterialBumpSwitch), 1);
    EXPECT_GE(m::materialUpdates(*material), 1);
    // The branch depends on the channel, not on the enabled flag. In the displacement case the
    // buttons are off, yet the bump channel is empty, so the press still makes a new copy.
    if (c.channel == m::kChannelBump) {
      // The shader is the bump channel's copy itself: it turns grey in place, nothing is added.
      EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{outer}));
      EXPECT_EQ(m::channelShader(*material, m::kChannelBump), outer);
      Container expected = original;
      expected.setInt32(SHADER_MODE, SHADER_MODE_GREY);
      EXPECT_TRUE(shader->params() == expected);
    } else {
      // A grey copy lands at the head of the material's own shader list and in its bump channel.
      Node* copy = m::channelShader(*material, m::kChannelBump);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->type(), kShaderType);
      // The original's holder is a layer shader, the copy's is the material: the copy goes to the
      // owner of the channel, not next to the original.
      EXPECT_EQ(copy->holder(), material);
      EXPECT_EQ(shaderList(*material).front(), copy);
      Container expected = original;
      expected.setInt32(SHADER_MODE, SHADER_MODE_GREY);
      EXPECT_TRUE(copy->params() == expected);
      EXPECT_TRUE(shader->params() == original) << "the original is unchanged";
      EXPECT_FALSE(enabled(*copy, SHADER_COPY_TO_BUMP)) << "the copy sits in the bump channel";
    }
  }
}

// Without the host's owner-material call the shader has no material: the buttons do nothing.
TEST(ShaderButtons, WithoutTheOwnerMaterialCallTheButtonsDoNothing) {
  standin::plugins::HostOptions o = quietHost();
  // The offset of owner_material used as the table's size makes the table end just before that
  // entry, so the module finds the call absent while the entries in front of it remain.
  o.tableSizes[KH_TABLE_SHADING] = static_cast<uint32_t>(offsetof(KhShadingTable, owner_material));
  ShaderHost h(o);
  Node* material = h.material();
  Node* shader = h.shaderIn(*material);
  ASSERT_NE(shader, nullptr);
  press(*shader, SHADER_COPY_TO_BUMP);
  EXPECT_EQ(m::channelShader(*material, m::kChannelBump), nullptr);
  EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{shader}));
  // The switch is checked too, because a press that gave up halfway could turn the channel on
  // without linking anything.
  EXPECT_EQ(material->params().getInt32(m::kMaterialBumpSwitch), 0);
}

// Message 18 for a copy button arrives for the shader that is itself the channel's shader (its
// button shows disabled, but the message comes all the same): it is its own target, switches to
// grey mode and copies its noise parameters onto itself; no shader is added or removed.
TEST(ShaderButtons, TheChannelsOwnShaderIsItsOwnTarget) {
  for (const Channel& ch : kChannels) {
    SCOPED_TRACE(ch.name);
    ShaderHost h;
    Node* material = h.material();
    // Created first, so it stands at the head of the list. An implementation that took the first
    // Korvelin Shader it met, not the linked one, would change this one and fail below.
    Node* other = h.shaderIn(*material);
    Node* shader = h.shaderIn(*material);
    customise(*shader, 5);
    ASSERT_TRUE(m::setChannelShader(*material, ch.channel, *shader));
    // Copying the noise parameters onto themselves must leave them alone, so the mode is the
    // single difference allowed.
    Container expected = shader->params();
    expected.setInt32(SHADER_MODE, SHADER_MODE_GREY);
    EXPECT_TRUE(press(*shader, ch.button));

    EXPECT_TRUE(shader->params() == expected) << "grey mode, every other parameter as it was";
    EXPECT_EQ(m::channelShader(*material, ch.channel), shader);
    // The order is the one of creation: the shader is not moved to the head of the list, as a new
    // copy would be.
    EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{other, shader})) << "no copy";
    EXPECT_EQ(other->params().getInt32(SHADER_MODE), SHADER_MODE_COLOUR);
    EXPECT_EQ(material->params().getInt32(ch.onSwitch), 1);
    EXPECT_GE(m::materialUpdates(*material), 1);
  }
}

// Without a material above it the buttons change nothing: not the shader, not what holds it, and
// nothing is notified; the message still gets the default answer.
TEST(ShaderButtons, AShaderWithoutAnOwningMaterialIsLeftAsItIs) {
  struct Case {
    const char* name;
    // The shader to press (`loose` keeps one that no document holds).
    std::function<Node*(ShaderHost&, std::unique_ptr<Node>& loose)> make;
  };
  const Case cases[] = {
      {"in no document and no material",
       [](ShaderHost& h, std::unique_ptr<Node>& loose) {
         // The caller's pointer takes ownership, so the raw pointer returned here stays valid
         // until the end of the test case.
         loose = h.host.kinds().create(kShaderType);
         return loose.get();
       }},
      {"inside a layer shader that no material holds",
       [](ShaderHost& h, std::unique_ptr<Node>& loose) {
         // The layer shader is what `loose` keeps alive, and it owns the Korvelin Shader as its
         // child. There is a parent here, but no material above it.
         loose = h.host.kinds().create(m::kLayerShader);
         Node* k = h.shaderIn(*loose);
         m::addShaderLayer(*loose, *k);
         return k;
       }},
      {"at the top of the document's material list",
       [](ShaderHost& h, std::unique_ptr<Node>&) {
         // The document owns this one and `loose` stays empty. The shader has a parent, but that
         // parent is the material list and not a material.
         return h.document.materials().insertChild(h.host.kinds().create(kShaderType));
       }},
  };
  for (const Case& c : cases) {
    for (const Channel& ch : kChannels) {
      SCOPED_TRACE(std::string(c.name) + ", " + ch.name);
      ShaderHost h;
      // Declared after the host and therefore destroyed before it, so a loose node goes while the
      // host it came from still exists.
      std::unique_ptr<Node> loose;
      Node* shader = c.make(h, loose);
      ASSERT_NE(shader, nullptr);
      customise(*shader, 1);
      // Null for the shader that stands alone, in which case there is no list to compare. For the
      // others the holder's children are recorded before the press.
      const Node* holder = shader->parent();
      const std::vector<const Node*> held = holder ? shaderList(*holder) : std::vector<const Node*>{};
      const std::vector<const Node*> topMaterials = shaderList(h.document.materials());
      const Container before = shader->params();

      EXPECT_TRUE(press(*shader, ch.button));
      EXPECT_TRUE(shader->params() == before);
      if (holder != nullptr) {
        EXPECT_EQ(shaderList(*holder), held);
      }
      EXPECT_EQ(shaderList(h.document.materials()), topMaterials) << "nothing added to the document";
      EXPECT_TRUE(h.host.ui().refreshes.empty());
    }
  }
}

TEST(ShaderButtons, AboutShowsThreeLinesInAnOkBoxAndChangesNothing) {
  ShaderHost h;
  Node* material = h.material();
  Node* shader = h.shaderIn(*material);
  ASSERT_NE(shader, nullptr);
  const Container before = shader->params();
  EXPECT_TRUE(press(*shader, SHADER_ABOUT));
  const auto& boxes = h.host.ui().messageBoxes;
  // Stops the test unless there is exactly one box, since the lines below index into the list.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, 48);
  std::vector<std::string> lines;
  // Splits the text at line breaks. For the last line find() gives npos, the length becomes larger
  // than the rest, and substr() cuts it at the end. A trailing line break would add an empty
  // fourth line and fail the count.
  for (std::size_t from = 0;;) {
    const std::size_t end = boxes[0].text.find('\n', from);
    lines.push_back(boxes[0].text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << boxes[0].text;
  // "Korvelin Shader v1.0 for <host> 2026"
  EXPECT_EQ(lines[0].rfind("Korvelin Shader v1.0 for ", 0), 0u) << lines[0];
  // Together with the check of the beginning this leaves the host's name in between open. The
  // ending " 2026" has five characters.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 5), " 2026") << lines[0];
  for (const std::string& l : lines) EXPECT_FALSE(l.empty());
  EXPECT_TRUE(shader->params() == before);
  EXPECT_EQ(shaderList(*material), (std::vector<const Node*>{shader}));
  // Unlike the copy buttons, this one must not notify the material.
  EXPECT_EQ(m::materialUpdates(*material), 0);
  EXPECT_TRUE(h.host.ui().openedFiles.empty());
}

TEST(ShaderEnabling, TheModeChoosesWhichGradientIsEnabled) {
  struct Case {
    int32_t mode, id;
    bool expected;
  };
  // The two gradients swap with the mode. The turbulence mix follows the colour gradient, while
  // brightness in grey mode and the margin in colour mode are expected to be enabled.
  const Case cases[] = {
      {SHADER_MODE_COLOUR, SHADER_GREY_GRADIENT, false},  {SHADER_MODE_COLOUR, SHADER_COLOUR_GRADIENT, true},
      {SHADER_MODE_COLOUR, SHADER_TURBULENCE_MIX, true},  {SHADER_MODE_GREY, SHADER_GREY_GRADIENT, true},
      {SHADER_MODE_GREY, SHADER_COLOUR_GRADIENT, false},  {SHADER_MODE_GREY, SHADER_TURBULENCE_MIX, false},
      {SHADER_MODE_GREY, SHADER_BRIGHTNESS, true},        {SHADER_MODE_COLOUR, SHADER_MARGIN, true},
  };
  // One shader serves all rows. This works because each row stores its mode before it asks, so
  // nothing depends on the row before.
  ShaderHost h;
  Node* shader = h.shader();
  ASSERT_NE(shader, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " / " + std::to_string(c.id));
    shader->params().setInt32(SHADER_MODE, c.mode);
    EXPECT_EQ(enabled(*shader, c.id), c.expected);
  }
}

TEST(ShaderEnabling, TheButtonsNeedAKnownEngineAndAShaderThatIsInNoChannel) {
  struct Case {
    const char* name;
    int32_t engine;  // -1: none stored
    int32_t channel;  // the channel that links the shader itself; -1: none
    bool expected;
  };
  // The rows separate the two conditions: an unknown engine turns the buttons off without any
  // channel link, and a link in the bump or displacement channel turns them off with a known
  // engine.
  const Case cases[] = {
      {"no engine stored (the standard one)", -1, -1, true},
      {"the standard engine", 0, -1, true},
      {"the physical engine", 1023342, -1, true},
      {"another engine", 12345, -1, false},
      {"linked in the colour channel only", 0, m::kChannelColour, true},
      {"the shader is itself in the bump channel", 0, m::kChannelBump, false},
      {"the shader is itself in the displacement channel", 1023342, m::kChannelDisplacement, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderHost h;
    Node* material = h.material();
    Node* shader = h.shaderIn(*material);
    // With -1 nothing is written, so the first row tests a missing engine value and not a stored
    // 0, though both expect the same answer.
    if (c.engine >= 0) h.document.renderSettings().params().setInt32(m::kRenderEngine, c.engine);
    if (c.channel >= 0) {
      ASSERT_TRUE(m::setChannelShader(*material, c.channel, *shader));
    }
    // Both buttons share one expectation: being in the bump channel also turns the displacement
    // button off, and the other way round.
    EXPECT_EQ(enabled(*shader, SHADER_COPY_TO_BUMP), c.expected);
    EXPECT_EQ(enabled(*shader, SHADER_COPY_TO_DISPLACEMENT), c.expected);
  }

  // A shader in no document has no render settings to ask: the buttons are off.
  ShaderHost h;
  // Created but never inserted, so the node has no document. The unique_ptr owns it and, declared
  // after the host, releases it first.
  auto loose = h.host.kinds().create(kShaderType);
  ASSERT_NE(loose, nullptr);
  EXPECT_FALSE(enabled(*loose, SHADER_COPY_TO_BUMP));
}

}  // namespace
}  // namespace korvelin::test
