/*
 * Runs a module through one scripted session and records what went wrong. exerciseModule raises a
 * Host, loads the module, builds a small scene, evaluates and renders it, presses the buttons,
 * repeats the build and render, then tears everything down and reads the host's leak counters. The
 * steps share one ExerciseReport, which each fills as it goes. Cuts come from boundaryTables
 * through cutsOf and reach the host as options through withCut. The isolated variant does the same
 * work in a child process, whose report travels back as text lines.
 */
#include "standin/plugins/exercise.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>


#include "host/abi/kh_description.h"
#include "host/abi/kh_host.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/fields/fields.h"
#include "standin/materials/ids.h"
#include "standin/materials/layer_shader.h"
#include "standin/materials/material.h"
#include "standin/materials/shader.h"
#include "standin/plugins/tables/tables.h"
#include "standin/scene/document.h"
#include "standin/util/process.h"

namespace standin::plugins {
namespace {

constexpr int32_t kMakerType = 1063355;
constexpr int32_t kShaderType = 1065197;
constexpr int32_t kMakerFields = 2006;                   // field list
// Layer ids run in blocks of 20 from 10000, so layer 1 starts at 10020 and these two are 10029 and
// 10030.
constexpr int32_t kLayerUseFields = 10000 + 20 * 1 + 9;  // layer 1's Use Fields
constexpr int32_t kLayerSelection = 10000 + 20 * 1 + 10; // layer 1's Selection link

const char* tableName(int32_t id) {
  switch (id) {
    case KH_TABLE_REGISTRATION: return "registration";
    case KH_TABLE_RESOURCES: return "resources";
    case KH_TABLE_CONTAINER: return "containers";
    case KH_TABLE_NODE: return "nodes";
    case KH_TABLE_LOG: return "log";
    case KH_TABLE_OBJECT: return "objects";
    case KH_TABLE_COMMAND: return "commands";
    case KH_TABLE_SHADING: return "shading";
    case KH_TABLE_UI: return "user interface";
    case KH_TABLE_TRACK: return "tracks";
    case KH_LIBRARY_SELECTION_CHANGER: return "selection changer";
    case KH_LIBRARY_FIELDS: return "fields";
    case KH_LIBRARY_NOISE: return "noise";
    case KH_LIBRARY_GRADIENT: return "gradients";
    case KH_LIBRARY_LAYER_SHADER: return "layer shaders";
    case KH_LIBRARY_DESCRIPTION: return "descriptions";
    case kCoreServicesId: return "core services";
    // A table without a case here is still cut, but its labels read "no table" or "table cut to 8
    // bytes", so two such tables cannot be told apart in a report.
    default: return "table";
  }
}

// The description a person sees: what the node built, else its static controls.
descriptions::Description describe(scene::Node& node) {
  descriptions::DescriptionRequest request = descriptions::requestDescription(node);
  // The static controls stand in only when the node neither reported its description loaded nor
  // left any element in it. The kind's pointer is null when no description was registered before
  // the plug-in.
  if (!request.loaded() && request.description.elements().empty() && node.kind().staticDescription) {
    request.description.loadStatic(*node.kind().staticDescription);
  }
  return std::move(request.description);
}

// Asks the enabling of every control, then presses every button in order, redrawing after each
// press as the interface does. Answers the buttons pressed and the controls seen.
std::pair<int, int> useControls(scene::Node& node) {
  // The controls are listed once, before any press. Buttons are then pressed by the ids in this
  // list, so controls that a press adds are not pressed in turn, which keeps the loop finite.
  const descriptions::Description d = describe(node);
  std::vector<KhDescId> buttons;
  for (const descriptions::Element& e : d.elements()) {
    (void)descriptions::isEnabled(node, e.id);
    if (e.dtype() == KH_DTYPE_BUTTON) buttons.push_back(e.id);
  }
  for (const KhDescId& id : buttons) {
    descriptions::pressControl(node, id);
    (void)describe(node);
  }
  // The second number counts the controls as they stood before the first press.
  return {static_cast<int>(buttons.size()), static_cast<int>(d.elements().size())};
}

// The rock: a generator over a cube with a selection and a field, as under the file comment.
// Null when the host cannot make the generator (the module is starved of what creation needs).
scene::Node* makeRock(Host& host, scene::Document& document) {
  std::string error;
  scene::Node* rock = descriptions::createAsArtist(host.kinds(), document, kMakerType, error);
  if (rock == nullptr) return nullptr;
  auto cube = host.kinds().create(eval::kCube);
  // With no cube there is nothing to carry the selection, and the field is skipped too: the rock
  // goes back bare and is still built.
  if (!cube) return rock;
  cube->params().setVector(eval::kCubeSize, {200.0, 150.0, 170.0});
  scene::Node* base = rock->insertChild(std::move(cube));
  if (auto tag = host.kinds().create(eval::kPointSelectionTag)) {
    tag->setName("Top");
    // insertTag takes the tag over; `top` is the pointer to use from here on, as `tag` is empty
    // after the move.
    scene::Node* top = base->insertTag(std::move(tag));
    if (eval::Selection* s = eval::selectionOf(*top)) {
      for (int32_t i = 0; i < 4; ++i) s->select(i);
    }
    // Links go by uid, so the tag must already be in the scene. The link is set even if the tag
    // gave no selection to fill.
    rock->params().setLink(kLayerSelection, scene::Link{top->uid()});
  }
  if (auto sphere = host.kinds().create(fields::kSphericalField)) {
    sphere->params().setFloat(fields::kSphericalRadius, 120.0);
    // The field sits at the top level of the document, beside the rock rather than under it, and
    // the layer reaches it by uid.
    scene::Node* field = document.objects().insertChild(std::move(sphere));
    fields::FieldList list;
    fields::FieldLayer layer;
    layer.object = scene::Link{field->uid()};
    list.add(layer);
    rock->params().setCustom(kMakerFields, std::make_unique<fields::FieldListData>(std::move(list)));
    rock->params().setBool(kLayerUseFields, true);
  }
  return rock;
}

// The material: a Korvelin Shader in the colour channel, a layer shader holding another in the
// bump channel. Answers the colour shader; null when the host cannot make one.
scene::Node* makeMaterial(Host& host, scene::Document& document) {
  auto made = host.kinds().create(materials::kStandardMaterial);
  if (!made) return nullptr;
  made->setName("Stone");
  scene::Node* material = document.materials().insertChild(std::move(made));
  auto colour = host.kinds().create(kShaderType);
  // The material stays in the document without a shader; the null answer only tells the caller
  // there is nothing to describe or sample.
  if (!colour) return nullptr;
  colour->setName("Surface");
  scene::Node* surface = material->insertChild(std::move(colour));
  materials::setChannelShader(*material, materials::kChannelColour, *surface);
  // The bump channel is optional: if the layer shader or its inner shader cannot be made, the
  // colour shader is still returned and exercised.
  if (auto layers = host.kinds().create(materials::kLayerShader)) {
    scene::Node* stack = material->insertChild(std::move(layers));
    if (auto inner = host.kinds().create(kShaderType)) {
      scene::Node* grain = stack->insertChild(std::move(inner));
      materials::addShaderLayer(*stack, *grain);
    }
    materials::setChannelShader(*material, materials::kChannelBump, *stack);
  }
  return surface;
}

// One NaN or infinite component is enough to fail the colour.
bool finite(const Vec3& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

void build(Host& host, scene::Document& document, ExerciseReport& report) {
  eval::evaluate(document, host.kinds());
  for (const auto& top : document.objects().children()) {
    // The spherical field is a top-level object as well, so anything that is not the generator is
    // passed over.
    if (top->type() != kMakerType) continue;
    const scene::Node* out = eval::cachedOutput(*top);
    // Each build overwrites the last one, so the report ends with the result after the buttons
    // were pressed. No output at all is recorded as type 0 and is not a problem.
    report.buildOutputType = out ? out->type() : 0;
    // Cleared first, so a second build that gives no mesh does not keep the polygon count of the
    // first.
    report.buildPolygons = 0;
    if (out != nullptr) {
      if (const geometry::Mesh* mesh = eval::meshOf(*out)) report.buildPolygons = static_cast<int64_t>(mesh->polygons.size());
      if (out->type() != eval::kPolygonObject && out->type() != eval::kNullObject) {
        report.problems.push_back("the build gave a node of type " + std::to_string(out->type()) +
                                  ", neither a polygon object nor an empty null object");
      }
    }
  }
}

// Prepares the shader (and through the material, the layer shader), samples a few points and
// releases, as one render does.
void renderSamples(scene::Document& document, scene::Node& shader, ExerciseReport& report) {
  KhRenderSetup setup{};
  setup.size = sizeof(KhRenderSetup);
  setup.document = reinterpret_cast<KhDocument*>(&document);
  setup.width = 4;
  setup.height = 4;
  std::vector<scene::Node*> prepared;
  // Every shader of the material: the colour shader, the layer shader and the copies the buttons made.
  if (shader.holder() == nullptr) return;
  // Only direct children of the material are prepared here. The shader inside the layer shader is
  // a child of that shader, so this loop does not reach it itself.
  for (const auto& s : shader.holder()->children()) {
    // An answer of 0 means prepared. Only those shaders are sampled and later released, which
    // keeps every release paired with a successful prepare.
    if (materials::prepareShader(*s, &setup) == 0) prepared.push_back(s.get());
  }
  for (scene::Node* s : prepared) {
    for (int i = 0; i < 4; ++i) {
      // The four points run from (-20, 0, 3) to (19, 21, -12), so x and z are tried on both sides
      // of zero.
      const Vec3 p{13.0 * i - 20.0, 7.0 * i, 3.0 - 5.0 * i};
      const Vec3 c = materials::sampleShader(*s, materials::makeSample(p, {0.0, 1.0, 0.0}));
      ++report.samples;
      if (!finite(c)) report.problems.push_back("a sample of \"" + s->name() + "\" is not finite");
    }
  }
  // Released only after all sampling is done, and in the reverse of the order of preparing.
  for (auto it = prepared.rbegin(); it != prepared.rend(); ++it) materials::releaseShader(**it);
}

}  // namespace

std::vector<BoundaryTable> boundaryTables() {
  std::vector<BoundaryTable> r;
  for (const auto& [id, table] : tables::allTables()) r.push_back({id, tableName(id), static_cast<uint32_t>(table.second)});
  // The core services are not among allTables(), so they are added by hand, last.
  r.push_back({kCoreServicesId, tableName(kCoreServicesId), static_cast<uint32_t>(sizeof(KhCoreServices))});
  return r;
}

std::string Cut::label() const {
  if (missing) return std::string("no ") + tableName(table);
  return std::string(tableName(table)) + " cut to " + std::to_string(size) + " bytes";
}

std::vector<Cut> cutsOf(const BoundaryTable& table) {
  std::vector<Cut> cuts;
  // The core services are a record inside the module that the host fills in, so they can be cut
  // short but not withheld.
  if (table.id != kCoreServicesId) cuts.push_back({table.id, true, 0});
  cuts.push_back({table.id, false, 0});
  // Four bytes hold the size field and nothing else: the module can read the size but finds no
  // function covered by it.
  cuts.push_back({table.id, false, static_cast<uint32_t>(sizeof(uint32_t))});
  // Every table's functions follow its size at pointer alignment.
  for (uint32_t s = static_cast<uint32_t>(sizeof(void*)); s < table.size; s += static_cast<uint32_t>(sizeof(void*))) {
    // With 8-byte pointers a 32-byte table gives missing, 0, 4, 8, 16 and 24; the full 32 is left
    // out because it would be no cut. With 4-byte pointers the loop starts at 4, and this test
    // drops the repeat of the cut above.
    if (s > sizeof(uint32_t)) cuts.push_back({table.id, false, s});
  }
  return cuts;
}

std::vector<Cut> everyCut() {
  std::vector<Cut> all;
  for (const BoundaryTable& t : boundaryTables()) {
    for (Cut& c : cutsOf(t)) all.push_back(std::move(c));
  }
  return all;
}

HostOptions withCut(HostOptions options, const Cut& cut) {
  if (cut.table == kCoreServicesId) {
    // Zero is a real cut here: the host takes only a negative size to mean that the core services
    // are whole.
    options.coreServicesSize = cut.size;
  } else if (cut.missing) {
    options.missingTables.insert(cut.table);
  } else {
    options.tableSizes[cut.table] = cut.size;
  }
  return options;
}

ExerciseReport exerciseModule(const std::string& modulePath, const HostOptions& options, const std::string& label) {
  ExerciseReport report;
  report.cut = label;
  Host host(options);
  {
    // The block exists for its end: the document and its nodes are destroyed there, while the
    // module is still loaded. Were they to outlive unloadAll, their plug-in code would be gone,
    // and whatever they hold would be counted as not given back.
    std::string error;
    Module* m = host.loadModule(modulePath, error);
    report.loaded = m != nullptr;
    report.startResult = m ? m->startResult : 0;
    // A host that cannot even register the module's plug-ins still has a module to end.
    scene::Document document;
    // After a failed load both pointers stay null and the steps below run on an empty document, so
    // the report is still completed.
    scene::Node* rock = report.loaded ? makeRock(host, document) : nullptr;
    scene::Node* shader = report.loaded ? makeMaterial(host, document) : nullptr;
    if (rock != nullptr) report.rockControls = static_cast<int>(describe(*rock).elements().size());
    if (shader != nullptr) report.shaderControls = static_cast<int>(describe(*shader).elements().size());
    build(host, document, report);
    if (shader != nullptr) renderSamples(document, *shader, report);
    if (rock != nullptr) report.buttonsPressed += useControls(*rock).first;
    if (shader != nullptr) report.buttonsPressed += useControls(*shader).first;
    build(host, document, report);  // after Add and Remove Layer
    if (shader != nullptr) renderSamples(document, *shader, report);  // with the copies the buttons made
  }
  report.allocations = host.allocationsTaken();
  // The counters are read only after this, so that what the module gives back when it ends is not
  // reported as a leak. The host's destructor calls it again and finds no modules left.
  host.unloadAll();
  if (host.counters().liveResources != 0) {
    report.problems.push_back(std::to_string(host.counters().liveResources.load()) + " resource(s) not given back");
  }
  if (host.counters().liveNoise != 0) {
    report.problems.push_back(std::to_string(host.counters().liveNoise.load()) + " noise generator(s) not given back");
  }
  if (host.counters().liveBitmaps != 0) {
    report.problems.push_back(std::to_string(host.counters().liveBitmaps.load()) + " bitmap(s) not given back");
  }
  return report;
}

namespace {

// The report as lines "key value"; problems one per line.
std::string serialise(const ExerciseReport& r) {
  // The cut's label is not sent, because the parent has already put it in its own report.
  std::string s;
  s += "loaded " + std::to_string(r.loaded ? 1 : 0) + "\n";
  s += "start " + std::to_string(r.startResult) + "\n";
  s += "type " + std::to_string(r.buildOutputType) + "\n";
  s += "polygons " + std::to_string(r.buildPolygons) + "\n";
  s += "rock " + std::to_string(r.rockControls) + "\n";
  s += "shader " + std::to_string(r.shaderControls) + "\n";
  s += "buttons " + std::to_string(r.buttonsPressed) + "\n";
  s += "samples " + std::to_string(r.samples) + "\n";
  for (const std::string& p : r.problems) s += "problem " + p + "\n";
  // The closing line proves that the report is whole; without it the reader rejects the text.
  s += "end\n";
  return s;
}

bool deserialise(const std::string& text, ExerciseReport& r) {
  std::size_t at = 0;
  bool ended = false;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    // A last line without its newline was cut off in writing and is not parsed.
    if (nl == std::string::npos) break;
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    // Only the first space separates, so "problem a sample is not finite" keeps its whole message.
    // A line without a space, such as "end", is all key.
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    try {
      if (key == "loaded") r.loaded = value == "1";
      else if (key == "start") r.startResult = std::stoi(value);
      else if (key == "type") r.buildOutputType = std::stoi(value);
      else if (key == "polygons") r.buildPolygons = std::stoll(value);
      else if (key == "rock") r.rockControls = std::stoi(value);
      else if (key == "shader") r.shaderControls = std::stoi(value);
      else if (key == "buttons") r.buttonsPressed = std::stoi(value);
      else if (key == "samples") r.samples = std::stoi(value);
      else if (key == "problem") r.problems.push_back(value);
      else if (key == "end") ended = true;
    } catch (...) {
      // std::stoi and std::stoll throw on text that is not a number or does not fit. Lines already
      // read stay in `r`, so a failed parse can leave it partly filled.
      return false;
    }
  }
  return ended;
}

}  // namespace

ExerciseReport exerciseCutIsolated(const std::string& modulePath, const Cut& cut, int timeoutSeconds, HostOptions base) {
  ExerciseReport report;
  report.cut = cut.label();
  const util::IsolatedRun run = util::runIsolated(0, timeoutSeconds, [&](int fd) {
    util::writeToDescriptor(fd, serialise(exerciseCut(modulePath, cut, base)));
  });
  // No child (Windows, in a program that does not start children of itself): in this process.
  if (!run.started) return exerciseCut(modulePath, cut, std::move(base));
  // Tested first, so a child that ran out of time is reported as such whatever else the run
  // recorded.
  if (run.timedOut) {
    report.problems.push_back("did not finish within " + std::to_string(timeoutSeconds) + " s");
  } else if (run.crashed) {
    // The child's output is not parsed after a timeout or a crash, so the other fields keep their
    // defaults.
    report.problems.push_back("crashed (" + run.crash + ")");
  } else if (!deserialise(run.output, report)) {
    report.problems.push_back("ended without a report (exit " + std::to_string(run.exitCode) + ")");
  }
  return report;
}

}  // namespace standin::plugins
