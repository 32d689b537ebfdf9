// korvelin render [SCENE] -o FILE.png [--size WxH] [--samples N] [--threads N]: loads the plug-ins
// folder and the scene (or the default rock: a 1-segment cube of size 200 under a Korvelin Maker
// created as an artist creates it, wearing a standard material with a default Korvelin Shader in
// its colour channel), evaluates every generator, and renders what the scene shows with the preview
// renderer into a PNG, written whole or not at all.
//
// Every polygon object the scene shows (a generator's output, or a polygon object) becomes one
// render mesh with its world matrix, its Phong smoothing (the nearest Phong tag above it, flat
// without one) and its material (the nearest texture tag above it). A material's colour channel
// gives the surface colour: its shader when one is linked, else the channel's colour; an object
// without a material is neutral grey. The bump channel, and the displacement channel shown as bump,
// tilt the shading normal by the slope of their shader's value (render/surface.h). Each shader is
// prepared once before the render (the plug-in's
// render preparation, with the document and the image size), sampled from the render threads with
// p = the hit in the object's space and n = the normal there, and released after it. The picture
// does not depend on the thread count.
//
// This file also holds the scene-file form of gradients (the custom type 1000481), so that scenes
// holding Korvelin Shaders load and save:
//   {"knots": [{"position": 0.0, "colour": [r, g, b], "brightness": 1.0, "bias": 0.5, "index": 0,
//               "interpolation": "smooth"}, ...],
//    "data": {"1002": 0}}
// Interpolation is "step", "linear", "smooth", "cubic" or an integer; every knot key but "position"
// and "colour" may be left out (its default above), and so may "data".
//
// Exit codes: 0 done; 1 the build, a shader preparation, the render or the write failed; 2 a
// mistake in what was asked (a missing or malformed scene file, a bad size, not a .png file, a
// missing plug-ins folder).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/abi/kh_gradient.h"
#include "host/abi/kh_object.h"
#include "standin/bake/baked_surface.h"
#include "standin/cli/bake_objects.h"
#include "standin/cli/commands.h"
#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/geometry/normals.h"
#include "standin/image/image.h"
#include "standin/materials/ids.h"
#include "standin/materials/material.h"
#include "standin/materials/shader.h"
#include "standin/render/render.h"
#include "standin/render/surface.h"
#include "standin/scenefile/scenefile.h"
#include "standin/shading/gradient.h"
#include "standin/util/file.h"
#include "standin/util/memory.h"
#include "standin/util/cores.h"
#include "standin/util/printable.h"

namespace standin::cli {

// ---- the render ------------------------------------------------------------------------------

namespace {

// A decimal integer of at most `digits` digits (a leading '-' when `sign`), the whole of `text`.
std::optional<long long> parseInteger(const std::string& text, std::size_t digits, bool sign) {
  const std::size_t start = (sign && !text.empty() && text[0] == '-') ? 1 : 0;
  if (text.size() <= start || text.size() - start > digits) return std::nullopt;
  long long v = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return start == 1 ? -v : v;
}

constexpr int32_t kKorvelinShader = 1065197;

struct RenderCommandOptions {
  std::string scene;
  std::string output = "rock.png";
  std::string size = "640x480";
  int samples = 16;
  int threads = 0;
  bool baked = false;  // --baked: the rock wearing its baked maps instead of its material
  int textureSize = 2048;
  SceneEdits edits;
  std::string preset;
};



bool parseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto w = parseInteger(text.substr(0, x), 5, false);
  const auto h = parseInteger(text.substr(x + 1), 5, false);
  if (!w || !h || *w < 1 || *w > 16384 || *h < 1 || *h > 16384) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

}  // namespace

// The default rock with its material: the default rock, and a standard material whose colour
// channel holds a default Korvelin Shader, on the generator.
bool makeDefaultRockWithMaterial(plugins::Host& host, scene::Document& document, std::string& error) {
  if (!makeDefaultRock(host, document, error)) return false;
  scene::Node* maker = document.objects().children().back().get();
  auto material = host.kinds().create(materials::kStandardMaterial);
  auto shader = host.kinds().create(kKorvelinShader);
  if (!material || !shader) {
    error = "cannot make the default rock: the host lacks a standard material or the Korvelin Shader";
    return false;
  }
  material->setName("Rock");
  scene::Node* m = document.materials().insertChild(std::move(material));
  scene::Node* s = materials::insertShader(*m, shader, nullptr);
  if (s == nullptr || !materials::setChannelShader(*m, materials::kChannelColour, *s) ||
      !materials::setObjectMaterial(host.kinds(), *maker, *m)) {
    error = "cannot make the default rock: the material cannot take its shader";
    return false;
  }
  return true;
}

namespace {

// What the surface of one mesh looks like.
struct Surface {
  const scene::Node* material = nullptr;
  const scene::Node* phong = nullptr;
};

// Every mesh the scene shows, with what it wears. Mirrors eval::collectMesh: a generator shows its
// cached output (its children are its input), other objects show their own mesh and their children.
struct Collected {
  const geometry::Mesh* mesh;
  Matrix worldFromObject;
  Surface surface;
  std::string path;
};

void collect(const scene::Node& object, const Matrix& worldFromParent, Surface inherited, const scene::Document& document,
             const std::string& path, std::vector<Collected>& out) {
  const Matrix worldFromObject = compose(worldFromParent, object.matrix());
  Surface surface = inherited;
  if (const scene::Node* m = materials::objectMaterial(object, &document)) surface.material = m;
  if (const scene::Node* p = object.findTag(KH_TAG_PHONG)) surface.phong = p;
  if (eval::isGenerator(object)) {
    if (const scene::Node* output = eval::cachedOutput(object)) collect(*output, worldFromObject, surface, document, path, out);
    return;
  }
  if (const geometry::Mesh* mesh = eval::meshOf(object)) out.push_back({mesh, worldFromObject, surface, path});
  for (const auto& c : object.children()) collect(*c, worldFromObject, surface, document, path + "/" + c->name(), out);
}

render::Polygon toRender(const geometry::Polygon& p) { return {p.a, p.b, p.c, p.d}; }

// " (mesh N is \"Rock/Cube\")" when `error` names render mesh N, else "".
std::string objectOfMesh(const std::string& error, const std::vector<std::string>& paths) {
  const std::size_t at = error.find("mesh ");
  if (at == std::string::npos) return "";
  std::size_t end = at + 5;
  while (end < error.size() && error[end] >= '0' && error[end] <= '9') ++end;
  const auto index = parseInteger(error.substr(at + 5, end - at - 5), 9, false);
  if (!index || *index >= static_cast<long long>(paths.size())) return "";
  return " (mesh " + std::to_string(*index) + " is \"" + paths[static_cast<std::size_t>(*index)] + "\")";
}


int runRender(const CommonOptions& common, RenderCommandOptions o) {
  if (const int code = resolvePreset(o.scene, o.preset); code != 0) return code;
  int width = 0, height = 0;
  if (!parseSize(o.size, width, height)) {
    message("--size " + o.size + ": expected WIDTHxHEIGHT with each 1 .. 16384, such as 640x480");
    return 2;
  }
  if (o.baked) {
    bake::BakeOptions sized;
    sized.size = o.textureSize;
    if (const std::string e = bake::checkOptions(sized); !e.empty()) {
      message(e);
      return 2;
    }
  }
  if (o.output.empty() || !endsWithPng(o.output)) {
    message((o.output.empty() ? std::string("render needs an output") : o.output + ": not a PNG file") +
            " (-o FILE.png)");
    return 2;
  }

  // The shaders' preparations go before the session's document.
  RockSession session(common);
  if (const int code = session.open(o.scene, makeDefaultRockWithMaterial); code != 0) return code;
  if (const int code = applySceneEdits(*session.document, o.edits); code != 0) return code;
  if (const int code = session.build(o.threads); code != 0) return code;
  std::string error;

  // The PNG is encoded while the picture renders: each band of finished rows goes to the encoder
  // from the render thread that finished it, so only the bands finished last are left at the end.
  image::Image picture;
  std::size_t meshes = 0;
  image::PngEncoder encoder(image::PngFormat{width, height, 3, 8});
  const auto encodeRows = [&encoder, width](const image::Image& rendered, int y0, int y1) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(y1 - y0));
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < width; ++x) {
        const image::Rgb& p = rendered.at(x, y);
        bytes.insert(bytes.end(), {image::toByte(p.r), image::toByte(p.g), image::toByte(p.b)});
      }
    }
    encoder.addRows(y0, y1 - y0, bytes.data());
  };
  using Clock = std::chrono::steady_clock;
  const Clock::time_point renderStart = Clock::now();
  if (!renderBuiltDocument(*session.document, width, height, o.samples, o.threads, session.progress, picture, meshes,
                           error, o.baked ? o.textureSize : 0, nullptr, encodeRows)) {
    message(error);
    return 1;
  }
  const Clock::time_point rendered = Clock::now();
  std::string png;
  if (!encoder.finish(o.threads, png)) {
    message(o.output + ": the PNG encoder failed");
    return 1;
  }
  if (const std::string e = util::writeFileAtomically(o.output, png); !e.empty()) {
    message(e);
    return 1;
  }
  if (!common.quiet) {
    std::fprintf(stderr, "korvelin: wrote %s (%dx%d, %s)\n", util::printable(o.output).c_str(), width, height,
                 counted(meshes, "mesh", "meshes").c_str());
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
      return std::chrono::duration<double>(to - from).count();
    };
    std::fprintf(stderr,
                 "korvelin: rendering took %.3f s; the PNG was written %.4f s after (%d of %d bands encoded while "
                 "rendering)\n",
                 seconds(renderStart, rendered), seconds(rendered, Clock::now()), encoder.bandsEncodedEarly(),
                 (height + image::PngEncoder::kRowsPerBand - 1) / image::PngEncoder::kRowsPerBand);
  }
  return 0;
}

}  // namespace

KhRenderSetup renderSetupFor(scene::Document& document, int width, int height) {
  KhRenderSetup setup{};
  setup.size = sizeof(KhRenderSetup);
  setup.document = reinterpret_cast<KhDocument*>(&document);
  setup.time = document.time;
  setup.width = width;
  setup.height = height;
  return setup;
}

bool renderBuiltDocument(scene::Document& document, int width, int height, int samples, int threads,
                         Progress& progress, image::Image& picture, std::size_t& meshes, std::string& error,
                         int bakedTextureSize, const PreviewLook* look,
                         const std::function<void(const image::Image&, int, int)>& rowsFinished) {
  std::vector<Collected> collected;
  for (const auto& top : document.objects().children()) collect(*top, Matrix{}, {}, document, top->name(), collected);

  const KhRenderSetup setup = renderSetupFor(document, width, height);

  render::PreparedShaders shaders;
  render::RenderScene scene;
  std::vector<std::string> meshPaths;  // the object each render mesh comes from, for messages
  // --baked: each baked object shows its maps; the surfaces read them while the render runs.
  std::vector<BakedObject> baked;
  std::vector<std::unique_ptr<bake::BakedSurface>> bakedSurfaces;
  if (bakedTextureSize > 0) {
    bake::BakeOptions bakeOptions;
    bakeOptions.size = bakedTextureSize;
    bakeOptions.threads = threads;
    bakeOptions.aoSamples = 0;  // the preview reckons its own occlusion
    std::vector<std::string> skipped;
    progress.show("baking");
    if (std::string e = bake::checkOptions(bakeOptions);
        !e.empty() || !bakeSceneObjects(document, nullptr, bakeOptions, false, baked, skipped, e)) {
      progress.done();
      error = e;
      return false;
    }
    for (const BakedObject& b : baked) {
      bakedSurfaces.push_back(std::make_unique<bake::BakedSurface>(b.mesh, b.uvw, b.maps));
      const bake::BakedSurface* surface = bakedSurfaces.back().get();
      render::RenderMesh mesh;
      mesh.points = b.mesh.points;
      for (const auto& p : b.mesh.polygons) mesh.polygons.push_back(toRender(p));
      mesh.cornerNormals = b.cornerNormals;
      mesh.worldFromObject = b.documentFromObject;
      mesh.shade = [surface](const render::ShadePoint& hit) { return surface->colour(hit.polygonIndex, hit.objectPosition); };
      if (b.maps.hasRelief) {
        mesh.shadingNormal = [surface](const render::ShadePoint& hit) {
          return surface->normal(hit.polygonIndex, hit.objectPosition, hit.objectNormal);
        };
      }
      scene.meshes.push_back(std::move(mesh));
      meshPaths.push_back(b.name);
    }
    collected.clear();  // objects without a material are not shown
  }
  for (const Collected& c : collected) {
    if (c.mesh->polygons.empty()) continue;
    render::RenderMesh mesh;
    mesh.points = c.mesh->points;
    mesh.polygons.reserve(c.mesh->polygons.size());
    for (const auto& p : c.mesh->polygons) mesh.polygons.push_back(toRender(p));
    if (const std::string invalid = geometry::validate(*c.mesh); invalid.empty()) {
      std::optional<double> angle = 0.0;  // flat without a Phong tag
      if (c.surface.phong != nullptr) {
        angle = c.surface.phong->params().getBool(KH_PHONG_ANGLE_LIMIT, true)
                    ? std::optional<double>(c.surface.phong->params().getFloat(KH_PHONG_ANGLE, eval::kDefaultPhongAngle))
                    : std::nullopt;
      }
      mesh.cornerNormals = geometry::cornerNormals(*c.mesh, angle);
    }  // else the renderer names the fault
    mesh.worldFromObject = c.worldFromObject;

    if (const scene::Node* material = c.surface.material) {
      render::PreparedShaders* preparations = &shaders;
      if (look != nullptr && look->sharedMaterial && look->shaders != nullptr) {
        if (const scene::Node* shared = look->sharedMaterial(*material)) {
          material = shared;
          preparations = look->shaders;
        }
      }
      if (std::string e = render::applyMaterial(mesh, *material, *preparations, setup, render::reliefStep(mesh.points));
          !e.empty()) {
        progress.done();
        error = e;
        return false;
      }
    }
    scene.meshes.push_back(std::move(mesh));
    meshPaths.push_back(c.path);
  }

  {
    // The renderer's copy of each mesh, its corner normals, two triangles per polygon with their
    // acceleration structure (about 400 bytes a polygon, 60 a point), and the image's pixels.
    std::uint64_t bytes = 16 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    for (const render::RenderMesh& m : scene.meshes) bytes += 400 * m.polygons.size() + 60 * m.points.size();
    if (const std::string e = util::checkMemoryBudget(bytes, "rendering the scene"); !e.empty()) {
      progress.done();
      error = e;
      return false;
    }
  }

  render::RenderOptions options;
  options.width = width;
  options.height = height;
  options.samplesPerPixel = samples;
  if (look != nullptr) {
    options.aoSamples = look->aoSamples;
    options.shadowSamples = look->shadowSamples;
    options.tuning = look->tuning;
  }
  // More threads than cores gain nothing (the picture is the same for any count), and the thread
  // library would print a warning past them, quiet or not.
  const int cores = util::usableCores();
  options.threads = std::min(threads, cores);
  progress.show("rendering " + std::to_string(width) + "x" + std::to_string(height));
  options.rowsFinished = rowsFinished;
  options.progress = [&progress](int done, int total) {
    progress.show("rendering: " + std::to_string(done) + " of " + std::to_string(total) + " tiles");
  };
  const render::RenderResult result = render::render(scene, options);
  progress.done();
  if (!result.ok()) {
    error = "render: " + result.error + objectOfMesh(result.error, meshPaths);
    return false;
  }
  picture = result.image;
  meshes = scene.meshes.size();
  return true;
}

Command addRenderCommand(CLI::App& app, const CommonOptions& common) {
  auto options = std::make_shared<RenderCommandOptions>();
  CLI::App* sub = app.add_subcommand("render", "Build the scene and render a preview image of it as a PNG");
  sub->add_option("scene", options->scene,
                  "Scene file (default: a new rock, a cube under a Korvelin Maker, with a Korvelin Shader)");
  sub->add_option("-o,--output", options->output, "The PNG file to write")->capture_default_str();
  sub->add_option("--size", options->size, "Image size WIDTHxHEIGHT (default 640x480)");
  sub->add_option("--samples", options->samples, "Camera rays per pixel (default 16)")->check(CLI::Range(1, 4096));
  sub->add_option("--threads", options->threads, "Render threads, at most the cores this process may run on (default 0: every one of them)")
      ->check(CLI::Range(0, 1024));
  sub->add_flag("--baked", options->baked, "Show each object wearing its material baked into maps, instead of the material");
  sub->add_option("--texture-size", options->textureSize, "Texels along each side of the maps for --baked (default 2048)");
  addSceneEditOptions(*sub, options->edits);
  addPresetOption(*sub, options->preset);
  return {sub, [&common, options]() -> int { return runRender(common, *options); }};
}

}  // namespace standin::cli
