// The `korvelin` command's subcommands. Each one adds itself to the CLI11 app and runs from the
// options it parsed; a run answers the process exit code (0 success, 1 a failed operation, 2 a
// user's mistake such as a missing file).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "standin/geometry/mesh.h"
#include "standin/image/image.h"
#include "standin/io/mesh_export.h"
#include "standin/plugins/host.h"
#include "standin/render/surface.h"
#include "standin/scene/document.h"

namespace standin::scenefile {
struct CustomTypeHook;
class CustomTypes;
}  // namespace standin::scenefile

namespace standin::cli {

// Options every subcommand shares.
struct CommonOptions {
  std::string plugins;  // the plug-ins folder; empty: the one beside the executable's build
  bool quiet = false;   // no module log lines on standard error
  std::string memoryBudget;  // --memory-budget as given ("8G"); empty: half the machine's memory
};

// The plug-ins folder the build assembled, found from the executable's location.
std::string defaultPluginsFolder();

// A subcommand and the function that runs it once the command line is parsed.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// Each adds its subcommand to `app`.
Command addInfoCommand(CLI::App& app, const CommonOptions& common);
Command addDescribeCommand(CLI::App& app, const CommonOptions& common);  // describe_command.cpp
Command addPressCommand(CLI::App& app, const CommonOptions& common);     // press_command.cpp
Command addBuildCommand(CLI::App& app, const CommonOptions& common);     // build_command.cpp
Command addRenderCommand(CLI::App& app, const CommonOptions& common);    // render_command.cpp
Command addNoiseCommand(CLI::App& app, const CommonOptions& common);     // noise_command.cpp
Command addStudioCommand(CLI::App& app, const CommonOptions& common);    // standin/studio/studio_command.cpp
Command addBakeCommand(CLI::App& app, const CommonOptions& common);      // bake_command.cpp
Command addValidateCommand(CLI::App& app, const CommonOptions& common);  // validate_command.cpp

// Shared by the subcommands (rock_scene.cpp):
// Writes "korvelin: text" to standard error.
void message(const std::string& text);

// One line of progress on a terminal, rewritten in place; nothing when standard error is not one.
class Progress {
 public:
  explicit Progress(bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void show(const std::string& text);
  void done();

 private:
  bool shown_;
  bool dirty_ = false;
};

// Adds the default rock to `document`: a Korvelin Maker created as an artist creates it, with a
// 1-segment cube of size 200 under it. False with a message when the host cannot make it.
bool makeDefaultRock(plugins::Host& host, scene::Document& document, std::string& error);

// The default rock wearing a standard material whose colour channel holds a default Korvelin
// Shader (render_command.cpp).
bool makeDefaultRockWithMaterial(plugins::Host& host, scene::Document& document, std::string& error);

// Makes the scene a subcommand works on without a scene file.
using DefaultScene = bool (*)(plugins::Host& host, scene::Document& document, std::string& error);

// Loads the plug-ins folder into `host` and makes `document` from the scene file `scenePath`, or
// with `makeDefault` when it is empty, showing each step on `progress`. 0, else the exit code (2
// for a user's mistake, 1 when the default scene cannot be made) with the message printed. The
// document must go before the host.
int openRockScene(plugins::Host& host, const CommonOptions& common, const std::string& scenePath,
                  std::unique_ptr<scene::Document>& document, Progress& progress,
                  DefaultScene makeDefault = makeDefaultRock);
// Evaluates every generator of `document`, up to `threads` top-level ones at once (0 or 1: one at a
// time; eval::EvaluateOptions::threads), showing each on `progress`. 0, else 1 with the build's
// errors printed, or the memory budget's refusal when a generator's subdivision was refused.
int buildRockScene(plugins::Host& host, scene::Document& document, Progress& progress, int threads);

// What a subcommand that works on one rock scene holds: the plug-ins host (its log echoed unless
// quiet), the progress line, and the scene, declared so that the scene goes before the host (it
// holds plug-in nodes). [ui]
struct RockSession {
  explicit RockSession(const CommonOptions& common);
  // openRockScene with this session's host, progress and document.
  int open(const std::string& scenePath, DefaultScene makeDefault);
  // buildRockScene of the document opened.
  int build(int threads);

  const CommonOptions& common;
  plugins::Host host;
  Progress progress;
  std::unique_ptr<scene::Document> document;
};

// The object named `name`, or the first plug-in object (else the first object) when it is empty.
// Null with a message when there is none.
scene::Node* pickObject(scene::Document& document, const std::string& name, std::string& error);
// The shader at `path`, "Material/Shader[/Nested...]": a material by name, then at each step a
// shader by name among those the previous node holds (a material's shader list, the shaders
// inside a layer shader). Steps are written as scene-file links are: "Grain[2]" is the second
// shader named "Grain", a backslash escapes. Null with a message naming the step not found and
// what is there.
scene::Node* pickShader(scene::Document& document, const std::string& path, std::string& error);
// Saves `document` to `path` whole or not at all; "" on success, else the message.
std::string saveScene(plugins::Host& host, scene::Document& document, const std::string& path);

// ---- values from the command line (scene_edits.cpp) ----

// --set and --seed of a subcommand that reads a scene.
struct SceneEdits {
  std::vector<std::string> sets;  // "Object.Control=value", "Object.Layer N.Control=value", in order
  std::optional<std::string> seed;  // the seed of every generator that has one
};
// Adds --set and --seed to `sub`.
void addSceneEditOptions(CLI::App& sub, SceneEdits& edits);
// Sets the seed of every plug-in generator with a "Seed" control to `value` (text, checked as a
// scene file checks it). "" on success, else the message.
std::string applySeed(scene::Document& document, const std::string& value);
// Applies one "Object.Control=value" (the object part may be left out: the first plug-in object).
// "" on success, else the message, naming the assignment.
std::string applySet(scene::Document& document, const std::string& assignment);
// The seed first, then each --set in order. 0, else 2 with the message printed.
int applySceneEdits(scene::Document& document, const SceneEdits& edits);

// Why the plug-in generators at or under `top` show no polygons, each named ("" when they all do)
// (empty_build.cpp).
std::string whyNothingWasBuilt(const scene::Node& top);

// "1 mesh", "2 meshes".
std::string counted(std::size_t n, const char* one, const char* many);

// ---- the preview render (render_command.cpp) ----

// Renders what the evaluated `document` shows with the preview renderer (every polygon object with
// its material and Phong smoothing, each shader prepared once and released). False with the message.
// A `bakedTextureSize` above 0 shows each object with a material wearing its material baked into
// maps of that size instead (bake_objects.h); objects without one are left out then.
// What a render of `document` at `width` x `height` tells the shaders it prepares.
KhRenderSetup renderSetupFor(scene::Document& document, int width, int height);

// `look`, when given, sets the preview's secondary rays and may dress the meshes in materials
// prepared once for many renders (see PreviewLook). `rowsFinished`, when set, is handed the
// picture's rows as they are finished, from the render threads (render::RenderOptions::rowsFinished).
struct PreviewLook;
bool renderBuiltDocument(scene::Document& document, int width, int height, int samples, int threads,
                         Progress& progress, image::Image& picture, std::size_t& meshes, std::string& error,
                         int bakedTextureSize = 0, const PreviewLook* look = nullptr,
                         const std::function<void(const image::Image&, int, int)>& rowsFinished = {});

// What a small preview, such as a contact sheet's, changes about the render. The lighting is the
// same; only the number of rays that estimate it differs.
struct PreviewLook {
  int aoSamples = 4;      // ambient-occlusion rays per camera ray (the renderer's default)
  int shadowSamples = 2;  // shadow rays per light per camera ray (the renderer's default)
  render::RenderTuning tuning = render::RenderTuning::kPreview;  // a small picture: quick to set up
  // The material a mesh wearing `material` (a material of the rendered document) shows instead:
  // one with the same controls whose shaders `shaders` has prepared already, so that many
  // renders sample one preparation. Null, or an answer of null: the document's own material.
  std::function<const scene::Node*(const scene::Node& material)> sharedMaterial;
  render::PreparedShaders* shaders = nullptr;  // holds the shared materials' preparations
};

// ---- batches (batch_command.cpp, contact_sheet.cpp) ----

Command addBatchCommand(CLI::App& app, const CommonOptions& common);

// One picture of a contact sheet and the lines written under it.
struct SheetEntry {
  image::Image picture;
  std::vector<std::string> labels;
};
// The pictures in a grid of `columns`, each cell as large as the largest picture, labelled.
image::Image contactSheet(const std::vector<SheetEntry>& entries, int columns);

// The sheet's compression level: against zlib's default it deflates about 40% faster, and the
// file is within a few percent of the size (smaller for most sheets of rocks on a plain ground).
constexpr int kSheetPngLevel = 3;

// A contact sheet written as its pictures come in. Every cell's labels are known first; the
// thread that adds the last picture of a row of cells draws that row and deflates its PNG rows,
// so that little is left to do once the last picture is in. The file is the bytes of
// contactSheet(entries, columns) encoded at kSheetPngLevel, whatever the threads or the order the
// pictures came in (a picture not `cellWidth` x `cellHeight`, or more label lines than any cell
// had at first, make finish() draw the whole sheet anew).
class ContactSheetWriter {
 public:
  ContactSheetWriter(std::vector<std::vector<std::string>> labels, int columns, int cellWidth, int cellHeight);
  ~ContactSheetWriter();
  ContactSheetWriter(const ContactSheetWriter&) = delete;
  ContactSheetWriter& operator=(const ContactSheetWriter&) = delete;

  // Cell i's picture and the lines to add under its labels; a cell given again is ignored.
  // [any thread]
  void addCell(std::size_t i, image::Image picture, const std::vector<std::string>& moreLabels = {});

  // Once every cell is in: the PNG file in `png`, the rows left encoded on up to `threads` threads
  // (0: every core). False for a cell missing or a compressor failure. [one thread]
  bool finish(std::string& png, int threads = 0);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---- what build writes (build_outputs.cpp) ----

// Placement, levels of detail, the collision hull and the JSON summary of `build`.
struct AssetOptions {
  std::string pivot = "origin";
  bool ground = false;
  int lod = 0;                     // levels of detail past the full mesh
  std::vector<double> lodRatios;   // or each level's share of the full mesh's triangles
  std::string collision;           // "" or "hull"
  int hullTriangles = 255;
  bool json = false;
};
void addAssetOptions(CLI::App& sub, AssetOptions& options);
// "" when the options make sense for writing `output` (which may be empty), else the message.
std::string checkAssetOptions(const AssetOptions& options, const std::string& output);

// What the build knew before the write, for the summary.
struct BuildReport {
  std::string output;
  std::vector<std::string> log;      // the host's log texts (the generators' summary lines)
  double loadSeconds = 0.0, buildSeconds = 0.0;
  bool quiet = false;
  const AssetOptions* assets = nullptr;
};
// Places each of `objects` by its pivot, writes them with their levels of detail and hulls, and the
// summary. The exit code.
int writeBuildOutputs(std::vector<io::ExportObject> objects, const io::MeshExportOptions& exportOptions,
                      const BuildReport& report, Progress& progress);

// ---- presets (presets_command.cpp) ----

Command addPresetsCommand(CLI::App& app, const CommonOptions& common);
// The folder that holds the presets: NAME.json and its thumbnail NAME.png.
std::string presetsFolder();
// The presets' names, sorted.
std::vector<std::string> presetNames();
// Adds --preset NAME to `sub`.
void addPresetOption(CLI::App& sub, std::string& preset);
// Makes `scene` the preset's scene file when `preset` is given. 0, else 2 with the message printed
// (an unknown preset, or both a scene file and a preset).
int resolvePreset(std::string& scene, const std::string& preset);

// ---- usage errors (usage.cpp) ----

// Reports a command-line mistake that CLI11 found (or --help, --version) the tool's own way: help
// and the version are printed and answer 0; every mistake prints one "korvelin: ..." line naming
// the subcommand and answers 2.
int reportParseError(CLI::App& app, const CLI::ParseError& e, int argc, char** argv);

}  // namespace standin::cli
