#include "rockmaker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "host/abi/kh_command.h"
#include "host/abi/kh_fields.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_object.h"
#include "host/command.h"
#include "host/description.h"
#include "host/fields.h"
#include "host/noise.h"
#include "host/log.h"
#include "host/object.h"
#include "host/resource.h"
#include "host/ui.h"

bool RockMaker::Initialise(host::Node node) noexcept {
  const host::Container bc = node.container();
  bc.setInt32(ROCK_SUBDIVISIONS, 4);
  bc.setBool(ROCK_SMOOTH_SUBDIVISION, true);
  bc.setInt32(ROCK_SUBDIVISION_MODE, 1);
  bc.setFloat(ROCK_SMOOTHING, 0.0);
  // Only the number of layers is written here; the settings of layer 1 come from BuildDescription,
  // which fills them when it first meets the layer.
  bc.setInt32(ROCK_LAYER_COUNT, 1);
  bc.setInt32(ROCK_SEED, 1234);
  bc.setBool(ROCK_NORMALISED_SPACE, true);
  return true;
}

void RockMaker::Free(host::Node) noexcept {}

namespace {

// Returns zero and negative values unchanged, so no division by zero occurs: 4 gives 0.25, 0 stays
// 0 and -2 stays -2. A scale of zero therefore multiplies the coordinate by 0, and the noise does
// not vary along that axis.
double reciprocalIfPositive(double v) { return v > 0.0 ? 1.0 / v : v; }

}  // namespace

// Rebuilds layerRecords from the container, one record per layer, and returns the number of layers
// read, or 0 for a count of zero or less. The number can exceed the records stored, since a failed
// append is not subtracted.
int32_t RockMaker::FillLayerRecords(const host::Container& bc, const host::Document& document) noexcept {
  layerRecords.clear();
  const bool normalisedSpace = bc.getBool(ROCK_NORMALISED_SPACE, false);
  if (bc.getInt32(ROCK_LAYER_COUNT, 0) <= 0) return 0;

  int32_t n = 1;
  for (;; ++n) {
    const host::Vector noiseScale = bc.getVector(LayerId(n, LAYER_NOISE_SCALE));
    double overallScale = bc.getFloat(LayerId(n, LAYER_OVERALL_SCALE), 0.0);
    // In normalised space the points lie on the unit sphere, so the scale is used as it is.
    // Otherwise the coordinates are in object units, and a scale of 1.0 becomes 100, which gives
    // an inverse of 0.01.
    if (!normalisedSpace) overallScale *= 100.0;

    NoiseLayerRecord record{};
    record.useLayer = bc.getBool(LayerId(n, LAYER_USE), false);
    record.noiseType = bc.getInt32(LayerId(n, LAYER_NOISE_TYPE), 0);
    record.mode = bc.getInt32(LayerId(n, LAYER_MODE), 0);
    // A strength of 1.0 shifts a point by 50 units where the shaped noise is 1.
    record.strength = bc.getFloat(LayerId(n, LAYER_STRENGTH), 0.0) * 50.0;
    record.inverseNoiseScale = {reciprocalIfPositive(noiseScale.x), reciprocalIfPositive(noiseScale.y),
                                reciprocalIfPositive(noiseScale.z)};
    record.inverseOverallScale = reciprocalIfPositive(overallScale);
    record.absoluteValues = bc.getBool(LayerId(n, LAYER_ABSOLUTE), false);
    record.useFields = bc.getBool(LayerId(n, LAYER_USE_FIELDS), false);
    record.selectionTag = bc.getLink(LayerId(n, LAYER_SELECTION), document).get();
    record.pointSelection = nullptr;
    record.flatten = bc.getFloat(LayerId(n, LAYER_FLATTEN), 0.0);
    // Stored as the threshold that shape compares with: an Elevate of 0.2 gives 0.8.
    record.elevateComplement = 1.0 - bc.getFloat(LayerId(n, LAYER_ELEVATE), 0.0);
    // A record that cannot be stored leaves its layer out; the build works with the rest.
    layerRecords.append(record);

    if (n >= bc.getInt32(ROCK_LAYER_COUNT, 0)) break;
  }
  return n;
}


// ---- description -------------------------------------------------------------------------------

namespace {

constexpr int32_t DTYPE_GROUP = 1;
constexpr int32_t DTYPE_SEPARATOR = 12;
constexpr int32_t DTYPE_LONG = 15;
constexpr int32_t DTYPE_REAL = 19;
constexpr int32_t DTYPE_VECTOR = 23;
constexpr int32_t DTYPE_LINK = 133;
constexpr int32_t DTYPE_BOOL = 400006001;

// Description settings entries.
constexpr int32_t DESC_NAME = 1;
constexpr int32_t DESC_SHORT_NAME = 2;
constexpr int32_t DESC_MIN = 5;
constexpr int32_t DESC_MAX = 6;
constexpr int32_t DESC_STEP = 9;
constexpr int32_t DESC_ANIMATE = 10;
constexpr int32_t DESC_UNIT = 12;
constexpr int32_t DESC_CYCLE = 14;
constexpr int32_t DESC_HIDE = 15;
constexpr int32_t DESC_DEFAULT = 16;
constexpr int32_t DESC_ACCEPT = 17;
constexpr int32_t DESC_CUSTOM_GUI = 21;
constexpr int32_t DESC_COLUMNS = 22;
constexpr int32_t DESC_REMOVABLE = 24;
constexpr int32_t DESC_SLIDER_MIN = 27;
constexpr int32_t DESC_SLIDER_MAX = 28;
constexpr int32_t DESC_SCALE_H = 30;
constexpr int32_t DESC_SEPARATOR_LINE = 2403;

constexpr int32_t UNIT_PERCENT = 1718641524;
constexpr int32_t GUI_CHECKBOX = 400006001;
constexpr int32_t GUI_SLIDER = 1000489;
constexpr int32_t GUI_SEPARATOR = 12;
constexpr int32_t TAG_POLYGON_SELECTION = 5673;

// The noise list in the order it is offered; -1 is the empty entry between Zada and the two kinds
// that have routines of their own.
struct NoiseChoice {
  int32_t value;
  const char* label;
};
constexpr NoiseChoice NOISE_CYCLE[] = {
    {1, "Box Noise"}, {2, "Blistered Turbulence"}, {3, "Buya"}, {4, "Cell Noise"}, {5, "Cranal"},
    {6, "Dents"}, {7, "Displaced Turbulence"}, {32, "Electric"}, {8, "fBm"}, {31, "Fire"},
    {33, "Gaseous"}, {9, "Hama"}, {10, "Luka"}, {11, "Mod Noise"}, {12, "Naki"},
    {13, "Noise"}, {14, "Nutous"}, {15, "Ober"}, {16, "Pezo"}, {17, "Poxo"},
    {19, "Sema"}, {20, "Stupl"}, {21, "Turbulence"}, {22, "VL Noise"}, {23, "Wavy Turbulence"},
    {24, "Cell Voronoi"}, {25, "Displaced Voronoi"}, {26, "Sparse Convolution"}, {27, "Voronoi 1"}, {28, "Voronoi 2"},
    {29, "Voronoi 3"}, {30, "Zada"}, {-1, ""}, {400, "Ridged Multifractal"}, {500, "Simple Noise"},
};
static_assert(std::size(NOISE_CYCLE) == 35);

// The noise types whose Absolute Values control is disabled.
constexpr int32_t NO_ABSOLUTE[] = {4, 11, 13, 19, 24, 31, 32, 33, 400, 500};

// The settings containers of one description request, built once and used for every layer.
struct LayerSettings {
  host::OwnedContainer group, separator, initialised, useLayer, noiseType, mode, strength, overallScale,
      noiseScale, flatten, elevate, absolute, useFields, selection;

  // Each container starts from the host's defaults for its data type, and the body then overrides
  // single entries. The type used here must agree with the dtype that LAYER_ELEMENTS gives for the
  // same member.
  explicit LayerSettings(const host::DescriptionLibrary& lib)
      : group(lib.DefaultSettings(DTYPE_GROUP)),
        separator(lib.DefaultSettings(DTYPE_SEPARATOR)),
        initialised(lib.DefaultSettings(DTYPE_BOOL)),
        useLayer(lib.DefaultSettings(DTYPE_BOOL)),
        noiseType(lib.DefaultSettings(DTYPE_LONG)),
        mode(lib.DefaultSettings(DTYPE_LONG)),
        strength(lib.DefaultSettings(DTYPE_REAL)),
        overallScale(lib.DefaultSettings(DTYPE_REAL)),
        noiseScale(lib.DefaultSettings(DTYPE_VECTOR)),
        flatten(lib.DefaultSettings(DTYPE_REAL)),
        elevate(lib.DefaultSettings(DTYPE_REAL)),
        absolute(lib.DefaultSettings(DTYPE_BOOL)),
        useFields(lib.DefaultSettings(DTYPE_BOOL)),
        selection(lib.DefaultSettings(DTYPE_LINK)) {
    const host::String noiseLayer("Noise Layer");
    group.setString(DESC_NAME, noiseLayer);
    group.setString(DESC_SHORT_NAME, noiseLayer);
    group.setInt32(DESC_DEFAULT, 1);
    group.setInt32(DESC_COLUMNS, 2);

    separator.setBool(DESC_ANIMATE, false);
    separator.setString(DESC_DEFAULT, host::String(""));
    separator.setInt32(DESC_CUSTOM_GUI, GUI_SEPARATOR);
    separator.setBool(DESC_SEPARATOR_LINE, true);

    // This control stays hidden; its value tells BuildDescription whether the layer's initial
    // values have been written.
    initialised.setBool(DESC_HIDE, true);

    checkBox(useLayer, "Use Layer");

    host::OwnedContainer noiseCycle;
    // The noise type itself is the entry's key in the cycle, so a choice stores the type number
    // that FillLayerRecords reads, not a position in the list.
    for (const NoiseChoice& c : NOISE_CYCLE) noiseCycle.setString(c.value, host::String(c.label));
    labels(noiseType, "Noise Type");
    noiseType.setContainer(DESC_CYCLE, noiseCycle);
    noiseType.setBool(DESC_SCALE_H, true);
    noiseType.setInt32(DESC_DEFAULT, 32);

    host::OwnedContainer modeCycle;
    modeCycle.setString(0, host::String("Add"));
    modeCycle.setString(1, host::String("Subtract"));
    labels(mode, "Mode");
    mode.setContainer(DESC_CYCLE, modeCycle);
    mode.setBool(DESC_SCALE_H, true);
    mode.setInt32(DESC_DEFAULT, 0);

    slider(strength, "Strength", false, 2.5, 0.01, 1.0);
    slider(overallScale, "Overall Scale", false, 2.0, 0.001, 1.0);

    labels(noiseScale, "Noise Scale");
    noiseScale.setBool(DESC_ANIMATE, true);
    noiseScale.setInt32(DESC_UNIT, UNIT_PERCENT);
    noiseScale.setFloat(DESC_MIN, 0.0);
    noiseScale.setVector(DESC_STEP, {0.001, 0.001, 0.001});
    noiseScale.setInt32(DESC_SCALE_H, 1);
    noiseScale.setVector(DESC_DEFAULT, {1.0, 1.0, 1.0});

    slider(flatten, "Flatten", true, 1.0, 0.01, 0.0);
    slider(elevate, "Elevate", true, 1.0, 0.01, 0.0);
    checkBox(absolute, "Absolute Values");
    checkBox(useFields, "Use Fields");

    host::OwnedContainer accepted;
    accepted.setInt32(TAG_POLYGON_SELECTION, 1);
    labels(selection, "Selection");
    selection.setBool(DESC_ANIMATE, true);
    selection.setContainer(DESC_ACCEPT, accepted);
    selection.setBool(DESC_SCALE_H, true);
  }

  static void labels(const host::Container& c, const char* text) {
    const host::String label(text);
    c.setString(DESC_SHORT_NAME, label);
    c.setString(DESC_NAME, label);
  }
  static void checkBox(const host::Container& c, const char* text) {
    labels(c, text);
    c.setBool(DESC_ANIMATE, true);
    c.setInt32(DESC_CUSTOM_GUI, GUI_CHECKBOX);
    c.setBool(DESC_REMOVABLE, false);
    c.setBool(DESC_DEFAULT, true);
  }
  // A percentage slider from 0; `bounded` adds the maximum 1.0.
  static void slider(const host::Container& c, const char* text, bool bounded, double sliderMax, double step,
                     double initial) {
    labels(c, text);
    c.setBool(DESC_ANIMATE, true);
    c.setInt32(DESC_UNIT, UNIT_PERCENT);
    c.setFloat(DESC_MIN, 0.0);
    if (bounded) c.setFloat(DESC_MAX, 1.0);
    c.setFloat(DESC_SLIDER_MIN, 0.0);
    c.setFloat(DESC_SLIDER_MAX, sliderMax);
    c.setFloat(DESC_STEP, step);
    c.setInt32(DESC_CUSTOM_GUI, GUI_SLIDER);
    c.setInt32(DESC_SCALE_H, 1);
    c.setFloat(DESC_DEFAULT, initial);
  }
};

// One of the sixteen elements of a layer, in the order they are added.
struct LayerElement {
  int32_t k;
  int32_t dtype;
  // A pointer to member lets one constant table serve any LayerSettings object; BuildDescription
  // resolves it against the object of the current request.
  host::OwnedContainer LayerSettings::*settings;
  // Writes the layer's initial value for this element (null: the element stores nothing).
  void (*initial)(const host::Container& bc, int32_t id);
};

// Elements are added in this order, and LAYER_GROUP stays first because the others name it as
// their parent. The three separators share one settings container and differ only in their ids. A
// null function marks an element for which no starting value is written.
constexpr LayerElement LAYER_ELEMENTS[] = {
    {LAYER_GROUP, DTYPE_GROUP, &LayerSettings::group, nullptr},
    {LAYER_INITIALISED, DTYPE_BOOL, &LayerSettings::initialised, nullptr},
    {LAYER_USE, DTYPE_BOOL, &LayerSettings::useLayer, [](const host::Container& bc, int32_t id) { bc.setBool(id, true); }},
    {LAYER_SEPARATOR_USE, DTYPE_SEPARATOR, &LayerSettings::separator, nullptr},
    {LAYER_NOISE_TYPE, DTYPE_LONG, &LayerSettings::noiseType, [](const host::Container& bc, int32_t id) { bc.setInt32(id, 32); }},
    {LAYER_MODE, DTYPE_LONG, &LayerSettings::mode, [](const host::Container& bc, int32_t id) { bc.setInt32(id, 0); }},
    {LAYER_STRENGTH, DTYPE_REAL, &LayerSettings::strength, [](const host::Container& bc, int32_t id) { bc.setFloat(id, 1.0); }},
    {LAYER_OVERALL_SCALE, DTYPE_REAL, &LayerSettings::overallScale, [](const host::Container& bc, int32_t id) { bc.setFloat(id, 1.0); }},
    {LAYER_NOISE_SCALE, DTYPE_VECTOR, &LayerSettings::noiseScale,
     [](const host::Container& bc, int32_t id) { bc.setVector(id, {1.0, 1.0, 1.0}); }},
    {LAYER_SEPARATOR_SCALE, DTYPE_SEPARATOR, &LayerSettings::separator, nullptr},
    {LAYER_FLATTEN, DTYPE_REAL, &LayerSettings::flatten, [](const host::Container& bc, int32_t id) { bc.setFloat(id, 0.0); }},
    {LAYER_ELEVATE, DTYPE_REAL, &LayerSettings::elevate, [](const host::Container& bc, int32_t id) { bc.setFloat(id, 0.0); }},
    {LAYER_ABSOLUTE, DTYPE_BOOL, &LayerSettings::absolute, [](const host::Container& bc, int32_t id) { bc.setBool(id, false); }},
    {LAYER_USE_FIELDS, DTYPE_BOOL, &LayerSettings::useFields, [](const host::Container& bc, int32_t id) { bc.setBool(id, true); }},
    {LAYER_SELECTION, DTYPE_LINK, &LayerSettings::selection, nullptr},
    {LAYER_SEPARATOR_END, DTYPE_SEPARATOR, &LayerSettings::separator, nullptr},
};
static_assert(std::size(LAYER_ELEMENTS) == 16);

}  // namespace

// Loads the static controls, then goes through the sixteen elements of each layer. A layer whose
// hidden flag is unset gets initial values; setting the flag afterwards keeps later requests from
// overwriting what the user has changed.
bool RockMaker::BuildDescription(host::Node node, host::Description description, int32_t& flags) noexcept {
  const host::DescriptionLibrary lib;
  if (!lib.LoadStatic(description, ROCK_MAKER_ID)) return false;
  const std::optional<KhDescId> filter = lib.Filter(description);
  const host::Container bc = node.container();
  const int32_t count = bc.getInt32(ROCK_LAYER_COUNT, 0);

  const LayerSettings settings(lib);
  for (int32_t n = 1; n <= count; ++n) {
    const KhDescId group = host::DescId(LayerId(n, LAYER_GROUP));
    for (const LayerElement& e : LAYER_ELEMENTS) {
      const int32_t id = LayerId(n, e.k);
      const KhDescId element = host::DescId(id, e.dtype, 0);
      if (filter && !lib.IsPartOf(element, *filter)) continue;
      const KhDescId parent = e.k == LAYER_GROUP ? host::DescId(ROCK_LAYERS_GROUP) : group;
      // A refused element ends the request at once, without the loaded flag. A new layer's own
      // flag also stays unset, so its initial values are written again at the next request.
      if (!lib.AddElement(description, element, settings.*(e.settings), parent)) return true;
      if (e.initial != nullptr && !bc.getBool(LayerId(n, LAYER_INITIALISED), false)) e.initial(bc, id);
    }
    bc.setBool(LayerId(n, LAYER_INITIALISED), true);
  }

  flags |= KH_DESCRIPTION_LOADED;
  return DefaultDescription(node, description, flags);
}

// Decides for the remove button, which needs at least two layers, and for each layer's Absolute
// Values control. The loop finds the layer an id belongs to by computing that control's id for n =
// 1, 2 and so on until one matches. Other ids go to the default handler.
bool RockMaker::Enabling(host::Node node, const KhDescId& id) noexcept {
  const int32_t i = host::FirstId(id);
  const host::Container bc = node.container();
  if (i == ROCK_REMOVE_LAYER) return bc.getInt32(ROCK_LAYER_COUNT, 0) > 1;
  for (int32_t n = 1; n <= bc.getInt32(ROCK_LAYER_COUNT, 0); ++n) {
    if (i != LayerId(n, LAYER_ABSOLUTE)) continue;
    const int32_t type = bc.getInt32(LayerId(n, LAYER_NOISE_TYPE), 0);
    return std::find(std::begin(NO_ABSOLUTE), std::end(NO_ABSOLUTE), type) == std::end(NO_ABSOLUTE);
  }
  return DefaultEnabling(node, id);
}

// ---- messages ----------------------------------------------------------------------------------

namespace {

constexpr int32_t MSG_UPDATE = 7;
constexpr int32_t MSG_DESCRIPTION_COMMAND = 18;
constexpr int32_t MSG_MENU_PREPARE = 22;
constexpr int32_t MESSAGE_BOX_FLAGS = 48;
constexpr double PHONG_ANGLE = 1.3962634015954636;  // 80 degrees

constexpr const char* ABOUT_TEXT =
    "Korvelin Maker v 1.0 for Cinema 4D 2026\n"
    "Procedural rocks from any base shape, by the Korvelin team\n"
    "korvelin.net";

}  // namespace

bool RockMaker::Message(host::Node node, int32_t id, void* data) noexcept {
  if (id == MSG_MENU_PREPARE) {
    host::SetPhong(node, true, true, PHONG_ANGLE);
  } else if (id == MSG_DESCRIPTION_COMMAND && data != nullptr) {
    switch (host::FirstId(*static_cast<const KhDescId*>(data))) {
      case ROCK_ABOUT:
        host::ShowMessageBox(host::String(ABOUT_TEXT), MESSAGE_BOX_FLAGS);
        break;
      case ROCK_HELP: {
        // The document is expected beside the module file; whether it is there is the system's
        // business when it opens it.
        try {
          // Building the path can throw, and an exception leaving this noexcept function would end
          // the program; the catch turns it into a button press without effect.
          host::OpenFile(host::JoinPath(host::ModuleFolder(), "KorvelinMaker.pdf"));
        } catch (...) {
        }
        break;
      }
      case ROCK_ADD_LAYER: {
        const host::Container bc = node.container();
        // Raising the count is enough: BuildDescription creates the controls and initial values of
        // the new layer at a later description request.
        bc.setInt32(ROCK_LAYER_COUNT, bc.getInt32(ROCK_LAYER_COUNT, 0) + 1);
        node.sendMessage(MSG_UPDATE);
        break;
      }
      case ROCK_REMOVE_LAYER:
        RemoveLayer(node);
        break;
      default:
        break;
    }
  }
  return DefaultMessage(node, id, data);
}

// Removes the last layer and keeps at least one: with three layers, the ids starting at
// LAYER_ID_BASE + 3 · LAYER_ID_STRIDE are affected. The layer's settings are not erased, but
// clearing the hidden flag makes BuildDescription write initial values again when a layer with
// this number is added later.
void RockMaker::RemoveLayer(host::Node node) noexcept {
  const host::Container bc = node.container();
  const int32_t count = bc.getInt32(ROCK_LAYER_COUNT, 0);
  if (count <= 1) return;
  const int32_t base = LAYER_ID_BASE + LAYER_ID_STRIDE * count;
  bc.setBool(base + LAYER_INITIALISED, false);

  // Every track of the node is reported before any is removed.
  for (host::Node track = host::FirstTrack(node); track; track = track.next()) {
    host::log(host::TrackInfoText(track, 0, true));
  }

  const host::String x("Noise Scale . X"), y("Noise Scale . Y"), z("Noise Scale . Z");
  for (int32_t id = base + LAYER_USE; id <= base + LAYER_ABSOLUTE; ++id) {
    const host::Node track = host::FindTrack(node, host::DescId(id));
    if (!track) continue;
    // The vector parameter has a track for each component. Y and Z are recognised by following X
    // in the track list and by their names, so neighbouring tracks with other names are left
    // alone.
    if (track.name() == x) {
      // The component tracks that follow, taken as they stand before anything is removed.
      const host::Node second = track.next();
      const host::Node third = second ? second.next() : host::Node();
      if (second && second.name() == y) host::ReleaseTrack(second);
      if (third && third.name() == z) host::ReleaseTrack(third);
    }
    host::ReleaseTrack(track);
  }

  bc.setInt32(ROCK_LAYER_COUNT, count - 1);
  node.sendMessage(MSG_UPDATE);
}

void RockMaker::Dimension(host::Node, host::Vector&, host::Vector& radius) noexcept { radius = {0.0, 0.0, 0.0}; }

// ---- build -------------------------------------------------------------------------------------
//
// The build takes the first qualifying child, has the host clone it as polygons (or hand back its
// cached output when nothing changed), converts, merges and subdivides it with modelling commands
// in a temporary document, then moves every point along its vertex normal by the noise layers,
// copies the Phong tag, relaxes the mesh and logs the range of noise it met. Every failure gives a
// new empty null object; everything the build takes it gives back before it returns.

namespace {

constexpr int32_t INPUT_INFO_MASK = KH_OBJECT_GENERATOR | KH_OBJECT_INPUT;  // 0x1004
constexpr int32_t FIELD_SAMPLE_FLAGS = 3;
constexpr int32_t FIELD_CHECK_MASK = 30;
constexpr int32_t CONSOLE_FLAGS = 1;
constexpr double PI = 3.141592653589793;
constexpr int32_t FBM_OCTAVES = 18;
constexpr double FBM_LACUNARITY = 2.0;
constexpr double FBM_EXPONENT = 0.5;

constexpr int32_t NOISE_RIDGED_MULTIFRACTAL = 400;
constexpr int32_t NOISE_SIMPLE = 500;

host::Vector add(const host::Vector& a, const host::Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
host::Vector sub(const host::Vector& a, const host::Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
host::Vector scale(const host::Vector& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

// N / |N|; a zero-length N stays the zero vector.
host::Vector normalised(const host::Vector& n) {
  const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return l > 0.0 ? host::Vector{n.x / l, n.y / l, n.z / l} : host::Vector{};
}

// The inverse of an object matrix M·p = o + p.x·X + p.y·Y + p.z·Z, applied as A⁻¹·(p − o) with the
// axes as the columns of A; the identity when the determinant X·(Y × Z) is exactly 0.
struct InverseMatrix {
  bool identity = true;
  host::Vector offset, row0, row1, row2;

  explicit InverseMatrix(const host::Matrix& m) {
    // Each row of the inverse is the cross product of two axes divided by the determinant. With v1
    // = (2, 0, 0) and unit axes v2 and v3, the determinant is 2 and row0 is (0.5, 0, 0), so the
    // point offset + (4, 0, 0) maps back to (2, 0, 0).
    const double det = host::dot(m.v1, host::cross(m.v2, m.v3));
    if (det == 0.0) return;
    identity = false;
    offset = m.off;
    row0 = scale(host::cross(m.v2, m.v3), 1.0 / det);
    row1 = scale(host::cross(m.v3, m.v1), 1.0 / det);
    row2 = scale(host::cross(m.v1, m.v2), 1.0 / det);
  }
  host::Vector apply(const host::Vector& p) const {
    if (identity) return p;
    const host::Vector d = sub(p, offset);
    return {host::dot(row0, d), host::dot(row1, d), host::dot(row2, d)};
  }
};

// Unit vertex normals: the normalised sum of the unit normals of each point's polygons (a triangle
// by its two edges from a, a quadrangle by its diagonals). Polygons that name a point outside the
// mesh are skipped.
void vertexNormals(std::span<const host::Vector> p, std::span<const KhPolygon> polygons, std::vector<host::Vector>& normals) {
  normals.assign(p.size(), host::Vector{});
  const auto n = static_cast<int64_t>(p.size());
  auto valid = [n](int32_t i) { return i >= 0 && i < n; };
  for (const KhPolygon& f : polygons) {
    if (!valid(f.a) || !valid(f.b) || !valid(f.c) || !valid(f.d)) continue;
    // Both forms point the same way: for the unit square a (0,0), b (1,0), c (1,1), d (0,1), the
    // diagonals b - d and c - a give +z, as the edges b - a and c - a do for the triangle a, b, c.
    // Changing an operand order would turn those polygons' normals inward.
    host::Vector normal = f.c == f.d ? host::cross(sub(p[f.b], p[f.a]), sub(p[f.c], p[f.a]))
                                     : host::cross(sub(p[f.b], p[f.d]), sub(p[f.c], p[f.a]));
    // Unit length before summing makes each polygon count equally, whatever its area; a degenerate
    // one adds the zero vector.
    normal = normalised(normal);
    normals[f.a] = add(normals[f.a], normal);
    normals[f.b] = add(normals[f.b], normal);
    normals[f.c] = add(normals[f.c], normal);
    // A triangle repeats c in d, and its normal must not be added twice to that point.
    if (f.d != f.c) normals[f.d] = add(normals[f.d], normal);
  }
  // A point without a usable polygon keeps the zero vector, and the displacement then leaves it in
  // place.
  for (host::Vector& v : normals) v = normalised(v);
}

// Flatten cuts the noise off from below, Elevate lifts its top to full strength.
double shape(const NoiseLayerRecord& r, double g) {
  // Flatten is tested first, so it wins where the two ranges overlap. With Flatten 0.3 and Elevate
  // 0.2, noise of 0.25 gives 0, 0.5 stays 0.5 and 0.85 gives 1. With both at 0 the noise is still
  // limited to 0..1, so negative values become 0.
  if (g < r.flatten) return 0.0;
  if (g > r.elevateComplement) return 1.0;
  return g;
}

// Relaxation in place: each point moves toward the average of its edge neighbours, in index order,
// so later points already see the new positions of earlier ones.
void relax(std::span<host::Vector> p, std::span<const KhPolygon> polygons, int32_t passes, double fraction) {
  const host::Neighbours neighbours(static_cast<int32_t>(p.size()), polygons);
  if (!neighbours) return;
  const auto n = static_cast<int32_t>(p.size());
  auto pass = [&](double weight, bool whole) {
    for (int32_t j = 0; j < n; ++j) {
      const std::span<const int32_t> around = neighbours.Of(j);
      if (around.empty()) continue;
      host::Vector sum{};
      for (int32_t i : around) {
        if (i >= 0 && i < n) sum = add(sum, p[i]);
      }
      const host::Vector a = scale(sum, 1.0 / static_cast<double>(around.size()));
      // The whole form gives the average up to rounding, since p[j] is subtracted and added back.
      // The weighted form goes only part of the way: from 2 toward an average of 6 with weight
      // 0.25 gives 3.
      p[j] = whole ? add(sub(a, p[j]), p[j]) : add(scale(sub(a, p[j]), weight), p[j]);
    }
  };
  // Whole passes come first and one weighted pass ends the work: a smoothing of 2.25 gives two
  // whole passes and one of weight 0.25. For a whole number the last pass has weight 0 and moves
  // nothing.
  for (int32_t w = 0; w < passes; ++w) pass(1.0, true);
  pass(fraction, false);
}

// floor(s) as int32, saturated: a smoothing value beyond the int32 range (or NaN) never turns into
// an undefined conversion.
int32_t wholePasses(double s) {
  const double f = std::floor(s);
  // The negated comparison also holds for NaN, which the f != f test then sends to 0; negative
  // infinity ends at the int32 minimum.
  if (!(f > static_cast<double>(std::numeric_limits<int32_t>::min()))) return f != f ? 0 : std::numeric_limits<int32_t>::min();
  if (f >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

// The field sampling data of one build.
struct FieldWeights {
  // A reference, not a copy: the library object must outlive this one, because the destructor
  // frees through it. Build declares the library first, so it is destroyed last.
  const host::FieldsLibrary& fields;
  std::vector<host::Vector> positions, directions, uvw;
  KhFieldOutput* output = nullptr;
  KhFieldInfo* info = nullptr;
  bool sampled = false;

  explicit FieldWeights(const host::FieldsLibrary& f) : fields(f) {}
  ~FieldWeights() {
    fields.FreeInfo(info);
    fields.FreeOutput(output);
  }
  // A copy would free the same output and info a second time.
  FieldWeights(const FieldWeights&) = delete;
  FieldWeights& operator=(const FieldWeights&) = delete;

  // The weights, when the list was sampled and gave one value per point.
  std::span<const double> weights(size_t n) const {
    // An empty span means no weighting, and the layers then act with their full amount. That
    // covers a list without linked objects, and also a value count different from the point count,
    // where indexing by point could read past the end.
    if (!sampled || n == 0) return {};
    const std::span<const double> v = fields.Values(output);
    return v.size() == n ? v : std::span<const double>{};
  }

  // Samples `list` at M·p for every point. False with `error` set on failure.
  bool sample(const KhFieldList* list, const host::Node& object, std::span<const host::Vector> p,
              const host::Matrix& m, const host::Document& document, host::String& error) {
    try {
      positions.resize(p.size());
      directions.assign(p.size(), host::Vector{});
      uvw.assign(p.size(), host::Vector{});
    } catch (...) {
      error = host::String("memory exhausted for the sampling positions");
      return false;
    }
    for (size_t k = 0; k < p.size(); ++k) positions[k] = m * p[k];
    KhFieldInput input{};
    input.size = sizeof(KhFieldInput);
    input.count = static_cast<int32_t>(p.size());
    // The input only points into the three vectors. They are members, so their storage outlives
    // this call, as do the output and info.
    input.positions = reinterpret_cast<const KhVector*>(positions.data());
    input.directions = reinterpret_cast<const KhVector*>(directions.data());
    input.uvw = reinterpret_cast<const KhVector*>(uvw.data());
    input.transform = KhMatrix{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    output = fields.CreateOutput(input.count, FIELD_SAMPLE_FLAGS, error);
    if (output == nullptr) return false;
    info = fields.CreateInfo(object, document, FIELD_SAMPLE_FLAGS, input, error);
    if (info == nullptr) return false;

    // Sampling takes place only when at least one layer links an object, and PrepareObject runs
    // for each linked object before Sample reads the list. Finding none is not an error: the
    // method returns true with `sampled` unset, and the displacement stays unweighted.
    bool linked = false;
    const KhFieldLayer* root = list ? fields.LayerRoot(list) : nullptr;
    const int32_t layers = root ? fields.LayerCount(root) : 0;
    const KhFieldLayer* layer = layers > 0 ? fields.FirstLayer(root) : nullptr;
    if (list != nullptr && fields.Check(list, FIELD_CHECK_MASK) && layer != nullptr) {
      for (int32_t i = 0; i < layers && layer != nullptr; ++i, layer = fields.NextLayer(layer)) {
        const host::Node linkedObject = fields.LinkedObject(layer, document);
        if (!linkedObject) continue;
        fields.PrepareObject(linkedObject, -1);
        linked = true;
      }
    }
    if (!linked) return true;
    if (!fields.Sample(list, info, input, output, error)) return false;
    sampled = true;
    return true;
  }
};

// The first point, in index order, where one layer's running extreme took its value.
struct Extreme {
  double value;
  std::size_t point;
};

// Points are displaced in blocks: each block goes through the layers in order, so each point still
// meets its layers in order (a layer reads the point as the layers before it left it, and nothing
// else), while a layer's noise is asked for a whole block in one call. Noise values are only
// compared in a strict order (a later equal value never replaces an earlier one, and 0 equals −0),
// so each layer keeps the first point of its extremes and the layers' extremes are met at the end
// in the order a point-by-point loop would have met them: the same maximum and minimum.
constexpr std::size_t DISPLACE_BLOCK = 256;

void displace(std::span<host::Vector> points, std::span<const host::Vector> normals, std::span<const double> w,
              const InverseMatrix& inverse, bool normalisedSpace, const host::SeededNoise& seeded,
              const host::ClassicNoise& classic, const host::Array<NoiseLayerRecord>& layers, double& maximum,
              double& minimum) {
  const std::size_t layerCount = layers.size();
  std::vector<Extreme> low(layerCount, Extreme{minimum, 0}), high(layerCount, Extreme{maximum, 0});
  host::Vector q[DISPLACE_BLOCK];
  double g[DISPLACE_BLOCK];
  std::size_t at[DISPLACE_BLOCK];
  for (std::size_t begin = 0; begin < points.size(); begin += DISPLACE_BLOCK) {
    const std::size_t end = std::min(points.size(), begin + DISPLACE_BLOCK);
    for (std::size_t l = 0; l < layerCount; ++l) {
      const NoiseLayerRecord& r = layers[l];
      if (!r.useLayer) continue;
      // The block's points this layer moves, in the noise's space.
      std::size_t count = 0;
      for (std::size_t k = begin; k < end; ++k) {
        if (r.pointSelection != nullptr && !host::IsSelected(r.pointSelection, static_cast<int32_t>(k))) continue;
        host::Vector v = inverse.apply(points[k]);
        if (normalisedSpace) {
          const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
          v = len == 0.0 ? host::Vector{} : host::Vector{v.x / len, v.y / len, v.z / len};
        }
        v.x = v.x * (r.inverseOverallScale * r.inverseNoiseScale.x);
        v.y = v.y * (r.inverseOverallScale * r.inverseNoiseScale.y);
        v.z = v.z * (r.inverseOverallScale * r.inverseNoiseScale.z);
        q[count] = v;
        at[count++] = k;
      }
      if (r.noiseType == NOISE_RIDGED_MULTIFRACTAL) {
        for (std::size_t j = 0; j < count; ++j) g[j] = classic.RidgedMultifractal(q[j], 5.0, 0.5, 1.0);
      } else if (r.noiseType == NOISE_SIMPLE) {
        for (std::size_t j = 0; j < count; ++j) g[j] = seeded.Basic(q[j]);
      } else {
        seeded.NoiseMany(r.noiseType, false, std::span<const host::Vector>(q, count), 0.0, 5.0, r.absoluteValues, 2.5,
                         0.25, 0, std::span<double>(g, count));
      }
      for (std::size_t j = 0; j < count; ++j) {
        const std::size_t k = at[j];
        if (g[j] < low[l].value) low[l] = {g[j], k};
        if (g[j] > high[l].value) high[l] = {g[j], k};
        double amount = shape(r, g[j]) * r.strength;
        if (!w.empty() && r.useFields) amount = amount * w[k];
        if (r.mode == 0) {
          points[k] = add(points[k], scale(normals[k], amount));
        } else if (r.mode == 1) {
          points[k] = sub(points[k], scale(normals[k], amount));
        }
      }
    }
  }
  // The layers' extremes by point, then by layer: the order a point-by-point loop meets them in.
  std::vector<std::size_t> order(layerCount);
  const auto meet = [&](const std::vector<Extreme>& e, auto&& better, double& result) {
    for (std::size_t l = 0; l < layerCount; ++l) order[l] = l;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return e[a].point < e[b].point; });
    for (const std::size_t l : order) {
      if (better(e[l].value, result)) result = e[l].value;
    }
  };
  meet(low, [](double a, double b) { return a < b; }, minimum);
  meet(high, [](double a, double b) { return a > b; }, maximum);
}

}  // namespace

KhNode* RockMaker::Build(host::Node node, KhHierarchy* hierarchy) noexcept {
  auto emptyResult = [] { return host::OwnedNode::allocate(KH_TYPE_NULL_OBJECT).release(); };
  try {
    // 1. Prepare.
    const host::OwnedContainer settings;
    const host::OwnedDocument temporary = host::OwnedDocument::create();
    host::Matrix m;
    const host::SelectionChanger converter;

    // 2. Parameters.
    const host::Container bc = node.container();
    const int32_t subdivisions = bc.getInt32(ROCK_SUBDIVISIONS, 0);
    const bool smoothSubdivision = bc.getBool(ROCK_SMOOTH_SUBDIVISION, false);
    const int32_t subdivisionMode = bc.getInt32(ROCK_SUBDIVISION_MODE, 0);
    const double smoothing = bc.getFloat(ROCK_SMOOTHING, 0.0);
    const int32_t seed = bc.getInt32(ROCK_SEED, 0);
    const bool normalisedSpace = bc.getBool(ROCK_NORMALISED_SPACE, false);
    const int32_t passes = wholePasses(smoothing);
    const double fraction = smoothing - std::floor(smoothing);
    double maximum = -1.7976931348623157e308;
    double minimum = 1.7976931348623157e308;

    // 3. The seeded noise.
    auto seeded = std::make_unique<host::SeededNoise>(seed);
    if (!*seeded) return emptyResult();

    // 4. Fractal tables of both noises.
    const host::ClassicNoise classic;
    classic.InitFbm(FBM_OCTAVES, FBM_LACUNARITY, FBM_EXPONENT);
    seeded->InitFbm(FBM_OCTAVES, FBM_LACUNARITY, FBM_EXPONENT);

    // 5. The field list.
    const auto* fieldList = static_cast<const KhFieldList*>(bc.getCustom(ROCK_FIELDS, KH_CUSTOM_FIELDLIST));

    // 6. The input: the first child that is a generator (or carries the host's input bit) or a null.
    host::Node input;
    for (host::Node child = node.firstChild(); child; child = child.next()) {
      if ((child.info() & INPUT_INFO_MASK) != 0 || child.type() == KH_TYPE_NULL_OBJECT) {
        input = child;
        break;
      }
    }
    if (!input) return emptyResult();

    // 7. The hierarchy clone, or the cached output when nothing changed.
    bool changed = false;
    KhNode* cloned = host::HierarchyClone(node, hierarchy, input, KH_CLONE_POLYGONS, changed);
    if (!changed) return cloned != nullptr ? cloned : emptyResult();
    if (cloned == nullptr) return emptyResult();
    host::OwnedNode clone(cloned);
    const host::Document document = host::HierarchyDocument(hierarchy);

    // 8. The layer records.
    FillLayerRecords(bc, document);

    // 9. The working object: current state, then joined when it has children.
    host::OwnedNode working;
    {
      host::NodeList list;
      if (host::RunCommand(KH_COMMAND_CURRENT_STATE, temporary, clone, nullptr, &list) && list.Count() > 0) {
        working = list.Take(0);
      }
    }
    if (working && working.firstChild()) {
      const host::OwnedContainer joinSettings;
      joinSettings.setBool(KH_JOIN_KEEP_SELECTIONS, true);
      host::NodeList list;
      if (host::RunCommand(KH_COMMAND_JOIN, temporary, working, &joinSettings, &list)) {
        working.reset();
        if (list.Count() > 0) {
          working = list.Take(0);
          m = host::ObjectMatrix(working);
        }
      }
    }

    // Releases what the build holds besides the working object; then the summary line.
    auto release = [&] {
      clone.reset();
      for (NoiseLayerRecord& r : layerRecords) {
        host::FreeSelection(r.pointSelection);
        r.pointSelection = nullptr;
      }
      seeded.reset();
    };
    auto summary = [&] { host::log(host::format("maxval = @, minavl = @", {maximum, minimum})); };

    // 10–11. Subdivide in place.
    bool subdivided = false;
    if (working) {
      settings.setBool(KH_SUBDIVIDE_SMOOTH, smoothSubdivision);
      settings.setFloat(KH_SUBDIVIDE_ANGLE, PI);
      settings.setInt32(KH_SUBDIVIDE_LEVELS, subdivisions);
      settings.setInt32(KH_SUBDIVIDE_MODE, subdivisionMode);
      subdivided = host::RunCommand(KH_COMMAND_SUBDIVIDE, temporary, working, &settings, nullptr);
      if (!subdivided) working.reset();
    }
    if (!working) {
      release();
      summary();
      return emptyResult();
    }

    // 12. The geometry, in the working object's own coordinates.
    const std::span<host::Vector> points = host::Points(working);
    const std::span<const KhPolygon> polygons = host::Polygons(working);

    // 13. Layer selections: the working object's tag with the linked tag's name.
    for (NoiseLayerRecord& r : layerRecords) {
      r.pointSelection = nullptr;
      if (r.selectionTag == nullptr) continue;
      const host::String name = host::Node(r.selectionTag).name();
      for (host::Node tag = host::FirstTag(working); tag; tag = tag.next()) {
        if (!(tag.name() == name)) continue;
        if (tag.type() == KH_TAG_POLYGON_SELECTION && host::TagSelection(tag) != nullptr) {
          if (!converter.Init(tag, working)) host::log("Selection changer not inited correctly.");
          if (const KhSelection* selected = converter.PointSelection()) {
            host::OwnedSelection copy = host::OwnedSelection::Create();
            if (copy && copy.CopyFrom(selected)) r.pointSelection = copy.release();
          }
        }
        break;
      }
    }

    // 14. Field weights.
    const host::FieldsLibrary fields;
    FieldWeights weights(fields);
    std::vector<host::Vector> normals;
    host::String error;
    bool failed = !weights.sample(fieldList, working, points, m, document, error);
    if (!failed) {
      try {
        vertexNormals(points, polygons, normals);
      } catch (...) {
        error = host::String("memory exhausted for the vertex normals");
        failed = true;
      }
    }
    if (failed) {
      host::console(CONSOLE_FLAGS, host::format("List sampling error: @", {error}));
      working.reset();
      release();
      return emptyResult();
    }

    // 15. Displacement.
    const InverseMatrix inverse(m);
    const std::span<const double> w = weights.weights(points.size());
    displace(points, normals, w, inverse, normalisedSpace, *seeded, classic, layerRecords, maximum, minimum);

    // 16. The generator's Phong tag, copied as the result's first tag.
    if (const host::Node phong = host::TagOfType(node, KH_TAG_PHONG)) {
      host::OwnedNode copy = host::OwnedNode::clone(phong);
      host::InsertTagFirst(working, copy);
    }

    // 17. Relaxation.
    if (smoothing > 0.0) relax(points, polygons, passes, fraction);

    // 18–20. Release, summary, result.
    release();
    summary();
    return working.release();
  } catch (...) {
    return emptyResult();
  }
}
