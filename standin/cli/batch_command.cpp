// korvelin batch [SCENE | --preset NAME] (--count N | --seeds A..B | --vary "Object.Control=A..B")
// -o DIR: variations of one rock, each written as its own mesh file, with a contact sheet (a PNG
// grid of preview renders labelled with each variation's values) and a JSON index of what was made.
// --no-sheet leaves out the previews and the sheet.
//
// The previews are made for the sheet: each is rendered at the size of its cell (160x120 unless
// --thumbnail says otherwise: 24 of them fit a sheet about 850 pixels wide), with one camera
// ray per pixel and one ray per estimate of the sky's occlusion and of each light's shadow (a
// full render takes 16, 4 and 2), under the same lights. The variations differ only in their
// objects' controls, so their materials are alike: the previews all wear the materials of one
// more copy of the scene, prepared once before the builds, which is never built or exported (a
// variation's export prepares and releases its own materials while the other previews sample).
//
// Variations: --count N alone makes seeds 1..N; --seeds A..B those seeds; --vary steps a control
// from A to B in --count steps (5 without it), every --vary together; with --seeds the seeds step
// alongside. --set and --seed apply to every variation first.
//
// Every variation is a document of its own, loaded on this thread (scene files and plug-in nodes
// are made on the host's interface thread); the builds and the exports then run on every core, one
// variation per worker (as many workers as the cores this process may run on), as the host lets
// different generators build at once; each worker then renders its variation's preview on its own
// thread (shader preparations and releases take turns). The sheet's layout needs only the labels,
// known before the builds, so the worker that finishes the last preview of a row of cells draws
// that row and deflates its PNG rows (ContactSheetWriter): once the last preview is in, only the
// last row is left. The files are written together or not at all (StagedOutput, which syncs them
// all at once before putting them in place): a variation that failed is left out and named in the
// index, but a file that cannot be written leaves the folder as it was. A mistake in what was
// asked is found before anything is written.
//
// Exit codes: 0 done; 1 a build, an export or a preview failed (the others are still written, and
// the index says which failed), or a file could not be written (then none is); 2 a mistake in
// what was asked.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/cli/commands.h"
#include "standin/cli/export_objects.h"
#include "standin/cli/staged_output.h"
#include "standin/eval/evaluate.h"
#include "standin/io/mesh_export.h"
#include "standin/render/surface.h"
#include "standin/scenefile/json.h"
#include "standin/scenefile/scenefile.h"
#include "standin/util/cores.h"
#include "standin/util/file.h"
#include "standin/util/printable.h"

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long long kMaxVariations = 10000;

struct BatchOptions {
  std::string scene;
  std::string preset;
  std::optional<long long> count;
  std::string seeds;
  std::vector<std::string> vary;
  std::string output;
  std::string format = "glb";
  int jobs = 0;
  std::string thumbnail = "160x120";
  int samples = 1;
  int columns = 0;
  bool noSheet = false;
  SceneEdits edits;
};

// A control stepped from one value to another: "Object.Control=A..B".
struct Vary {
  std::string key;
  double from = 0.0, to = 0.0;
  bool percent = false;
  bool integral = false;
};

struct Variation {
  std::optional<long long> seed;
  std::vector<std::pair<std::string, std::string>> values;  // key, value text
  std::string file;                                         // the file name in the output folder
  // Filled by the build:
  std::size_t points = 0, polygons = 0;
  double seconds = 0.0;
  std::string error;         // no file: the build or the export failed
  std::string previewError;  // the file is written, its preview failed
};

std::optional<double> parseNumber(const std::string& text, bool& percent, bool& integral) {
  std::string t = text;
  percent = !t.empty() && t.back() == '%';
  if (percent) t.pop_back();
  double v = 0.0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  integral = t.find_first_of(".eE") == std::string::npos;
  return v;
}

std::optional<long long> parseWhole(const std::string& text) {
  long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string numberText(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The value of `v` at step `i` of `n`.
std::string stepValue(const Vary& v, long long i, long long n) {
  const double t = n <= 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
  double x = v.from + (v.to - v.from) * t;
  if (v.integral) x = std::round(x);
  // Percentages to a hundredth of a percent, so labels stay short and values exact to read.
  if (v.percent) x = std::round(x * 100.0) / 100.0;
  return numberText(x) + (v.percent ? "%" : "");
}

// The variations asked for, or a message.
std::string planVariations(const BatchOptions& o, const std::string& stem, const std::string& extension,
                           std::vector<Variation>& out) {
  std::vector<Vary> varies;
  for (const std::string& text : o.vary) {
    const std::string where = "--vary \"" + text + "\": ";
    const std::size_t equals = text.find('=');
    const std::size_t dots = text.find("..", equals == std::string::npos ? 0 : equals);
    if (equals == std::string::npos || equals == 0 || dots == std::string::npos) {
      return where + "expected Object.Control=FROM..TO (such as \"Korvelin Maker.Layer 1.Strength=20%..80%\")";
    }
    Vary v;
    v.key = text.substr(0, equals);
    bool fromPercent = false, toPercent = false, fromWhole = false, toWhole = false;
    const auto from = parseNumber(text.substr(equals + 1, dots - equals - 1), fromPercent, fromWhole);
    const auto to = parseNumber(text.substr(dots + 2), toPercent, toWhole);
    if (!from || !to) return where + "FROM and TO must be numbers (a percentage such as 20% is one)";
    if (fromPercent != toPercent) return where + "give both ends as percentages, or neither";
    v.from = *from;
    v.to = *to;
    v.percent = fromPercent;
    v.integral = fromWhole && toWhole && !fromPercent;
    varies.push_back(v);
  }

  std::vector<long long> seeds;
  if (!o.seeds.empty()) {
    if (o.count) return "give --count or --seeds, not both";
    const std::size_t dots = o.seeds.find("..");
    const auto a = parseWhole(o.seeds.substr(0, dots));
    const auto b = dots == std::string::npos ? a : parseWhole(o.seeds.substr(dots + 2));
    if (!a || !b || *b < *a) return "--seeds " + o.seeds + ": expected FIRST..LAST, whole numbers with FIRST <= LAST";
    if (*b - *a >= kMaxVariations) return "--seeds " + o.seeds + ": at most " + std::to_string(kMaxVariations) + " seeds";
    for (long long s = *a; s <= *b; ++s) seeds.push_back(s);
  }
  long long n = 0;
  if (!seeds.empty()) {
    n = static_cast<long long>(seeds.size());
  } else if (o.count) {
    n = *o.count;
    if (varies.empty()) {
      for (long long s = 1; s <= n; ++s) seeds.push_back(s);
    }
  } else if (!varies.empty()) {
    n = 5;
  } else {
    return "batch needs --count N, --seeds FIRST..LAST or --vary \"Object.Control=FROM..TO\"";
  }

  const int width = static_cast<int>(std::to_string(n).size());
  for (long long i = 0; i < n; ++i) {
    Variation v;
    if (!seeds.empty()) v.seed = seeds[static_cast<std::size_t>(i)];
    for (const Vary& vary : varies) v.values.emplace_back(vary.key, stepValue(vary, i, n));
    std::string index = std::to_string(i + 1);
    index.insert(0, static_cast<std::size_t>(width) - index.size(), '0');
    v.file = stem + (v.seed && varies.empty() ? "-seed-" + std::to_string(*v.seed) : "-" + index) + extension;
    out.push_back(std::move(v));
  }
  return "";
}

// The materials the previews wear: those of `look`, a copy of the variations' scene that is
// never built, each prepared once in `shaders`. A variation's material maps to the one at the same
// place in `look`'s list. A material whose preparation fails is not shared: the preview that
// wears it prepares its own and reports the failure.
class SharedLooks {
 public:
  SharedLooks(scene::Document& look, int width, int height) : look_(look) {
    const KhRenderSetup setup = renderSetupFor(look, width, height);
    for (const auto& m : look.materials().children()) {
      render::RenderMesh unused;
      prepared_.push_back(render::applyMaterial(unused, *m, shaders_, setup, 1.0).empty());
    }
  }
  SharedLooks(const SharedLooks&) = delete;
  SharedLooks& operator=(const SharedLooks&) = delete;

  // The look for a variation's `document`; the mapping holds pointers into both documents.
  PreviewLook lookFor(const scene::Document& document) {
    PreviewLook look;
    look.aoSamples = 1;
    look.shadowSamples = 1;
    look.shaders = &shaders_;
    const auto& own = document.materials().children();
    const auto& shared = look_.materials().children();
    if (own.size() != shared.size()) return look;
    look.sharedMaterial = [&own, &shared, this](const scene::Node& material) -> const scene::Node* {
      for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i].get() == &material) return prepared_[i] && own[i]->name() == shared[i]->name() ? shared[i].get() : nullptr;
      }
      return nullptr;
    };
    return look;
  }

 private:
  scene::Document& look_;
  render::PreparedShaders shaders_;  // released before `look_` goes
  std::vector<bool> prepared_;       // by material of `look_`
};

bool parseThumbnail(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto w = parseWhole(text.substr(0, x));
  const auto h = parseWhole(text.substr(x + 1));
  if (!w || !h || *w < 16 || *w > 2048 || *h < 16 || *h > 2048) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

int runBatch(const CommonOptions& common, BatchOptions o) {
  const auto started = Clock::now();
  if (const int code = resolvePreset(o.scene, o.preset); code != 0) return code;
  if (o.output.empty()) {
    message("batch needs an output folder: -o DIR");
    return 2;
  }
  const std::string extension = "." + o.format;
  if (!io::meshFormatForPath("rock" + extension)) {
    std::string known;
    for (const auto& f : io::meshExportFormats()) known += (known.empty() ? "" : ", ") + std::string(f.extension.substr(1));
    message("--format " + o.format + ": unknown mesh format (known: " + known + ")");
    return 2;
  }
  int thumbWidth = 0, thumbHeight = 0;
  if (!parseThumbnail(o.thumbnail, thumbWidth, thumbHeight)) {
    message("--thumbnail " + o.thumbnail + ": expected WIDTHxHEIGHT with each 16 .. 2048, such as 256x192");
    return 2;
  }
  const std::string stem =
      !o.preset.empty() ? o.preset : (o.scene.empty() ? std::string("rock") : fs::path(o.scene).stem().string());
  std::vector<Variation> variations;
  if (const std::string e = planVariations(o, stem, extension, variations); !e.empty()) {
    message(e);
    return 2;
  }
  std::error_code ec;
  if (fs::exists(o.output, ec) && !fs::is_directory(o.output, ec)) {
    message("-o " + o.output + ": not a folder");
    return 2;
  }

  plugins::HostOptions hostOptions;
  hostOptions.echoLog = !common.quiet;
  plugins::Host host(hostOptions);
  Progress progress(common.quiet);
  // The documents go before the host that loaded their plug-ins.
  // The last one is the previews' copy of the scene (SharedLooks): loaded and edited as the
  // others, without a variation's values.
  std::vector<std::unique_ptr<scene::Document>> documents(variations.size() + (o.noSheet ? 0 : 1));
  if (const int code = openRockScene(host, common, o.scene, documents[0], progress); code != 0) return code;
  const scenefile::CustomTypes types = scenefile::standardCustomTypes();
  for (std::size_t i = 0; i < documents.size(); ++i) {
    std::string error;
    if (i > 0) {
      if (o.scene.empty()) {
        documents[i] = std::make_unique<scene::Document>();
        if (!makeDefaultRock(host, *documents[i], error)) documents[i].reset();
      } else {
        documents[i] = scenefile::loadScene(o.scene, host.kinds(), types, error);
      }
      if (!documents[i]) {
        message(error);
        return 1;
      }
    }
    progress.show("preparing " + std::to_string(std::min(i + 1, variations.size())) + " of " +
                  std::to_string(variations.size()));
    if (const int code = applySceneEdits(*documents[i], o.edits); code != 0) return code;
    if (i == variations.size()) break;  // the previews' copy
    const Variation& v = variations[i];
    std::string e = v.seed ? applySeed(*documents[i], std::to_string(*v.seed)) : "";
    for (std::size_t k = 0; e.empty() && k < v.values.size(); ++k) {
      e = applySet(*documents[i], v.values[k].first + "=" + v.values[k].second);
    }
    if (!e.empty()) {
      progress.done();
      message(e);
      return 2;
    }
  }
  // A folder made here goes again when nothing could be put in it.
  const bool madeFolder = !fs::exists(o.output, ec);
  if (!fs::create_directories(o.output, ec) && ec) {
    progress.done();
    message("-o " + o.output + ": cannot make the folder (" + ec.message() + ")");
    return 1;
  }

  // The builds, the exports and the previews, one variation per worker, on every core (each preview
  // on its worker's thread alone).
  // Every file of the batch is staged and put in place with the others at the end: the folder
  // gets the meshes, the sheet and the index together, or none of them.
  StagedOutput staged;
  auto giveUp = [&](const std::string& why) {
    message(why);
    if (madeFolder) fs::remove(o.output, ec);  // only when empty
    return 1;
  };
  std::optional<SharedLooks> looks;
  // The sheet is drawn and deflated a row of cells at a time, as each row's previews are done.
  std::optional<ContactSheetWriter> sheet;
  if (!o.noSheet) {
    looks.emplace(*documents.back(), thumbWidth, thumbHeight);
    std::vector<std::vector<std::string>> labels;
    for (const Variation& v : variations) {
      std::vector<std::string>& lines = labels.emplace_back();
      lines.push_back(v.file);
      if (v.seed) lines.push_back("seed " + std::to_string(*v.seed));
      for (const auto& [key, value] : v.values) lines.push_back(key + "=" + value);
    }
    const int columns =
        o.columns > 0 ? o.columns
                      : std::min(8, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(variations.size())))));
    sheet.emplace(std::move(labels), columns, thumbWidth, thumbHeight);
  }
  const auto cores = static_cast<unsigned>(util::usableCores());
  const std::size_t workers =
      std::min<std::size_t>(variations.size(), o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : cores);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  auto work = [&]() {
    for (std::size_t i; (i = next.fetch_add(1)) < variations.size();) {
      Variation& v = variations[i];
      const auto t0 = Clock::now();
      eval::EvaluateOptions evaluateOptions;
      evaluateOptions.threads = 1;
      const eval::EvaluateResult result = eval::evaluate(*documents[i], host.kinds(), evaluateOptions);
      if (!result.ok()) {
        for (const auto& e : result.errors) v.error += (v.error.empty() ? "" : "; ") + e;
      } else {
        std::vector<io::ExportObject> objects;
        // Collecting samples each material's colour shader; only its preparation and release take
        // turns with the other workers, the sampling runs alongside theirs.
        if (collectExportObjects(*documents[i], nullptr, objects, v.error)) {
          for (const io::ExportObject& object : objects) {
            v.points += object.mesh.points.size();
            v.polygons += object.mesh.polygons.size();
          }
          if (v.polygons == 0) {
            const std::string why = whyNothingWasBuilt(documents[i]->objects());
            v.error = "the scene shows no polygons" + (why.empty() ? std::string() : ": " + why);
          } else {
            const std::string path = staged.stagingPath((fs::path(o.output) / v.file).string(), v.error);
            if (v.error.empty()) v.error = staged.userMessage(io::exportObjects(path, objects));
          }
        }
      }
      v.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!o.noSheet) {
        image::Image picture;
        if (v.error.empty()) {
          std::size_t meshes = 0;
          Progress quiet(true);  // the batch shows its own progress
          const PreviewLook look = looks->lookFor(*documents[i]);
          renderBuiltDocument(*documents[i], thumbWidth, thumbHeight, o.samples, 1, quiet, picture, meshes,
                              v.previewError, 0, &look);
        }
        // What failed shows a red picture and says so.
        if (!v.error.empty() || !v.previewError.empty()) {
          sheet->addCell(i, image::Image(thumbWidth, thumbHeight, {0.35f, 0.05f, 0.05f}),
                         {v.error.empty() ? "no preview" : "failed"});
        } else {
          sheet->addCell(i, std::move(picture));
        }
      }
      progress.show("made " + std::to_string(finished.fetch_add(1) + 1) + " of " + std::to_string(variations.size()));
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  const double buildSeconds = std::chrono::duration<double>(Clock::now() - started).count();

  progress.done();
  int failures = 0;
  if (sheet) {
    std::string e;
    const std::string sheetPath = staged.stagingPath((fs::path(o.output) / "contact-sheet.png").string(), e);
    std::string png;
    if (e.empty() && !sheet->finish(png)) e = staged.userMessage(sheetPath + ": the PNG encoder failed");
    if (e.empty()) e = staged.userMessage(util::writeFileAtomically(sheetPath, png));
    if (!e.empty()) return giveUp(e);
  }

  scenefile::Json index = scenefile::Json::object();
  index.set("scene", o.scene.empty() ? scenefile::Json(nullptr) : scenefile::Json(o.scene));
  if (!o.preset.empty()) index.set("preset", o.preset);
  index.set("contactSheet", o.noSheet ? scenefile::Json(nullptr) : scenefile::Json("contact-sheet.png"));
  scenefile::Json list = scenefile::Json::array();
  for (std::size_t i = 0; i < variations.size(); ++i) {
    const Variation& v = variations[i];
    scenefile::Json entry = scenefile::Json::object();
    entry.set("index", static_cast<int64_t>(i + 1));
    entry.set("seed", v.seed ? scenefile::Json(static_cast<int64_t>(*v.seed)) : scenefile::Json(nullptr));
    scenefile::Json values = scenefile::Json::object();
    for (const auto& [key, value] : v.values) values.set(key, value);
    entry.set("values", std::move(values));
    entry.set("file", v.error.empty() ? scenefile::Json(v.file) : scenefile::Json(nullptr));
    entry.set("points", static_cast<int64_t>(v.points));
    entry.set("polygons", static_cast<int64_t>(v.polygons));
    entry.set("buildSeconds", v.seconds);
    if (!v.error.empty()) {
      entry.set("error", v.error);
      message(v.file + ": " + v.error);
      ++failures;
    }
    if (!v.previewError.empty()) {
      entry.set("previewError", v.previewError);
      message(v.file + ": its preview: " + v.previewError);
      ++failures;
    }
    list.push(std::move(entry));
  }
  index.set("variations", std::move(list));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  index.set("buildSeconds", buildSeconds);
  index.set("seconds", seconds);
  index.set("workers", static_cast<int64_t>(workers));
  {
    std::string e;
    const std::string indexPath = staged.stagingPath((fs::path(o.output) / "index.json").string(), e);
    if (e.empty()) e = staged.userMessage(util::writeFileAtomically(indexPath, scenefile::writeJson(index)));
    if (e.empty()) e = staged.commit();
    if (!e.empty()) return giveUp(e);
  }
  if (!common.quiet) {
    std::fprintf(stderr, "korvelin: wrote %s, %sindex.json to %s (%.2f s, %zu at once)\n",
                 counted(variations.size(), "rock", "rocks").c_str(), o.noSheet ? "" : "contact-sheet.png and ",
                 util::printable(o.output).c_str(), seconds, workers);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

Command addBatchCommand(CLI::App& app, const CommonOptions& common) {
  auto o = std::make_shared<BatchOptions>();
  CLI::App* sub = app.add_subcommand(
      "batch", "Make variations of a rock, each as its own mesh file, with a contact sheet and a JSON index");
  sub->add_option("scene", o->scene, "Scene file (default: a new rock, a cube under a Korvelin Maker)");
  addPresetOption(*sub, o->preset);
  sub->add_option("--count", o->count, "How many variations (alone: seeds 1 to N; with --vary: its steps)")
      ->check(CLI::Range(1LL, kMaxVariations));
  sub->add_option("--seeds", o->seeds, "One variation per seed, FIRST..LAST");
  sub->add_option("--vary", o->vary, "Step a control, \"Object.Control=FROM..TO\" (such as \"Layer 1.Strength=20%..80%\")")
      ->allow_extra_args(false);
  sub->add_option("-o,--output", o->output, "The folder to write into (made when missing)");
  sub->add_option("--format", o->format, "Mesh format of every variation: obj, ply, stl, glb, fbx")->capture_default_str();
  sub->add_option("--jobs", o->jobs, "Variations built at once (default 0: every core)")->check(CLI::Range(0, 1024));
  sub->add_option("--thumbnail", o->thumbnail, "Size of each preview on the contact sheet")->capture_default_str();
  sub->add_option("--samples", o->samples, "Camera rays per pixel of the previews (each rendered at the size of its cell)")
      ->capture_default_str()
      ->check(CLI::Range(1, 256));
  sub->add_option("--columns", o->columns, "Previews per row of the contact sheet (default: a square grid, at most 8)")
      ->check(CLI::Range(1, 64));
  sub->add_flag("--no-sheet", o->noSheet,
                "Skip the previews and the contact sheet: only the mesh files and the index (a preview "
                "takes longer than its rock's build)");
  addSceneEditOptions(*sub, o->edits);
  return {sub, [&common, o]() -> int { return runBatch(common, *o); }};
}

}  // namespace standin::cli
