// The module through the boundary with any parameter values: the bytes fill, in description order,
// every value a Korvelin Maker (over a cube) and a Korvelin Shader store (ints from 4 bytes, floats
// and vectors from 8 bytes each, so NaN, infinities, subnormals and huge values all occur), with
// one to three noise layers. The host builds the generator and prepares, samples and releases the
// shader; neither may crash or misuse memory, whatever it answers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_host.h"
#include "host/abi/kh_container.h"
#include "host/abi/kh_registration.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "standin/eval/evaluate.h"
#include "standin/materials/shader.h"
#include "standin/scene/document.h"
#include "standin/util/memory.h"

namespace {

using namespace standin;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <typename T>
  T take() {
    T v{};
    std::uint8_t raw[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T); ++i) raw[i] = at_ < size_ ? data_[at_++] : 0;
    std::memcpy(&v, raw, sizeof(T));
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr double kMaxSmoothing = 20.0;

// Writes a value of each element's stored type, from `bytes`, leaving the layer count alone.
void fill(scene::Node& node, Bytes& bytes) {
  const descriptions::DescriptionRequest request = descriptions::requestDescription(node);
  for (const descriptions::Element& e : request.description.elements()) {
    const int32_t id = e.first();
    const int32_t stored = descriptions::storedTypeOf(e.dtype());
    if (descriptions::countsLayers({id, stored, e.label(), e.name})) continue;
    switch (stored) {
      case KH_DATA_INT32: node.params().setInt32(id, bytes.take<int32_t>()); break;
      case KH_DATA_BOOL: node.params().setBool(id, (bytes.take<std::uint8_t>() & 1) != 0); break;
      case KH_DATA_FLOAT: {
        double v = bytes.take<double>();
        // Smoothing's whole part is the number of relaxation passes, which the generator runs as
        // given; the host's control holds it to its limit (20), as the scene loader does.
        if (e.name == "ROCK_SMOOTHING" && v > kMaxSmoothing) v = kMaxSmoothing;
        node.params().setFloat(id, v);
        break;
      }
      case KH_DATA_VECTOR: {
        const double x = bytes.take<double>(), y = bytes.take<double>(), z = bytes.take<double>();
        node.params().setVector(id, {x, y, z});
        break;
      }
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& h = korvelin::fuzz::host();
  // Refinements past this are refused by the host, as an artist's would be past the budget.
  util::setMemoryBudget(std::uint64_t{32} << 20);
  Bytes bytes(data, size);
  const auto maker = h.kinds().findByName("Korvelin Maker");
  const auto shaderKind = h.kinds().findByName("Korvelin Shader");
  const auto cube = h.kinds().findByName("Cube");
  korvelin::fuzz::require(maker && shaderKind && cube, "the module's plug-ins are not registered");

  auto document = std::make_unique<scene::Document>();
  std::string error;
  scene::Node* rock = descriptions::createAsArtist(h.kinds(), *document, maker->type, error);
  if (rock == nullptr) return 0;
  rock->insertChild(h.kinds().create(cube->type));
  const std::uint8_t layers = bytes.take<std::uint8_t>();
  if (const auto count = descriptions::layerCountOf(*rock)) {
    // The count's parameter, found as the loader finds it.
    for (const auto& e : rock->kind().staticDescription->elements) {
      if (descriptions::countsLayers({e.id, e.storedType, e.label, e.name})) {
        rock->params().setInt32(e.id, 1 + layers % 3);
      }
    }
  }
  fill(*rock, bytes);
  eval::evaluate(*document, h.kinds());

  auto material = h.kinds().findByName("Material");
  if (material) {
    scene::Node* holder = document->materials().insertChild(h.kinds().create(material->type));
    scene::Node* shader = holder->insertChild(h.kinds().create(shaderKind->type));
    fill(*shader, bytes);
    KhRenderSetup setup{};
    setup.size = sizeof setup;
    setup.document = reinterpret_cast<KhDocument*>(document.get());
    setup.width = 64;
    setup.height = 64;
    if (materials::prepareShader(*shader, &setup) == 0) {
      for (int i = 0; i < 4; ++i) {
        const Vec3 p{bytes.take<double>(), bytes.take<double>(), bytes.take<double>()};
        (void)materials::sampleShader(*shader, materials::makeSample(p, {0.0, 1.0, 0.0}));
      }
      materials::releaseShader(*shader);
    }
  }
  return 0;
}
