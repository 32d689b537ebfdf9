// What the scene shows, as one mesh and its Phong smoothing: shared by build and batch so that a
// variation of a batch is the file `korvelin build` writes for the same values.
#include <functional>
#include <optional>

#include "host/abi/kh_object.h"
#include "standin/cli/commands.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"

namespace standin::cli {

std::optional<double> phongAngleOf(const scene::Node& top) {
  const scene::Node* phong = nullptr;
  std::function<void(const scene::Node&)> find = [&](const scene::Node& n) {
    if (phong != nullptr) return;
    if (const scene::Node* t = n.findTag(KH_TAG_PHONG)) {
      phong = t;
      return;
    }
    if (eval::isGenerator(n)) {
      if (const scene::Node* out = eval::cachedOutput(n)) find(*out);
      return;
    }
    for (const auto& c : n.children()) find(*c);
  };
  find(top);
  if (phong == nullptr) return 0.0;
  if (!phong->params().getBool(KH_PHONG_ANGLE_LIMIT, true)) return std::nullopt;
  return phong->params().getFloat(KH_PHONG_ANGLE, eval::kDefaultPhongAngle);
}

geometry::Mesh shownMesh(const scene::Document& document, const scene::Node* target,
                         io::MeshExportOptions& exportOptions) {
  if (target != nullptr) {
    exportOptions.phongAngle = phongAngleOf(*target);
  } else if (!document.objects().children().empty()) {
    exportOptions.phongAngle = phongAngleOf(*document.objects().children().front());
  }
  return target ? eval::objectMesh(*target) : eval::documentMesh(document);
}

}  // namespace standin::cli
