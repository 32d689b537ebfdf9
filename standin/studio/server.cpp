#include "standin/studio/server.h"

#include <httplib.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace standin::studio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// 65536 bytes; httplib answers a larger body with status 413 before a handler sees it.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr const char* kTokenHeader = "X-Korvelin-Token";
constexpr const char* kTokenCookie = "korvelin-token";

// The comparison is case-sensitive and covers the same five extensions that Impl::addFiles admits.
// A new kind of page file needs an entry in both places: without one there it is not served,
// without one here it goes out as a plain byte stream.
const char* contentType(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool sameSecret(const std::string& a, const std::string& b) {
  // Two empty strings do not match. httplib returns an empty string for an absent header or
  // parameter, so a request without a token cannot pass by equalling an empty one.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// Splits the header at semicolons and strips leading spaces from each part: "a=1;
// korvelin-token=abc" gives "a=1", then "korvelin-token=abc", and returns "abc". The first match
// wins; no match gives an empty string, which sameSecret() refuses.
std::string cookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    // The size test keeps part[name.size()] inside the string, and requiring '=' there stops a
    // longer name with the same beginning from matching.
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
    // After the last part this lies beyond header.size(), which ends the loop.
    at = end + 1;
  }
  return {};
}

// Answers in the one error shape used here, an object with an "error" string.
void answerError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump(), "application/json");
}

void answerJson(httplib::Response& res, const json& j) { res.set_content(j.dump(), "application/json"); }

// An unsigned decimal query parameter; RequestError when it is missing or not a number.
uint64_t numberParam(const httplib::Request& req, const std::string& name, std::optional<uint64_t> fallback = {}) {
  if (!req.has_param(name)) {
    if (fallback) return *fallback;
    throw RequestError(400, "the request needs ?" + name + "=");
  }
  const std::string v = req.get_param_value(name);
  uint64_t n = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  // from_chars stops at the first character that does not fit, so the end pointer must be checked
  // too: "12x" parses as 12 but leaves "x" and is refused. "-1" and values beyond 64 bits fail
  // through r.ec.
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) {
    throw RequestError(400, name + " must be an unsigned number, not \"" + v + "\"");
  }
  return n;
}

json body(const httplib::Request& req) {
  // With exceptions turned off, a syntax error gives a discarded value, which the next line
  // refuses together with arrays and bare values.
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw RequestError(400, "the request body must be a JSON object");
  return j;
}

// The result refers into `j`, so `j` must outlive it; the set and press handlers therefore keep
// the body in a local variable. The contains() test is required because operator[] on a const
// object has undefined behaviour for a missing key.
const json& member(const json& j, const char* name) {
  if (!j.contains(name)) throw RequestError(400, std::string("the request has no \"") + name + "\"");
  return j[name];
}

uint64_t nodeMember(const json& j) {
  const json& n = member(j, "node");
  // The parser stores non-negative integers as unsigned, so 7 passes while -1, 7.0 and "7" are
  // refused.
  if (!n.is_number_unsigned()) throw RequestError(400, "\"node\" must be a node id");
  return n.get<uint64_t>();
}

// Returns a copy, so the save and export handlers can pass the temporary from body() straight in.
std::string nameMember(const json& j) {
  const json& n = member(j, "name");
  if (!n.is_string()) throw RequestError(400, "\"name\" must be a file name");
  return n.get<std::string>();
}

// Reads in binary mode so that images keep their bytes unchanged; a file that cannot be opened
// gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Makes 32 hex digits: each of the 8 random words gives four, taken from the low half of each of
// its bytes. The word 0x1234abcd adds "db42".
std::string newToken() {
  std::random_device random;  // the system's random source
  std::string token;
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    const uint32_t r = random();
    for (int k = 0; k < 4; ++k) token += hex[(r >> (k * 8)) & 0xf];
  }
  return token;
}

// The handlers registered in routes() capture `this`, so an Impl must stay at one address while
// its server exists; Server holds it through a pointer. The session is held by reference and must
// outlive it.
struct Server::Impl {
  Session& session;
  ServerOptions options;
  httplib::Server http;
  // Stays -1 until Server::bind() succeeds; allowed() builds the accepted Host values from it.
  int port = -1;
  std::map<std::string, fs::path> files;  // URL path -> file: everything the page may load

  Impl(Session& s, ServerOptions o) : session(s), options(std::move(o)) {}

  // Maps each page file under `folder` to `prefix` plus its relative path with forward slashes.
  // With the prefix "vendor/three/build/", a file "three.module.js" becomes
  // "vendor/three/build/three.module.js". A folder that cannot be opened adds nothing and raises
  // no error, and a key added twice keeps the later file.
  void addFiles(const fs::path& folder, const std::string& prefix, bool skipModules) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // Without this the walk would descend into the whole package folder; the constructor adds
      // the two needed subfolders separately, under their own prefixes.
      if (skipModules && it->is_directory() && it->path().filename() == "node_modules") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      const std::string ext = it->path().extension().string();
      if (ext != ".html" && ext != ".js" && ext != ".css" && ext != ".png" && ext != ".svg") continue;
      files[prefix + fs::relative(it->path(), folder).generic_string()] = it->path();
    }
  }

  // The token check and the Host check that every request passes first.
  bool allowed(const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    const std::string p = std::to_string(port);
    // A page loaded under another host name that resolves to this machine sends that name in Host
    // and gets 403, even though the connection arrives on the loopback address.
    if (host != std::string("127.0.0.1:").append(p) && host != std::string("localhost:").append(p)) {
      answerError(res, 403, std::string("this server answers only requests to 127.0.0.1:").append(p));
      return false;
    }
    const bool api = req.path.rfind("/api/", 0) == 0;
    bool ok = sameSecret(req.get_header_value(kTokenHeader), options.token);
    // A browser cannot add the custom header when it opens a page or loads a script tag, so page
    // requests may carry the token in the query or the cookie. API calls must send the header: a
    // browser attaches cookies by itself, whereas a header has to be set by script.
    if (!ok && !api) {
      ok = sameSecret(req.get_param_value("token"), options.token) ||
           sameSecret(cookieValue(req.get_header_value("Cookie"), kTokenCookie), options.token);
    }
    if (!ok) {
      answerError(res, 401, "a missing or wrong token: open the address korvelin studio printed");
      return false;
    }
    return true;
  }

  void routes() {
    http.set_payload_max_length(kMaxBody);
    // Handled ends the request with the answer allowed() has written; Unhandled lets routing go
    // on.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return allowed(req, res) ? httplib::Server::HandlerResponse::Unhandled
                               : httplib::Server::HandlerResponse::Handled;
    });
    // Catches what leaves a handler, including those not wrapped by `guarded`, such as the page
    // route.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      try {
        std::rethrow_exception(ep);
      } catch (const RequestError& e) {
        answerError(res, e.status(), e.what());
      } catch (const std::exception& e) {
        answerError(res, 500, std::string("the studio failed: ") + e.what());
      } catch (...) {
        answerError(res, 500, "the studio failed");
      }
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // Only an empty body is filled in, so messages already written by answerError() or a handler
      // survive.
      if (res.body.empty()) {
        res.set_content(json{{"error", "HTTP " + std::to_string(res.status)}}.dump(), "application/json");
      }
    });

    // Wraps a handler so that a refused request answers its message.
    auto guarded = [](auto f) {
      return [f](const httplib::Request& req, httplib::Response& res) {
        try {
          f(req, res);
        } catch (const RequestError& e) {
          // json::exception derives from std::exception, so without its own branch below, a value
          // of the wrong type in a request would reach the exception handler and be answered as
          // 500 instead of 400.
          answerError(res, e.status(), e.what());
        } catch (const json::exception& e) {
          answerError(res, 400, std::string("a malformed request: ") + e.what());
        }
      };
    };

    http.Get("/api/state", guarded([this](const httplib::Request&, httplib::Response& res) {
      answerJson(res, session.state());
    }));
    http.Get("/api/tree", guarded([this](const httplib::Request&, httplib::Response& res) {
      answerJson(res, session.tree());
    }));
    http.Get("/api/controls", guarded([this](const httplib::Request& req, httplib::Response& res) {
      answerJson(res, session.controls(numberParam(req, "node")));
    }));
    http.Post("/api/set", guarded([this](const httplib::Request& req, httplib::Response& res) {
      const json j = body(req);
      answerJson(res, session.set(nodeMember(j), member(j, "id"), member(j, "value")));
    }));
    http.Post("/api/press", guarded([this](const httplib::Request& req, httplib::Response& res) {
      const json j = body(req);
      answerJson(res, session.press(nodeMember(j), member(j, "id")));
    }));
    http.Get("/api/mesh", guarded([this](const httplib::Request& req, httplib::Response& res) {
      // Without ?revision= the request asks for the session's current revision. The wait below
      // occupies one of httplib's worker threads while it lasts.
      const uint64_t revision = numberParam(req, "revision", session.revision());
      const auto mesh = session.waitMesh(revision, std::chrono::seconds(20));
      if (!mesh) throw RequestError(503, "the rebuild of revision " + std::to_string(revision) + " is not done yet");
      // Set before the outcome is examined, so that a 422 answer names its revision as well.
      res.set_header("X-Korvelin-Revision", std::to_string(mesh->revision));
      res.set_header("X-Korvelin-Build-Ms", std::to_string(mesh->buildMs + mesh->encodeMs));
      res.set_header("Cache-Control", "no-store");
      if (mesh->glb.empty()) {
        // answerJson() leaves the status alone, so the 422 set here stands.
        res.status = 422;
        answerJson(res, {{"error", mesh->error}, {"revision", mesh->revision}, {"refused", mesh->refused}});
        return;
      }
      res.set_content(mesh->glb, "model/gltf-binary");
    }));
    http.Get("/api/opened", guarded([this](const httplib::Request& req, httplib::Response& res) {
      const auto [bytes, type] = session.openedFile(static_cast<std::size_t>(numberParam(req, "index")));
      res.set_content(bytes, type.c_str());
    }));
    http.Get("/api/log", guarded([this](const httplib::Request& req, httplib::Response& res) {
      answerJson(res, session.log(static_cast<std::size_t>(numberParam(req, "from", 0))));
    }));
    http.Post("/api/save", guarded([this](const httplib::Request& req, httplib::Response& res) {
      answerJson(res, session.save(nameMember(body(req))));
    }));
    http.Post("/api/export", guarded([this](const httplib::Request& req, httplib::Response& res) {
      answerJson(res, session.exportMesh(nameMember(body(req))));
    }));
    http.Get("/api/render", guarded([this](const httplib::Request& req, httplib::Response& res) {
      const uint64_t w = numberParam(req, "width", 640), h = numberParam(req, "height", 480);
      if (w > 4096 || h > 4096) throw RequestError(400, "a preview is 16 to 2048 pixels wide and high");
      res.set_header("Cache-Control", "no-store");
      res.set_content(session.render(static_cast<int>(w), static_cast<int>(h)), "image/png");
    }));

    // The page's files: exactly those found at start-up, nothing else of the disk.
    http.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // httplib takes the first registered pattern that matches, so this catch-all has to come
      // after the API routes. The path is only a key into `files`, never joined to a folder: "/"
      // looks up "index.html", and a path containing ".." simply finds no entry.
      std::string path = req.path == "/" ? "index.html" : req.path.substr(1);
      const auto f = files.find(path);
      if (f == files.end()) {
        answerError(res, 404, "no such page: " + req.path);
        return;
      }
      // Opening the start page with ?token= stores the token as a cookie, so the scripts and
      // styles it loads, whose addresses carry no token, pass allowed(). HttpOnly hides the cookie
      // from page scripts.
      if (req.path == "/" && req.has_param("token")) {
        res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + options.token +
                                         "; Path=/; HttpOnly; SameSite=Strict");
      }
      res.set_header("Cache-Control", "no-store");
      res.set_content(readFile(f->second), contentType(f->second));
    });
  }
};

Server::Server(Session& session, ServerOptions options) : impl_(std::make_unique<Impl>(session, std::move(options))) {
  // An empty token would make sameSecret() refuse every request, so one is generated when the
  // options give none.
  if (impl_->options.token.empty()) impl_->options.token = newToken();
  const fs::path web = impl_->options.webDir;
  impl_->addFiles(web, "", true);
  impl_->addFiles(web / "node_modules" / "three" / "build", "vendor/three/build/", false);
  impl_->addFiles(web / "node_modules" / "three" / "examples" / "jsm", "vendor/three/examples/jsm/", false);
  impl_->routes();
}

// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it.
Server::~Server() = default;

// Port 0 lets the system choose a free port; any other value is tried as given. On failure returns
// -1 with a message in `error`, and the stored port is left unchanged.
int Server::bind(std::string& error) {
  const int port = impl_->options.port == 0 ? impl_->http.bind_to_any_port("127.0.0.1")
                                            : (impl_->http.bind_to_port("127.0.0.1", impl_->options.port)
                                                   ? impl_->options.port
                                                   : -1);
  if (port < 0) {
    error = "cannot listen on 127.0.0.1";
    if (impl_->options.port != 0) error.append(":").append(std::to_string(impl_->options.port));
    return -1;
  }
  impl_->port = port;
  return port;
}

// Blocks while serving, until stop() is called from another thread or a handler; needs a
// successful bind() first.
bool Server::run() { return impl_->http.listen_after_bind(); }

void Server::stop() { impl_->http.stop(); }

const std::string& Server::token() const { return impl_->options.token; }

int Server::port() const { return impl_->port; }

}  // namespace standin::studio
