// What `korvelin build` writes once the scene is built: the mesh placed by its pivot, its levels of
// detail and its collision hull beside it, and the summary (a line on standard error, or with
// --json a machine-readable report on standard output).
//
// Every level and the hull is a file of its own in the output's format, named after the output:
// rock.glb (the full mesh, LOD0), rock_LOD1.glb, rock_LOD2.glb ..., and UCX_rock.glb for the hull
// (the engines' collision convention: "UCX_" and the name of what it collides for). Everything is
// computed before the first file is written; each file is written whole or not at all.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/assets/hull.h"
#include "standin/assets/lod.h"
#include "standin/assets/placement.h"
#include "standin/cli/commands.h"
#include "standin/scenefile/json.h"

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using scenefile::Json;

Json vec(const Vec3& v) { return Json::vector3(v.x, v.y, v.z); }

// The shares of LOD0's triangles of levels 1.. that the options ask for.
std::vector<double> lodShares(const AssetOptions& o) {
  if (!o.lodRatios.empty()) return o.lodRatios;
  std::vector<double> shares;
  for (int i = 1; i <= o.lod; ++i) shares.push_back(std::pow(0.5, i));
  return shares;
}

// "rock.glb" with `prefix` and `suffix` around its stem, in its folder.
std::string sibling(const std::string& output, const std::string& prefix, const std::string& suffix) {
  const fs::path p(output);
  return (p.parent_path() / (prefix + p.stem().string() + suffix + p.extension().string())).string();
}

// The values of the generator's summary lines ("maxval = 1.2, minavl = -0.3") in the log.
Json summaryValues(const std::vector<std::string>& log) {
  Json list = Json::array();
  for (const std::string& line : log) {
    const std::size_t max = line.find("maxval = ");
    const std::size_t min = line.find("minavl = ");
    if (max == std::string::npos || min == std::string::npos) continue;
    Json entry = Json::object();
    entry.set("maxval", std::strtod(line.c_str() + max + 9, nullptr));
    entry.set("minavl", std::strtod(line.c_str() + min + 9, nullptr));
    list.push(std::move(entry));
  }
  return list;
}

}  // namespace

void addAssetOptions(CLI::App& sub, AssetOptions& o) {
  sub.add_option("--pivot", o.pivot, "Where the exported object's origin sits: base, centre or origin (as built)")
      ->capture_default_str();
  sub.add_flag("--ground", o.ground, "Move the rock up or down so that its lowest point is at height 0");
  sub.add_option("--lod", o.lod, "Also write levels of detail 1 to N, each about half the triangles of the one before")
      ->check(CLI::Range(0, 8));
  sub.add_option("--lod-ratios", o.lodRatios,
                 "Each level's share of the full mesh's triangles instead, decreasing (such as 0.5,0.2,0.05)")
      ->delimiter(',')
      ->allow_extra_args(false);
  sub.add_option("--collision", o.collision, "Also write a collision mesh: hull (a convex hull named UCX_...)");
  sub.add_option("--hull-triangles", o.hullTriangles, "At most this many triangles in the hull (20 to 65536)")
      ->capture_default_str()
      ->check(CLI::Range(20, 65536));
  sub.add_flag("--json", o.json, "Print a machine-readable summary on standard output");
}

std::string checkAssetOptions(const AssetOptions& o, const std::string& output) {
  if (!assets::pivotFromName(o.pivot)) return "--pivot " + o.pivot + ": expected base, centre or origin";
  if (!o.collision.empty() && o.collision != "hull") return "--collision " + o.collision + ": expected hull";
  if (!o.lodRatios.empty()) {
    if (o.lod != 0 && static_cast<std::size_t>(o.lod) != o.lodRatios.size()) {
      return "--lod " + std::to_string(o.lod) + " and --lod-ratios give " + std::to_string(o.lodRatios.size()) +
             " levels: give one of them, or the same count";
    }
    double before = 1.0;
    for (double r : o.lodRatios) {
      if (!(r > 0.0 && r < before)) {
        return "--lod-ratios: each share must be above 0 and below the one before it (the full mesh is 1)";
      }
      before = r;
    }
  }
  const bool extras = o.lod > 0 || !o.lodRatios.empty() || !o.collision.empty() || o.json;
  if (extras && output.empty()) return "levels of detail, a hull and --json describe the mesh written: give -o FILE";
  return "";
}

int writeBuildOutputs(geometry::Mesh mesh, const io::MeshExportOptions& exportOptions, const BuildReport& report,
                      Progress& progress) {
  const AssetOptions& o = *report.assets;
  const auto writeStarted = std::chrono::steady_clock::now();
  const Vec3 offset = assets::place(mesh, *assets::pivotFromName(o.pivot), o.ground);

  struct Output {
    std::string path, kind, object;
    int level = 0;
    geometry::Mesh mesh;
  };
  const std::vector<double> shares = lodShares(o);
  std::vector<Output> outputs;
  outputs.reserve(shares.size() + 2);  // `full` below stays valid
  outputs.push_back({report.output, "mesh", report.objectName + (o.lod > 0 || !o.lodRatios.empty() ? "_LOD0" : ""), 0,
                     std::move(mesh)});
  const geometry::Mesh& full = outputs.front().mesh;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    progress.show("simplifying: level " + std::to_string(i + 1) + " of " + std::to_string(shares.size()));
    Output level{sibling(report.output, "", "_LOD" + std::to_string(i + 1)), "lod",
                 report.objectName + "_LOD" + std::to_string(i + 1), static_cast<int>(i + 1), {}};
    std::string error;
    if (!assets::simplify(full, shares[i], level.mesh, error)) {
      progress.done();
      message("level of detail " + std::to_string(i + 1) + ": " + error);
      return 1;
    }
    outputs.push_back(std::move(level));
  }
  if (o.collision == "hull") {
    progress.show("computing the collision hull");
    Output hull{sibling(report.output, "UCX_", ""), "collision", "UCX_" + report.objectName, 0, {}};
    std::string error;
    if (!assets::convexHull(full, static_cast<std::size_t>(o.hullTriangles), hull.mesh, error)) {
      progress.done();
      message("collision hull: " + error);
      return 1;
    }
    outputs.push_back(std::move(hull));
  }

  for (const Output& out : outputs) {
    progress.show("writing " + out.path);
    io::MeshExportOptions options = exportOptions;
    if (out.kind == "collision") options.phongAngle = 0.0;  // a hull is flat-shaded
    if (std::string e = io::exportMesh(out.path, out.mesh, options); !e.empty()) {
      progress.done();
      message(e);
      return 1;
    }
    if (!report.quiet) {
      std::fprintf(stderr, "korvelin: wrote %s (%s, %s)\n", out.path.c_str(),
                   counted(out.mesh.points.size(), "point", "points").c_str(),
                   counted(out.mesh.polygons.size(), "polygon", "polygons").c_str());
    }
  }
  progress.done();
  if (!o.json) return 0;

  const auto finished = std::chrono::steady_clock::now();
  Json root = Json::object();
  Json objects = Json::array();
  for (const std::string& name : report.objects) objects.push(name);
  root.set("objects", std::move(objects));
  root.set("points", static_cast<int64_t>(full.points.size()));
  root.set("polygons", static_cast<int64_t>(full.polygons.size()));
  root.set("triangles", static_cast<int64_t>(assets::triangleCount(full)));
  const geometry::Bounds box = geometry::boundingBox(full);
  Json bounds = Json::object();
  bounds.set("min", vec(box.min));
  bounds.set("max", vec(box.max));
  bounds.set("size", vec(box.size()));
  root.set("boundingBox", std::move(bounds));
  root.set("pivot", o.pivot);
  root.set("ground", o.ground);
  root.set("offset", vec(offset));
  root.set("summary", summaryValues(report.log));
  Json files = Json::array();
  for (const Output& out : outputs) {
    Json f = Json::object();
    f.set("path", out.path);
    f.set("object", out.object);
    f.set("kind", out.kind);
    if (out.kind == "lod") f.set("level", static_cast<int64_t>(out.level));
    f.set("points", static_cast<int64_t>(out.mesh.points.size()));
    f.set("polygons", static_cast<int64_t>(out.mesh.polygons.size()));
    f.set("triangles", static_cast<int64_t>(assets::triangleCount(out.mesh)));
    files.push(std::move(f));
  }
  root.set("files", std::move(files));
  Json seconds = Json::object();
  seconds.set("load", report.loadSeconds);
  seconds.set("build", report.buildSeconds);
  seconds.set("write", std::chrono::duration<double>(finished - writeStarted).count());
  seconds.set("total", report.loadSeconds + report.buildSeconds +
                           std::chrono::duration<double>(finished - writeStarted).count());
  root.set("seconds", std::move(seconds));
  std::fputs(scenefile::writeJson(root).c_str(), stdout);
  return 0;
}

}  // namespace standin::cli
