#include "rockmaker.h"

#include "host/abi/kh_node.h"

bool RockMaker::Initialise(host::Node node) noexcept {
  const host::Container bc = node.container();
  bc.setInt32(ROCK_SUBDIVISIONS, 4);
  bc.setBool(ROCK_SMOOTH_SUBDIVISION, true);
  bc.setInt32(ROCK_SUBDIVISION_MODE, 1);
  bc.setFloat(ROCK_SMOOTHING, 0.0);
  bc.setInt32(ROCK_LAYER_COUNT, 1);
  bc.setInt32(ROCK_SEED, 1234);
  bc.setBool(ROCK_NORMALISED_SPACE, true);
  return true;
}

void RockMaker::Free(host::Node) noexcept {}

namespace {

double reciprocalIfPositive(double v) { return v > 0.0 ? 1.0 / v : v; }

}  // namespace

int32_t RockMaker::FillLayerRecords(const host::Container& bc, const host::Document& document) noexcept {
  layerRecords.clear();
  const bool normalisedSpace = bc.getBool(ROCK_NORMALISED_SPACE, false);
  if (bc.getInt32(ROCK_LAYER_COUNT, 0) <= 0) return 0;

  int32_t n = 1;
  for (;; ++n) {
    const host::Vector noiseScale = bc.getVector(LayerId(n, LAYER_NOISE_SCALE));
    double overallScale = bc.getFloat(LayerId(n, LAYER_OVERALL_SCALE), 0.0);
    if (!normalisedSpace) overallScale *= 100.0;

    NoiseLayerRecord record{};
    record.useLayer = bc.getBool(LayerId(n, LAYER_USE), false);
    record.noiseType = bc.getInt32(LayerId(n, LAYER_NOISE_TYPE), 0);
    record.mode = bc.getInt32(LayerId(n, LAYER_MODE), 0);
    record.strength = bc.getFloat(LayerId(n, LAYER_STRENGTH), 0.0) * 50.0;
    record.inverseNoiseScale = {reciprocalIfPositive(noiseScale.x), reciprocalIfPositive(noiseScale.y),
                                reciprocalIfPositive(noiseScale.z)};
    record.inverseOverallScale = reciprocalIfPositive(overallScale);
    record.absoluteValues = bc.getBool(LayerId(n, LAYER_ABSOLUTE), false);
    record.useFields = bc.getBool(LayerId(n, LAYER_USE_FIELDS), false);
    record.selectionTag = bc.getLink(LayerId(n, LAYER_SELECTION), document).get();
    record.pointSelection = nullptr;
    record.flatten = bc.getFloat(LayerId(n, LAYER_FLATTEN), 0.0);
    record.elevateComplement = 1.0 - bc.getFloat(LayerId(n, LAYER_ELEVATE), 0.0);
    // A record that cannot be stored leaves its layer out; the build works with the rest.
    layerRecords.append(record);

    if (n >= bc.getInt32(ROCK_LAYER_COUNT, 0)) break;
  }
  return n;
}

KhNode* RockMaker::Build(host::Node node, KhHierarchy*) noexcept {
  // The rock build lands with the geometry services; until then the generator shows its empty
  // result, a new null object.
  (void)node;
  return host::OwnedNode::allocate(KH_TYPE_NULL_OBJECT).release();
}
