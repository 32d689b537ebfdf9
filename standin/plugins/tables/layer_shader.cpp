// KH_LIBRARY_LAYER_SHADER: the layers of a host layer shader (materials/layer_shader.h). A
// KhShaderLayer is a materials::ShaderLayer, borrowed from the layer shader that holds it.
#include "standin/materials/layer_shader.h"
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

// Lets a plug-in walk the layers of a layer shader, from firstLayer through nextLayer until null,
// and read the type and parameters of each. Handles are the host's own layers cast in place, so a
// caller must not free them or use them after the layer is gone.
const materials::ShaderLayer* layer(const KhShaderLayer* l) { return reinterpret_cast<const materials::ShaderLayer*>(l); }
KhShaderLayer* handle(const materials::ShaderLayer* l) {
  // The handle type is not const, so const is cast away here; the functions below still only read
  // the layer.
  return reinterpret_cast<KhShaderLayer*>(const_cast<materials::ShaderLayer*>(l));
}

KhShaderLayer* firstLayer(const KhNode* layerShader) noexcept {
  return layerShader ? handle(materials::firstLayer(*node(layerShader))) : nullptr;
}

KhShaderLayer* nextLayer(const KhShaderLayer* l) noexcept { return l ? handle(materials::nextLayer(*layer(l))) : nullptr; }

int32_t layerType(const KhShaderLayer* l) noexcept { return l ? layer(l)->kind : 0; }

bool layerParameter(const KhShaderLayer* l, int32_t id, KhData* out) noexcept {
  if (l == nullptr || out == nullptr) return false;
  const scene::Value* stored = layer(l)->params.find(id);
  // An id that is not stored gives false and leaves the caller's data unchanged; a stored value is
  // copied into it.
  if (stored == nullptr) return false;
  return guard(false, [&] {
    *value(out) = *stored;
    return true;
  });
}

}  // namespace

const KhLayerShaderLibrary& layerShaderLibrary() {
  static const KhLayerShaderLibrary table = {sizeof(KhLayerShaderLibrary), firstLayer, nextLayer, layerType,
                                             layerParameter};
  return table;
}

}  // namespace standin::plugins::tables
