#include "standin/cli/export_objects.h"

#include <algorithm>
#include <mutex>

#include "host/abi/kh_object.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/geometry/normals.h"
#include "standin/materials/ids.h"
#include "standin/materials/material.h"
#include "standin/materials/shader.h"
#include "standin/render/surface.h"

namespace standin::cli {
namespace {

// The material's colour as an average over the object: its colour shader sampled at up to 4096
// points (object space, with their normals), or the channel's plain colour.
bool averageColour(scene::Document& document, const scene::Node& material, const geometry::Mesh& mesh, Vec3& colour,
                   std::string& error) {
  // A disabled colour channel counts as having no shader, so the plain colour is used even if one
  // is attached.
  scene::Node* shader = materials::channelEnabled(material, materials::kChannelColour)
                            ? materials::channelShader(material, materials::kChannelColour)
                            : nullptr;
  if (shader == nullptr || mesh.points.empty()) {
    colour = materials::materialColour(material);
    return true;
  }
  KhRenderSetup setup{};
  setup.size = sizeof(KhRenderSetup);
  setup.document = reinterpret_cast<KhDocument*>(&document);
  setup.time = document.time;
  setup.width = 64;
  setup.height = 64;
  // Preparations and releases take turns with renders and exports on other threads; the samples
  // between them run alongside.
  int32_t prepared = 0;
  {
    const std::lock_guard<std::mutex> lock(render::shaderPreparationMutex());
    prepared = materials::prepareShader(*shader, &setup);
  }
  // This return skips the release below, which is reached only after a successful preparation.
  if (const int32_t code = prepared; code != 0) {
    error = "material \"" + material.name() + "\": its colour shader \"" + shader->name() +
            "\" failed to prepare (code " + std::to_string(code) + ")";
    return false;
  }
  // One normal for each point, so the same index serves both arrays in the loop.
  const std::vector<Vec3> normals = geometry::pointNormals(mesh);
  // Below 4096 points the division gives 0; the lower bound of 1 keeps the loop advancing.
  const std::size_t step = std::max<std::size_t>(1, mesh.points.size() / 4096);
  Vec3 sum;
  std::size_t count = 0;
  for (std::size_t i = 0; i < mesh.points.size(); i += step, ++count) {
    sum += materials::sampleShader(*shader, materials::makeSample(mesh.points[i], normals[i]));
  }
  {
    const std::lock_guard<std::mutex> lock(render::shaderPreparationMutex());
    materials::releaseShader(*shader);
  }
  // The count is at least 1 here, since a mesh without points returned earlier.
  colour = sum / static_cast<double>(count);
  return true;
}

// The nearest material and Phong tag met so far on the way down; null means none yet. It is passed
// by value, so what one child wears never reaches its siblings.
struct Wearing {
  const scene::Node* material = nullptr;
  const scene::Node* phong = nullptr;
};

struct Walker {
  scene::Document& document;
  MeshSpace space;
  std::vector<ShownObject>& out;

  void add(const scene::Node& node, geometry::Mesh mesh, const Matrix& documentFromObject, const Wearing& wearing) {
    out.push_back({&node, std::move(mesh), documentFromObject, wearing.material, wearing.phong});
  }

  void walk(const scene::Node& object, const Matrix& documentFromParent, Wearing wearing) {
    const Matrix documentFromObject = compose(documentFromParent, object.matrix());
    const Matrix meshFromObject = space == MeshSpace::kDocument ? documentFromObject : Matrix{};
    if (const scene::Node* m = materials::objectMaterial(object, &document)) wearing.material = m;
    if (const scene::Node* p = object.findTag(KH_TAG_PHONG)) wearing.phong = p;
    if (eval::isGenerator(object)) {
      const scene::Node* output = eval::cachedOutput(object);
      if (output == nullptr) return;
      if (const scene::Node* p = output->findTag(KH_TAG_PHONG)) wearing.phong = p;
      std::vector<geometry::JoinPart> parts;
      eval::collectMesh(*output, meshFromObject, parts);
      geometry::Mesh mesh = geometry::join(parts);
      if (!mesh.polygons.empty()) add(object, std::move(mesh), documentFromObject, wearing);
      return;  // the children are its input
    }
    if (const geometry::Mesh* mesh = eval::meshOf(object); mesh != nullptr && !mesh->polygons.empty()) {
      const geometry::JoinPart part{mesh, meshFromObject, eval::objectUvw(object)};
      add(object, geometry::join(std::span<const geometry::JoinPart>(&part, 1)), documentFromObject, wearing);
    }
    for (const auto& c : object.children()) walk(*c, documentFromObject, wearing);
  }
};

}  // namespace

// An empty result means smoothing without an angle limit, which differs from 0.0, where nothing is
// smoothed.
std::optional<double> phongAngleOf(const scene::Node* phong) {
  if (phong == nullptr) return 0.0;  // flat without a Phong tag
  if (!phong->params().getBool(KH_PHONG_ANGLE_LIMIT, true)) return std::nullopt;
  return phong->params().getFloat(KH_PHONG_ANGLE, eval::kDefaultPhongAngle);
}

std::vector<ShownObject> collectShownObjects(scene::Document& document, const scene::Node* top, MeshSpace space) {
  std::vector<ShownObject> out;
  Walker walker{document, space, out};
  if (top != nullptr) {
    // Inherited from the parents: the nearest material and Phong tag above.
    Wearing wearing;
    std::vector<const scene::Node*> above;
    for (const scene::Node* p = top->parent(); p != nullptr; p = p->parent()) above.push_back(p);
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      if (const scene::Node* m = materials::objectMaterial(**it, &document)) wearing.material = m;
      if (const scene::Node* p = (*it)->findTag(KH_TAG_PHONG)) wearing.phong = p;
    }
    const scene::Node* parent = top->parent();
    walker.walk(*top, parent != nullptr ? parent->worldFromObject() : Matrix{}, wearing);
  } else {
    for (const auto& object : document.objects().children()) walker.walk(*object, Matrix{}, {});
  }
  return out;
}

bool collectExportObjects(scene::Document& document, const scene::Node* top, std::vector<io::ExportObject>& out,
                          std::string& error) {
  for (ShownObject& shown : collectShownObjects(document, top, MeshSpace::kDocument)) {
    io::ExportObject object;
    object.name = shown.node->name();
    object.phongAngle = phongAngleOf(shown.phong);
    if (shown.material != nullptr) {
      object.material.name = shown.material->name().empty() ? "Material" : shown.material->name();
      if (!averageColour(document, *shown.material, shown.mesh, object.material.baseColour, error)) return false;
    }
    object.mesh = std::move(shown.mesh);
    out.push_back(std::move(object));
  }
  return true;
}

// An empty list gives a named object without polygons. The parts point into the list taken by
// value, which has to stay alive until the join is done. They get an identity matrix, as the
// meshes are already in document space.
io::ExportObject mergeExportObjects(std::vector<io::ExportObject> objects, const std::string& name) {
  io::ExportObject merged;
  merged.name = name;
  if (objects.empty()) return merged;
  merged.material = objects.front().material;
  merged.phongAngle = objects.front().phongAngle;
  std::vector<geometry::JoinPart> parts;
  for (const io::ExportObject& o : objects) parts.push_back({&o.mesh, Matrix{}});
  merged.mesh = geometry::join(parts);
  return merged;
}

}  // namespace standin::cli
