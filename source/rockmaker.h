// The Korvelin Maker: a generator object that turns its first qualifying child into a rock by
// subdividing it and moving every point along its vertex normal by a stack of noise layers.
//
// Every user setting lives in the object's parameter container: a fixed set of static parameters
// and a variable number of noise layers, each a block of ids in the same container
// (id = LAYER_ID_BASE + LAYER_ID_STRIDE · n + k for layer n = 1 … ROCK_LAYER_COUNT). At the start of
// every rebuild the generator derives one NoiseLayerRecord per layer from those parameters.
#pragma once

#include <cstdint>

#include "host/abi/kh_types.h"
#include "host/array.h"
#include "host/container.h"
#include "host/node.h"
#include "host/plugin.h"
#include "host/vector.h"

constexpr int32_t ROCK_MAKER_ID = 1063355;
constexpr int32_t ROCK_MAKER_INFO = 0x810C;

// Static parameters.
enum RockParameter : int32_t {
  ROCK_SUBDIVISIONS = 2000,        // integer; the subdivision command's levels (2101)
  ROCK_SMOOTH_SUBDIVISION = 2001,  // bool; the subdivision command's smooth flag (2098)
  ROCK_SUBDIVISION_MODE = 2002,    // integer; the subdivision command's mode (2103)
  ROCK_SMOOTHING = 2003,           // float; relaxation: whole passes plus a fractional pass
  ROCK_FIELDS = 2006,              // field list (custom data 440000246)
  ROCK_SEED = 2008,                // integer; seed of the noise generator of each build
  ROCK_NORMALISED_SPACE = 2009,    // bool; sample positions scaled to unit length
  ROCK_ABOUT = 2011,               // button
  ROCK_HELP = 2012,                // button
  ROCK_LAYER_COUNT = 3000,         // integer; number of noise layers
  ROCK_ADD_LAYER = 3002,           // button
  ROCK_REMOVE_LAYER = 3003,        // button
  ROCK_LAYERS_GROUP = 10000,       // group that holds the layer groups
};

// The layer id scheme: layer n's parameter with offset k.
constexpr int32_t LAYER_ID_BASE = 10000;
constexpr int32_t LAYER_ID_STRIDE = 20;
constexpr int32_t LayerId(int32_t n, int32_t k) { return LAYER_ID_BASE + LAYER_ID_STRIDE * n + k; }

// Offsets within a layer's block; 0, 2, 18 and 19 are never used.
enum LayerOffset : int32_t {
  LAYER_GROUP = 1,             // group "Noise Layer"
  LAYER_INITIALISED = 3,       // bool, hidden: the initial values have been written
  LAYER_USE = 4,               // bool "Use Layer"
  LAYER_NOISE_TYPE = 5,        // integer "Noise Type": host noise id, 400 ridged, 500 simple
  LAYER_STRENGTH = 6,          // float "Strength", shown as a percentage
  LAYER_NOISE_SCALE = 7,       // vector "Noise Scale", shown as percentages
  LAYER_ABSOLUTE = 8,          // bool "Absolute Values"
  LAYER_USE_FIELDS = 9,        // bool "Use Fields"
  LAYER_SELECTION = 10,        // link "Selection" to a selection tag (5673)
  LAYER_SEPARATOR_END = 11,    // separator
  LAYER_FLATTEN = 12,          // float "Flatten"
  LAYER_ELEVATE = 13,          // float "Elevate"
  LAYER_OVERALL_SCALE = 14,    // float "Overall Scale", shown as a percentage
  LAYER_SEPARATOR_SCALE = 15,  // separator
  LAYER_SEPARATOR_USE = 16,    // separator
  LAYER_MODE = 17,             // integer "Mode": 0 Add, 1 Subtract
};

// What the build derives from one layer's parameters; computed once per layer and build.
struct NoiseLayerRecord {
  bool useLayer;
  int32_t noiseType;
  int32_t mode;
  double strength;                 // LAYER_STRENGTH × 50
  host::Vector inverseNoiseScale;  // per component: 1 / c when c > 0, else c
  double inverseOverallScale;      // 1 / v (v × 100 outside normalised space) when v > 0, else v
  bool absoluteValues;
  bool useFields;
  KhNode* selectionTag;            // borrowed; null when unset or unresolvable
  KhSelection* pointSelection;     // owned by the build; null between builds
  double flatten;
  double elevateComplement;        // 1 − LAYER_ELEVATE
};

class RockMaker : public host::ObjectPlugin {
 public:
  bool Initialise(host::Node node) noexcept override;
  void Free(host::Node node) noexcept override;
  bool Message(host::Node node, int32_t id, void* data) noexcept override;
  bool BuildDescription(host::Node node, host::Description description, int32_t& flags) noexcept override;
  bool Enabling(host::Node node, const KhDescId& id) noexcept override;
  void Dimension(host::Node node, host::Vector& centre, host::Vector& radius) noexcept override;
  KhNode* Build(host::Node node, KhHierarchy* hierarchy) noexcept override;

  // Fills layerRecords from the generator's container, resolving selection links in `document`.
  // Returns the number of layers visited. [build]
  int32_t FillLayerRecords(const host::Container& bc, const host::Document& document) noexcept;

  const host::Array<NoiseLayerRecord>& LayerRecords() const noexcept { return layerRecords; }

 private:
  void RemoveLayer(host::Node node) noexcept;

  host::Array<NoiseLayerRecord> layerRecords;
};
