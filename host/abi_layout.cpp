// Pins the layout of every table of the boundary: each function stands where it stood when the
// table was published (after the size, one pointer each, in order). A reorder, or a member
// inserted anywhere but at the end, fails to compile here; new functions only ever go at the end.
#include <cstddef>

#include "host/abi/kh_command.h"
#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_fields.h"
#include "host/abi/kh_gradient.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_noise.h"
#include "host/abi/kh_object.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_resources.h"
#include "host/abi/kh_shading.h"
#include "host/abi/kh_types.h"
#include "host/abi/kh_ui.h"

// KhCommandTable
static_assert(offsetof(KhCommandTable, run) == 8 + 0 * sizeof(void*));
// The 8 is the four-byte `size` plus four bytes of padding that align the first pointer; each slot
// after that adds one pointer. Here 8 + 1 * 8 = 16. Each slot needs its own line, because two
// swapped function pointers leave the table's total size the same and only their offsets show the
// exchange.
static_assert(offsetof(KhCommandTable, list_count) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhCommandTable, list_take) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhCommandTable, free_list) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhCommandTable, hierarchy_clone) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhCommandTable, hierarchy_document) == 8 + 5 * sizeof(void*));
// The slot count is the last index plus one: 8 + 6 * 8 = 56 bytes. This line stops the build when
// a function is appended without being pinned. To add one, write its offset line with the next
// index and raise the count here; the existing lines stay as they are.
static_assert(sizeof(KhCommandTable) == 8 + 6 * sizeof(void*));

// KhContainerTable
static_assert(offsetof(KhContainerTable, create_container) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhContainerTable, free_container) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhContainerTable, clone_container) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhContainerTable, stored_type) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhContainerTable, remove) == 8 + 4 * sizeof(void*));
// These checks see a member's name and position, not its signature. Changing a getter's parameters
// or return type moves nothing and still compiles here, though a caller built with the former
// signature would call it wrongly. Give a changed function a new slot at the end instead.
static_assert(offsetof(KhContainerTable, get_int32) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_bool) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_float) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_vector) == 8 + 8 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_string) == 8 + 9 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_link) == 8 + 10 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_container) == 8 + 11 * sizeof(void*));
static_assert(offsetof(KhContainerTable, get_data) == 8 + 12 * sizeof(void*));
// The setters at slots 13 to 20 repeat the order of the getters at 5 to 12, so a setter stands
// eight slots after its getter: `get_link` is 10, `set_link` is 18. An accessor pair for a further
// type cannot join these runs, as it would push down the slots behind it; it goes after the last
// slot.
static_assert(offsetof(KhContainerTable, set_int32) == 8 + 13 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_bool) == 8 + 14 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_float) == 8 + 15 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_vector) == 8 + 16 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_string) == 8 + 17 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_link) == 8 + 18 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_container) == 8 + 19 * sizeof(void*));
static_assert(offsetof(KhContainerTable, set_data) == 8 + 20 * sizeof(void*));
static_assert(offsetof(KhContainerTable, create_data) == 8 + 21 * sizeof(void*));
static_assert(offsetof(KhContainerTable, free_data) == 8 + 22 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_type) == 8 + 23 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_set_int32) == 8 + 24 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_get_int32) == 8 + 25 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_set_custom) == 8 + 26 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_get_custom) == 8 + 27 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_get_link) == 8 + 28 * sizeof(void*));
// The float, vector and bool accessors of a data value stand here, apart from the int32 pair at
// slots 24 and 25. Sorting them next to that pair would shift the custom and link accessors at 26
// to 28, and a module already built would then call the wrong function.
static_assert(offsetof(KhContainerTable, data_set_float) == 8 + 29 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_set_vector) == 8 + 30 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_set_bool) == 8 + 31 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_get_float) == 8 + 32 * sizeof(void*));
static_assert(offsetof(KhContainerTable, data_get_vector) == 8 + 33 * sizeof(void*));
// 8 + 34 * 8 = 280 bytes. A caller that needs the last slot, `data_get_vector` at 272, must find a
// table size of at least 280 first.
static_assert(sizeof(KhContainerTable) == 8 + 34 * sizeof(void*));

// KhDescriptionLibrary
static_assert(offsetof(KhDescriptionLibrary, register_description) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhDescriptionLibrary, load_static) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhDescriptionLibrary, single_id_filter) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhDescriptionLibrary, default_settings) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhDescriptionLibrary, add_element) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhDescriptionLibrary, is_part_of) == 8 + 5 * sizeof(void*));
static_assert(sizeof(KhDescriptionLibrary) == 8 + 6 * sizeof(void*));

// KhFieldsLibrary
static_assert(offsetof(KhFieldsLibrary, check) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, layer_root) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, layer_count) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, first_layer) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, next_layer) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, linked_object) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, prepare_object) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, create_output) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, free_output) == 8 + 8 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, output_values) == 8 + 9 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, create_info) == 8 + 10 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, free_info) == 8 + 11 * sizeof(void*));
static_assert(offsetof(KhFieldsLibrary, sample) == 8 + 12 * sizeof(void*));
// `sample` has index 12, so there are 13 slots and 8 + 13 * 8 = 112 bytes.
static_assert(sizeof(KhFieldsLibrary) == 8 + 13 * sizeof(void*));

// KhGradientLibrary
static_assert(offsetof(KhGradientLibrary, create_gradient) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhGradientLibrary, free_gradient) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhGradientLibrary, insert_knot) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhGradientLibrary, set_data) == 8 + 3 * sizeof(void*));
// `offsetof` needs the member's exact spelling, so this name and the next keep their capitals
// here. Renaming a member stops the build at its line even though the binary layout would be the
// same.
static_assert(offsetof(KhGradientLibrary, PrepareRenderData) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhGradientLibrary, CalcGradientPixel) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhGradientLibrary, free_render_data) == 8 + 6 * sizeof(void*));
static_assert(sizeof(KhGradientLibrary) == 8 + 7 * sizeof(void*));

// KhCoreServices
static_assert(offsetof(KhCoreServices, alloc) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhCoreServices, free_memory) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhCoreServices, string_create) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhCoreServices, string_retain) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhCoreServices, string_release) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhCoreServices, string_utf8) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhCoreServices, string_length) == 8 + 6 * sizeof(void*));
static_assert(sizeof(KhCoreServices) == 8 + 7 * sizeof(void*));

// KhLogTable
static_assert(offsetof(KhLogTable, log) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhLogTable, console) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhLogTable, format) == 8 + 2 * sizeof(void*));
// 8 + 3 * 8 = 32 bytes. The arguments that `format` reads come in an array, so the layout of
// KhFormatArg, pinned further down, is as much a part of this table's contract as the slot itself.
static_assert(sizeof(KhLogTable) == 8 + 3 * sizeof(void*));

// KhNodeTable
static_assert(offsetof(KhNodeTable, type) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhNodeTable, allocate) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhNodeTable, free_node) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhNodeTable, clone) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhNodeTable, container) == 8 + 4 * sizeof(void*));
// Offset 48. Plug-in entry points receive only the node handle and reach their instance through
// this slot. If it moved by one, they would get the result of `container` or `parent`, a pointer
// to something else entirely, and use it as their instance.
static_assert(offsetof(KhNodeTable, instance) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhNodeTable, parent) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhNodeTable, first_child) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhNodeTable, next) == 8 + 8 * sizeof(void*));
static_assert(offsetof(KhNodeTable, previous) == 8 + 9 * sizeof(void*));
static_assert(offsetof(KhNodeTable, name) == 8 + 10 * sizeof(void*));
static_assert(offsetof(KhNodeTable, info) == 8 + 11 * sizeof(void*));
static_assert(offsetof(KhNodeTable, document) == 8 + 12 * sizeof(void*));
static_assert(offsetof(KhNodeTable, create_document) == 8 + 13 * sizeof(void*));
static_assert(offsetof(KhNodeTable, free_document) == 8 + 14 * sizeof(void*));
static_assert(offsetof(KhNodeTable, send_message) == 8 + 15 * sizeof(void*));
// 8 + 16 * 8 = 136 bytes.
static_assert(sizeof(KhNodeTable) == 8 + 16 * sizeof(void*));

// KhNoiseLibrary
static_assert(offsetof(KhNoiseLibrary, create_noise) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, free_noise) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, init_fbm) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, noise) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, basic) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, create_classic) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, free_classic) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, classic_init_fbm) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhNoiseLibrary, ridged_multifractal) == 8 + 8 * sizeof(void*));
// Offset 80, ending at 88. With a table whose size is 80 this function does not exist, and a
// caller must not read the slot. It can call `noise` at slot 3 once per point instead, which gives
// the same values.
static_assert(offsetof(KhNoiseLibrary, noise_many) == 8 + 9 * sizeof(void*));
static_assert(sizeof(KhNoiseLibrary) == 8 + 10 * sizeof(void*));

// KhObjectTable
static_assert(offsetof(KhObjectTable, matrix) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhObjectTable, set_matrix) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhObjectTable, points) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhObjectTable, polygons) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhObjectTable, first_tag) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhObjectTable, tag_of_type) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhObjectTable, insert_tag) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhObjectTable, tag_selection) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhObjectTable, set_phong) == 8 + 8 * sizeof(void*));
static_assert(offsetof(KhObjectTable, create_selection) == 8 + 9 * sizeof(void*));
static_assert(offsetof(KhObjectTable, free_selection) == 8 + 10 * sizeof(void*));
static_assert(offsetof(KhObjectTable, copy_selection) == 8 + 11 * sizeof(void*));
static_assert(offsetof(KhObjectTable, is_selected) == 8 + 12 * sizeof(void*));
static_assert(offsetof(KhObjectTable, select) == 8 + 13 * sizeof(void*));
static_assert(offsetof(KhObjectTable, create_neighbours) == 8 + 14 * sizeof(void*));
static_assert(offsetof(KhObjectTable, free_neighbours) == 8 + 15 * sizeof(void*));
static_assert(offsetof(KhObjectTable, neighbours_of) == 8 + 16 * sizeof(void*));
// 8 + 17 * 8 = 144 bytes.
static_assert(sizeof(KhObjectTable) == 8 + 17 * sizeof(void*));

// KhSelectionChangerLibrary
static_assert(offsetof(KhSelectionChangerLibrary, create_converter) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhSelectionChangerLibrary, free_converter) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhSelectionChangerLibrary, init) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhSelectionChangerLibrary, point_selection) == 8 + 3 * sizeof(void*));
static_assert(sizeof(KhSelectionChangerLibrary) == 8 + 4 * sizeof(void*));

// KhPluginFunctions
static_assert(offsetof(KhPluginFunctions, allocate) == 8 + 0 * sizeof(void*));
// This table runs the other way from the host's: the module fills it and the host calls through
// it. A slot that a plug-in kind does not use holds null but keeps its place, so the shader slots
// have the same offsets whether or not the object slots before them are set.
static_assert(offsetof(KhPluginFunctions, destroy) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, initialise) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, free) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, message) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, description) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, enabling) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, dimension) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, build) == 8 + 8 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, render_prepare) == 8 + 9 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, render_release) == 8 + 10 * sizeof(void*));
static_assert(offsetof(KhPluginFunctions, sample) == 8 + 11 * sizeof(void*));
// Offset 104, ending at 112. The host may read this slot only when the module's `size` is at least
// 112; with a `size` of 104 the table ends after `sample`.
static_assert(offsetof(KhPluginFunctions, render_info) == 8 + 12 * sizeof(void*));
static_assert(sizeof(KhPluginFunctions) == 8 + 13 * sizeof(void*));

// KhRegistrationTable
static_assert(offsetof(KhRegistrationTable, register_plugin) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhRegistrationTable, register_module) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhRegistrationTable, default_message) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhRegistrationTable, default_description) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhRegistrationTable, default_enabling) == 8 + 4 * sizeof(void*));
static_assert(sizeof(KhRegistrationTable) == 8 + 5 * sizeof(void*));

// KhResourceTable
static_assert(offsetof(KhResourceTable, load_resource) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhResourceTable, free_resource) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhResourceTable, resource_string) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhResourceTable, load_bitmap) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhResourceTable, free_bitmap) == 8 + 4 * sizeof(void*));
static_assert(sizeof(KhResourceTable) == 8 + 5 * sizeof(void*));

// KhShadingTable
static_assert(offsetof(KhShadingTable, turbulence) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhShadingTable, prepare_shader) == 8 + 1 * sizeof(void*));
// Sampling stands before release here, while KhPluginFunctions has `render_release` at 10 before
// `sample` at 11. The two orders are independent, and bringing one into line with the other would
// break the table that is changed.
static_assert(offsetof(KhShadingTable, sample_shader) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhShadingTable, release_shader) == 8 + 3 * sizeof(void*));
static_assert(offsetof(KhShadingTable, set_parameter) == 8 + 4 * sizeof(void*));
static_assert(offsetof(KhShadingTable, get_parameter) == 8 + 5 * sizeof(void*));
static_assert(offsetof(KhShadingTable, has_channel) == 8 + 6 * sizeof(void*));
static_assert(offsetof(KhShadingTable, channel_shader) == 8 + 7 * sizeof(void*));
static_assert(offsetof(KhShadingTable, insert_shader) == 8 + 8 * sizeof(void*));
static_assert(offsetof(KhShadingTable, remove_shader) == 8 + 9 * sizeof(void*));
static_assert(offsetof(KhShadingTable, update_material) == 8 + 10 * sizeof(void*));
static_assert(offsetof(KhShadingTable, owner_material) == 8 + 11 * sizeof(void*));
// 8 + 12 * 8 = 104 bytes.
static_assert(sizeof(KhShadingTable) == 8 + 12 * sizeof(void*));

// KhLayerShaderLibrary
static_assert(offsetof(KhLayerShaderLibrary, first_layer) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhLayerShaderLibrary, next_layer) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhLayerShaderLibrary, layer_type) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhLayerShaderLibrary, layer_parameter) == 8 + 3 * sizeof(void*));
static_assert(sizeof(KhLayerShaderLibrary) == 8 + 4 * sizeof(void*));

// KhUiTable
static_assert(offsetof(KhUiTable, message_box) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhUiTable, open_file) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhUiTable, render_settings) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhUiTable, refresh) == 8 + 3 * sizeof(void*));
static_assert(sizeof(KhUiTable) == 8 + 4 * sizeof(void*));

// KhTrackTable
static_assert(offsetof(KhTrackTable, first_track) == 8 + 0 * sizeof(void*));
static_assert(offsetof(KhTrackTable, find_track) == 8 + 1 * sizeof(void*));
static_assert(offsetof(KhTrackTable, info_text) == 8 + 2 * sizeof(void*));
static_assert(offsetof(KhTrackTable, release_track) == 8 + 3 * sizeof(void*));
// 40 bytes, the same as the UI, layer-shader and selection-changer tables. A table's size tells
// how far it reaches, not which table it is, so a caller has to know the kind from how it asked
// for the table.
static_assert(sizeof(KhTrackTable) == 8 + 4 * sizeof(void*));

// The record handed to initialise: the version first, always.
static_assert(offsetof(KhHostRecord, version) == 0);
// `size` comes first so that a table's length can be read through KhTableHead before anything else
// in it is touched. The host record above is different: its first four bytes are the version, so
// reading it as a KhTableHead would take the version for a size.
static_assert(offsetof(KhCoreServices, size) == 0);

// ---- records ----------------------------------------------------------------------------------
// The plain records that cross the boundary, pinned the same way. A record that begins with a
// size only grows at the end too; its receiver reads a field only when that size covers it.
static_assert(sizeof(void*) == 8, "the boundary is laid out for 64-bit targets");

// Values
static_assert(sizeof(KhVector) == 24 && offsetof(KhVector, z) == 16);
// Four vectors of 24 bytes make 96. `v2` needs no check of its own: `v1` ends at 48 and `v3`
// starts at 72, which leaves exactly its 24 bytes. The object table passes and returns matrices by
// value, so this layout is compiled into both sides and has no size field through which it could
// grow.
static_assert(sizeof(KhMatrix) == 96 && offsetof(KhMatrix, v1) == 24 && offsetof(KhMatrix, v3) == 72);
// The size is also the step between elements of the array that `polygons` hands out. A triangle
// takes the full 16 bytes too, since it repeats its third index in `d`.
static_assert(sizeof(KhPolygon) == 16 && offsetof(KhPolygon, d) == 12);
static_assert(sizeof(KhDescLevel) == 12 && offsetof(KhDescLevel, creator) == 8);
// Four bytes of depth and three levels of 12 make 40, with no padding as the fields are all int32.
// The levels start at 4, 16 and 28, and the three are present whatever the depth says.
static_assert(sizeof(KhDescId) == 40 && offsetof(KhDescId, level) == 4);
// Index and interpolation share the last eight bytes, at 48 and 52, so the record ends at 56
// without tail padding.
static_assert(sizeof(KhKnot) == 56 && offsetof(KhKnot, brightness) == 24 && offsetof(KhKnot, position) == 32 &&
              offsetof(KhKnot, bias) == 40 && offsetof(KhKnot, index) == 48 && offsetof(KhKnot, interpolation) == 52);
// Four bytes of padding follow `kind`. The three values have separate places rather than sharing
// one, so a text argument is read at 24 and never at 8. The formatter takes an array with a step
// of 32 bytes: the text of the third argument lies at 2 * 32 + 24 = 88.
static_assert(sizeof(KhFormatArg) == 32 && offsetof(KhFormatArg, integer) == 8 && offsetof(KhFormatArg, real) == 16 &&
              offsetof(KhFormatArg, text) == 24);

// KhHostRecord
static_assert(offsetof(KhHostRecord, version) == 0 && offsetof(KhHostRecord, size) == 4);
// Version and size fill the first eight bytes, so the pointer follows without padding and the
// record is 16 bytes long.
static_assert(offsetof(KhHostRecord, find_table) == 8 && sizeof(KhHostRecord) == 16);

// KhSample
static_assert(offsetof(KhSample, p) == 8 && offsetof(KhSample, n) == 32 && offsetof(KhSample, time) == 56);
// `thread` ends at 68 and four bytes of tail padding bring the record to 72. An int32 appended
// after it would land in that padding and leave the size at 72, so a shader could not tell from
// `size` whether the host had set it. A new field has to make the record larger. The sample point
// `p` ends at 32, the smallest size with which a sample can be shaded.
static_assert(offsetof(KhSample, thread) == 64 && sizeof(KhSample) == 72);

// KhRenderSetup
static_assert(offsetof(KhRenderSetup, document) == 8 && offsetof(KhRenderSetup, time) == 16);
// Two int32 fields fill the last eight bytes. Without tail padding, a field appended after
// `height` raises the record's size, and a receiver can detect it.
static_assert(offsetof(KhRenderSetup, width) == 24 && offsetof(KhRenderSetup, height) == 28);
static_assert(sizeof(KhRenderSetup) == 32);

// KhPluginInfo
static_assert(offsetof(KhPluginInfo, info_flags) == 4 && offsetof(KhPluginInfo, disk_level) == 8);
// `disk_level` ends at 12 and the pointer needs a multiple of eight, so bytes 12 to 15 are
// padding. A four-byte field put there would move nothing and pass these checks, but a module
// built without it would leave those bytes unset under an unchanged size.
static_assert(offsetof(KhPluginInfo, description) == 16 && offsetof(KhPluginInfo, icon) == 24);
// The entry points are reached through a pointer and carry a size of their own. KhPluginFunctions
// can therefore grow without changing the 40 bytes of this record, and the host has to check the
// two sizes separately.
static_assert(offsetof(KhPluginInfo, functions) == 32 && sizeof(KhPluginInfo) == 40);

// KhFieldInput
static_assert(offsetof(KhFieldInput, count) == 4 && offsetof(KhFieldInput, positions) == 8);
static_assert(offsetof(KhFieldInput, directions) == 16 && offsetof(KhFieldInput, uvw) == 24);
// From 32 to 128 there are 96 bytes, just as many as a KhMatrix takes. A change to the matrix
// layout would therefore reach beyond the object table.
static_assert(offsetof(KhFieldInput, transform) == 32 && sizeof(KhFieldInput) == 128);
