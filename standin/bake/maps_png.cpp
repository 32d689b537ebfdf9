// The only view of zlib in the baker: PNG chunks with their CRCs, the image data one zlib stream
// deflated in bands of rows on several threads.
#include "standin/bake/maps_png.h"
#include "standin/util/cores.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>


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

// One band of rows deflated as a raw stream ended by a sync flush (the last band ends the stream),
// with the Adler-32 and length of its bytes.
struct Band {
  std::string blocks;
  uLong adler = 0;
  std::size_t length = 0;
  bool ok = false;
};

void deflateBand(const std::string& raw, bool last, Band& band) {
  const char* bytes = raw.data();
  const std::size_t length = raw.size();
  band.length = length;
  band.adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(length));
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  band.blocks.resize(deflateBound(&z, static_cast<uLong>(length)) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
  z.avail_in = static_cast<uInt>(length);
  z.next_out = reinterpret_cast<Bytef*>(band.blocks.data());
  z.avail_out = static_cast<uInt>(band.blocks.size());
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0);
  band.blocks.resize(band.blocks.size() - z.avail_out);
  deflateEnd(&z);
}

// `fillRow(y, out)` writes row y's `rowLength` bytes, its filter byte first. The rows are filtered
// and deflated in bands of kRowsPerBand on several threads; the bands' streams joined in order make one zlib stream (a
// two-byte header, the blocks, the Adler-32 of all the bytes combined from the bands' own). The
// bands depend only on the image's height, so the file's bytes never depend on the threads.
constexpr int kRowsPerBand = 64;
constexpr int kMaxThreads = 16;

bool finishPng(std::size_t rowLength, const std::function<void(int, char*)>& fillRow, int width, int height,
               int bitDepth, int colourType, std::string& png) {
  const int bandCount = (height + kRowsPerBand - 1) / kRowsPerBand;
  std::vector<Band> bands(static_cast<std::size_t>(bandCount));
  const auto encode = [&](int b) {
    const std::size_t y0 = static_cast<std::size_t>(b) * kRowsPerBand;
    const std::size_t y1 = std::min(y0 + kRowsPerBand, static_cast<std::size_t>(height));
    std::string raw((y1 - y0) * rowLength, '\0');
    for (std::size_t y = y0; y < y1; ++y) fillRow(static_cast<int>(y), raw.data() + (y - y0) * rowLength);
    deflateBand(raw, b == bandCount - 1, bands[static_cast<std::size_t>(b)]);
  };
  const int threads =
      std::min({bandCount, kMaxThreads, util::usableCores()});
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int b = next.fetch_add(1); b < bandCount; b = next.fetch_add(1)) encode(b);
  };
  {
    std::vector<std::thread> pool;
    try {
      for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads: the bands left are taken by this one.
    }
    work();
    for (std::thread& t : pool) t.join();
  }
  std::string packed;
  packed.push_back('\x78');
  packed.push_back('\x9c');  // deflate, 32 KB window, default level
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const Band& b : bands) {
    if (!b.ok) return false;
    packed += b.blocks;
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
  }
  put32(packed, static_cast<std::uint32_t>(adler));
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
  const auto fillRow = [&](int y, char* out) {
    // The Sub filter: each byte less the one a pixel to the left, which maps hold in long runs.
    *out++ = '\1';
    const std::uint8_t* r = pixels.data() + row * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < row; ++i) {
      out[i] = static_cast<char>(i < static_cast<std::size_t>(channels) ? r[i] : r[i] - r[i - channels]);
    }
  };
  return finishPng(row + 1, fillRow, width, height, 8, channels == 1 ? 0 : 2, png);
}

bool encodePng16(const std::vector<std::uint16_t>& pixels, int width, int height, std::string& png) {
  const std::size_t row = static_cast<std::size_t>(width);
  if (width <= 0 || height <= 0 || pixels.size() != row * static_cast<std::size_t>(height)) return false;
  const auto fillRow = [&](int y, char* out) {
    *out++ = '\0';
    for (std::size_t x = 0; x < row; ++x) {
      const std::uint16_t v = pixels[row * static_cast<std::size_t>(y) + x];
      *out++ = static_cast<char>(v >> 8);
      *out++ = static_cast<char>(v & 0xFF);
    }
  };
  return finishPng(2 * row + 1, fillRow, width, height, 16, 0, png);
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
