// The studio's rebuild path for a level-5 rock (the default rock, a 1-segment cube of size 200
// under a Korvelin Maker, with Subdivisions 5; the argument is the level, 7 for headroom), as the
// page meets it after moving the Strength slider of layer 1. Run it on one core (taskset): the
// target is a level-5 rebuild shown within 100 ms.
//
//   BM_StudioRebuild  in the session, no HTTP: the change (checked against the description, the
//       new controls with the module's enabling), the rebuild (the host's evaluation and the mesh)
//       and the GLB encoding, each timed per iteration (manual time: their sum). Counters in ms:
//       set_ms, build_ms, encode_ms; path_over_build is the whole path divided by the build alone,
//       both measured in the same iterations.
//   BM_StudioRoundTrip  the same change over HTTP on 127.0.0.1 with the worker thread: POST
//       /api/set, then GET /api/mesh for its revision until the GLB is in hand (what the page
//       waits for before it parses). round_trip_over_rebuild divides it by the rebuild time the
//       server reports for that mesh (build and encoding), in the same iterations.
//
// Run (medians of 5 repetitions, one core):
//   taskset -c 2 build/release/bench/studio/studio_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "standin/studio/server.h"
#include "standin/studio/session.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const json kSubdivisions = json::array({json::array({2000, 15, 0})});
const json kStrength = json::array({json::array({10026, 19, 0})});  // layer 1: 10000 + 20 + 6

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A temporary output folder and a session on the default rock at level 5.
struct Rock {
  fs::path dir;
  std::unique_ptr<standin::studio::Session> session;
  uint64_t maker = 0;

  Rock(bool worker, int level, std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "korvelin-studio-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "no temporary folder";
      return;
    }
    dir = pattern;
    standin::studio::SessionOptions o;
    o.plugins = KORVELIN_PLUGIN_DIR;
    o.outDir = dir.string();
    o.worker = worker;
    session = standin::studio::Session::open(o, error);
    if (!session) return;
    maker = session->tree()["objects"][0]["id"].get<uint64_t>();
    session->set(maker, kSubdivisions, level);
  }
  ~Rock() {
    session.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_StudioRebuild(benchmark::State& state) {
  std::string error;
  Rock rock(false, static_cast<int>(state.range(0)), error);
  if (!rock.session) {
    state.SkipWithError(error.c_str());
    return;
  }
  double setMs = 0, buildMs = 0, encodeMs = 0;
  std::size_t polygons = 0;
  int i = 0;
  for (auto _ : state) {
    const double strength = (i++ % 2 == 0) ? 0.8 : 1.2;  // every iteration is a real change
    const auto start = Clock::now();
    rock.session->set(rock.maker, kStrength, strength);
    const auto afterSet = Clock::now();
    const standin::studio::BuiltMesh b = rock.session->rebuildNow();
    const auto end = Clock::now();
    if (b.glb.empty()) {
      state.SkipWithError(("no mesh: " + b.error).c_str());
      return;
    }
    setMs += ms(afterSet - start);
    buildMs += b.buildMs;
    encodeMs += b.encodeMs;
    polygons = b.polygons;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["set_ms"] = setMs / n;
  state.counters["build_ms"] = buildMs / n;
  state.counters["encode_ms"] = encodeMs / n;
  state.counters["path_over_build"] = (setMs + buildMs + encodeMs) / buildMs;
  state.counters["polygons"] = static_cast<double>(polygons);
}
BENCHMARK(BM_StudioRebuild)->Arg(5)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StudioRoundTrip(benchmark::State& state) {
  std::string error;
  Rock rock(true, static_cast<int>(state.range(0)), error);
  if (!rock.session) {
    state.SkipWithError(error.c_str());
    return;
  }
  standin::studio::ServerOptions so;
  so.webDir = rock.dir.string();
  standin::studio::Server server(*rock.session, so);
  const int port = server.bind(error);
  if (port < 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread serving([&server] { server.run(); });
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  const httplib::Headers headers = {{"X-Korvelin-Token", server.token()}};
  rock.session->waitMesh(rock.session->revision(), std::chrono::seconds(60));
  double roundTripMs = 0, rebuildMs = 0;
  int i = 0;
  for (auto _ : state) {
    const double strength = (i++ % 2 == 0) ? 0.8 : 1.2;
    const auto start = Clock::now();
    auto r = client.Post("/api/set", headers, json{{"node", rock.maker}, {"id", kStrength}, {"value", strength}}.dump(),
                         "application/json");
    if (!r || r->status != 200) {
      state.SkipWithError("the change was refused");
      break;
    }
    const uint64_t revision = json::parse(r->body)["revision"].get<uint64_t>();
    auto m = client.Get(("/api/mesh?revision=" + std::to_string(revision)).c_str(), headers);
    const auto end = Clock::now();
    if (!m || m->status != 200) {
      state.SkipWithError("no mesh");
      break;
    }
    roundTripMs += ms(end - start);
    rebuildMs += std::stod(m->get_header_value("X-Korvelin-Build-Ms"));
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  server.stop();
  serving.join();
  if (rebuildMs > 0) {
    state.counters["rebuild_ms"] = rebuildMs / static_cast<double>(state.iterations());
    state.counters["round_trip_over_rebuild"] = roundTripMs / rebuildMs;
  }
}
BENCHMARK(BM_StudioRoundTrip)->Arg(5)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
