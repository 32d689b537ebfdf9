// The only view of zlib in the baker: PNG chunks with their CRCs, the image data one deflate stream.
#include "standin/bake/maps_png.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <thread>


namespace standin::bake {
namespace {

void put32(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v >> 24));
  s.push_back(static_cast<char>(v >> 16));
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put32(png, static_cast<std::uint32_t>(
                 crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// `raw` holds the rows, each led by its filter byte (0, none).
bool finishPng(const std::string& raw, int width, int height, int bitDepth, int colourType, std::string& png) {
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  png.assign("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.push_back(static_cast<char>(bitDepth));
  header.push_back(static_cast<char>(colourType));
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return true;
}

}  // namespace

bool encodePng8(const std::vector<std::uint8_t>& pixels, int width, int height, int channels, std::string& png) {
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  if (width <= 0 || height <= 0 || pixels.size() != row * static_cast<std::size_t>(height)) return false;
  std::string raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The Sub filter: each byte less the one a pixel to the left, which maps hold in long runs.
    raw.push_back('\1');
    const std::uint8_t* r = pixels.data() + row * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < row; ++i) {
      raw.push_back(static_cast<char>(i < static_cast<std::size_t>(channels) ? r[i] : r[i] - r[i - channels]));
    }
  }
  return finishPng(raw, width, height, 8, channels == 1 ? 0 : 2, png);
}

bool encodePng16(const std::vector<std::uint16_t>& pixels, int width, int height, std::string& png) {
  const std::size_t row = static_cast<std::size_t>(width);
  if (width <= 0 || height <= 0 || pixels.size() != row * static_cast<std::size_t>(height)) return false;
  std::string raw;
  raw.reserve((2 * row + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    for (std::size_t x = 0; x < row; ++x) {
      const std::uint16_t v = pixels[row * static_cast<std::size_t>(y) + x];
      raw.push_back(static_cast<char>(v >> 8));
      raw.push_back(static_cast<char>(v & 0xFF));
    }
  }
  return finishPng(raw, width, height, 16, 0, png);
}

std::string fileStem(const std::string& objectName) {
  std::string s;
  for (const char c : objectName) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|' || c == ' ';
    s.push_back(bad ? '_' : c);
  }
  if (s.empty() || s == "." || s == "..") s = "object";
  return s;
}

std::string encodeMaps(const BakedMaps& maps, const std::string& objectName, std::vector<MapFile>& files) {
  const std::string stem = fileStem(objectName);
  const int n = maps.size;
  struct Map {
    std::string kind;
    bool wanted;
    std::string png;
    bool ok = false;
  };
  Map all[] = {{"basecolor", true, {}}, {"normal", true, {}}, {"occlusion", !maps.occlusion.empty(), {}},
               {"height", !maps.height.empty(), {}}};
  // Each map is compressed on a thread of its own; the bytes do not depend on that.
  std::vector<std::thread> workers;
  for (Map& m : all) {
    if (!m.wanted) continue;
    workers.emplace_back([&maps, &m, n] {
      m.ok = m.kind == "basecolor"   ? encodePng8(maps.baseColour, n, n, 3, m.png)
             : m.kind == "normal"    ? encodePng8(maps.normal, n, n, 3, m.png)
             : m.kind == "occlusion" ? encodePng8(maps.occlusion, n, n, 1, m.png)
                                     : encodePng16(maps.height, n, n, m.png);
    });
  }
  for (std::thread& w : workers) w.join();
  for (Map& m : all) {
    if (!m.wanted) continue;
    if (!m.ok) return "cannot encode the " + m.kind + " map of \"" + objectName + "\"";
    files.push_back({m.kind, stem + "_" + m.kind + ".png", std::move(m.png)});
  }
  return "";
}

StagedMapFiles::StagedMapFiles() = default;
StagedMapFiles::~StagedMapFiles() = default;

std::string StagedMapFiles::stage(const std::string& folder, const std::vector<MapFile>& files) {
  for (const MapFile& f : files) {
    const std::string path = folder.empty() ? f.fileName : folder + "/" + f.fileName;
    auto w = std::make_unique<util::AtomicFileWriter>(path);
    if (w->file() == nullptr) return w->error().empty() ? "cannot write " + path : w->error();
    const bool ok = std::fwrite(f.bytes.data(), 1, f.bytes.size(), w->file()) == f.bytes.size();
    if (!w->finish(ok)) return w->error().empty() ? "cannot write " + path : w->error();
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

std::string writeMapFiles(const std::string& folder, const std::vector<MapFile>& files) {
  StagedMapFiles staged;
  if (std::string e = staged.stage(folder, files); !e.empty()) return e;
  return staged.commit();
}

}  // namespace standin::bake
