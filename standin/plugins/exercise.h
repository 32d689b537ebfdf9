// The boundary exercise: a module's whole life run against a host that cuts one table (or the core
// services `g_maxon`) at one slot, or withholds it. Each life loads the module file, describes,
// builds and presses every button of a generator, and describes, prepares, samples, releases and
// presses every button of a shader, the way an artist's session would reach each family:
//
//   a Korvelin Maker created as an artist creates it, over a cube that carries a point selection
//   the first layer is limited to, with a field list of one spherical field and Use Fields on;
//   a standard material whose colour channel holds a Korvelin Shader and whose bump channel holds
//   a layer shader with a second Korvelin Shader inside.
//
// Every cut must leave the module answering with its empty results (null, false, 0, black, an
// empty null object): no crash, finite samples, every resource and bitmap given back. What the
// life saw comes back as a report; `problems` lists each breach of that contract.
//
// Two ways to run one cut: in this process (sanitizers see everything; a crash ends the caller),
// or in a child process with a time limit (a crash or a hang becomes a problem of that cut alone).
//
// Threads: [ui]; one exercise at a time per process (a Host is current while it lives).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/plugins/host.h"

namespace standin::plugins {

// A table or library of the boundary, by id, with its name and full size.
struct BoundaryTable {
  int32_t id = 0;  // KH_TABLE_* or a library id; kCoreServicesId for g_maxon
  std::string name;
  uint32_t size = 0;
};
inline constexpr int32_t kCoreServicesId = 0;

// Every table and library the host implements, then the core services.
std::vector<BoundaryTable> boundaryTables();

// One way to starve the module.
struct Cut {
  int32_t table = 0;        // a BoundaryTable id
  bool missing = false;     // the host has no such table at all (not for the core services)
  uint32_t size = 0;        // else: the size the host hands out (the table's own size: no cut)
  std::string label() const;  // "shading cut to 56 bytes", "no layer shaders"
};

// The cuts of one table: missing, then its size field alone (0, 4), then after each function
// pointer up to one short of whole.
std::vector<Cut> cutsOf(const BoundaryTable& table);
// The cuts of every table and library and of the core services.
std::vector<Cut> everyCut();

// Applies `cut` to host options (adds to missingTables, tableSizes or coreServicesSize).
HostOptions withCut(HostOptions options, const Cut& cut);

struct ExerciseReport {
  std::string cut;                // the cut's label ("no cut" for the whole host)
  bool loaded = false;            // the module file opened and initialised
  int32_t startResult = 0;        // the entry point's answer to start
  int32_t buildOutputType = 0;    // the generator's output node type; 0 when it gave none
  int64_t buildPolygons = 0;      // polygons of that output (0 for an empty null object)
  int rockControls = 0;           // elements of the generator's description
  int shaderControls = 0;         // elements of the shader's description
  int buttonsPressed = 0;         // across both plug-ins
  int samples = 0;                // shader samples taken
  int64_t allocations = 0;        // module allocations counted (only with an allocation budget set)
  std::vector<std::string> problems;  // breaches of the contract; empty when the cut was survived
  bool ok() const { return problems.empty(); }
};

// Runs one life of the module file at `modulePath` under `options`, in this process. `label`
// names the run in the report.
ExerciseReport exerciseModule(const std::string& modulePath, const HostOptions& options, const std::string& label);
inline ExerciseReport exerciseCut(const std::string& modulePath, const Cut& cut, HostOptions base = {}) {
  base.echoLog = false;
  return exerciseModule(modulePath, withCut(std::move(base), cut), cut.label());
}

// The same in a child process that must finish within `timeoutSeconds`; a child that crashes,
// hangs or reports nothing gives a report whose problem says so. On Windows, where a child is the
// program started again (util::runIsolated), a program that does not start children of itself
// runs it in this process.
ExerciseReport exerciseCutIsolated(const std::string& modulePath, const Cut& cut, int timeoutSeconds = 30,
                                   HostOptions base = {});

}  // namespace standin::plugins
