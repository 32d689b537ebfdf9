// noise_gallery: writes the noise gallery as a PNG.
//   noise_gallery [--kind ID] [--seed N] [--tile PX] [--columns N] [--octaves X] [--time T]
//                 [--absolute] -o FILE.png
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin/noise/gallery.h"
#include "standin/noise/noise.h"

namespace {

// Prints the reason and the synopsis to stderr, then hands back exit status 2 so that main can
// return the call directly.
int usage(const char* message) {
  std::fprintf(stderr, "noise_gallery: %s\n", message);
  std::fprintf(stderr,
               "usage: noise_gallery [--kind ID] [--seed N] [--tile PX] [--columns N] [--octaves X] [--time T] "
               "[--absolute] -o FILE.png\n");
  return 2;
}

// Succeeds only if the whole text is one decimal number: "12px" and "" fail, and `out` then keeps
// its old value.
bool parseInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The bounds are symmetric, so -2147483648 is refused although an int could hold it.
  if (end == text || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  out = static_cast<int>(v);
  return true;
}

// Unlike parseInt, this writes `out` even on failure, so callers use it only after a true result.
// "nan" and "inf" parse; the noise code turns a NaN octave count into 1 and a non-finite time into
// 0.
bool parseDouble(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  standin::noise::GalleryOptions options;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    int iv = 0;
    double dv = 0.0;
    // Tested before hasValue because this flag takes no value and may come last.
    if (arg == "--absolute") {
      options.absolute = true;
    } else if (!hasValue) {
      return usage(("missing value after " + arg).c_str());
    } else if (arg == "-o" || arg == "--output") {
      // ++i consumes the value, so "--seed -5" reads -5 as the seed, not as an option. A repeated
      // option overwrites the earlier one.
      output = argv[++i];
    } else if (arg == "--kind") {
      if (!parseInt(argv[++i], iv)) return usage("--kind needs an integer id");
      // Ids 18 and 34 stop here; renderGallery would return an empty image for them.
      if (!standin::noise::galleryHasKind(iv)) return usage(("no noise kind has id " + std::to_string(iv)).c_str());
      options.kind = iv;
    } else if (arg == "--seed") {
      if (!parseInt(argv[++i], iv)) return usage("--seed needs an integer");
      options.seed = iv;
    } else if (arg == "--tile") {
      if (!parseInt(argv[++i], iv)) return usage("--tile needs an integer pixel size");
      // Range handling is left to renderGallery: 5 becomes 16, while 0 or less selects the default
      // size.
      options.tileSize = iv;
    } else if (arg == "--columns") {
      if (!parseInt(argv[++i], iv)) return usage("--columns needs an integer");
      options.columns = iv;
    } else if (arg == "--octaves") {
      if (!parseDouble(argv[++i], dv)) return usage("--octaves needs a number");
      options.octaves = dv;
    } else if (arg == "--time") {
      if (!parseDouble(argv[++i], dv)) return usage("--time needs a number");
      options.time = dv;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (output.empty()) return usage("no output file (-o FILE.png)");
  const std::string error = standin::image::writePng(output, standin::noise::renderGallery(options));
  // An empty string from writePng means success; a failure exits with 1, distinct from the 2 of a
  // usage error.
  if (!error.empty()) {
    std::fprintf(stderr, "noise_gallery: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
