/*
 * Plays the host application for plug-in modules: it hands them function tables, drives their
 * entry point and keeps what they register. The constructor copies the tables, shortened or left
 * out as the options say, and makes this host the current one, through which modules look tables
 * up. loadModule opens a library, fills its core services and sends initialise, message and start;
 * during those calls the module registers descriptions and plug-ins, which become node kinds.
 * unloadAll undoes this in the opposite direction, and must finish while the host is still
 * current.
 */
#include "standin/plugins/host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "standin/plugins/library.h"
#include "standin/plugins/tables/tables.h"
#include "standin/util/allocator.h"
#include "standin/util/utf8_path.h"

namespace standin::plugins {
namespace fs = std::filesystem;

namespace {

Host* currentHost = nullptr;

// The module calls this with a table id and nothing else, so the host has to be found through the
// process-wide pointer.
const void* findTableOfCurrent(int32_t id) noexcept {
  Host* host = Host::current();
  return host ? host->findTable(id) : nullptr;
}

#if defined(_WIN32)
constexpr const char* kModuleExtension = ".xdl64";
#else
constexpr const char* kModuleExtension = ".so";
#endif

}  // namespace

// ---- Module ---------------------------------------------------------------------------------

Module::~Module() {
  // Closing the library takes the module's code away, so nothing that points into it may be called
  // after this.
  closeLibrary(handle_);
}

int32_t Module::main(int32_t action, void* p1, void* p2, void* p3) {
  Host* host = Host::current();
  Module* previous = nullptr;
  // While the entry point runs, registrations are credited to this module. The earlier value is
  // put back afterwards, so a call made from within another module's call does not lose the outer
  // one.
  if (host != nullptr) previous = std::exchange(host->running_, this);
  const int32_t r = main_(action, p1, p2, p3);
  if (host != nullptr) host->running_ = previous;
  return r;
}

// ---- Host -----------------------------------------------------------------------------------

Host::Host(HostOptions options) : options_(std::move(options)) {
  util::keepFreedMemoryForBuilds();  // builds of one session reuse their pages
  // Hosts nest: the one that was current is remembered here and restored by the destructor.
  previous_ = currentHost;
  currentHost = this;
  log_.setEcho(options_.echoLog);
  record_.version = options_.version;
  record_.size = sizeof(KhHostRecord);
  record_.find_table = findTableOfCurrent;
  for (const auto& [id, table] : tables::allTables()) {
    if (options_.missingTables.count(id) != 0) continue;
    // Each host works on its own copy, because the size field may be rewritten below; the shared
    // table stays whole for other hosts.
    std::vector<unsigned char> copy(table.second);
    std::memcpy(copy.data(), table.first, table.second);
    auto sized = options_.tableSizes.find(id);
    if (sized != options_.tableSizes.end()) {
      // Every table begins with its size; a shorter size hides the functions past it.
      const uint32_t size = std::min<uint32_t>(sized->second, static_cast<uint32_t>(table.second));
      // Only the number changes and the bytes behind it remain. For a 200-byte table, a size of 56
      // is written as 56, and 4096 is held to 200.
      std::memcpy(copy.data(), &size, sizeof size);
    }
    tables_.emplace(id, std::move(copy));
  }
  addHostKinds(kinds_);
}

Host::~Host() {
  // Must come before the pointer is restored: the end action runs module code, which may still
  // look up tables through the current host.
  unloadAll();
  if (currentHost == this) currentHost = previous_;
}

Host* Host::current() { return currentHost; }

int64_t Host::liveStrings() { return tables::liveStrings(); }

const void* Host::findTable(int32_t id) const {
  auto it = tables_.find(id);
  return it == tables_.end() ? nullptr : it->second.data();
}

Module* Host::openModule(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(util::pathFromUtf8(path), ec)) {
    error = path + ": no such module file";
    return nullptr;
  }
  std::string reason;
  void* handle = openLibrary(path, reason);
  if (handle == nullptr) {
    error = path + ": not a loadable module (" + reason + ")";
    return nullptr;
  }
  auto main = reinterpret_cast<KhMainFunction>(librarySymbol(handle, KH_SYMBOL_MAIN));
  auto* core = static_cast<KhCoreServices*>(librarySymbol(handle, KH_SYMBOL_CORE));
  auto* yield = static_cast<KhCpuYieldFunction*>(librarySymbol(handle, KH_SYMBOL_CPU_YIELD));
  // Only the entry point and the core record are required; `yield` may be null.
  if (main == nullptr || core == nullptr) {
    closeLibrary(handle);
    error = path + ": not a plug-in module (it exports no " + (main ? KH_SYMBOL_CORE : KH_SYMBOL_MAIN) + ")";
    return nullptr;
  }
  Module* m = adoptModule(main, core, yield, util::utf8FromPath(fs::absolute(util::pathFromUtf8(path), ec)));
  m->handle_ = handle;
  return m;
}

Module* Host::adoptModule(KhMainFunction main, KhCoreServices* core, KhCpuYieldFunction* yield, const std::string& path) {
  std::unique_ptr<Module> m(new Module());
  m->path_ = path;
  m->main_ = main;
  m->core_ = core;
  m->cpuYield_ = yield;

  // Fill g_maxon: at most as many bytes as the module's own record has, then tell it how many.
  const KhCoreServices& services = tables::coreServices();
  uint32_t size = std::min<uint32_t>(core->size, sizeof(KhCoreServices));
  // A negative option means no cut. If the module's record has 96 bytes and the host's 120, 96 are
  // filled; with the option at 40, only 40 are.
  if (options_.coreServicesSize >= 0) size = std::min<uint32_t>(size, static_cast<uint32_t>(options_.coreServicesSize));
  // The size field itself is skipped and written below. Under four bytes there is nothing to copy,
  // and the unsigned subtraction would wrap round to a huge length.
  if (size >= sizeof(uint32_t)) {
    std::memcpy(reinterpret_cast<unsigned char*>(core) + sizeof(uint32_t),
                reinterpret_cast<const unsigned char*>(&services) + sizeof(uint32_t), size - sizeof(uint32_t));
  }
  core->size = size;
  modules_.push_back(std::move(m));
  return modules_.back().get();
}

Module* Host::loadModule(const std::string& path, std::string& error) {
  Module* m = openModule(path, error);
  if (m == nullptr) return nullptr;
  m->initialiseResult = m->main(KH_ACTION_INITIALISE, &record_, nullptr, const_cast<char*>(m->path().c_str()));
  if (m->initialiseResult != 1) {
    error = path + ": the module refused to start (initialise answered " + std::to_string(m->initialiseResult) +
            (m->initialiseResult == -3 ? ": it needs a newer host)" : ")");
    // The refused module is the one adoptModule has just appended, so it is the last; dropping it
    // also closes its library. It is never sent the end action.
    modules_.pop_back();
    return nullptr;
  }
  m->initialised = true;
  m->messageResult = m->main(KH_ACTION_MESSAGE, reinterpret_cast<void*>(intptr_t{1}), nullptr, nullptr);
  // The answers to message and start are only recorded: a module that fails to start stays loaded,
  // and the caller must look at startResult.
  m->startResult = m->main(KH_ACTION_START);
  return m;
}

bool Host::loadPlugins(const std::string& folder, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(util::pathFromUtf8(folder), ec)) {
    error = folder + ": no such plug-ins folder";
    return false;
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(util::pathFromUtf8(folder), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Depth 0 is the folder itself and depth 1 its direct sub-folders, so a/x.so is found while
    // a/b/x.so is not.
    if (it.depth() > 1) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == kModuleExtension) files.push_back(it->path());
  }
  // Directory order varies between systems. Sorting fixes the load order, which matters because
  // the first module to register an id keeps it.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    error = folder + ": no module file (*" + std::string(kModuleExtension) + ") in this plug-ins folder";
    return false;
  }
  // A file that does not load is skipped, named in skippedModules() and the log: one broken
  // library beside a good module must not take the good one down.
  std::vector<std::string> failures;
  std::size_t loaded = 0;
  for (const auto& f : files) {
    std::string why;
    if (loadModule(util::utf8FromPath(f), why) != nullptr) {
      ++loaded;
    } else {
      failures.push_back(why);
    }
  }
  // If nothing loaded, the reasons go to the caller, joined by "; ", instead of to the log and the
  // skipped list.
  if (loaded == 0) {
    error.clear();
    for (const std::string& f : failures) error += (error.empty() ? "" : "; ") + f;
    return false;
  }
  for (const std::string& f : failures) {
    skipped_.push_back(f);
    log_.write(LogLine::host("skipped " + f));
  }
  return true;
}

void Host::unloadAll() {
  // Modules end in the reverse of their load order, and only those whose initialise succeeded.
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
    if ((*it)->initialised) (*it)->main(KH_ACTION_END);
  }
  registrations_.clear();
  pendingDescriptions_.clear();
  // Registrations and kinds hold entry points into the modules, so they are dropped before the
  // libraries close below.
  kinds_.removePluginKinds();
  modules_.clear();
}

const Registration* Host::registration(int32_t id) const {
  for (const auto& r : registrations_) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

bool Host::registerPlugin(int32_t, int32_t kind, int32_t id, const std::string& name, const KhPluginInfo& info) {
  // Counted before any test, so refused attempts show up too.
  ++counters_.registrationAttempts[id];
  if (options_.refusedPlugins.count(id) != 0) return false;
  if (kind != KH_PLUGIN_SHADER && kind != KH_PLUGIN_OBJECT) return false;
  if (info.functions == nullptr || kinds_.find(id) != nullptr) return false;

  // Keep a copy of the entry points, zero past the size the module's record declares.
  auto functions = std::make_shared<KhPluginFunctions>();
  const uint32_t size = std::min<uint32_t>(info.functions->size, sizeof(KhPluginFunctions));
  // make_shared zeroes the record first, so an entry point beyond the module's declared size reads
  // as null instead of stray memory.
  std::memcpy(functions.get(), info.functions, size);
  functions->size = size;

  Registration r;
  r.id = id;
  r.kind = kind;
  r.name = name;
  r.info = info.info_flags;
  r.diskLevel = info.disk_level;
  r.description = info.description ? info.description : "";
  auto pending = pendingDescriptions_.find(id);
  // The description is looked up once, here, so a module has to register it before the plug-in it
  // belongs to.
  if (pending != pendingDescriptions_.end()) r.staticDescription = pending->second;
  if (info.icon != nullptr) r.icon = *reinterpret_cast<const Bitmap*>(info.icon);
  r.functions = functions;
  r.modulePath = running_ ? running_->path() : "";

  scene::NodeKind k;
  k.type = id;
  k.name = name;
  k.family = kind == KH_PLUGIN_SHADER ? scene::Family::Shader : scene::Family::Object;
  // A shader's flags are kept in the registration but not passed on to its node kind.
  k.info = kind == KH_PLUGIN_OBJECT ? info.info_flags : 0;
  k.functions = functions;
  k.description = r.description;
  k.staticDescription = r.staticDescription;
  kinds_.add(std::move(k));
  registrations_.push_back(std::move(r));
  return true;
}

void Host::registerModule(const std::string& identifier) {
  // Outside a call into a module there is none to name, and the identifier is dropped.
  if (running_ != nullptr) running_->identifier = identifier;
}

bool Host::registerDescription(const resources::Resource& resource, int32_t pluginId, const std::string& name) {
  const resources::DescriptionResource* d = resource.description(name);
  if (d == nullptr) return false;
  // Stored as a copy, so it does not depend on the resource staying alive. A second registration
  // for the same id replaces the first.
  pendingDescriptions_[pluginId] = std::make_shared<const resources::DescriptionResource>(*d);
  return true;
}

std::shared_ptr<const resources::DescriptionResource> Host::staticDescription(int32_t type) const {
  const Registration* r = registration(type);
  return r ? r->staticDescription : nullptr;
}

bool Host::takeAllocation() {
  if (options_.allocationBudget < 0) return true;
  // fetch_add answers the count before this request: with a budget of 2 the first two see 0 and 1
  // and pass, the third sees 2 and is refused. Refusals are counted too; without a budget nothing
  // is.
  return allocations_.fetch_add(1) < options_.allocationBudget;
}

}  // namespace standin::plugins
