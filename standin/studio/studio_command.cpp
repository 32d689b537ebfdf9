// korvelin studio [SCENE] --out DIR [--port N] [--web DIR]: the studio, a local web page that holds
// one scene (or the default rock) and shows the generator's controls and the rock as they change.
// It listens on 127.0.0.1 only, prints the address with its token and opens nothing by itself;
// it saves and exports into DIR only. Ctrl-C stops it.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "standin/cli/commands.h"
#include "standin/studio/server.h"
#include "standin/studio/session.h"

#ifndef KORVELIN_STUDIO_WEB_DIR
#define KORVELIN_STUDIO_WEB_DIR ""
#endif

namespace standin::cli {

Command addStudioCommand(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string scene;
    std::string out;
    int port = 0;
    std::string web = KORVELIN_STUDIO_WEB_DIR;
  };
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand("studio", "Shape a rock live in the browser: a local web page on 127.0.0.1");
  sub->add_option("scene", options->scene, "Scene file (default: a new rock, a cube under a Korvelin Maker)");
  sub->add_option("--out", options->out, "The folder the page saves and exports into (made when missing)")->required();
  sub->add_option("--port", options->port, "The port to listen on (default: a free one)")->check(CLI::Range(0, 65535));
  sub->add_option("--web", options->web, "The page's files (default: the repository's web folder)");
  return {sub, [&common, options]() -> int {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(options->web) / "index.html", ec)) {
      message("the studio's page is not in \"" + options->web + "\" (--web names the folder that holds index.html)");
      return 2;
    }
    if (!fs::is_regular_file(fs::path(options->web) / "node_modules/three/build/three.module.js", ec)) {
      message("the page's libraries are missing in \"" + options->web + "/node_modules\": run scripts/install-deps.sh");
      return 2;
    }
    fs::create_directories(options->out, ec);
    if (!fs::is_directory(options->out, ec)) {
      message("cannot make the output folder \"" + options->out + "\"");
      return 2;
    }
    // Ctrl-C and termination are taken by one thread that stops the server; every other thread
    // (the worker, the server's pool) starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    studio::SessionOptions sessionOptions;
    sessionOptions.plugins = common.plugins;
    sessionOptions.scene = options->scene;
    sessionOptions.outDir = options->out;
    sessionOptions.echoLog = !common.quiet;
    sessionOptions.memoryBudget = common.memoryBudget;
    sessionOptions.korvelin = fs::read_symlink("/proc/self/exe", ec).string();
    std::string error;
    std::unique_ptr<studio::Session> session = studio::Session::open(sessionOptions, error);
    if (!session) {
      message(error);
      return 2;
    }
    studio::ServerOptions serverOptions;
    serverOptions.port = options->port;
    serverOptions.webDir = options->web;
    studio::Server server(*session, serverOptions);
    const int port = server.bind(error);
    if (port < 0) {
      message(error);
      return 1;
    }
    std::printf("Korvelin Studio: http://127.0.0.1:%d/?token=%s\n", port, server.token().c_str());
    std::printf("Open that address in a browser on this machine; Ctrl-C stops the studio.\n");
    std::fflush(stdout);
    std::thread stopper([&server, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      server.stop();
    });
    const bool served = server.run();
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper when the server ended first
    stopper.join();
    return served ? 0 : 1;
  }};
}

}  // namespace standin::cli
