// Why a build gave nothing to write: a plug-in generator that shows no polygons is named with
// what it lacks, so an artist knows what to put under it.
#include <string>

#include "standin/cli/commands.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"

namespace standin::cli {

std::string whyNothingWasBuilt(const scene::Node& top) {
  std::string reasons;
  scene::visit(top, [&](const scene::Node& n) {
    if (n.kind().family != scene::Family::Object || !n.kind().functions || !eval::isGenerator(n)) return true;
    const scene::Node* out = eval::cachedOutput(n);
    if (out != nullptr && !eval::objectMesh(*out).polygons.empty()) return false;
    std::size_t objects = 0;
    for (const auto& c : n.children()) objects += c->kind().family == scene::Family::Object ? 1 : 0;
    reasons += std::string(reasons.empty() ? "" : "; ") + "\"" + eval::objectPath(n) + "\" " +
               (objects == 0 ? "has no child to build from (put a base shape such as a Cube under it)"
                             : "found no polygons in its first child (a base shape, or a Null grouping them)");
    return false;  // its children are its input, not shown
  });
  return reasons;
}

}  // namespace standin::cli
