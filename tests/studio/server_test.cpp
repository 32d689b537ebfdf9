// The studio's server over real HTTP on 127.0.0.1, with the built module loaded: the token and
// Host checks, every kind of bad request (each refused with a message and changing nothing), the
// changes that rebuild the rock, the module's buttons, the worker skipping stale revisions, the
// host's refusal of a subdivision past its memory budget, and save and export inside --out only.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "standin/studio/server.h"
#include "standin/studio/session.h"
#include "standin/util/memory.h"
#include "tests/support/plugin_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using standin::studio::Server;
using standin::studio::ServerOptions;
using standin::studio::Session;
using standin::studio::SessionOptions;

// The first control labelled `label` (the n-th when there are several: layer n's), depth first.
const json* findControl(const json& controls, const std::string& label, int& n) {
  for (const json& c : controls) {
    if (c.value("label", "") == label && --n == 0) return &c;
    if (c.contains("controls")) {
      if (const json* f = findControl(c["controls"], label, n)) return f;
    }
  }
  return nullptr;
}

int countControls(const json& controls, const std::string& label) {
  int n = 0;
  for (const json& c : controls) {
    if (c.value("label", "") == label) ++n;
    if (c.contains("controls")) n += countControls(c["controls"], label);
  }
  return n;
}

class StudioServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvelin-studio-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    out = dir / "out";
    fs::create_directories(out);
  }

  void open(const std::string& scene = {}) {
    SessionOptions o;
    o.plugins = korvelin::test::pluginsFolder();
    o.scene = scene;
    o.outDir = out.string();
    o.korvelin = KORVELIN_CLI;
    std::string error;
    session = Session::open(o, error);
    ASSERT_TRUE(session) << error;
    ServerOptions so;
    so.webDir = std::string(KORVELIN_SOURCE_DIR) + "/web";
    server = std::make_unique<Server>(*session, so);
    port = server->bind(error);
    ASSERT_GT(port, 0) << error;
    serving = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
    headers = {{"X-Korvelin-Token", server->token()}};
    const json tree = getJson("/api/tree");
    maker = tree["objects"][0]["id"].get<uint64_t>();
    cube = tree["objects"][0]["children"][0]["id"].get<uint64_t>();
  }

  void TearDown() override {
    if (server) server->stop();
    if (serving.joinable()) serving.join();
    client.reset();
    server.reset();
    session.reset();
    fs::remove_all(dir);
  }

  json getJson(const std::string& path) {
    auto r = client->Get(path.c_str(), headers);
    EXPECT_TRUE(r) << path;
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << path << ": " << r->body;
    return json::parse(r->body, nullptr, false);
  }
  httplib::Result post(const std::string& path, const std::string& body) {
    return client->Post(path.c_str(), headers, body, "application/json");
  }
  json controls(uint64_t node) { return getJson("/api/controls?node=" + std::to_string(node)); }
  // The id of the control labelled `label` of `node` (layer n's when n > 1).
  json idOf(uint64_t node, const std::string& label, int n = 1) {
    const json c = controls(node);
    const json* f = findControl(c["controls"], label, n);
    EXPECT_NE(f, nullptr) << label;
    return f ? (*f)["id"] : json();
  }
  json set(uint64_t node, const json& id, const json& value) {
    auto r = post("/api/set", json{{"node", node}, {"id", id}, {"value", value}}.dump());
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body);
  }
  std::string meshAt(uint64_t revision) {
    auto m = session->waitMesh(revision, std::chrono::seconds(60));
    EXPECT_TRUE(m);
    return m ? m->glb : std::string();
  }

  fs::path dir, out;
  std::unique_ptr<Session> session;
  std::unique_ptr<Server> server;
  std::thread serving;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers headers;
  int port = 0;
  uint64_t maker = 0, cube = 0;
};

// Every request must carry the token (the API only as its header) and name 127.0.0.1 or
// localhost at this port as its Host.
TEST_F(StudioServerTest, EveryRequestNeedsTheTokenAndTheLoopbackHost) {
  open();
  const std::string token = server->token();
  const std::string at = ":" + std::to_string(port);
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"API without a token", "/api/state", {}, 401},
      {"API with a wrong token", "/api/state", {{"X-Korvelin-Token", std::string(token.size(), '0')}}, 401},
      {"API with a shorter token", "/api/state", {{"X-Korvelin-Token", token.substr(1)}}, 401},
      {"API with the token in the query", "/api/state?token=" + token, {}, 401},
      {"API with the token as a cookie", "/api/state", {{"Cookie", "korvelin-token=" + token}}, 401},
      {"page without a token", "/", {}, 401},
      {"page with the token", "/?token=" + token, {}, 200},
      {"page file with the cookie", "/studio.js", {{"Cookie", "korvelin-token=" + token}}, 200},
      {"another host name", "/api/state", {{"X-Korvelin-Token", token}, {"Host", "evil.example" + at}}, 403},
      {"another port", "/api/state", {{"X-Korvelin-Token", token}, {"Host", "127.0.0.1:1"}}, 403},
      {"localhost", "/api/state", {{"X-Korvelin-Token", token}, {"Host", "localhost" + at}}, 200},
      {"a file outside the page", "/../CMakeLists.txt?token=" + token, {}, 404},
      {"the page's package list", "/package.json?token=" + token, {}, 404},
  };
  for (const Case& c : cases) {
    auto r = client->Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    if (c.status != 200) {
      EXPECT_NE(r->body.find("\"error\""), std::string::npos) << c.what;
    }
  }
  auto page = client->Get(("/?token=" + token).c_str());
  ASSERT_TRUE(page);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("SameSite=Strict"), std::string::npos);
}

// Bad requests get an error with a message and change nothing: the revision, the controls and
// the output folder stay as they were.
TEST_F(StudioServerTest, BadRequestsAreRefusedAndChangeNothing) {
  open();
  fs::create_symlink(dir, out / "escape.json");  // a link that leads out of the folder
  const json strength = idOf(maker, "Strength");
  const json subdivisions = idOf(maker, "Subdivisions");
  const json boundary = idOf(maker, "Boundary");
  const json seed = idOf(maker, "Seed");
  const json absolute = idOf(maker, "Absolute Values");   // disabled until the layer needs it
  const json layerCount = idOf(maker, "Layer Count");     // hidden
  const json addLayer = idOf(maker, "Add Layer");
  const json removeLayer = idOf(maker, "Remove Layer");   // disabled with one layer
  const json noiseScale = idOf(maker, "Noise Scale");
  const json fields = idOf(maker, "Fields");
  const json selection = idOf(maker, "Selection");
  const std::string m = std::to_string(maker);
  auto setBody = [&](const json& id, const json& value) {
    return json{{"node", maker}, {"id", id}, {"value", value}}.dump();
  };
  struct Case {
    const char* what;
    const char* path;
    std::string body;
    int status;
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"unknown node", "/api/set", json{{"node", 999999}, {"id", strength}, {"value", 0.5}}.dump(), 404, "no node 999999"},
      {"node id not a number", "/api/set", json{{"node", "Boulder"}, {"id", strength}, {"value", 0.5}}.dump(), 400, "\"node\""},
      {"unknown control", "/api/set", setBody(json::array({{424242, 19, 0}}), 1.0), 404, "no control 424242"},
      {"malformed control id", "/api/set", setBody(json::array({1, 2}), 1.0), 400, "control id"},
      {"control id too deep", "/api/set", setBody(json::array({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}}), 1.0), 400, "one to three"},
      {"no value", "/api/set", json{{"node", maker}, {"id", strength}}.dump(), 400, "\"value\""},
      {"float as a string", "/api/set", setBody(strength, "lots"), 400, "takes a number"},
      {"float below its limit", "/api/set", setBody(strength, -0.5), 400, "out of range"},
      {"integer past its limit", "/api/set", setBody(subdivisions, 99), 400, "out of range"},
      {"integer with a fraction", "/api/set", setBody(subdivisions, 2.5), 400, "integer"},
      {"integer past 32 bits", "/api/set", setBody(seed, 1e12), 400, "integer"},
      {"cycle value not among its choices", "/api/set", setBody(boundary, 17), 400, "not one of its choices"},
      {"bool as a number", "/api/set", setBody(idOf(maker, "Use Layer"), 1), 400, "true or false"},
      {"vector of two", "/api/set", setBody(noiseScale, json::array({1, 1})), 400, "[x, y, z]"},
      {"vector component below its limit", "/api/set", setBody(noiseScale, json::array({1, -1, 1})), 400, "out of range"},
      {"disabled control", "/api/set", setBody(absolute, true), 409, "disabled"},
      {"hidden control", "/api/set", setBody(layerCount, 5), 400, "hidden"},
      {"a button is not a value", "/api/set", setBody(addLayer, 1), 400, "cannot be set"},
      {"a field list is not set from the page", "/api/set", setBody(fields, json::array()), 400, "cannot be set"},
      {"a link to no node", "/api/set", setBody(selection, 999999), 404, "no node"},
      {"press a value", "/api/press", json{{"node", maker}, {"id", strength}}.dump(), 400, "not a button"},
      {"press a disabled button", "/api/press", json{{"node", maker}, {"id", removeLayer}}.dump(), 409, "disabled"},
      {"body not JSON", "/api/set", "{\"node\": ", 400, "JSON object"},
      {"body an array", "/api/set", "[1, 2]", 400, "JSON object"},
      {"body too large", "/api/set", std::string(100 * 1024, ' '), 413, ""},
      {"save above the folder", "/api/save", json{{"name", "../above.json"}}.dump(), 400, "plain file name"},
      {"save to an absolute path", "/api/save", json{{"name", (dir / "abs.json").string()}}.dump(), 400, "plain file name"},
      {"save into a sub-folder", "/api/save", json{{"name", "sub/x.json"}}.dump(), 400, "plain file name"},
      {"save through a link", "/api/save", json{{"name", "escape.json"}}.dump(), 400, "link"},
      {"save a hidden file", "/api/save", json{{"name", ".x.json"}}.dump(), 400, "dot"},
      {"save with a back-slash", "/api/save", json{{"name", "..\\x.json"}}.dump(), 400, "plain file name"},
      {"save without a name", "/api/save", json{{"name", ""}}.dump(), 400, "file name"},
      {"save as not JSON", "/api/save", json{{"name", "scene.txt"}}.dump(), 400, ".json"},
      {"save with a name not a string", "/api/save", json{{"name", 5}}.dump(), 400, "file name"},
      {"export above the folder", "/api/export", json{{"name", "../rock.obj"}}.dump(), 400, "plain file name"},
      {"export an unknown format", "/api/export", json{{"name", "rock.xyz"}}.dump(), 400, "unknown mesh format"},
  };
  const json before = controls(maker);
  const uint64_t revision = session->revision();
  for (const Case& c : cases) {
    auto r = post(c.path, c.body);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    const json answer = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.contains("error")) << c.what << ": " << r->body;
    EXPECT_NE(answer["error"].get<std::string>().find(c.message), std::string::npos)
        << c.what << ": " << answer["error"];
  }
  for (const char* path : {"/api/controls?node=999999", "/api/controls?node=abc", "/api/controls", "/api/log?from=-1",
                           "/api/render?width=5&height=5", "/api/mesh?revision=x"}) {
    auto r = client->Get(path, headers);
    ASSERT_TRUE(r) << path;
    EXPECT_GE(r->status, 400) << path;
    EXPECT_LT(r->status, 500) << path;
  }
  EXPECT_EQ(session->revision(), revision);
  EXPECT_EQ(controls(maker), before);
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"escape.json"});
  EXPECT_FALSE(fs::exists(dir / "above.json"));
  EXPECT_FALSE(fs::exists(dir / "abs.json"));
  EXPECT_FALSE(fs::exists(dir / "rock.obj"));
}

// A change raises the revision, answers the node's new controls, and the rebuilt mesh differs;
// a value equal to the stored one raises nothing.
TEST_F(StudioServerTest, ChangesRebuildTheRock) {
  open();
  const uint64_t first = session->revision();
  const std::string initial = meshAt(first);
  ASSERT_GT(initial.size(), 1000u);
  EXPECT_EQ(initial.substr(0, 4), "glTF");

  const json strength = idOf(maker, "Strength");
  const json answer = set(maker, strength, 0.4);
  EXPECT_EQ(answer["revision"].get<uint64_t>(), first + 1);
  int n = 1;
  const json* shown = findControl(answer["controls"], "Strength", n);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ((*shown)["data"], 0.4);
  const std::string changed = meshAt(first + 1);
  EXPECT_GT(changed.size(), 1000u);
  EXPECT_NE(changed, initial);

  EXPECT_EQ(set(maker, strength, 0.4)["revision"].get<uint64_t>(), first + 1);

  // The mesh answer carries its revision and build time.
  auto r = client->Get(("/api/mesh?revision=" + std::to_string(first + 1)).c_str(), headers);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "model/gltf-binary");
  EXPECT_EQ(r->get_header_value("X-Korvelin-Revision"), std::to_string(first + 1));
  EXPECT_GT(std::stod(r->get_header_value("X-Korvelin-Build-Ms")), 0.0);
  EXPECT_EQ(r->body, changed);

  // The summary line of each build reaches the log.
  const json log = getJson("/api/log?from=0");
  int summaries = 0;
  for (const json& l : log["lines"]) summaries += l["text"].get<std::string>().rfind("maxval = ", 0) == 0;
  EXPECT_GE(summaries, 2);
}

// The buttons go to the module: Add Layer adds a layer group and enables Remove Layer, Remove
// Layer takes it away again, About shows a message box, Help asks to open the help document.
TEST_F(StudioServerTest, ButtonsGoThroughTheModule) {
  open();
  auto press = [&](const std::string& label) {
    auto r = post("/api/press", json{{"node", maker}, {"id", idOf(maker, label)}}.dump());
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << label << ": " << r->body;
    return json::parse(r->body);
  };
  const uint64_t revision = session->revision();
  EXPECT_EQ(countControls(controls(maker)["controls"], "Strength"), 1);
  const json added = press("Add Layer");
  EXPECT_EQ(countControls(added["controls"], "Strength"), 2);
  int n = 1;
  EXPECT_TRUE((*findControl(added["controls"], "Remove Layer", n))["enabled"].get<bool>());
  EXPECT_GT(added["revision"].get<uint64_t>(), revision);
  EXPECT_FALSE(meshAt(added["revision"].get<uint64_t>()).empty());
  const json removed = press("Remove Layer");
  EXPECT_EQ(countControls(removed["controls"], "Strength"), 1);
  EXPECT_FALSE(press("About")["messageBoxes"].empty());
  const json help = press("Help");
  ASSERT_EQ(help["openedFiles"].size(), 1u);
  EXPECT_NE(help["openedFiles"][0]["path"].get<std::string>().find("KorvelinMaker.pdf"), std::string::npos);
  // The page gets the help document itself, and nothing the module did not ask to open.
  auto pdf = client->Get(("/api/opened?index=" + std::to_string(help["openedFiles"][0]["index"].get<int>())).c_str(), headers);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->body.substr(0, 5), "%PDF-");
  auto none = client->Get("/api/opened?index=7", headers);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
}

// Changes that arrive while a build runs are not built one by one: the worker builds the newest
// revision there is, and the last mesh shows the last value.
TEST_F(StudioServerTest, TheWorkerSkipsStaleRevisions) {
  open();
  meshAt(session->revision());
  const uint64_t buildsBefore = session->builds();
  const json strength = idOf(maker, "Strength");
  constexpr int kThreads = 6, kEach = 8;
  std::atomic<int> accepted{0};
  std::vector<std::thread> setters;
  for (int t = 0; t < kThreads; ++t) {
    setters.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port);
      for (int i = 0; i < kEach; ++i) {
        const double v = 0.05 + 0.01 * (t * kEach + i);
        auto r = c.Post("/api/set", headers, json{{"node", maker}, {"id", strength}, {"value", v}}.dump(),
                        "application/json");
        if (r && r->status == 200) ++accepted;
      }
    });
  }
  for (auto& s : setters) s.join();
  ASSERT_EQ(accepted.load(), kThreads * kEach);
  const uint64_t last = session->revision();
  const auto mesh = session->waitMesh(last, std::chrono::seconds(60));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->revision, last);
  EXPECT_LT(session->builds() - buildsBefore, static_cast<uint64_t>(kThreads * kEach));
  // The newest mesh is the one a fresh build of the final document gives.
  EXPECT_EQ(mesh->glb, session->rebuildNow().glb);
}

// A change that would take the subdivision past the host's memory budget: the mesh answer is the
// host's refusal, and the value goes back to what it was.
TEST_F(StudioServerTest, ABuildPastTheMemoryBudgetIsRefusedAndTakenBack) {
  // A budget of its own, so that the case does not depend on the machine's memory.
  standin::util::setMemoryBudget(std::uint64_t{512} << 20);
  open();
  meshAt(session->revision());
  const json x = idOf(cube, "Segments X");
  const json y = idOf(cube, "Segments Y");
  const uint64_t good = set(cube, x, 100)["revision"].get<uint64_t>();
  ASSERT_FALSE(meshAt(good).empty());
  const uint64_t tooBig = set(cube, y, 1000)["revision"].get<uint64_t>();
  const auto refused = session->waitMesh(tooBig, std::chrono::seconds(60));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->refused);
  EXPECT_TRUE(refused->glb.empty());
  EXPECT_NE(refused->error.find("memory budget"), std::string::npos) << refused->error;
  auto r = client->Get(("/api/mesh?revision=" + std::to_string(tooBig)).c_str(), headers);
  ASSERT_TRUE(r);
  if (r->status == 422) {  // the refusal itself, unless the rebuild after the take-back came first
    EXPECT_NE(r->body.find("memory budget"), std::string::npos) << r->body;
  }
  int n = 1;
  const json now = controls(cube);
  EXPECT_EQ((*findControl(now["controls"], "Segments Y", n))["data"], 1);
  n = 1;
  EXPECT_EQ((*findControl(now["controls"], "Segments X", n))["data"], 100);
  const auto after = session->waitMesh(tooBig + 1, std::chrono::seconds(60));
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->glb.empty());
}

// Save writes the scene into --out and it loads again with the change; export writes the mesh as
// `korvelin build` does; the preview is a PNG.
TEST_F(StudioServerTest, SaveExportAndPreviewWriteIntoTheOutputFolder) {
  open(std::string(KORVELIN_SOURCE_DIR) + "/examples/boulder.json");
  set(maker, idOf(maker, "Strength", 2), 0.5);
  auto saved = post("/api/save", json{{"name", "changed.json"}}.dump());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  ASSERT_TRUE(fs::exists(out / "changed.json"));
  for (const char* name : {"rock.obj", "rock.glb", "rock.stl"}) {
    auto r = post("/api/export", json{{"name", name}}.dump());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << name << ": " << r->body;
    EXPECT_GT(fs::file_size(out / name), 1000u) << name;
  }
  auto png = client->Get("/api/render?width=64&height=48", headers);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->status, 200) << png->body;
  EXPECT_EQ(png->body.substr(1, 3), "PNG");
  // Nothing but what was asked for is left in the folder (no temporary files): the scene, the three
  // meshes and the OBJ's material file.
  int files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, 5);

  // The saved scene opens in a new session with the changed strength of layer 2.
  server->stop();
  serving.join();
  client.reset();
  server.reset();
  session.reset();
  const fs::path again = dir / "again";
  fs::create_directories(again);
  out = again;
  open((dir / "out" / "changed.json").string());
  int n = 2;
  const json reopened = controls(maker);
  const json* strength = findControl(reopened["controls"], "Strength", n);
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ((*strength)["data"], 0.5);
}

}  // namespace

namespace {

// `korvelin studio` refuses what it cannot serve before it listens: each case fails with a
// message naming the problem, with exit code 2 for what the studio checks (usage errors keep the
// command line's own codes), and a studio that started anyway would hang here until the time
// limit (exit 124) ends it.
TEST(StudioCommand, RefusesWhatItCannotServeBeforeListening) {
  std::string pattern = (fs::temp_directory_path() / "korvelin-studio-cli-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "file.txt") << "not a folder";
  std::ofstream(dir / "broken.json") << "{\"version\": 1, \"objects\": [";
  fs::create_directories(dir / "empty-web");
  const std::string plugins = "--plugins '" + korvelin::test::pluginsFolder() + "' ";
  struct Case {
    const char* what;
    std::string args;
    const char* message;
    int exit;  // 0: any failure but the time limit's
  };
  const Case cases[] = {
      {"no --out", "studio", "--out", 0},
      {"a port out of range", "studio --out out --port 70000", "70000", 0},
      {"a missing scene", "studio missing.json --out out", "missing.json", 2},
      {"a broken scene", "studio broken.json --out out", "broken.json", 2},
      {"--out names a file", "studio --out file.txt", "file.txt", 2},
      {"a web folder without the page", "studio --out out --web empty-web", "index.html", 2},
  };
  for (const Case& c : cases) {
    const fs::path err = dir / "stderr.txt";
    const std::string command = "cd '" + dir.string() + "' && timeout 20 '" + KORVELIN_CLI + "' " + plugins + c.args +
                                " > /dev/null 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    if (c.exit != 0) {
      EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.what;
    } else {
      EXPECT_NE(WEXITSTATUS(status), 0) << c.what;
      EXPECT_NE(WEXITSTATUS(status), 124) << c.what;
    }
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(c.message), std::string::npos) << c.what << ": " << text.str();
  }
  EXPECT_FALSE(fs::exists(dir / "file.txt" / "x"));
  fs::remove_all(dir);
}

}  // namespace
