// The studio's document: one scene held open in a stand-in host, changed by the page's requests
// and rebuilt on a worker thread.
//
// Requests name nodes by their unique id and controls by their description id (one to three
// levels of [id, data type, creator], as `korvelin describe --json` prints them). Every request is
// checked against the node's current description before anything changes: an unknown node or
// control, a value of the wrong type, outside the control's limits or not in its cycle, a disabled
// or hidden control, a file name that would leave the output folder. A refused request throws
// RequestError and leaves the document as it was.
//
// Rebuilds: every accepted change raises the document's revision. The worker thread builds the
// newest revision there is when it gets to it, so the revisions that came and went while it was
// building (a slider dragged quickly) are never built. A build that the host refuses (a subdivision
// past its memory budget) takes back the value changes since the last good build, and its message
// comes back with the next mesh.
//
// Threads: any thread may call any function; one mutex guards the host and the document (the
// host's user-interface thread is whoever holds it). The host must be the only one alive in the
// process while the session is open (the boundary's tables serve the current host).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "standin/scene/value.h"

namespace standin::studio {

// A request the session refuses; `status` is the HTTP status the server answers with.
class RequestError : public std::runtime_error {
 public:
  RequestError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct SessionOptions {
  std::string plugins;   // the plug-ins folder
  std::string scene;     // a scene file; empty: the default rock
  std::string outDir;    // where save and export write; must exist
  std::string korvelin;  // the korvelin executable that renders and exports (its own subcommands)
  std::string memoryBudget;  // --memory-budget for those commands; empty: their default
  bool echoLog = false;  // the module's log lines on standard error too
  bool worker = true;    // rebuild on a worker thread (false: only rebuildNow, for benchmarks)
};

// One finished rebuild.
struct BuiltMesh {
  uint64_t revision = 0;  // the document revision it shows
  std::string glb;        // the mesh as GLB; empty when the build gave no polygons
  double buildMs = 0.0;   // evaluation and the mesh, in milliseconds
  double encodeMs = 0.0;  // GLB encoding
  std::size_t points = 0, polygons = 0;
  std::string error;      // why there is no mesh, or the host's refusal
  bool refused = false;   // the host refused the build; the values changed since the last good build were taken back
};

class Session {
 public:
  // Loads the plug-ins and the scene. Null with a message in `error` on failure.
  static std::unique_ptr<Session> open(const SessionOptions& options, std::string& error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The scene, the output folder, the revisions, the export formats and the last build.
  nlohmann::json state();
  // The objects (with their tags) and materials (with their shaders) as a tree of
  // {id, name, kind, type, plugin, children}.
  nlohmann::json tree();
  // The node's controls (the data of `describe --json`), each control with its stored value as
  // JSON in "data".
  nlohmann::json controls(uint64_t node);
  // Sets one control's value. The new controls of the node, with the revision it raised.
  nlohmann::json set(uint64_t node, const nlohmann::json& id, const nlohmann::json& value);
  // Presses a button (Add Layer, Remove Layer, About, Help). What the node showed (message boxes,
  // files it asked to open) and its new controls.
  nlohmann::json press(uint64_t node, const nlohmann::json& id);
  // The file the module asked the system to open as the `index`-th (from 0; the help document),
  // with its content type, for the page to show. Only files inside the plug-ins folder are given
  // out; RequestError otherwise.
  std::pair<std::string, std::string> openedFile(std::size_t index);
  // The log lines from index `from` on, and the index of the next.
  nlohmann::json log(std::size_t from);
  // Writes the scene to `name` in the output folder.
  nlohmann::json save(const std::string& name);
  // Writes the mesh to `name` in the output folder, in the format its extension names, as
  // `korvelin build` writes it.
  nlohmann::json exportMesh(const std::string& name);
  // The preview render of the scene as `korvelin render` makes it: PNG bytes.
  std::string render(int width, int height);

  // The newest rebuild showing at least `revision`; waits up to `timeout` for it. Null on timeout.
  std::shared_ptr<const BuiltMesh> waitMesh(uint64_t revision, std::chrono::milliseconds timeout);
  // Builds the current document now on the calling thread (what the worker does for one revision).
  BuiltMesh rebuildNow();
  uint64_t revision();
  // Rebuilds finished since the session opened.
  uint64_t builds() const { return builds_.load(); }

  // The path in the output folder for a file name from a request; RequestError for anything but
  // a plain file name (no folders, no "..", no hidden names, no link that leads elsewhere).
  std::string outputPath(const std::string& name) const;

 private:
  struct Change {
    uint64_t revision;
    uint64_t node;
    int32_t id;
    scene::Value previous;
  };

  explicit Session(const SessionOptions& options);
  scene::Node& findNode(uint64_t uid);
  nlohmann::json controlsLocked(scene::Node& node);
  void changed();  // after an accepted change, with docMutex_ held
  BuiltMesh build(uint64_t revision);
  void work();
  std::string sceneText();
  // Runs korvelin with `args` on a temporary copy of the scene; its standard error on failure.
  std::string runKorvelin(const std::vector<std::string>& args, const std::string& scenePath);

  SessionOptions options_;
  std::string outDir_;  // canonical
  std::mutex docMutex_;
  std::unique_ptr<plugins::Host> host_;
  std::unique_ptr<scene::Document> document_;  // freed before the host
  std::vector<Change> changes_;                // value changes since the last good build
  uint64_t revision_ = 1;                      // guarded by stateMutex_

  std::mutex stateMutex_;
  std::condition_variable wake_;   // the worker: a new revision, or stop
  std::condition_variable built_;  // waiters: a new mesh
  std::shared_ptr<const BuiltMesh> mesh_;
  bool stop_ = false;
  std::atomic<uint64_t> builds_{0};
  std::thread worker_;
};

}  // namespace standin::studio
