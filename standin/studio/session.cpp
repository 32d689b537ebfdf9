/*
 * Holds one open scene with its plug-in host and turns requests into checked edits, button
 * presses, saved files and meshes. An edit goes through parseId, findElement and requestedValue
 * under docMutex_, which guards the document, the host's interface records and changes_; then
 * changed() raises revision_ under stateMutex_ and wakes the worker. The worker builds the newest
 * revision, publishes it as mesh_ and wakes waitMesh(). Where both mutexes are held, docMutex_ is
 * taken first. A build that the host refuses puts back the values recorded in changes_. Export and
 * preview run a separate korvelin process on a temporary copy of the scene.
 */
#include "standin/studio/session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_object.h"
#include "standin/cli/commands.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/json.h"
#include "standin/descriptions/request.h"
#include "standin/descriptions/view.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/io/mesh_export.h"
#include "standin/scenefile/scenefile.h"

extern char** environ;

namespace standin::studio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counted in bytes, not characters: 4096 bytes pass, 4097 are answered with 413.
constexpr std::size_t kMaxString = 4096;  // longest string value a request may set

// The steady clock keeps the duration right when the system time is adjusted; fractions of a
// millisecond are kept.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A description id from its JSON form [[id, dtype, creator], ...]; RequestError otherwise.
KhDescId parseId(const json& j) {
  // The range test runs on 64 bits, so 2147483648 is refused here instead of being narrowed to a
  // negative number. A number written as 5.0 is refused too, since the JSON library holds it as
  // floating point.
  auto isInt32 = [](const json& v) {
    if (!v.is_number_integer()) return false;
    const auto i = v.get<int64_t>();
    return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
  };
  if (!j.is_array() || j.empty() || j.size() > 3) {
    throw RequestError(400, "a control id must be one to three levels [id, data type, creator]");
  }
  // Levels the request leaves out stay zero: [[1000, 1, 0]] gives depth 1 with the second and
  // third levels zero.
  KhDescId id{};
  for (std::size_t i = 0; i < j.size(); ++i) {
    const json& level = j[i];
    if (!level.is_array() || level.size() != 3 || !isInt32(level[0]) || !isInt32(level[1]) || !isInt32(level[2])) {
      throw RequestError(400, "control id level " + std::to_string(i) + " must be [id, data type, creator] as 32-bit integers");
    }
    id.level[i] = {level[0].get<int32_t>(), level[1].get<int32_t>(), level[2].get<int32_t>()};
  }
  id.depth = static_cast<int32_t>(j.size());
  return id;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// For messages only: the stream's default of six significant digits shows 1234567 as 1.23457e+06.
std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The element of `d` with exactly `id`, or null.
const descriptions::Element* findElement(const descriptions::Description& d, const KhDescId& id) {
  for (const auto& e : d.elements()) {
    // The depth must match as well, so a parameter and a part of it are not taken for each other.
    // The result points into `d`, which must outlive it.
    if (descriptions::sameId(e.id, id) && e.id.depth == id.depth) return &e;
  }
  return nullptr;
}

// Reads a limit by the type it was stored with, so integer and real limits compare alike. A vector
// limit counts by its x alone, which checkRange then applies to whatever number it is given. Any
// other type means there is no limit.
std::optional<double> limit(const scene::Container& s, int32_t id) {
  switch (s.storedType(id)) {
    case KH_DATA_INT32: return s.getInt32(id);
    case KH_DATA_FLOAT: return s.getFloat(id);
    case KH_DATA_VECTOR: return s.getVector(id).x;
    default: return std::nullopt;
  }
}

// Checks `v` against the limits of control `label`.
void checkRange(const scene::Container& settings, const std::string& label, double v) {
  const auto lo = limit(settings, descriptions::kSettingMin);
  const auto hi = limit(settings, descriptions::kSettingMax);
  // Both limits are inclusive and either may be missing: with a minimum of 0 and no maximum, 0
  // passes and -1 fails with "(0 .. -)".
  if ((lo && v < *lo) || (hi && v > *hi)) {
    throw RequestError(400, inQuotes(label) + ": " + number(v) + " is out of range (" + (lo ? number(*lo) : "-") +
                                " .. " + (hi ? number(*hi) : "-") + ")");
  }
}

double finiteNumber(const json& v, const std::string& label) {
  if (!v.is_number()) throw RequestError(400, inQuotes(label) + " takes a number");
  const double d = v.get<double>();
  // NaN has to stop here: both comparisons in checkRange would be false for it, so it would pass
  // as in range.
  if (!std::isfinite(d)) throw RequestError(400, inQuotes(label) + " takes a finite number");
  return d;
}

// The value a request gives for element `e` of `node`, checked against the element's type,
// limits, cycle and accepted node types.
scene::Value requestedValue(const descriptions::Element& e, const scene::Document& document, const json& v) {
  // A control without a label is named by its id, so that the error messages still say which one
  // is meant.
  const std::string label = e.label().empty() ? descriptions::formatId(e.id) : e.label();
  const scene::Container& s = e.settings;
  switch (e.dtype()) {
    case KH_DTYPE_BOOL:
      if (!v.is_boolean()) throw RequestError(400, inQuotes(label) + " takes true or false");
      return scene::Value(v.get<bool>());
    case KH_DTYPE_LONG: {
      const double d = finiteNumber(v, label);
      // The value is tested as a double before the cast, because casting an out-of-range double to
      // an integer is undefined. 5.0 is taken as 5, while 5.5 fails the floor test.
      if (d != std::floor(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
        throw RequestError(400, inQuotes(label) + " takes a 32-bit integer, not " + v.dump());
      }
      const auto i = static_cast<int32_t>(d);
      // The choices are the ids present in the cycle container. A control with a cycle is checked
      // against those alone; its minimum and maximum are not consulted.
      if (const scene::Container* cycle = s.getContainer(descriptions::kSettingCycle)) {
        if (!cycle->contains(i)) throw RequestError(400, inQuotes(label) + ": " + std::to_string(i) + " is not one of its choices");
      } else {
        checkRange(s, label, d);
      }
      return scene::Value(i);
    }
    case KH_DTYPE_REAL: {
      const double d = finiteNumber(v, label);
      checkRange(s, label, d);
      return scene::Value(d);
    }
    case KH_DTYPE_VECTOR: {
      if (!v.is_array() || v.size() != 3) throw RequestError(400, inQuotes(label) + " takes [x, y, z]");
      const Vec3 p{finiteNumber(v[0], label), finiteNumber(v[1], label), finiteNumber(v[2], label)};
      // One pair of limits serves all three components: with a maximum of 1, [0, 0, 5] is refused
      // because of its z.
      for (double c : {p.x, p.y, p.z}) checkRange(s, label, c);
      return scene::Value(p);
    }
    case KH_DTYPE_STRING:
      if (!v.is_string()) throw RequestError(400, inQuotes(label) + " takes a string");
      if (v.get_ref<const std::string&>().size() > kMaxString) {
        throw RequestError(413, inQuotes(label) + ": a string of at most " + std::to_string(kMaxString) + " bytes");
      }
      return scene::Value(v.get<std::string>());
    case KH_DTYPE_LINK: {
      // Null clears the link; valueToJson gives an empty link back as null, so the page sees the
      // same form it sent.
      if (v.is_null()) return scene::Value(scene::Link{});
      if (!v.is_number_unsigned()) throw RequestError(400, inQuotes(label) + " takes a node id or null");
      const scene::Node* target = document.findByUid(v.get<uint64_t>());
      if (target == nullptr) throw RequestError(404, inQuotes(label) + ": the scene has no node " + v.dump());
      // A missing or empty accept list lets the link point at a node of any type.
      if (const scene::Container* accept = s.getContainer(descriptions::kSettingAccept); accept && accept->size() > 0) {
        if (!accept->contains(target->type())) {
          throw RequestError(400, inQuotes(label) + " does not take a " + target->kind().name);
        }
      }
      return scene::Value(scene::Link{target->uid()});
    }
    default:
      throw RequestError(400, inQuotes(label) + " (" + descriptions::dtypeName(e.dtype()) +
                                  ") cannot be set from the studio");
  }
}

// Gives stored values in the forms requestedValue takes. JSON has no infinity or NaN, so such a
// number becomes null, as does a value of a type not handled here.
json valueToJson(const scene::Value& v) {
  if (const auto* i = v.as<int32_t>()) return *i;
  if (const auto* b = v.as<bool>()) return *b;
  if (const auto* d = v.as<double>()) return std::isfinite(*d) ? json(*d) : json(nullptr);
  if (const auto* p = v.as<Vec3>()) return json::array({p->x, p->y, p->z});
  if (const auto* s = v.as<std::string>()) return *s;
  if (const auto* l = v.as<scene::Link>()) return l->uid == 0 ? json(nullptr) : json(l->uid);
  return nullptr;
}

// Adds "data" (the stored value) to every control of `controls` that stores one.
void addData(const scene::Node& node, json& controls) {
  // Edits the JSON in place and goes down into nested groups with the same node. A control whose
  // value is not stored gets no "data" key at all, which differs from a "data" of null.
  for (json& c : controls) {
    const int32_t id = c["id"][0][0].get<int32_t>();
    const int32_t dtype = c["id"][0][1].get<int32_t>();
    if (descriptions::storedTypeOf(dtype) != 0) {
      if (const scene::Value* v = node.params().find(id)) c["data"] = valueToJson(*v);
    }
    if (c.contains("controls")) addData(node, c["controls"]);
  }
}

// Walks children and tags recursively. Both arrays are present even when empty, so the page need
// not test for them.
json nodeJson(const scene::Node& n) {
  json j = {{"id", n.uid()}, {"name", n.name()}, {"kind", n.kind().name}, {"type", n.type()},
            {"plugin", n.kind().functions != nullptr}};
  json children = json::array();
  for (const auto& c : n.children()) children.push_back(nodeJson(*c));
  j["children"] = children;
  json tags = json::array();
  for (const auto& t : n.tags()) tags.push_back(nodeJson(*t));
  j["tags"] = tags;
  return j;
}

// The Phong angle the viewport smooths with: the first Phong tag on the generators' output or on
// the objects, flat without one.
std::optional<double> phongAngle(const scene::Document& document) {
  const scene::Node* phong = nullptr;
  std::function<void(const scene::Node&)> find = [&](const scene::Node& n) {
    // Once a tag is found, the remaining calls of the depth-first walk return at once, which is
    // what makes the first one win.
    if (phong != nullptr) return;
    if (const scene::Node* t = n.findTag(KH_TAG_PHONG)) {
      phong = t;
      return;
    }
    // A generator is searched through its cached output and not through its children, so the scene
    // must have been evaluated before; build() keeps that order.
    if (eval::isGenerator(n)) {
      if (const scene::Node* out = eval::cachedOutput(n)) find(*out);
      return;
    }
    for (const auto& c : n.children()) find(*c);
  };
  for (const auto& top : document.objects().children()) find(*top);
  // Three outcomes: 0.0 for flat shading without a tag, no value when the tag's angle limit is
  // off, and otherwise the tag's angle.
  if (phong == nullptr) return 0.0;
  if (!phong->params().getBool(KH_PHONG_ANGLE_LIMIT, true)) return std::nullopt;
  return phong->params().getFloat(KH_PHONG_ANGLE, eval::kDefaultPhongAngle);
}

// A private temporary folder, removed with its contents when the holder goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvelin-studio-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in `pattern` itself, so the path is only known after the call.
    // The folder it makes is open to its owner alone.
    if (mkdtemp(pattern.data()) == nullptr) throw RequestError(500, "cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code form keeps remove_all from throwing out of the destructor on a file system
    // error; a folder that cannot be removed is left behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would make two holders remove the same folder, the first while the second still uses
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, not as an error; runKorvelin relies on
// this for its fallback message.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Session::Session(const SessionOptions& options) : options_(options) {}

std::unique_ptr<Session> Session::open(const SessionOptions& options, std::string& error) {
  std::error_code ec;
  if (options.outDir.empty() || !fs::is_directory(options.outDir, ec)) {
    error = "the output folder " + inQuotes(options.outDir) + " does not exist";
    return nullptr;
  }
  std::unique_ptr<Session> s(new Session(options));
  // The canonical path is absolute, so a later change of the working directory does not move where
  // files are written.
  s->outDir_ = fs::canonical(options.outDir, ec).string();
  if (ec) {
    error = "cannot open the output folder " + inQuotes(options.outDir) + ": " + ec.message();
    return nullptr;
  }
  plugins::HostOptions hostOptions;
  hostOptions.echoLog = options.echoLog;
  s->host_ = std::make_unique<plugins::Host>(hostOptions);
  cli::CommonOptions common;
  common.plugins = options.plugins;
  common.quiet = true;
  cli::Progress progress(true);
  // openRockScene prints its message on standard error; the log keeps the module's lines.
  if (cli::openRockScene(*s->host_, common, options.scene, s->document_, progress) != 0) {
    error = "cannot open " + (options.scene.empty() ? std::string("the default rock") : inQuotes(options.scene));
    s->document_.reset();
    return nullptr;
  }
  // Started last, because the worker uses document_ and host_ without checking them. The raw
  // pointer stays valid since the destructor joins the thread. Without a worker, nothing fills
  // mesh_ and meshes come from rebuildNow().
  if (options.worker) s->worker_ = std::thread([p = s.get()] { p->work(); });
  return s;
}

Session::~Session() {
  {
    // Setting the flag under the mutex closes the gap in which a thread has tested its wait
    // condition but is not yet waiting, and would miss the notification.
    std::lock_guard<std::mutex> l(stateMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  built_.notify_all();
  // A build already running is finished first, so closing can take as long as one build. There is
  // no thread to join when open() failed or was asked for no worker.
  if (worker_.joinable()) worker_.join();
  // The document goes before the host, since its nodes may be of kinds whose functions come from
  // the host's plug-ins.
  document_.reset();
  host_.reset();
}

// Locks stateMutex_ itself, so it must not be called with that mutex held.
uint64_t Session::revision() {
  std::lock_guard<std::mutex> l(stateMutex_);
  return revision_;
}

// The caller holds docMutex_ and may use the reference only while it does.
scene::Node& Session::findNode(uint64_t uid) {
  scene::Node* n = document_->findByUid(uid);
  if (n == nullptr) throw RequestError(404, "the scene has no node " + std::to_string(uid));
  return *n;
}

// The caller already holds docMutex_, which cannot be locked twice by one thread. The node is
// described afresh, so the answer shows what the last edit did to the other controls too.
json Session::controlsLocked(scene::Node& node) {
  json j = descriptions::viewToJson(descriptions::describeNode(node));
  addData(node, j["controls"]);
  j["id"] = node.uid();
  return j;
}

// Called with docMutex_ held, so a worker woken here waits in build() until the whole edit is
// done. stateMutex_ is released before the notification so that the worker does not wake only to
// block on it.
void Session::changed() {
  {
    std::lock_guard<std::mutex> l(stateMutex_);
    ++revision_;
  }
  wake_.notify_all();
}

json Session::state() {
  json formats = json::array();
  for (const auto& f : io::meshExportFormats()) formats.push_back({{"extension", f.extension}, {"name", f.name}});
  std::shared_ptr<const BuiltMesh> mesh;
  uint64_t revision = 0;
  {
    // docMutex_ is not taken, so the page gets its answer even during a long evaluation. The
    // shared pointer keeps this mesh alive if the worker publishes another meanwhile.
    std::lock_guard<std::mutex> l(stateMutex_);
    mesh = mesh_;
    revision = revision_;
  }
  json j = {{"scene", options_.scene.empty() ? "the default rock" : fs::path(options_.scene).filename().string()},
            {"outDir", options_.outDir},  // as the user named it
            {"revision", revision},
            {"formats", formats}};
  j["builds"] = builds_.load();
  // Missing until the worker has published a first build. A "built" revision of 5 beside a
  // "revision" of 7 means that newer changes are not yet shown.
  if (mesh) j["built"] = {{"revision", mesh->revision}, {"buildMs", mesh->buildMs}, {"error", mesh->error}};
  return j;
}

json Session::tree() {
  std::lock_guard<std::mutex> l(docMutex_);
  json objects = json::array();
  for (const auto& n : document_->objects().children()) objects.push_back(nodeJson(*n));
  json materials = json::array();
  for (const auto& n : document_->materials().children()) materials.push_back(nodeJson(*n));
  return {{"objects", objects}, {"materials", materials}};
}

json Session::controls(uint64_t uid) {
  std::lock_guard<std::mutex> l(docMutex_);
  return controlsLocked(findNode(uid));
}

json Session::set(uint64_t uid, const json& idJson, const json& value) {
  const KhDescId id = parseId(idJson);
  std::lock_guard<std::mutex> l(docMutex_);
  scene::Node& node = findNode(uid);
  // `e` points into this description, so `request` has to stay alive to the end of the method.
  const descriptions::DescriptionRequest request = descriptions::requestDescription(node);
  const descriptions::Element* e = findElement(request.description, id);
  if (e == nullptr) {
    throw RequestError(404, inQuotes(node.name()) + " has no control " + descriptions::formatId(id));
  }
  if (e->id.depth != 1) throw RequestError(400, inQuotes(e->label()) + ": set the whole parameter, not a part of it");
  if (e->settings.getBool(descriptions::kSettingHidden, false)) {
    throw RequestError(400, inQuotes(e->label()) + " is hidden");
  }
  if (!descriptions::isEnabled(node, e->id)) throw RequestError(409, inQuotes(e->label()) + " is disabled");
  // Every check comes before the first change, so a refused request leaves the scene and the
  // revision as they were.
  scene::Value v = requestedValue(*e, *document_, value);
  const scene::Value* old = node.params().find(e->first());
  uint64_t revision = 0;
  // Sending the stored value again costs no revision and no rebuild. A parameter with nothing
  // stored counts as changed whatever value is sent.
  if (old == nullptr || !(*old == v)) {
    // Recorded before the write, because `old` points at the stored value that the write replaces.
    // An empty previous value marks a parameter that had none, which build() undoes by removing
    // it.
    changes_.push_back({0, uid, e->first(), old ? *old : scene::Value()});
    node.params().set(e->first(), std::move(v));
    changed();
    revision = this->revision();
    // The record's 0 is replaced once the number is known: an edit at revision 4 makes 5 and is
    // recorded with 5. docMutex_ is held throughout, so no build sees the 0.
    changes_.back().revision = revision;
  } else {
    revision = this->revision();
  }
  json j = controlsLocked(node);
  j["revision"] = revision;
  return j;
}

json Session::press(uint64_t uid, const json& idJson) {
  const KhDescId id = parseId(idJson);
  std::lock_guard<std::mutex> l(docMutex_);
  scene::Node& node = findNode(uid);
  const descriptions::DescriptionRequest request = descriptions::requestDescription(node);
  const descriptions::Element* e = findElement(request.description, id);
  if (e == nullptr) throw RequestError(404, inQuotes(node.name()) + " has no control " + descriptions::formatId(id));
  if (e->dtype() != KH_DTYPE_BUTTON) throw RequestError(400, inQuotes(e->label()) + " is not a button");
  if (!descriptions::isEnabled(node, e->id)) throw RequestError(409, inQuotes(e->label()) + " is disabled");
  // The host's lists hold earlier entries too, so the sizes before the press mark where the new
  // ones begin: with 2 before and 3 after, only entry 2 is reported.
  const std::size_t boxes = host_->ui().messageBoxes.size();
  const std::size_t files = host_->ui().openedFiles.size();
  descriptions::pressControl(node, e->id);
  // The interface redraws the controls: a new layer gets its initial values here.
  descriptions::requestDescription(node);
  // A press may change anything (a layer added or removed): the value changes before it can no
  // longer be taken back one by one.
  changes_.clear();
  changed();
  json shown = json::array();
  for (std::size_t i = boxes; i < host_->ui().messageBoxes.size(); ++i) shown.push_back(host_->ui().messageBoxes[i].text);
  json opened = json::array();
  for (std::size_t i = files; i < host_->ui().openedFiles.size(); ++i) {
    // The index is the position in the host's whole list, which is what openedFile() expects back.
    opened.push_back({{"index", i}, {"path", host_->ui().openedFiles[i]}});
  }
  json j = controlsLocked(node);
  j["revision"] = revision();
  j["messageBoxes"] = shown;
  j["openedFiles"] = opened;
  return j;
}

// The caller gives an index into what the module asked to open, not a path. The path is copied
// under the lock and the file is read after it is released, so a large file does not hold up
// edits.
std::pair<std::string, std::string> Session::openedFile(std::size_t index) {
  std::string path;
  {
    std::lock_guard<std::mutex> l(docMutex_);
    const auto& files = host_->ui().openedFiles;
    if (index >= files.size()) throw RequestError(404, "the module has asked to open no file " + std::to_string(index));
    path = files[index];
  }
  std::error_code ec;
  const fs::path file = fs::canonical(path, ec);
  const fs::path plugins = fs::canonical(options_.plugins, ec);
  // Compares whole path components, so /a/plugins-old does not count as inside /a/plugins. Links
  // and ".." are resolved before the comparison, and the file is inside only when the folder's
  // path is used up entirely.
  const auto [end, at] = std::mismatch(plugins.begin(), plugins.end(), file.begin(), file.end());
  if (ec || end != plugins.end() || !fs::is_regular_file(file, ec)) {
    throw RequestError(404, inQuotes(path) + " is not a file of the plug-ins folder");
  }
  const std::string ext = file.extension().string();
  const char* type = ext == ".pdf" ? "application/pdf" : ext == ".png" ? "image/png" : ext == ".html" ? "text/html" : "application/octet-stream";
  return {readFile(file), type};
}

json Session::log(std::size_t from) {
  const std::vector<plugins::LogLine> lines = host_->log().lines();
  json out = json::array();
  for (std::size_t i = from; i < lines.size(); ++i) {
    const char* kind = lines[i].kind == plugins::LogLine::Kind::Logger    ? "logger"
                       : lines[i].kind == plugins::LogLine::Kind::Console ? "console"
                                                                          : "host";
    out.push_back({{"kind", kind}, {"text", lines[i].text}, {"line", lines[i].format()}});
  }
  return {{"lines", out}, {"next", lines.size()}};
}

std::string Session::outputPath(const std::string& name) const {
  if (name.empty()) throw RequestError(400, "a file name is needed");
  if (name.size() > 200) throw RequestError(400, "the file name is too long (at most 200 bytes)");
  // The bytes are read as unsigned so that those of UTF-8 names, 0x80 and up, are not negative and
  // mistaken for control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') {
      throw RequestError(400, inQuotes(name) + ": give a plain file name; it is written into " + outDir_);
    }
  }
  // This also covers "." and "..". The first character exists because empty names were refused
  // above.
  if (name[0] == '.') throw RequestError(400, inQuotes(name) + ": a file name may not start with a dot");
  const fs::path path = fs::path(outDir_) / name;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a missing target is caught as well;
  // exists() would follow it and report nothing there.
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    throw RequestError(400, inQuotes(name) + " is a link in " + outDir_ + "; the studio does not write through links");
  }
  if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
    throw RequestError(400, inQuotes(name) + " in " + outDir_ + " is not a file");
  }
  return path.string();
}

// The caller holds docMutex_, so the text shows one consistent state of the scene.
std::string Session::sceneText() {
  std::string text, error;
  if (!scenefile::writeScene(*document_, host_->kinds(), scenefile::standardCustomTypes(), text, error)) {
    throw RequestError(500, error);
  }
  return text;
}

json Session::save(const std::string& name) {
  const std::string path = outputPath(name);
  if (!path.ends_with(".json")) throw RequestError(400, inQuotes(name) + ": a scene file's name ends in .json");
  // Held until the file is written, so no edit can land halfway through the save; edits wait that
  // long.
  std::lock_guard<std::mutex> l(docMutex_);
  if (std::string e = cli::saveScene(*host_, *document_, path); !e.empty()) throw RequestError(500, e);
  return {{"saved", path}};
}

// Returns an empty string on success and the reason otherwise. `args` needs at least the
// subcommand, because the scene goes right after it: {"build", "-o", "a.glb"} runs as korvelin
// build scene.json -o a.glb, followed by the common options.
std::string Session::runKorvelin(const std::vector<std::string>& args, const std::string& scenePath) {
  std::vector<std::string> command = {options_.korvelin, args[0], scenePath};
  command.insert(command.end(), args.begin() + 1, args.end());
  command.insert(command.end(), {"--plugins", options_.plugins, "-q"});
  if (!options_.memoryBudget.empty()) command.insert(command.end(), {"--memory-budget", options_.memoryBudget});
  std::vector<char*> argv;
  // These pointers refer to the strings in `command`, which must not change from here until the
  // process is started. As no shell is involved, a name with spaces or quotes stays one argument.
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Standard error goes to a file beside the scene, so the scene's folder must be writable; both
  // callers pass a temporary one. A file also cannot fill up and stall the child as an unread pipe
  // could.
  const fs::path errors = fs::path(scenePath).parent_path() / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child starts with no signal blocked: the studio's threads block Ctrl-C for its stopper.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "cannot run " + options_.korvelin;
  int status = 0;
  // A signal arriving in this thread can interrupt the wait, which is then taken up again so that
  // the child is still collected.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed, just like one with a nonzero exit code.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string text = readFile(errors);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.empty() ? "korvelin " + args[0] + " failed" : text;
}

json Session::exportMesh(const std::string& name) {
  const std::string path = outputPath(name);
  if (!io::meshFormatForPath(path)) {
    std::string known;
    for (const auto& f : io::meshExportFormats()) known += std::string(known.empty() ? "" : ", ") + std::string(f.extension);
    throw RequestError(400, inQuotes(name) + ": unknown mesh format (known: " + known + ")");
  }
  TempFolder temp;
  const fs::path scene = temp.path() / "scene.json";
  {
    std::lock_guard<std::mutex> l(docMutex_);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before korvelin reads it. The lock covers only this step, and editing can go on while the
    // export runs.
    std::ofstream(scene, std::ios::binary) << sceneText();
  }
  if (std::string e = runKorvelin({"build", "-o", path}, scene.string()); !e.empty()) throw RequestError(422, e);
  return {{"exported", path}};
}

std::string Session::render(int width, int height) {
  if (width < 16 || height < 16 || width > 2048 || height > 2048) {
    throw RequestError(400, "a preview is 16 to 2048 pixels wide and high");
  }
  TempFolder temp;
  const fs::path scene = temp.path() / "scene.json";
  const fs::path png = temp.path() / "preview.png";
  {
    std::lock_guard<std::mutex> l(docMutex_);
    std::ofstream(scene, std::ios::binary) << sceneText();
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (std::string e = runKorvelin({"render", "-o", png.string(), "--size", size}, scene.string()); !e.empty()) {
    throw RequestError(422, e);
  }
  // The image is read into memory before `temp` goes out of scope and removes the folder with the
  // file.
  return readFile(png);
}

BuiltMesh Session::build(uint64_t revision) {
  BuiltMesh b;
  b.revision = revision;
  ++builds_;
  geometry::Mesh mesh;
  io::MeshExportOptions exportOptions;
  const auto start = Clock::now();
  {
    std::lock_guard<std::mutex> l(docMutex_);
    // Marks the end of the log before evaluation, so that only host lines added after it can count
    // as the reason for a refusal.
    const std::size_t logStart = host_->log().lines().size();
    const eval::EvaluateResult result = eval::evaluate(*document_, host_->kinds());
    mesh = eval::documentMesh(*document_);
    // Has to follow evaluate(), because phongAngle looks into the generators' cached output.
    exportOptions.phongAngle = phongAngle(*document_);
    b.buildMs = msSince(start);
    std::string refusal;
    const auto lines = host_->log().lines();
    for (std::size_t i = logStart; i < lines.size(); ++i) {
      if (lines[i].kind == plugins::LogLine::Kind::Host) refusal += (refusal.empty() ? "" : "\n") + lines[i].text;
    }
    if (!result.ok()) {
      for (const auto& e : result.errors) b.error += (b.error.empty() ? "" : "\n") + e;
    }
    // Host lines count as a refusal only when no polygons came out; with a mesh present they do
    // not reach the error text.
    if (mesh.polygons.empty()) {
      if (!refusal.empty()) {
        // The host refused the build: the values changed since the last good build go back.
        b.refused = true;
        b.error = refusal;
        // Newest first, so the oldest value ends up in place: after 1, 2, 3 the records hold 1 and
        // 2, and undoing sets 2 and then 1.
        for (auto c = changes_.rbegin(); c != changes_.rend(); ++c) {
          if (scene::Node* n = document_->findByUid(c->node)) {
            if (c->previous.empty()) {
              n->params().remove(c->id);
            } else {
              n->params().set(c->id, c->previous);
            }
          }
        }
        // The restored values get a revision of their own, so the worker builds them next, while
        // this result keeps the refused revision and its reason. With nothing to undo there is no
        // new revision, which keeps a refused scene from being rebuilt endlessly.
        if (!changes_.empty()) changed();
        changes_.clear();
        return b;
      }
      if (b.error.empty()) b.error = "the scene shows no polygons";
    } else {
      // Changes up to this revision are now part of a good build and are no longer undone. An edit
      // that came after the revision was read but before the lock was taken has a higher number
      // and stays: building 5 keeps the record of 6.
      std::erase_if(changes_, [revision](const Change& c) { return c.revision <= revision; });
    }
  }
  // Encoding works on the local mesh alone, so docMutex_ is already free and edits need not wait
  // for it.
  if (!mesh.polygons.empty()) {
    const auto encodeStart = Clock::now();
    if (std::string e = io::encodeMesh(io::MeshFormat::Glb, mesh, exportOptions, b.glb); !e.empty()) {
      b.error = e;
      b.glb.clear();
    }
    b.encodeMs = msSince(encodeStart);
    b.points = mesh.points.size();
    b.polygons = mesh.polygons.size();
  }
  return b;
}

// Builds on the calling thread and returns the result without storing it in mesh_, so waitMesh()
// does not see it.
BuiltMesh Session::rebuildNow() { return build(revision()); }

void Session::work() {
  uint64_t builtRevision = 0;
  std::unique_lock<std::mutex> l(stateMutex_);
  while (true) {
    // The condition also catches changes made during a build, when nobody was waiting for the
    // notification.
    wake_.wait(l, [&] { return stop_ || revision_ > builtRevision; });
    if (stop_) return;
    const uint64_t revision = revision_;  // the newest: what came and went meanwhile is skipped
    // build() must run without this mutex: it takes docMutex_, which comes first in the order, and
    // may call changed(), which locks stateMutex_ again.
    l.unlock();
    auto b = std::make_shared<BuiltMesh>(build(revision));
    l.lock();
    // Takes the number read before the build, not the current one, so an edit made meanwhile still
    // starts another round.
    builtRevision = revision;
    mesh_ = std::move(b);
    built_.notify_all();
  }
}

// Any build at or past the revision will do: a wait for 5 is met by 7 if the worker skipped ahead.
// The result may hold an error and no GLB data, and null means that the time ran out or the
// session is closing.
std::shared_ptr<const BuiltMesh> Session::waitMesh(uint64_t revision, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(stateMutex_);
  built_.wait_for(l, timeout, [&] { return stop_ || (mesh_ && mesh_->revision >= revision); });
  if (mesh_ && mesh_->revision >= revision) return mesh_;
  return nullptr;
}

}  // namespace standin::studio
