// The stand-in host: it finds module files in a plug-ins folder, loads them as the real host does
// (fill g_maxon, initialise with the host version and the module path, plug-in message 1, start;
// end and close when it goes), implements the service tables and libraries the modules call, and
// keeps the registrations.
//
// The tables are plain C functions without a context, so one Host is current at a time (the one
// constructed last and still alive). Documents that hold plug-in nodes must be freed before the
// Host that loaded the plug-in.
//
// For tests a Host can refuse registrations, lack any table or library, hand out any table with a
// shorter size, and run out of module memory after a number of allocations: every "missing" path
// of a module can be driven from here.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/abi/kh_host.h"
#include "host/abi/kh_registration.h"
#include "standin/image/image.h"
#include "standin/plugins/log.h"
#include "standin/resources/resource.h"
#include "standin/scene/kinds.h"

namespace standin::plugins {

constexpr int32_t kHostVersion = 2026000;

struct HostOptions {
  int32_t version = kHostVersion;
  std::set<int32_t> refusedPlugins;          // register_plugin answers false for these ids
  std::set<int32_t> missingTables;           // tables and libraries the host does not have
  std::map<int32_t, uint32_t> tableSizes;    // tables handed out with this size instead of their own
  int64_t allocationBudget = -1;             // g_maxon's alloc fails once this many succeeded (-1: never)
  bool echoLog = true;                       // write log lines to standard error as well
  std::set<int32_t> refusedElements;         // add_element answers false for these first-level ids
  std::set<int32_t> refusedNodeTypes;        // the node table's allocate answers null for these types
  bool openFiles = false;                    // open_file really opens (xdg-open), else only records
  int64_t coreServicesSize = -1;             // g_maxon filled with at most this many bytes (-1: whole)
};

// What the user-interface and track services were asked to do; tests and the CLI read it back.
struct UiRecord {
  struct MessageBox {
    std::string text;
    int32_t flags = 0;
  };
  std::vector<MessageBox> messageBoxes;   // in order
  std::vector<std::string> openedFiles;   // paths handed to open_file, in order
  std::vector<int32_t> refreshes;         // flags of each refresh
  std::vector<std::string> releasedTracks;  // names of the tracks handed to the track release
};

// An image with the scale factor it was loaded with.
struct Bitmap {
  image::Image image;
  double scale = 1.0;
};

struct Registration {
  int32_t id = 0;
  int32_t kind = 0;  // KH_PLUGIN_SHADER or KH_PLUGIN_OBJECT
  std::string name;
  int32_t info = 0;
  int32_t diskLevel = 0;
  std::string description;
  std::shared_ptr<const resources::DescriptionResource> staticDescription;
  std::optional<Bitmap> icon;
  std::shared_ptr<const KhPluginFunctions> functions;
  std::string modulePath;
};

// One module file, opened.
class Module {
 public:
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return path_; }
  // Calls the entry point.
  int32_t main(int32_t action, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr);
  KhCoreServices* core() const { return core_; }
  KhCpuYieldFunction* cpuYield() const { return cpuYield_; }

  std::string identifier;       // as the module registered itself
  int32_t initialiseResult = 0;
  int32_t messageResult = 0;
  int32_t startResult = 0;
  bool initialised = false;

 private:
  friend class Host;
  Module() = default;
  void* handle_ = nullptr;
  std::string path_;
  KhMainFunction main_ = nullptr;
  KhCoreServices* core_ = nullptr;
  KhCpuYieldFunction* cpuYield_ = nullptr;
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The Host the tables serve; null when there is none.
  static Host* current();

  const HostOptions& options() const { return options_; }
  // The record that initialise receives.
  const KhHostRecord* record() const { return &record_; }
  // A service table or library by id, as the record's find_table answers it.
  const void* findTable(int32_t id) const;

  // Loads every module file in `folder` and its sub-folders. A file that cannot be opened or
  // initialised is skipped (skippedModules() and a host log line "skipped <why>") as long as
  // another module loads. False with one message when the folder does not exist, holds no module
  // file, or none of them loads.
  bool loadPlugins(const std::string& folder, std::string& error);
  // Why each module file that loadPlugins skipped was skipped (its path first), in order.
  const std::vector<std::string>& skippedModules() const { return skipped_; }
  // Opens a module file and drives it: g_maxon, initialise, message 1, start. Null with a message
  // when it is not a module or its initialise fails.
  Module* loadModule(const std::string& path, std::string& error);
  // Opens a module file and fills g_maxon, without calling the entry point (tests drive it).
  Module* openModule(const std::string& path, std::string& error);
  // Ends every initialised module and closes them all.
  void unloadAll();

  const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }
  scene::Kinds& kinds() { return kinds_; }
  const scene::Kinds& kinds() const { return kinds_; }
  const std::vector<Registration>& registrations() const { return registrations_; }
  const Registration* registration(int32_t id) const;
  Log& log() { return log_; }
  UiRecord& ui() { return ui_; }

  // ---- called by the tables ----
  bool registerPlugin(int32_t apiVersion, int32_t kind, int32_t id, const std::string& name,
                      const KhPluginInfo& info);
  void registerModule(const std::string& identifier);
  bool registerDescription(const resources::Resource& resource, int32_t pluginId, const std::string& name);
  std::shared_ptr<const resources::DescriptionResource> staticDescription(int32_t type) const;
  // Counts one module allocation against the budget; false when it is spent.
  bool takeAllocation();
  // The module allocations counted so far (counted only while an allocation budget is set).
  int64_t allocationsTaken() const { return allocations_.load(); }

  // The contract checks a real host only assumes: what modules took and gave back.
  struct Counters {
    std::atomic<int64_t> resourceLoads{0};   // load_resource calls
    std::atomic<int64_t> liveResources{0};   // resources loaded and not yet freed
    std::atomic<int64_t> liveBitmaps{0};     // bitmaps loaded and not yet freed
    std::atomic<int64_t> liveNoise{0};       // noise generators (seeded and classic) made and not yet freed
    std::map<int32_t, int> registrationAttempts;  // register_plugin calls by plug-in id
  };
  Counters& counters() { return counters_; }
  // Host strings alive in this process (handed out and not yet released by their last holder).
  static int64_t liveStrings();
  // Adopts a module that is linked into this process (tests of the module's own classes): the same
  // entry point and g_maxon as a file would give. `path` stands for the module file's path.
  Module* adoptModule(KhMainFunction main, KhCoreServices* core, KhCpuYieldFunction* yield, const std::string& path);

 private:
  friend class Module;
  HostOptions options_;
  KhHostRecord record_{};
  std::map<int32_t, std::vector<unsigned char>> tables_;  // the host's copies, sized as the options say
  scene::Kinds kinds_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::vector<std::string> skipped_;
  Module* running_ = nullptr;  // the module whose entry point is being called
  std::vector<Registration> registrations_;
  std::map<int32_t, std::shared_ptr<const resources::DescriptionResource>> pendingDescriptions_;
  std::atomic<int64_t> allocations_{0};
  Counters counters_;
  Log log_;
  UiRecord ui_;
  Host* previous_ = nullptr;
};

// The host's own node kinds (null object, ...), added to every Host.
void addHostKinds(scene::Kinds& kinds);

}  // namespace standin::plugins
