// korvelin noise: a labelled gallery of the host's noise kinds (or one kind alone), each tile a
// slice of the 3D noise as the rock generator samples it, so that an artist can choose by eye.
#include <cstdio>
#include <memory>
#include <optional>

#include "standin/cli/commands.h"
#include "standin/image/image.h"
#include "standin/noise/gallery.h"
#include "standin/noise/noise.h"
#include "standin/util/printable.h"

namespace standin::cli {

Command addNoiseCommand(CLI::App& app, const CommonOptions&) {
  struct Options {
    std::optional<int32_t> kind;
    std::string output = "noise-gallery.png";
    int32_t seed = 1;
    int tile = 0;
    int columns = 8;
  };
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand("noise", "Draw a labelled gallery of every noise kind, or of one kind alone");
  sub->add_option("--kind", options->kind,
                  "One noise kind alone, by id (1 to 33, 400 Ridged Multifractal, 500 Simple Noise)");
  sub->add_option("-o,--output", options->output, "The PNG file to write")->capture_default_str();
  sub->add_option("--seed", options->seed, "Seed of the noise generator")->capture_default_str();
  // Out-of-range values are refused, not quietly replaced by the gallery's own limits.
  sub->add_option("--tile", options->tile, "Pixels per tile side, 16 to 2048 (default 160, one kind 512)")
      ->check(CLI::Range(16, 2048));
  sub->add_option("--columns", options->columns, "Tiles per row, 1 to 32")
      ->capture_default_str()
      ->check(CLI::Range(1, 32));
  return {sub, [options]() -> int {
    if (options->kind && !noise::galleryHasKind(*options->kind)) {
      message("there is no noise kind " + std::to_string(*options->kind) +
              " (the kinds are 1 to 33, without 18, and 400 and 500)");
      return 2;
    }
    noise::GalleryOptions g;
    g.kind = options->kind;
    g.seed = options->seed;
    g.tileSize = options->tile;
    g.columns = options->columns;
    const image::Image picture = noise::renderGallery(g);
    if (const std::string e = image::writePng(options->output, picture); !e.empty()) {
      message(e);
      return 1;
    }
    std::fprintf(stderr, "korvelin: wrote %s (%dx%d)\n", util::printable(options->output).c_str(), picture.width(),
                 picture.height());
    return 0;
  }};
}

}  // namespace standin::cli
