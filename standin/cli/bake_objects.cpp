#include "standin/cli/bake_objects.h"

#include <chrono>

#include "host/abi/kh_object.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/geometry/normals.h"
#include "standin/materials/material.h"
#include "standin/render/surface.h"
#include "standin/util/memory.h"

namespace standin::cli {
namespace {

struct Wearing {
  const scene::Node* material = nullptr;
  const scene::Node* phong = nullptr;
};

std::optional<double> phongAngleOf(const scene::Node* phong) {
  if (phong == nullptr) return 0.0;
  if (!phong->params().getBool(KH_PHONG_ANGLE_LIMIT, true)) return std::nullopt;
  return phong->params().getFloat(KH_PHONG_ANGLE, eval::kDefaultPhongAngle);
}

struct Found {
  std::string name;
  geometry::Mesh mesh;  // in the object's own space
  Wearing wearing;
  Matrix documentFromObject;
};

void walk(scene::Document& document, const scene::Node& object, const Matrix& documentFromParent, Wearing wearing,
          std::vector<Found>& out) {
  const Matrix documentFromObject = compose(documentFromParent, object.matrix());
  if (const scene::Node* m = materials::objectMaterial(object, &document)) wearing.material = m;
  if (const scene::Node* p = object.findTag(KH_TAG_PHONG)) wearing.phong = p;
  if (eval::isGenerator(object)) {
    const scene::Node* output = eval::cachedOutput(object);
    if (output == nullptr) return;
    if (const scene::Node* p = output->findTag(KH_TAG_PHONG)) wearing.phong = p;
    std::vector<geometry::JoinPart> parts;
    eval::collectMesh(*output, Matrix{}, parts);  // in the generator's space
    geometry::Mesh mesh = geometry::join(parts);
    if (!mesh.polygons.empty()) out.push_back({object.name(), std::move(mesh), wearing, documentFromObject});
    return;
  }
  if (const geometry::Mesh* mesh = eval::meshOf(object); mesh != nullptr && !mesh->polygons.empty()) {
    const geometry::JoinPart part{mesh, Matrix{}, eval::objectUvw(object)};
    out.push_back({object.name(), geometry::join(std::span<const geometry::JoinPart>(&part, 1)), wearing, documentFromObject});
  }
  for (const auto& c : object.children()) walk(document, *c, documentFromObject, wearing, out);
}

}  // namespace

bool bakeSceneObjects(scene::Document& document, const scene::Node* top, const bake::BakeOptions& options,
                      bool requireMaterial, std::vector<BakedObject>& out, std::vector<std::string>& skipped,
                      std::string& error, BakeTimes* times) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
  std::vector<Found> found;
  if (top != nullptr) {
    Wearing wearing;
    std::vector<const scene::Node*> above;
    for (const scene::Node* p = top->parent(); p != nullptr; p = p->parent()) above.push_back(p);
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      if (const scene::Node* m = materials::objectMaterial(**it, &document)) wearing.material = m;
      if (const scene::Node* p = (*it)->findTag(KH_TAG_PHONG)) wearing.phong = p;
    }
    const scene::Node* parent = top->parent();
    walk(document, *top, parent != nullptr ? parent->worldFromObject() : Matrix{}, wearing, found);
  } else {
    for (const auto& object : document.objects().children()) walk(document, *object, Matrix{}, {}, found);
  }
  if (found.empty()) {
    error = "the scene shows no polygons; nothing to bake";
    return false;
  }
  {
    // The maps and the working copies of one object at a time: about 40 bytes a texel.
    const std::uint64_t texels = static_cast<std::uint64_t>(options.size) * static_cast<std::uint64_t>(options.size);
    if (std::string e = util::checkMemoryBudget(40 * texels, "baking " + std::to_string(options.size) + "x" +
                                                                 std::to_string(options.size) + " maps");
        !e.empty()) {
      error = e;
      return false;
    }
  }

  KhRenderSetup setup{};
  setup.size = sizeof(KhRenderSetup);
  setup.document = reinterpret_cast<KhDocument*>(&document);
  setup.time = document.time;
  setup.width = options.size;
  setup.height = options.size;

  for (const Found& f : found) {
    if (f.wearing.material == nullptr) {
      if (requireMaterial) {
        error = "object \"" + f.name + "\" has no material; nothing to bake";
        return false;
      }
      skipped.push_back(f.name);
      continue;
    }
    bake::BakeInput input;
    input.name = f.name;
    input.mesh = &f.mesh;
    input.material = f.wearing.material;
    if (geometry::validate(f.mesh).empty()) input.cornerNormals = geometry::cornerNormals(f.mesh, phongAngleOf(f.wearing.phong));
    bake::BakedMaps maps;
    const Clock::time_point bakeStart = Clock::now();
    {
      // Each object's shaders are prepared for its bake and released after it, as for one render.
      render::PreparedShaders shaders;
      if (std::string e = bake::bakeObject(input, shaders, setup, options, maps); !e.empty()) {
        error = e;
        return false;
      }
    }
    BakedObject baked;
    baked.name = f.name;
    baked.heightMin = maps.heightMin;
    baked.heightMax = maps.heightMax;
    baked.uvw = maps.uvw;
    baked.laidOut = maps.laidOut;
    baked.islands = maps.islands;
    baked.material = f.wearing.material->name().empty() ? "Material" : f.wearing.material->name();
    const Clock::time_point encodeStart = Clock::now();
    if (std::string e = bake::encodeMaps(maps, f.name, options.threads, baked.files); !e.empty()) {
      error = e;
      return false;
    }
    if (times != nullptr) {
      times->maps += std::chrono::duration<double>(encodeStart - bakeStart).count();
      times->png += seconds(encodeStart);
    }
    baked.mesh = f.mesh;
    baked.cornerNormals = std::move(input.cornerNormals);
    baked.documentFromObject = f.documentFromObject;
    baked.maps = std::move(maps);
    out.push_back(std::move(baked));
  }
  if (out.empty()) {
    error = "nothing to bake: ";
    for (std::size_t i = 0; i < skipped.size(); ++i) error += (i ? ", \"" : "object \"") + skipped[i] + "\"";
    error += skipped.size() == 1 ? " has no material" : " have no material";
    return false;
  }
  // Two objects of one name would write the same files.
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (std::size_t j = i + 1; j < out.size(); ++j) {
      if (bake::fileStem(out[i].name) == bake::fileStem(out[j].name)) {
        error = "objects \"" + out[i].name + "\" and \"" + out[j].name +
                "\" would bake into files of the same name; rename one of them";
        return false;
      }
    }
  }
  return true;
}

}  // namespace standin::cli
