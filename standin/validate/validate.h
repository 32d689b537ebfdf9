// The module validator: checks a module file the way plug-in validators of audio and effects hosts
// do. Each check runs in its own child process with a time limit, so a crash or a hang fails that
// check alone and the rest still run; a check's cases run one after another in its child, which
// says before each one which it is, so a crash names the case it happened in.
//
// The checks (strictness 1..10 sets how many cases the sampled ones take):
//   start-up            one whole life (load, start, describe, build, render samples, every button,
//                       end), every resource, bitmap and noise generator given back
//   start-up orders     the module loaded twice in one process, one host after another; a host
//                       ended right after start; the host refusing the module's plug-ins
//   cut tables          every table and library withheld, and cut at every slot (sampled below
//                       strictness 5: missing and size-0 cuts only), each a whole life
//   failing allocator   the host's allocator failing at the n-th allocation, for every n of a
//                       whole life (sampled below strictness 8)
//   random generator    random parameter sets for the generator: within the description's limits
//                       the build's points must be finite; past them (NaN, infinities,
//                       subnormals, huge values) it must only survive
//   random shader       the same for the shader's samples
//   shader threads      the shader sampled from many threads at once gives what one thread gives
//
// A check passes when none of its cases broke the contract; a case that took longer than 10 s is
// a warning beside it. Runs on the host's user-interface thread of the calling process; children are
// forked on Linux, and on Windows are this program started again (util::runIsolated), so a Windows
// program that runs the checks calls util::takeIsolatedRunArgument first in main.
#pragma once

#include <string>
#include <vector>

namespace standin::validate {

struct ValidateOptions {
  std::string plugins;   // the plug-ins folder
  int strictness = 5;    // 1 .. 10
  int timeoutSeconds = 120;  // per check
};

struct CheckResult {
  std::string name;
  bool passed = false;
  int cases = 0;          // cases run
  double seconds = 0.0;   // wall time of the check
  std::vector<std::string> problems;  // each names its case
  std::vector<std::string> warnings;  // survived, but noted (a case slower than 10 s)
};

// The module file in `folder` (searched one level of sub-folders deep: Korvelin/Korvelin.so).
// Empty with a message when there is none.
std::string findModuleFile(const std::string& folder, std::string& error);

// Runs every check on the module file at `modulePath`.
std::vector<CheckResult> runChecks(const std::string& modulePath, const ValidateOptions& options);

// The report as a table for the terminal, and as JSON.
std::string formatTable(const std::vector<CheckResult>& results);
std::string formatJson(const std::vector<CheckResult>& results);

}  // namespace standin::validate
