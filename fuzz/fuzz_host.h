// Shared by the fuzz targets: one quiet stand-in host with the built plug-ins folder loaded, kept
// for the whole run (loading the module per input would measure only the loader).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "standin/plugins/host.h"

namespace korvelin::fuzz {

inline standin::plugins::Host& host() {
  static std::unique_ptr<standin::plugins::Host> h = [] {
    standin::plugins::HostOptions options;
    options.echoLog = false;
    auto made = std::make_unique<standin::plugins::Host>(options);
    std::string error;
    if (!made->loadPlugins(KORVELIN_PLUGIN_DIR, error)) {
      std::fprintf(stderr, "fuzz: cannot load the plug-ins folder: %s\n", error.c_str());
      std::abort();
    }
    return made;
  }();
  return *h;
}

// Stops the run with `what` when `ok` is false: a broken property is a finding, like a crash.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace korvelin::fuzz
