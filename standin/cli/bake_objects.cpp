/*
 * Turns the shown polygon objects of a scene into encoded texture maps, one object after another.
 * The objects are collected once, then each passes through normals, baking and encoding before its
 * result is appended to `out`. One render setup serves them all, while shaders last for a single
 * object. The first failure ends the run with a message in `error`, and `out` may then already
 * hold finished objects, so its contents count only when the result is true.
 */
#include "standin/cli/bake_objects.h"

#include <chrono>

#include "standin/cli/export_objects.h"
#include "standin/geometry/normals.h"
#include "standin/materials/material.h"
#include "standin/render/surface.h"
#include "standin/util/memory.h"

namespace standin::cli {

bool bakeSceneObjects(scene::Document& document, const scene::Node* top, const bake::BakeOptions& options,
                      bool requireMaterial, std::vector<BakedObject>& out, std::vector<std::string>& skipped,
                      std::string& error, BakeTimes* times) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  std::vector<ShownObject> found = collectShownObjects(document, top, MeshSpace::kObject);
  if (found.empty()) {
    error = "the scene shows no polygons; nothing to bake";
    return false;
  }
  {
    // The maps and the working copies of one object at a time: about 40 bytes a texel.
    const std::uint64_t texels = static_cast<std::uint64_t>(options.size) * static_cast<std::uint64_t>(options.size);
    // The cost grows with the square of the side: at 4096 it is 16,777,216 texels, so 671,088,640
    // bytes are asked for. The object count plays no part in the figure.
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

  for (const ShownObject& f : found) {
    const std::string& name = f.node->name();
    if (f.material == nullptr) {
      if (requireMaterial) {
        error = "object \"" + name + "\" has no material; nothing to bake";
        return false;
      }
      skipped.push_back(name);
      continue;
    }
    bake::BakeInput input;
    input.name = name;
    input.mesh = &f.mesh;
    input.material = f.material;
    // Corner normals are computed only for a mesh that validation has no complaint about; for any
    // other, `input.cornerNormals` stays empty and the bake still goes ahead.
    if (geometry::validate(f.mesh).empty()) {
      input.cornerNormals = geometry::cornerNormals(f.mesh, phongAngleOf(f.phong));
    }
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
    baked.name = name;
    baked.heightMin = maps.heightMin;
    baked.heightMax = maps.heightMax;
    baked.uvw = maps.uvw;
    baked.laidOut = maps.laidOut;
    baked.islands = maps.islands;
    baked.material = f.material->name().empty() ? "Material" : f.material->name();
    // The shaders' block has closed by now, so releasing them counts as baking time, not encoding
    // time.
    const Clock::time_point encodeStart = Clock::now();
    if (std::string e = bake::encodeMaps(maps, name, options.threads, baked.files); !e.empty()) {
      error = e;
      return false;
    }
    // Times add up over the objects, so the caller's struct should start at zero.
    if (times != nullptr) {
      times->maps += std::chrono::duration<double>(encodeStart - bakeStart).count();
      times->png += seconds(encodeStart);
    }
    // The mesh is copied because `found` is read-only here; the normals and maps are local to this
    // pass and can be moved, the maps only once they are encoded.
    baked.mesh = f.mesh;
    baked.cornerNormals = std::move(input.cornerNormals);
    baked.documentFromObject = f.documentFromObject;
    baked.maps = std::move(maps);
    out.push_back(std::move(baked));
  }
  // `found` was not empty, so with `out` and `skipped` empty on entry this means every object
  // lacked a material. Two skipped objects A and B read: object "A", "B" have no material.
  if (out.empty()) {
    error = "nothing to bake: ";
    for (std::size_t i = 0; i < skipped.size(); ++i) error += (i ? ", \"" : "object \"") + skipped[i] + "\"";
    error += skipped.size() == 1 ? " has no material" : " have no material";
    return false;
  }
  // Two objects of one name would write the same files.
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Starting at i + 1 compares each pair once and no object with itself. File stems are
    // compared, not names, since the stems decide the clash.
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
