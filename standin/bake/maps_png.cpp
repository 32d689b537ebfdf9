// Baked maps as PNG files, encoded by the image library's encoder.
#include "standin/bake/maps_png.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "standin/image/image.h"

namespace standin::bake {

// Works byte by byte and replaces rather than drops, so the length stays the same: "Rock: a/b"
// gives "Rock__a_b", and a name of spaces alone gives underscores, not "object".
std::string fileStem(const std::string& objectName) {
  std::string s;
  for (const char c : objectName) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would pass as control
    // characters below 0x20; unsigned, they are kept as they are.
    const unsigned char u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|' || c == ' ';
    s.push_back(bad ? '_' : c);
  }
  // "." and ".." hold no replaced character, but as path parts they mean folders.
  if (s.empty() || s == "." || s == "..") s = "object";
  return s;
}

// Appends to `files` without clearing it; after a failure the maps encoded before the failing one
// are still in it.
std::string encodeMaps(const BakedMaps& maps, const std::string& objectName, int threads,
                       std::vector<MapFile>& files) {
  const std::string stem = fileStem(objectName);
  const int n = maps.size;
  std::vector<std::uint8_t> height16;  // big-endian, as PNG stores 16-bit samples
  height16.reserve(2 * maps.height.size());
  for (const std::uint16_t v : maps.height) {
    // High byte first whatever the machine's byte order: 0x1234 becomes 0x12, 0x34.
    height16.push_back(static_cast<std::uint8_t>(v >> 8));
    height16.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  const struct {
    const char* kind;
    // A reference, so the maps are not copied; height16 has to be filled before the table is used.
    const std::vector<std::uint8_t>& bytes;
    int channels, bitDepth;
  } all[] = {{"basecolor", maps.baseColour, 3, 8},
             {"normal", maps.normal, 3, 8},
             {"occlusion", maps.occlusion, 1, 8},
             {"height", height16, 1, 16}};
  // One map after the other, each on up to `threads` threads: a map of n rows has n / 64 bands.
  for (const auto& m : all) {
    // An empty map was not baked and gets no file, which is not an error.
    if (m.bytes.empty()) continue;
    std::string png;
    if (!image::encodePng(image::PngFormat{n, n, m.channels, m.bitDepth}, m.bytes.data(), m.bytes.size(), threads,
                          png)) {
      return std::string("cannot encode the ") + m.kind + " map of \"" + objectName + "\"";
    }
    files.push_back({m.kind, stem + "_" + m.kind + ".png", std::move(png)});
  }
  return "";
}

StagedMapFiles::StagedMapFiles() = default;
StagedMapFiles::~StagedMapFiles() = default;

// An empty `folder` leaves the bare file name, relative to the working directory.
std::string StagedMapFiles::stage(const std::string& folder, const std::vector<MapFile>& files) {
  for (const MapFile& f : files) {
    const std::string path = folder.empty() ? f.fileName : folder + "/" + f.fileName;
    auto w = std::make_unique<util::AtomicFileWriter>(path);
    if (w->file() == nullptr) return w->error().empty() ? "cannot write " + path : w->error();
    const bool ok = std::fwrite(f.bytes.data(), 1, f.bytes.size(), w->file()) == f.bytes.size();
    // finish() is called after a short write too, and is told of it through `ok`.
    if (!w->finish(ok)) return w->error().empty() ? "cannot write " + path : w->error();
    // Only finished writers are kept, so commit() meets no partly written file.
    writers_.push_back(std::move(w));
  }
  return "";
}

std::string StagedMapFiles::commit() {
  for (auto& w : writers_) {
    if (!w->commit()) return w->error();
  }
  return "";
}

// When staging fails, `staged` goes out of scope uncommitted and no file is renamed.
std::string writeMapFiles(const std::string& folder, const std::vector<MapFile>& files) {
  StagedMapFiles staged;
  if (std::string e = staged.stage(folder, files); !e.empty()) return e;
  return staged.commit();
}

}  // namespace standin::bake
