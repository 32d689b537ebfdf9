/*
 * Puts a plug-in module through seven checks, each in its own child process, and turns what the
 * children report into results, a table or JSON. runChecks hands each check's body to the local
 * runIsolated; the child writes tagged lines through a Channel, and the parent parses them once
 * the child has ended. Some checks drive whole lives of the module through plugins::exerciseModule
 * under altered host options, others load it into a host here and feed it chosen values. A body's
 * changes to memory stay in the child, so findings must go through the channel. Random values come
 * from fixed seeds, which lets a failing set be run again.
 */
#include "standin/validate/validate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>

#include "host/abi/kh_container.h"
#include "host/abi/kh_registration.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/materials/ids.h"
#include "standin/materials/material.h"
#include "standin/materials/shader.h"
#include "standin/plugins/exercise.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "standin/util/file.h"
#include "standin/util/memory.h"
#include "standin/util/process.h"
#include "standin/util/utf8_path.h"

namespace standin::validate {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The type numbers the module must register its generator and its shader under: the checks create
// nodes by them, refuse them, and look them up among the registration attempts.
constexpr int32_t kMakerType = 1063355;
constexpr int32_t kShaderType = 1065197;

// A case slower than this is survived, but noted: a host would hold an artist that long.
constexpr double kSlowCaseSeconds = 10.0;

// What a check's child tells its parent, one line each: "case <label>" before each case,
// "problem <text>", "warning <text>", and "done" at the end.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  // Sends the label before the case runs, so that after a crash or a timeout the last label
  // received names the case to blame. The previous case is timed first, while current_ and
  // started_ still belong to it.
  void begin(const std::string& label) {
    noteSlow();
    current_ = label;
    started_ = Clock::now();
    send("case " + label);
  }
  void problem(const std::string& text) { send("problem " + current_ + ": " + text); }
  void done() {
    // The last case has no following begin() to time it, so its slowness is noted here.
    noteSlow();
    send("done");
  }

 private:
  void noteSlow() {
    // Before the first begin() there is no case to time, and started_ means nothing yet.
    if (current_.empty()) return;
    const double s = std::chrono::duration<double>(Clock::now() - started_).count();
    if (s > kSlowCaseSeconds) {
      char text[64];
      std::snprintf(text, sizeof text, "took %.0f s", s);
      send("warning " + current_ + ": " + text);
    }
  }
  void send(std::string line) {
    // One message must stay one line: the parent splits at newlines, and the rest of a broken
    // message would be dropped or taken for another tag.
    for (char& c : line) c = c == '\n' ? ' ' : c;
    line += '\n';
    util::writeToDescriptor(fd_, line);
  }
  int fd_;
  std::string current_;
  Clock::time_point started_;
};

// Runs `body` in a child process within `timeoutSeconds` and gathers what it reported. `index`
// numbers the checks in the order they run (see util::runIsolated).
CheckResult runIsolated(int index, const std::string& name, int timeoutSeconds,
                        const std::function<void(Channel&)>& body) {
  CheckResult result;
  result.name = name;
  const auto start = Clock::now();
  // The lambda runs in the child, so what it captures by reference is the child's own state there;
  // `result` is filled only from the output read by the parent.
  const util::IsolatedRun run = util::runIsolated(index, timeoutSeconds, [&](int fd) {
    Channel channel(fd);
    body(channel);
    // Sent whenever the body returns, also when it gave up early after a problem. If it is
    // missing, the process ended somewhere inside the body.
    channel.done();
  });
  // A Windows child also comes through here for the checks before its own: util::runIsolated
  // returns at once with nothing started, and the child later exits inside the call for its own
  // index, so these results go nowhere.
  if (!run.started) {
    result.problems.push_back("cannot start the check's process");
    return result;
  }
  std::string lastCase;
  bool done = false;
  // Only lines that end in a newline count; one cut short when the child died is dropped.
  for (std::size_t at = 0, nl; (nl = run.output.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = run.output.substr(at, nl - at);
    if (line.rfind("case ", 0) == 0) {
      lastCase = line.substr(5);
      ++result.cases;
    } else if (line.rfind("problem ", 0) == 0) {
      result.problems.push_back(line.substr(8));
    } else if (line.rfind("warning ", 0) == 0) {
      result.warnings.push_back(line.substr(8));
    } else if (line == "done") {
      done = true;
    }
  }
  const std::string in = lastCase.empty() ? std::string() : " in case \"" + lastCase + "\"";
  // The order matters: a child that was stopped or crashed has not sent "done" either, so the last
  // branch is left for one that ended by itself too early, such as by calling exit inside the
  // module.
  if (run.timedOut) {
    result.problems.push_back("did not finish within " + std::to_string(timeoutSeconds) + " s" + in);
  } else if (run.crashed) {
    result.problems.push_back("crashed (" + run.crash + ")" + in);
  } else if (!done) {
    result.problems.push_back("ended without finishing (exit " + std::to_string(run.exitCode) + ")" + in);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Warnings do not fail a check; a slow case still passes.
  result.passed = result.problems.empty();
  return result;
}

plugins::HostOptions quiet() {
  plugins::HostOptions o;
  o.echoLog = false;
  return o;
}

void reportLife(Channel& ch, const plugins::ExerciseReport& r) {
  for (const std::string& p : r.problems) ch.problem(p);
}

// ---- random parameter values ----------------------------------------------------------------

struct Limits {
  std::optional<double> min, max;
  std::vector<int32_t> cycle;
};

// Collects what an element allows: its bounds, and the values of its cycle if it has one.
Limits limitsOf(const descriptions::Element& e) {
  Limits l;
  // A bound may be stored as an integer or as a float, so its stored type picks the getter. A
  // missing bound gives nullopt, which the callers can tell from a bound of 0.
  const auto limit = [&](int32_t id) -> std::optional<double> {
    switch (e.settings.storedType(id)) {
      case KH_DATA_INT32: return e.settings.getInt32(id);
      case KH_DATA_FLOAT: return e.settings.getFloat(id);
      default: return std::nullopt;
    }
  };
  l.min = limit(descriptions::kSettingMin);
  l.max = limit(descriptions::kSettingMax);
  if (const scene::Container* c = e.settings.getContainer(descriptions::kSettingCycle)) {
    for (const auto& [value, label] : c->values()) l.cycle.push_back(value);
  }
  return l;
}

// Values past every limit: what a careless file or a broken host could hand a plug-in.
double extremeDouble(std::mt19937_64& rng) {
  static constexpr double kValues[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::max(),
                                       -std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::denorm_min(),
                                       -std::numeric_limits<double>::denorm_min(),
                                       1e300,
                                       -1e300,
                                       0.0};
  return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

// A missing bound is put ten away from the one that is there: only a maximum of 5 gives -5 to 5,
// only a minimum of 2 gives 2 to 12. With neither, the range is -10 to 0.
double withinDouble(const Limits& l, std::mt19937_64& rng) {
  const double lo = l.min.value_or(l.max ? *l.max - 10.0 : -10.0);
  const double hi = l.max.value_or(lo + 10.0);
  // Two draws in eight land exactly on a bound, which a uniform draw would hardly ever do.
  switch (rng() % 8) {
    case 0: return lo;  // the limits themselves
    case 1: return hi;
    default: return lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  }
}

int32_t withinInt(const Limits& l, std::mt19937_64& rng) {
  // A cycle accepts only its listed values, so one of them is picked and the bounds are ignored.
  if (!l.cycle.empty()) return l.cycle[rng() % l.cycle.size()];
  // Computed in 64 bits, because the span of the full int32 range, 4294967295, does not fit in 32.
  const auto lo = static_cast<int64_t>(l.min.value_or(0.0));
  // Wide ranges (seeds) are taken whole; counts (subdivisions, without a limit or with a small
  // one) stay within four of their minimum, so that every set builds in well under a second.
  auto hi = static_cast<int64_t>(l.max.value_or(static_cast<double>(lo + 4)));
  // Bounds 1 to 100 shrink to 1 to 5, and 1 to 3 stays as it is; 0 to 2147483647 is wider than
  // 1000 and is kept whole.
  if (hi - lo <= 1000) hi = std::min(hi, lo + 4);
  // A maximum below the minimum gives a span of 0, and so the minimum itself; the modulus below is
  // then 1, not zero or less.
  const int64_t span = std::max<int64_t>(hi - lo, 0);
  return static_cast<int32_t>(lo + static_cast<int64_t>(rng() % static_cast<std::uint64_t>(span + 1)));
}

int32_t extremeInt(std::mt19937_64& rng) {
  static constexpr int32_t kValues[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1,
                                        0, 1 << 20};
  return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

// Fills every value `node`'s description shows, but its layer count.
void fillRandom(scene::Node& node, bool within, std::mt19937_64& rng) {
  // Requested once, before any value changes, so the values set in the loop do not alter which
  // elements it goes through. Layer counts must be set before this call.
  const descriptions::DescriptionRequest request = descriptions::requestDescription(node);
  for (const descriptions::Element& e : request.description.elements()) {
    const int32_t id = e.first();
    const int32_t stored = descriptions::storedTypeOf(e.dtype());
    // A random count here would undo the one the caller chose, and extremeInt could ask for
    // 2147483647 layers.
    if (descriptions::countsLayers({id, stored, e.label(), e.name})) continue;
    const Limits l = limitsOf(e);
    switch (stored) {
      case KH_DATA_INT32: node.params().setInt32(id, within ? withinInt(l, rng) : extremeInt(rng)); break;
      // A bool has no value past its limits, so both modes draw it the same way.
      case KH_DATA_BOOL: node.params().setBool(id, (rng() & 1) != 0); break;
      case KH_DATA_FLOAT: node.params().setFloat(id, within ? withinDouble(l, rng) : extremeDouble(rng)); break;
      case KH_DATA_VECTOR: {
        Vec3 v;
        // Each component is drawn by itself, so one vector can mix a NaN with ordinary or huge
        // numbers.
        for (double* c : {&v.x, &v.y, &v.z}) *c = within ? withinDouble(l, rng) : extremeDouble(rng);
        node.params().setVector(id, v);
        break;
      }
      // Types with no case here keep the value the node already has.
      default: break;
    }
  }
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Keeps the host, and the module in it, for the length of a check. The checks declare it before
// their documents, whose nodes come from this host's kinds, so the documents are destroyed first.
struct LoadedHost {
  std::unique_ptr<plugins::Host> host;
  bool load(const std::string& modulePath, Channel& ch) {
    host = std::make_unique<plugins::Host>(quiet());
    std::string error;
    if (host->loadModule(modulePath, error) == nullptr) {
      ch.problem("the module does not load: " + error);
      return false;
    }
    return true;
  }
};

// Puts a standard material with the module's shader in its colour channel into `document`. The
// document owns both nodes; the pointer returned is only borrowed and ends with it.
scene::Node* addShader(plugins::Host& host, scene::Document& document) {
  auto material = host.kinds().create(materials::kStandardMaterial);
  auto shader = host.kinds().create(kShaderType);
  // Both nodes are made before either is inserted, so a failure leaves the document as it was.
  if (!material || !shader) return nullptr;
  scene::Node* m = document.materials().insertChild(std::move(material));
  scene::Node* s = m->insertChild(std::move(shader));
  materials::setChannelShader(*m, materials::kChannelColour, *s);
  return s;
}

// The setup only points at `document`, which must therefore outlive every use of it.
KhRenderSetup setupFor(scene::Document& document) {
  KhRenderSetup setup{};
  setup.size = sizeof setup;
  setup.document = reinterpret_cast<KhDocument*>(&document);
  setup.width = 64;
  setup.height = 64;
  return setup;
}

// Strictness 1 gives 4 sets and 10 gives 40. The count is even, so the sets alternating within and
// past the limits come in equal numbers.
int setsFor(int strictness) { return 4 * strictness; }

// ---- the checks -------------------------------------------------------------------------------

void startUp(const std::string& path, Channel& ch) {
  ch.begin("whole life");
  const plugins::ExerciseReport r = plugins::exerciseModule(path, quiet(), "whole life");
  reportLife(ch, r);
  // Asked only of a module that loaded; without a load, zero polygons and zero samples say nothing
  // about its plug-ins.
  if (r.loaded && r.buildPolygons == 0) ch.problem("the generator built no polygons with every service there");
  if (r.loaded && r.samples == 0) ch.problem("the shader was never sampled with every service there");
}

// Counts only lines of the Logger kind whose text matches exactly, so a message reworded in the
// module must be reworded in the checks too.
int countLogged(plugins::Host& host, const std::string& text) {
  int n = 0;
  for (const plugins::LogLine& l : host.log().lines()) {
    n += l.kind == plugins::LogLine::Kind::Logger && l.text == text ? 1 : 0;
  }
  return n;
}

// The module file alone in a folder of its own (or beside a resource folder whose description
// does not parse), so that its resource cannot load: message 1 must answer false and say so in the
// log, a second message 1 must not try again, start must then fail at the shader, leave the
// generator untried, and the end must give back all it took.
void messageOneFailing(const std::string& path, bool brokenFolder, Channel& ch) {
  std::error_code ec;
  std::string why;
  const std::string made = util::makeTemporaryFolder("korvelin-validate", why);
  if (made.empty()) {
    ch.problem("cannot make a folder for the module file (" + why + ")");
    return;
  }
  const fs::path folder = util::pathFromUtf8(made);
  const fs::path module = util::pathFromUtf8(path);
  // The copy keeps the module's file name; only its surroundings differ from the real
  // installation.
  const fs::path copy = folder / module.filename();
  fs::copy_file(module, copy, ec);
  if (!ec && brokenFolder) {
    fs::copy(module.parent_path() / "res", folder / "res", fs::copy_options::recursive, ec);
    for (const auto& entry : fs::recursive_directory_iterator(folder / "res", ec)) {
      // An empty file is no description.
      if (entry.path().extension() == ".json") std::ofstream(entry.path(), std::ios::trunc);
    }
  }
  if (ec) {
    ch.problem("cannot copy the module file: " + ec.message());
  } else {
    const std::string failed = "Korvelin: failed to load resource file.";
    // The host lives in this inner block so that it is gone, and the module file released, before
    // the folder is removed below; Windows does not delete a module file that is loaded.
    plugins::Host host(quiet());
    std::string error;
    plugins::Module* m = host.loadModule(util::utf8FromPath(copy), error);
    if (m == nullptr) {
      ch.problem("the module does not initialise: " + error);
    } else {
      // The two refusals have different values: message 1 answers -1, start answers 0.
      if (m->messageResult != -1) ch.problem("message 1 answered " + std::to_string(m->messageResult) + ", not -1");
      if (countLogged(host, failed) != 1) ch.problem("message 1 did not log \"" + failed + "\" once");
      // Taken before the second message, so that any rise in the count belongs to that message
      // alone.
      const int64_t loads = host.counters().resourceLoads;
      // The data argument carries the message number 1 itself, dressed as a pointer; it is not an
      // address to read.
      const int32_t again = m->main(KH_ACTION_MESSAGE, reinterpret_cast<void*>(intptr_t{1}), nullptr, nullptr);
      if (again != -1) ch.problem("a second message 1 answered " + std::to_string(again) + ", not -1");
      if (host.counters().resourceLoads != loads) ch.problem("a second message 1 tried to load the resource again");
      // The log adds up over the host's life: one line from loading and one from the message just
      // sent make 2.
      if (countLogged(host, failed) != 2) ch.problem("a second message 1 did not log \"" + failed + "\" again");
      if (m->startResult != 0) ch.problem("start answered " + std::to_string(m->startResult) + ", not 0");
      if (countLogged(host, "Failed to register the Korvelin shader.") != 1) {
        ch.problem("start did not log the shader's failed registration");
      }
      // Looks at attempts and not at registrations, since an attempt that was refused would leave
      // no registration to find.
      if (host.counters().registrationAttempts.count(kMakerType) != 0) {
        ch.problem("the generator's registration was tried after the shader's failed");
      }
      if (!host.registrations().empty()) ch.problem("a plug-in was registered without its resource");
    }
    // What is still live is counted only after the unload, because the module may hold its
    // resources until its end. This also runs when the module did not initialise.
    host.unloadAll();
    if (host.counters().liveResources != 0) ch.problem("resources not given back");
    if (host.counters().liveBitmaps != 0) ch.problem("bitmaps not given back");
    if (host.counters().liveNoise != 0) ch.problem("noise generators not given back");
  }
  // A folder that cannot be removed is not held against the module: the error code is not looked
  // at.
  fs::remove_all(folder, ec);
}

void startUpOrders(const std::string& path, Channel& ch) {
  ch.begin("loaded twice, one host after another");
  // Both lives run in one process, so the second also shows whether the first left something
  // behind that a new start trips over.
  for (int i = 0; i < 2; ++i) reportLife(ch, plugins::exerciseModule(path, quiet(), "again"));
  ch.begin("ended right after start");
  {
    plugins::Host host(quiet());
    std::string error;
    if (host.loadModule(path, error) == nullptr) ch.problem("the module does not load: " + error);
    // Unloaded with no scene built and nothing sampled in between, so the module must give back
    // what it took at start-up alone.
    host.unloadAll();
    if (host.counters().liveResources != 0) ch.problem("resources not given back");
    if (host.counters().liveNoise != 0) ch.problem("noise generators not given back");
  }
  for (const bool brokenFolder : {false, true}) {
    ch.begin(brokenFolder ? "message 1 failing: a resource folder that does not load"
                          : "message 1 failing: no resource folder beside the module file");
    messageOneFailing(path, brokenFolder, ch);
  }
  ch.begin("every plug-in registration refused");
  plugins::HostOptions refused = quiet();
  // With both refused, the module has nothing registered to use, and the run still has to go
  // through to its end without a problem.
  refused.refusedPlugins = {kMakerType, kShaderType};
  reportLife(ch, plugins::exerciseModule(path, refused, "refused"));
}

void cutTables(const std::string& path, int strictness, Channel& ch) {
  for (const plugins::Cut& cut : plugins::everyCut()) {
    // Below strictness 5 only the cuts marked missing and those of size 0 run; the sizes in
    // between are left for 5 and up.
    if (strictness < 5 && !cut.missing && cut.size != 0) continue;
    ch.begin(cut.label());
    reportLife(ch, plugins::exerciseModule(path, plugins::withCut(quiet(), cut), cut.label()));
  }
}

void failingAllocator(const std::string& path, int strictness, Channel& ch) {
  plugins::HostOptions counting = quiet();
  // A budget no run can use up: nothing fails, and the report's count tells how many allocations
  // there are to fail.
  counting.allocationBudget = std::numeric_limits<int64_t>::max();
  ch.begin("counting the allocations of a whole life");
  const plugins::ExerciseReport whole = plugins::exerciseModule(path, counting, "counting");
  reportLife(ch, whole);
  const int64_t total = whole.allocations;
  // Every n below strictness 8 is sampled: the first ten, then evenly spaced.
  std::vector<int64_t> ns;
  // Strictness 5 allows 110 samples. Of 1000 allocations these are 0 to 9, then steps of 9.9
  // rounded down: i = 10 gives 10 and i = 109 gives 10 + 990 * 99 / 100 = 990. With 80 allocations
  // all 80 are tried.
  const int64_t samples = strictness >= 8 ? total : std::min<int64_t>(total, 10 + 20 * strictness);
  for (int64_t i = 0; i < samples; ++i) {
    ns.push_back(samples == total || i < 10 ? i : 10 + (total - 10) * (i - 10) / std::max<int64_t>(samples - 10, 1));
  }
  for (const int64_t n : ns) {
    plugins::HostOptions o = quiet();
    // A budget of n lets n allocations through and fails the next, which is why the label says n +
    // 1.
    o.allocationBudget = n;
    const std::string label = "allocation " + std::to_string(n + 1) + " of " + std::to_string(total) + " fails";
    ch.begin(label);
    reportLife(ch, plugins::exerciseModule(path, o, label));
  }
}

void randomGenerator(const std::string& path, int strictness, Channel& ch) {
  LoadedHost h;
  if (!h.load(path, ch)) return;
  // Lets an operation that checks the budget refuse a huge request instead of filling the machine.
  // The setting holds for the whole process, but this is the check's own child, so the other
  // checks do not see it.
  util::setMemoryBudget(std::uint64_t{256} << 20);
  for (int set = 0; set < setsFor(strictness); ++set) {
    const bool within = set % 2 == 0;
    // The seed depends only on the set's number, so "set 3" has the same seed, 3, at any
    // strictness that reaches it.
    std::mt19937_64 rng(static_cast<std::uint64_t>(set) + 1);
    ch.begin("set " + std::to_string(set + 1) + (within ? " within the limits" : " past the limits"));
    auto document = std::make_unique<scene::Document>();
    std::string error;
    scene::Node* rock = descriptions::createAsArtist(h.host->kinds(), *document, kMakerType, error);
    if (rock == nullptr) {
      ch.problem("cannot make the generator: " + error);
      // Gives up on the whole check: making the generator uses no random value, so the next set
      // would most likely fail the same way.
      return;
    }
    // Gives the generator a cube as its child, so that it has an object to work on.
    rock->insertChild(h.host->kinds().create(eval::kCube));
    for (const auto& e : rock->kind().staticDescription->elements) {
      if (descriptions::countsLayers({e.id, e.storedType, e.label, e.name})) {
        // One to three layers, set before fillRandom so that the description it requests is for
        // this number of layers.
        rock->params().setInt32(e.id, 1 + static_cast<int32_t>(rng() % 3));
      }
    }
    fillRandom(*rock, within, rng);
    eval::evaluate(*document, h.host->kinds());
    // Past the limits the build only has to survive, so its points are looked at only for values
    // the description allows.
    if (within) {
      const geometry::Mesh mesh = eval::objectMesh(*rock);
      for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        if (!finite(mesh.points[i])) {
          ch.problem("point " + std::to_string(i) + " of the build is not finite");
          // One bad point settles the set; going on could send a line for each point of the mesh.
          break;
        }
      }
    }
  }
}

void randomShader(const std::string& path, int strictness, Channel& ch) {
  LoadedHost h;
  if (!h.load(path, ch)) return;
  for (int set = 0; set < setsFor(strictness); ++set) {
    const bool within = set % 2 == 0;
    // The seeds start at 1000, apart from those of the generator check, which start at 1.
    std::mt19937_64 rng(static_cast<std::uint64_t>(set) + 1000);
    ch.begin("set " + std::to_string(set + 1) + (within ? " within the limits" : " past the limits"));
    auto document = std::make_unique<scene::Document>();
    scene::Node* shader = addShader(*h.host, *document);
    if (shader == nullptr) {
      ch.problem("cannot make the shader");
      return;
    }
    fillRandom(*shader, within, rng);
    const KhRenderSetup setup = setupFor(*document);
    // A refused shader is not released below; releaseShader is paired with a prepareShader that
    // answered 0.
    if (materials::prepareShader(*shader, &setup) != 0) continue;  // a refusal is an answer
    std::uniform_real_distribution<double> u(-300.0, 300.0);
    for (int i = 0; i < 64; ++i) {
      const Vec3 p{u(rng), u(rng), u(rng)};
      const Vec3 c = materials::sampleShader(*shader, materials::makeSample(p, {0.0, 1.0, 0.0}));
      // Samples past the limits are still taken, because the call itself must survive them, but
      // their colour may be anything.
      if (within && !finite(c)) {
        ch.problem("a sample is not finite");
        break;
      }
    }
    // Reached after the break above too, as that leaves only the sampling loop; each successful
    // prepare gets its release.
    materials::releaseShader(*shader);
  }
}

void shaderThreads(const std::string& path, Channel& ch) {
  LoadedHost h;
  if (!h.load(path, ch)) return;
  ch.begin("4096 samples on 8 threads against one");
  auto document = std::make_unique<scene::Document>();
  scene::Node* shader = addShader(*h.host, *document);
  if (shader == nullptr) {
    ch.problem("cannot make the shader");
    return;
  }
  const KhRenderSetup setup = setupFor(*document);
  if (materials::prepareShader(*shader, &setup) != 0) {
    ch.problem("the default shader does not prepare");
    return;
  }
  constexpr int kPoints = 4096, kThreads = 8;
  // Sized up front, so the threads write to separate elements and the vectors do not move under
  // them; no lock is needed.
  std::vector<Vec3> points(kPoints), one(kPoints), many(kPoints);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-200.0, 200.0);
  // The points are drawn before any thread starts, since the random generator may not be shared
  // between threads.
  for (Vec3& p : points) p = {u(rng), u(rng), u(rng)};
  // The reference: each point sampled on this thread alone, before the others start.
  for (int i = 0; i < kPoints; ++i) one[i] = materials::sampleShader(*shader, materials::makeSample(points[i], {0, 1, 0}));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while threads are starting. The points
    // are dealt out in turn: thread 3 takes 3, 11, 19 and so on.
    threads.emplace_back([&, t] {
      for (int i = t; i < kPoints; i += kThreads) {
        // The thread's number goes into the sample, where the reference run leaves it at its
        // default; the colour must not depend on it.
        many[i] = materials::sampleShader(*shader, materials::makeSample(points[i], {0, 1, 0}, 0.0, t));
      }
    });
  }
  // The threads have to be finished before the shader is released and before `many` is read.
  for (std::thread& t : threads) t.join();
  materials::releaseShader(*shader);
  for (int i = 0; i < kPoints; ++i) {
    // Compared bit for bit: identical NaNs count as equal, which == would deny, and 0.0 differs
    // from -0.0.
    if (std::memcmp(&one[i], &many[i], sizeof(Vec3)) != 0) {
      ch.problem("sample " + std::to_string(i) + " differs between one thread and eight");
      return;
    }
  }
}

}  // namespace

// Looks in the folder itself and one level down, and returns the first module file met. Directory
// order is unspecified, so with several modules present the choice is not fixed. `error` is
// written only when nothing is returned.
std::string findModuleFile(const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path root = util::pathFromUtf8(folder);
  if (!fs::is_directory(root, ec)) {
    error = folder + ": no plug-ins folder";
    return {};
  }
  const auto isModule = [](const fs::path& p) {
    // The extension is compared as written, so "X.SO" is not taken for a module.
    const std::string e = p.extension().string();
    return e == ".so" || e == ".xdl64" || e == ".xlib";
  };
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.is_regular_file() && isModule(entry.path())) return util::utf8FromPath(entry.path());
    if (entry.is_directory()) {
      for (const auto& inner : fs::directory_iterator(entry.path(), ec)) {
        if (inner.is_regular_file() && isModule(inner.path())) return util::utf8FromPath(inner.path());
      }
    }
  }
  error = folder + ": no module file in the plug-ins folder";
  return {};
}

std::vector<CheckResult> runChecks(const std::string& modulePath, const ValidateOptions& options) {
  // A strictness out of range is brought to the nearest end: 0 becomes 1 and 50 becomes 10.
  const int s = std::clamp(options.strictness, 1, 10);
  const int t = options.timeoutSeconds;
  const std::string& m = modulePath;
  std::vector<CheckResult> results;
  // The first argument must follow the order of these calls, the same on every run, because a
  // Windows child finds its check by that number. A failed check does not stop the later ones, and
  // the time limit is for each check, so a full run may take seven times as long.
  results.push_back(runIsolated(0, "start-up", t, [&](Channel& ch) { startUp(m, ch); }));
  results.push_back(runIsolated(1, "start-up orders", t, [&](Channel& ch) { startUpOrders(m, ch); }));
  results.push_back(runIsolated(2, "cut tables", t, [&](Channel& ch) { cutTables(m, s, ch); }));
  results.push_back(runIsolated(3, "failing allocator", t, [&](Channel& ch) { failingAllocator(m, s, ch); }));
  results.push_back(runIsolated(4, "random generator", t, [&](Channel& ch) { randomGenerator(m, s, ch); }));
  results.push_back(runIsolated(5, "random shader", t, [&](Channel& ch) { randomShader(m, s, ch); }));
  results.push_back(runIsolated(6, "shader threads", t, [&](Channel& ch) { shaderThreads(m, ch); }));
  return results;
}

std::string formatTable(const std::vector<CheckResult>& results) {
  // Starts at the length of the heading "check", so the column fits the heading even when the
  // names are shorter.
  std::size_t width = 5;
  for (const auto& r : results) width = std::max(width, r.name.size());
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-*s  %-6s  %6s  %8s  %s\n", static_cast<int>(width), "check", "result", "cases",
                "seconds", "first problem");
  out += line;
  int failed = 0;
  for (const auto& r : results) {
    // Warnings show only for a check without problems. Three problems print as the first one
    // followed by "(and 2 more)".
    const auto& notes = r.problems.empty() ? r.warnings : r.problems;
    std::string first = notes.empty() ? "" : (r.problems.empty() ? "warning: " : "") + notes.front();
    if (notes.size() > 1) first += " (and " + std::to_string(notes.size() - 1) + " more)";
    std::snprintf(line, sizeof line, "%-*s  %-6s  %6d  %8.2f  ", static_cast<int>(width), r.name.c_str(),
                  r.passed ? "pass" : "FAIL", r.cases, r.seconds);
    // The note is appended as a string and not formatted into `line`, whose 512 characters would
    // cut a long message.
    out += line + first + "\n";
    failed += r.passed ? 0 : 1;
  }
  out += failed == 0 ? "every check passed\n" : std::to_string(failed) + " of " + std::to_string(results.size()) +
                                                   " checks failed\n";
  return out;
}

// Unlike the table, this gives all problems and warnings of each check, in the order they ran.
std::string formatJson(const std::vector<CheckResult>& results) {
  nlohmann::json checks = nlohmann::json::array();
  // Stays true for an empty list, as the table's count of failures stays 0.
  bool all = true;
  for (const auto& r : results) {
    checks.push_back({{"name", r.name},
                      {"passed", r.passed},
                      {"cases", r.cases},
                      {"seconds", r.seconds},
                      {"problems", r.problems},
                      {"warnings", r.warnings}});
    all = all && r.passed;
  }
  return nlohmann::json{{"passed", all}, {"checks", checks}}.dump(2) + "\n";
}

}  // namespace standin::validate
