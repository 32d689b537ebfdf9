/*
 * Computes the colour of a rock surface by multiplying two host noise shaders, looking the product
 * up in a gradient and grading the result. RenderPrepare copies the node's settings into members,
 * creates and prepares the noise shaders and finds the host services; Sample works from those
 * members and the sample point, and RenderRelease gives the noises back, so sampling belongs
 * between the two. Separately, Message passes the copy buttons to CopyToChannel, which updates or
 * inserts a grey-mode shader in the material, while Enabling uses IsInChannel and the render
 * engine to decide whether those buttons are available.
 */
#include "korvelin.h"

#include <algorithm>
#include <cmath>

#include "host/container.h"
#include "host/gradient.h"
#include "host/log.h"
#include "host/shading.h"
#include "host/string.h"
#include "host/ui.h"

namespace {

constexpr int32_t NOISE_SHADER = KH_SHADER_NOISE;
constexpr int32_t LAYER_SHADER = KH_SHADER_LAYER;
constexpr int32_t STANDARD_MATERIAL = KH_MATERIAL_STANDARD;

// Settings of the host's noise shader.
constexpr int32_t NOISE_TYPE = 1001;
constexpr int32_t NOISE_SCALE = 1002;
constexpr int32_t NOISE_OCTAVES = 1007;
constexpr int32_t NOISE_VECTOR_A = 1009;
constexpr int32_t NOISE_VECTOR_B = 1010;
constexpr int32_t NOISE_LOW_CLIP = 1013;
constexpr int32_t NOISE_HIGH_CLIP = 1014;
constexpr int32_t NOISE_SPACE = 1022;
constexpr int32_t NOISE_SEED = 1024;
constexpr int32_t NOISE_SPACE_VALUE = 2101;

constexpr int32_t RENDER_INFO_FLAGS = 16;
constexpr double COLOUR_LOW_END = 0.05;
// Saturation below this counts as grey in both conversions, which keeps rgbToHsv from dividing by
// a spread of zero or close to it.
constexpr double GREY_THRESHOLD = 0.001;

struct Knot {
  double position;
  host::Vector colour;
};

// A new gradient with two knots stored under `id`; left unwritten when no gradient can be made.
void writeDefaultGradient(const host::Container& bc, int32_t id, const host::Vector& low, const host::Vector& high) {
  const host::OwnedGradient gradient = host::OwnedGradient::Create();
  if (!gradient) return;
  host::OwnedData mode;
  mode.setInt32(0);
  gradient.SetData(KH_GRADIENT_DATA_MODE, mode.view());
  for (const Knot& k : {Knot{0.0, low}, Knot{1.0, high}}) {
    KhKnot knot{};
    knot.colour = k.colour;
    knot.brightness = 1.0;
    knot.position = k.position;
    knot.bias = 0.5;
    knot.index = 0;
    knot.interpolation = 2;
    gradient.InsertKnot(knot);
  }
  host::OwnedData value;
  if (value.setCustom(KH_CUSTOM_GRADIENT, gradient.get())) bc.setData(id, value.view());
}

struct Hsv {
  double h, s, v;
};

// Hue is scaled to 0..1. The largest component picks the formula, and a negative hue wraps round:
// (1, 0, 0.5) gives (0 - 0.5) / 1 = -0.5, then -0.0833, then 0.9167. A colour whose largest
// component is zero or less becomes black. A negative component beside a positive maximum gives a
// saturation above 1, which Sample clamps.
Hsv rgbToHsv(const host::Vector& c) {
  const double mx = std::max({c.x, c.y, c.z});
  const double mn = std::min({c.x, c.y, c.z});
  if (mx <= 0.0) return {0.0, 0.0, 0.0};
  const double s = 1.0 - mn / mx;
  if (s < GREY_THRESHOLD) return {0.0, 0.0, mn};
  const double d = mx - mn;
  double h;
  if (c.x == mx) {
    h = (c.y - c.z) / d;
  } else if (c.y == mx) {
    h = 2.0 + (c.z - c.x) / d;
  } else {
    h = 4.0 + (c.x - c.y) / d;
  }
  h = h / 6.0;
  if (h < 0.0) h += 1.0;
  return {h, s, mx};
}

// Inverse of rgbToHsv: the integer part of 6h selects the sector and the fraction blends inside
// it. For h = 0.25, s = 0.5, v = 0.8, 6h is 1.5, so sector 1 with p = 0.4 and q = 0.6 gives (0.6,
// 0.8, 0.4).
host::Vector hsvToRgb(const Hsv& c) {
  if (c.s < GREY_THRESHOLD) return {c.v, c.v, c.v};
  const double h6 = 6.0 * (c.h == 1.0 ? 0.0 : c.h);
  const double i = std::floor(h6);
  const double f = h6 - i;
  const double p = c.v * (1.0 - c.s);
  const double q = c.v * (1.0 - c.s * f);
  const double u = c.v * (1.0 - c.s * (1.0 - f));
  // The range is tested on the double first, because converting NaN or a value outside the range
  // of int is undefined; such hues fall into sector 0.
  const int sector = (i >= 0.0 && i < 6.0) ? static_cast<int>(i) : 0;
  switch (sector) {
    case 1: return {q, c.v, p};
    case 2: return {p, c.v, u};
    case 3: return {p, q, c.v};
    case 4: return {u, p, c.v};
    case 5: return {c.v, p, q};
    default: return {c.v, u, p};
  }
}

void setInt(const host::Node& n, int32_t id, int32_t v) {
  host::OwnedData d;
  d.setInt32(v);
  host::SetParameter(n, id, d.view());
}
void setFloat(const host::Node& n, int32_t id, double v) {
  host::OwnedData d;
  d.setFloat(v);
  host::SetParameter(n, id, d.view());
}
void setVector(const host::Node& n, int32_t id, const host::Vector& v) {
  host::OwnedData d;
  d.setVector(v);
  host::SetParameter(n, id, d.view());
}

}  // namespace

double Remap(double x, double a, double b, double c, double d) noexcept {
  // An interval of zero width (a margin of exactly one half) has no slope: it maps as the limit of
  // a shrinking interval does, a step from c to d at a, instead of dividing by zero.
  if (b == a) return x < a ? c : (x > a ? d : (c + d) * 0.5);
  // Slope of the line through (a, c) and (b, d). With a margin of 0.1 in colour mode, k = 0.95 /
  // 0.8 = 1.1875, so x = 0.5 gives 0.525 and x = 1 gives 1.11875, past the end of the gradient.
  const double k = (d - c) / (b - a);
  return (d - k * b) + k * x;
}

// ---- parameters ------------------------------------------------------------------------------

bool KorvelinShader::Initialise(host::Node node) noexcept {
  const host::Container bc = node.container();
  bc.setInt32(SHADER_MODE, SHADER_MODE_COLOUR);
  bc.setInt32(SHADER_NOISE1_VARIANT, 0);
  bc.setInt32(SHADER_NOISE1_SEED, 304);
  bc.setFloat(SHADER_NOISE1_SCALE, 4.0);
  bc.setFloat(SHADER_NOISE1_THRESHOLD, 0.85);
  bc.setFloat(SHADER_NOISE1_LOW, 0.25);
  bc.setInt32(SHADER_NOISE2_SEED, 665);
  bc.setFloat(SHADER_NOISE2_SCALE, 2.0);
  writeDefaultGradient(bc, SHADER_COLOUR_GRADIENT, {0.02, 0.02, 0.02}, {0.25, 0.25, 0.25});
  bc.setFloat(SHADER_TURBULENCE_MIX, 0.0);
  bc.setInt32(SHADER_NOISE2_TYPE, 8);
  bc.setFloat(SHADER_MARGIN, 0.0);
  writeDefaultGradient(bc, SHADER_GREY_GRADIENT, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0});
  bc.setFloat(SHADER_BRIGHTNESS, 0.0);
  bc.setFloat(SHADER_CONTRAST, 0.0);
  bc.setFloat(SHADER_POWER, 1.0);
  bc.setFloat(SHADER_SATURATION, 0.0);
  return true;
}

void KorvelinShader::Free(host::Node) noexcept {
  host::OwnedNode(noise1).reset();
  host::OwnedNode(noise2).reset();
  noise1 = nullptr;
  noise2 = nullptr;
}

int32_t KorvelinShader::RenderInfo(host::Node) noexcept { return RENDER_INFO_FLAGS; }

// ---- render preparation ------------------------------------------------------------------------

int32_t KorvelinShader::RenderPrepare(host::Node node, const KhRenderSetup* setup) noexcept {
  const host::Container bc = node.container();
  mode = bc.getInt32(SHADER_MODE, 0);
  noise1Variant = bc.getInt32(SHADER_NOISE1_VARIANT, 0);
  noise1Seed = bc.getInt32(SHADER_NOISE1_SEED, 0);
  noise2Seed = bc.getInt32(SHADER_NOISE2_SEED, 0);
  noise2Type = bc.getInt32(SHADER_NOISE2_TYPE, 0);
  noise1Scale = bc.getFloat(SHADER_NOISE1_SCALE, 0.0);
  const double threshold = bc.getFloat(SHADER_NOISE1_THRESHOLD, 0.0);
  noise1Low = bc.getFloat(SHADER_NOISE1_LOW, 0.0);
  noise2Scale = bc.getFloat(SHADER_NOISE2_SCALE, 0.0);
  margin = bc.getFloat(SHADER_MARGIN, 0.0);
  turbulenceMix = bc.getFloat(SHADER_TURBULENCE_MIX, 0.0);
  brightness = bc.getFloat(SHADER_BRIGHTNESS, 0.0);
  contrast = bc.getFloat(SHADER_CONTRAST, 0.0);
  saturation = bc.getFloat(SHADER_SATURATION, 0.0);
  power = bc.getFloat(SHADER_POWER, 0.0);
  colourGradient = static_cast<const KhGradient*>(bc.getCustom(SHADER_COLOUR_GRADIENT, KH_CUSTOM_GRADIENT));
  greyGradient = static_cast<const KhGradient*>(bc.getCustom(SHADER_GREY_GRADIENT, KH_CUSTOM_GRADIENT));
  // The upper clip follows from the threshold and the lower clip: the values Initialise writes
  // give 1 - 0.85 + 0.25 = 0.40. A higher threshold lowers it, and the clamp holds it in 0..1.
  noise1High = std::clamp(1.0 - threshold + noise1Low, 0.0, 1.0);
  shading_ = host::ShadingTable();
  gradients_ = host::GradientLibrary();

  noise1InitCount = 0;
  noise2InitCount = 0;

  // The noise shaders are made once and kept until RenderRelease clears the flag. A failed
  // allocation leaves a null pointer, which preparation and sampling skip; the flag is set even
  // then, so no further attempt follows before the release.
  if (!noisesCreated) {
    host::OwnedNode first = host::OwnedNode::allocate(NOISE_SHADER);
    if (first) {
      setVector(first, NOISE_VECTOR_A, {0.0, 0.0, 0.0});
      setVector(first, NOISE_VECTOR_B, {1.0, 1.0, 1.0});
      setInt(first, NOISE_SPACE, NOISE_SPACE_VALUE);
      setInt(first, NOISE_TYPE, noise1Variant != 0 ? 2025 : 2027);
      setFloat(first, NOISE_SCALE, noise1Scale);
      setFloat(first, NOISE_LOW_CLIP, noise1Low);
      setFloat(first, NOISE_HIGH_CLIP, noise1High);
      setInt(first, NOISE_SEED, noise1Seed);
    }
    // Ownership passes from the local owner to the raw member, so from here on RenderRelease or
    // Free must give the node back.
    noise1 = first.release();

    host::OwnedNode second = host::OwnedNode::allocate(NOISE_SHADER);
    if (second) {
      setVector(second, NOISE_VECTOR_A, {0.0, 0.0, 0.0});
      setVector(second, NOISE_VECTOR_B, {1.0, 1.0, 1.0});
      setInt(second, NOISE_SPACE, NOISE_SPACE_VALUE);
      setInt(second, NOISE_TYPE, 2000 + noise2Type);
      setFloat(second, NOISE_OCTAVES, 5.0);
      setFloat(second, NOISE_SCALE, noise2Scale);
      setFloat(second, NOISE_LOW_CLIP, 0.0);
      setFloat(second, NOISE_HIGH_CLIP, 1.0);
      setInt(second, NOISE_SEED, noise2Seed);
    }
    noise2 = second.release();
    noisesCreated = true;
  }

  if (noise1 != nullptr) {
    host::PrepareShader(host::Node(noise1), setup);
    ++noise1InitCount;
  }
  if (noise2 != nullptr) {
    host::PrepareShader(host::Node(noise2), setup);
    ++noise2InitCount;
  }
  return 0;
}

// Undoes the preparation: each noise gets its counted ReleaseShader calls while the node still
// exists, then it is freed and its pointer nulled. Clearing noisesCreated lets the next
// RenderPrepare build new shaders from the settings of that moment.
void KorvelinShader::RenderRelease(host::Node) noexcept {
  if (noise1 != nullptr) {
    for (; noise1InitCount > 0; --noise1InitCount) host::ReleaseShader(host::Node(noise1));
    host::OwnedNode(noise1).reset();
    noise1 = nullptr;
  }
  if (noise2 != nullptr) {
    for (; noise2InitCount > 0; --noise2InitCount) host::ReleaseShader(host::Node(noise2));
    host::OwnedNode(noise2).reset();
    noise2 = nullptr;
  }
  noisesCreated = false;
}

// ---- sample ------------------------------------------------------------------------------------

host::Vector KorvelinShader::Sample(host::Node, const KhSample& sample) noexcept {
  // 1. The pattern: the product of the two noise shaders (an absent one counts as 1).
  host::Vector m{1.0, 1.0, 1.0};
  if (noise1 != nullptr) m = host::SampleShader(shading_, host::Node(noise1), sample);
  if (noise2 != nullptr) {
    const host::Vector n2 = host::SampleShader(shading_, host::Node(noise2), sample);
    m = {m.x * n2.x, m.y * n2.y, m.z * n2.z};
  }
  const double x = m.x;

  // 2. The turbulence at the scaled point.
  const host::Vector q{sample.p.x * noise2Scale, sample.p.y * noise2Scale, sample.p.z * noise2Scale};
  const double g = host::Turbulence(shading_, q, 5.0, true);

  // 3. The gradient position.
  const double h = margin;
  double t;
  const KhGradient* gradient;
  if (mode == SHADER_MODE_COLOUR) {
    const double t0 = Remap(x, h, 1.0 - h, COLOUR_LOW_END, 1.0);
    // A linear blend: mix 0 keeps the pattern position and mix 1 replaces it by the turbulence.
    // With t0 = 0.525, g = 0.8 and mix 0.4, t is 0.635.
    t = t0 + (g - t0) * turbulenceMix;
    gradient = colourGradient;
  } else {
    t = Remap(x, h, 1.0 - h, 0.0, 1.0);
    gradient = greyGradient;
  }

  // 4. The gradient lookup, with render data made for this sample alone.
  KhRenderSetup setup{};
  setup.size = sizeof(KhRenderSetup);
  const host::GradientRender render(gradients_, gradient, setup);
  if (render.failed()) return {0.0, 0.0, 0.0};
  const host::Vector c = render.Pixel(t);

  // 5. Contrast and brightness, saturation, power.
  const double spread = 1.0 + contrast;
  // Contrast scales around the middle value 0.5 and brightness shifts afterwards: 0.8 with
  // contrast 0.5 and brightness 0.1 becomes 0.3 · 1.5 + 0.5 + 0.1 = 1.05. Nothing is clamped at
  // this step.
  const host::Vector c1{(c.x - 0.5) * spread + 0.5 + brightness, (c.y - 0.5) * spread + 0.5 + brightness,
                        (c.z - 0.5) * spread + 0.5 + brightness};
  Hsv hsv = rgbToHsv(c1);
  // The setting is relative: 1 doubles the saturation, -1 removes it, and a grey stays grey. The
  // upper clamp also keeps p in hsvToRgb from going negative, and rgbToHsv has turned a colour
  // without a positive component black, so std::pow below gets no negative base, for which a
  // fractional exponent would give NaN.
  hsv.s = std::clamp(hsv.s + hsv.s * saturation, 0.0, 1.0);
  const host::Vector c2 = hsvToRgb(hsv);
  if (power == 1.0) return c2;  // x^1 is x exactly; the power function is the costliest step
  return {std::pow(c2.x, power), std::pow(c2.y, power), std::pow(c2.z, power)};
}

// ---- enabling, buttons, channels ---------------------------------------------------------------

namespace {

constexpr int32_t MSG_DESCRIPTION_COMMAND = 18;
constexpr int32_t MSG_MATERIAL_CHANGED = 5;
constexpr int32_t MESSAGE_BOX_FLAGS = 48;
constexpr int32_t CHANNEL_BUMP = 6;
constexpr int32_t CHANNEL_DISPLACEMENT = 11;
constexpr int32_t SWITCH_BUMP = 2007;
constexpr int32_t SWITCH_DISPLACEMENT = 2012;
constexpr int32_t LINK_BUMP = 8006;
constexpr int32_t LINK_DISPLACEMENT = 8009;
constexpr int32_t ENGINE_STANDARD = 0;
constexpr int32_t ENGINE_PHYSICAL = 1023342;
constexpr int32_t LAYER_KIND_SHADER = 2;
constexpr int32_t LAYER_SHADER_LINK = 2002;

constexpr const char* ABOUT_TEXT =
    "Korvelin Shader v1.0 for Cinema 4D 2026\n"
    "A rock surface shader, by the Korvelin team\n"
    "korvelin.net";

// The parameters a copy in a channel takes over from the shader it was made from, in this order.
struct CopiedParameter {
  int32_t id;
  bool isFloat;
};
constexpr CopiedParameter COPIED[] = {
    {SHADER_NOISE2_TYPE, false},  {SHADER_NOISE2_SCALE, true}, {SHADER_NOISE2_SEED, false},
    {SHADER_NOISE1_VARIANT, false}, {SHADER_NOISE1_SCALE, true}, {SHADER_NOISE1_LOW, true},
    {SHADER_NOISE1_THRESHOLD, true}, {SHADER_NOISE1_SEED, false},
};

// The answer -1 stands for a missing document or missing settings. It equals neither engine id
// that Enabling accepts, so the copy buttons are disabled then.
int32_t renderEngine(const host::Node& node) {
  const host::Document document = node.document();
  if (!document) return -1;
  const host::Node settings = host::RenderSettings(document);
  if (!settings) return -1;
  return settings.container().getInt32(KH_RENDER_ENGINE, 0);
}

void notify(const host::Node& owner) {
  owner.sendMessage(MSG_MATERIAL_CHANGED);
  host::UpdateMaterial(owner, true, true);
  host::Refresh(0);
}

}  // namespace

bool KorvelinShader::Enabling(host::Node node, const KhDescId& id) noexcept {
  const int32_t current = node.container().getInt32(SHADER_MODE, 0);
  // An id without levels becomes 0, matches no case and leaves the control enabled.
  switch (id.depth > 0 ? id.level[0].id : 0) {
    case SHADER_COLOUR_GRADIENT:
    case SHADER_TURBULENCE_MIX:
      return current == 0;
    case SHADER_GREY_GRADIENT:
      return current == 1;
    case SHADER_COPY_TO_BUMP:
    case SHADER_COPY_TO_DISPLACEMENT: {
      // A shader already used in either channel cannot be copied. These checks come first, so the
      // render settings are read only when it is in neither.
      if (IsInChannel(node, CHANNEL_BUMP) || IsInChannel(node, CHANNEL_DISPLACEMENT)) return false;
      const int32_t engine = renderEngine(node);
      return engine == ENGINE_STANDARD || engine == ENGINE_PHYSICAL;
    }
    default:
      return true;
  }
}

bool KorvelinShader::Message(host::Node node, int32_t id, void* data) noexcept {
  if (id == MSG_DESCRIPTION_COMMAND && data != nullptr) {
    const auto& pressed = *static_cast<const KhDescId*>(data);
    switch (pressed.depth > 0 ? pressed.level[0].id : 0) {
      case SHADER_COPY_TO_BUMP:
        CopyToChannel(node, CHANNEL_BUMP);
        break;
      case SHADER_COPY_TO_DISPLACEMENT:
        CopyToChannel(node, CHANNEL_DISPLACEMENT);
        break;
      case SHADER_ABOUT:
        host::ShowMessageBox(host::String(ABOUT_TEXT), MESSAGE_BOX_FLAGS);
        break;
      default:
        break;
    }
  }
  return DefaultMessage(node, id, data);
}

// Finds what the channel holds, directly or inside a layer shader. A Korvelin Shader there is
// updated in place; anything else is removed and a clone of `node` inserted. True is also returned
// when there is no standard material or the clone cannot be made, so the result does not prove
// that a copy exists.
bool KorvelinShader::CopyToChannel(host::Node node, int32_t channel) noexcept {
  if (node.type() != KORVELIN_SHADER_ID) return false;
  const host::Node owner = host::OwnerMaterial(node);
  if (!owner || owner.type() != STANDARD_MATERIAL) return true;
  const int32_t channelSwitch = channel == CHANNEL_BUMP ? SWITCH_BUMP : SWITCH_DISPLACEMENT;
  const int32_t channelLink = channel == CHANNEL_BUMP ? LINK_BUMP : LINK_DISPLACEMENT;

  host::Node target;
  if (host::HasChannel(owner, channel)) {
    const host::Node s = host::ChannelShader(owner, channel);
    if (s && s.type() == KORVELIN_SHADER_ID) {
      target = s;
    } else if (s && s.type() == LAYER_SHADER) {
      const host::Node found = FindShaderInLayers(s);
      // When the layers hold no Korvelin Shader, the target is the layer shader itself, and that
      // is what gets removed below.
      target = (found && found.type() == KORVELIN_SHADER_ID) ? found : s;
    } else {
      target = s;
    }
  }

  if (target && target.type() == KORVELIN_SHADER_ID) {
    // A copy is in the channel already: it becomes grey and takes over the noise settings.
    const host::Container to = target.container();
    const host::Container from = node.container();
    to.setInt32(SHADER_MODE, SHADER_MODE_GREY);
    // Each parameter goes through the accessor of its own type. Gradients, margin and the colour
    // adjustments are not in the table, so an existing copy keeps its own values for them.
    for (const CopiedParameter& p : COPIED) {
      if (p.isFloat) {
        to.setFloat(p.id, from.getFloat(p.id, 0.0));
      } else {
        to.setInt32(p.id, from.getInt32(p.id, 0));
      }
    }
    owner.container().setInt32(channelSwitch, 1);
    notify(owner);
    return true;
  }

  if (target) {
    // A foreign shader, or a layer shader without a Korvelin Shader: it goes.
    host::RemoveShader(target).reset();
    notify(owner);
  }

  host::OwnedNode copy = host::OwnedNode::clone(node, 0);
  if (!copy) return true;
  copy.container().setInt32(SHADER_MODE, SHADER_MODE_GREY);
  owner.container().setLink(channelLink, copy);
  host::InsertShaderFirst(owner, copy);
  owner.container().setInt32(channelSwitch, 1);
  notify(owner);
  return true;
}

// The shader found must be `node` itself, not just one of the same type. In a layer shader the
// comparison is with the first Korvelin Shader that FindShaderInLayers returns, so a later one
// there answers false.
bool KorvelinShader::IsInChannel(host::Node node, int32_t channel) noexcept {
  const host::Node owner = host::OwnerMaterial(node);
  if (!owner || owner.type() != STANDARD_MATERIAL) return false;
  if (!host::HasChannel(owner, channel)) return false;
  const host::Node s = host::ChannelShader(owner, channel);
  if (!s) return false;
  if (s.type() == KORVELIN_SHADER_ID) return s == node;
  if (s.type() == LAYER_SHADER) return FindShaderInLayers(s) == node;
  return false;
}

// Walks the layers in order and descends into a nested layer shader where it appears, so the
// search is depth-first: a match nested in layer 1 wins over a direct one in layer 2. Layers of
// another kind, without a link value or with a link that does not resolve are skipped.
host::Node KorvelinShader::FindShaderInLayers(host::Node layerShader) noexcept {
  const host::LayerShaders layers;
  const host::Document document = layerShader.document();
  for (KhShaderLayer* layer = layers.First(layerShader); layer != nullptr; layer = layers.Next(layer)) {
    if (layers.Type(layer) != LAYER_KIND_SHADER) continue;
    const host::OwnedData value;
    if (!layers.Parameter(layer, LAYER_SHADER_LINK, value)) continue;
    if (value.view().type() != KH_DATA_LINK) continue;
    const host::Node linked = value.view().link(document);
    if (!linked) continue;
    if (linked.type() == KORVELIN_SHADER_ID) return linked;
    if (linked.type() == LAYER_SHADER) {
      const host::Node found = FindShaderInLayers(linked);
      if (found && found.type() == KORVELIN_SHADER_ID) return found;
    }
  }
  return host::Node();
}
