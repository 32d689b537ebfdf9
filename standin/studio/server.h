// The studio's web server: the page's static files and the session's requests over HTTP on the
// loopback interface (the one file that uses cpp-httplib).
//
// Every request must carry the token the server was started with, so that another page in the
// same browser (or another local program) cannot drive it: the page's own files take it as
// `?token=` (the first page load, which also sets it as a same-site cookie for the files that page
// loads), the API only as the `X-Korvelin-Token` header, which a page of another origin cannot send
// without a cross-origin check this server never grants. The Host header must name the loopback
// address and this port (no DNS rebinding). Bodies are JSON of at most 64 KiB.
//
// API (JSON answers; errors as {"error": text} with a 4xx status):
//   GET  /api/state                  scene, output folder, revision, formats, last build
//   GET  /api/tree                   objects and materials
//   GET  /api/controls?node=ID       the node's controls
//   POST /api/set     {node, id, value}
//   POST /api/press   {node, id}
//   GET  /api/mesh?revision=R        the newest mesh at or past R as GLB (model/gltf-binary) with
//                                    X-Korvelin-Revision and X-Korvelin-Build-Ms; 422 with the reason
//                                    when the build gave no mesh
//   GET  /api/log?from=N             log lines
//   POST /api/save    {name}         the scene into the output folder
//   POST /api/export  {name}         the mesh into the output folder
//   GET  /api/render?width=W&height=H   the preview render, PNG
#pragma once

#include <memory>
#include <string>

#include "standin/studio/session.h"

namespace standin::studio {

struct ServerOptions {
  int port = 0;        // 0: a free port
  std::string webDir;  // the page's files (and node_modules/three beside them)
  std::string token;   // empty: a new random one
};

// A new random token: 32 hex digits from the system's random source.
std::string newToken();

class Server {
 public:
  Server(Session& session, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 at the port asked for. The port bound, or -1 with a message in `error`.
  int bind(std::string& error);
  // Serves until stop(); false when it could not listen.
  bool run();
  // Stops run() from any thread.
  void stop();
  const std::string& token() const;
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin::studio
