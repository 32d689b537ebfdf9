// The one adapter over zlib: the PNG encoder.
//
// An 8-bit RGB PNG, encoded on several threads. The rows are cut into bands; each band's thread
// converts its rows to bytes, filters each row (of the five PNG filters, the one whose output has
// the smallest sum of absolute values as signed bytes, a row's first filter looking at the last row
// of the band before it) and deflates the band as a raw stream ended by a sync flush (the last band
// ends the stream). The bands' streams joined in order make one valid zlib stream: a two-byte
// header, the blocks, and the Adler-32 of all the filtered bytes, combined from the bands' own. The
// file's bytes therefore depend on the number of bands, which depends only on the image's height;
// its pixels never do.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "standin/image/image.h"
#include "standin/util/file.h"
#include "standin/util/cores.h"

namespace standin::image {

namespace {

constexpr int kRowsPerBand = 64;  // about 150 KB of filtered bytes per band at 800 pixels a row
constexpr int kMaxThreads = 16;

// The row's bytes (R, G, B per pixel).
void rowBytes(const Image& image, int y, std::uint8_t* out) {
  for (int x = 0; x < image.width(); ++x) {
    const Rgb& p = image.at(x, y);
    *out++ = toByte(p.r);
    *out++ = toByte(p.g);
    *out++ = toByte(p.b);
  }
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters `row` (`above` is the row before it, or zeros) into out[0] (the filter type) and
// out[1..n], choosing the filter with the smallest sum of |byte as signed|.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::uint8_t* out,
               std::vector<std::uint8_t>& scratch) {
  constexpr std::size_t bpp = 3;
  scratch.resize(5 * n);
  long best = -1;
  int bestType = 0;
  std::uint8_t* f = scratch.data();
  // The first pixel has no left neighbour (a = c = 0).
  for (std::size_t i = 0; i < n; ++i) f[i] = row[i];
  for (std::size_t i = 0; i < n; ++i) f[n + i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
  for (std::size_t i = 0; i < n; ++i) f[2 * n + i] = static_cast<std::uint8_t>(row[i] - above[i]);
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    f[3 * n + i] = static_cast<std::uint8_t>(row[i] - (a + above[i]) / 2);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? above[i - bpp] : 0;
    f[4 * n + i] = static_cast<std::uint8_t>(row[i] - paeth(a, above[i], c));
  }
  for (int type = 0; type < 5; ++type) {
    long cost = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t v = f[static_cast<std::size_t>(type) * n + i];
      cost += v < 128 ? v : 256 - v;
    }
    if (best < 0 || cost < best) {
      best = cost;
      bestType = type;
    }
  }
  out[0] = static_cast<std::uint8_t>(bestType);
  std::copy_n(scratch.data() + static_cast<std::size_t>(bestType) * n, n, out + 1);
}

// One band's result: its deflated blocks, the Adler-32 and length of its filtered bytes.
struct Band {
  std::string blocks;
  uLong adler = 0;
  std::size_t length = 0;
  bool ok = false;
};

void encodeBand(const Image& image, int y0, int y1, bool last, Band& band) {
  const std::size_t n = static_cast<std::size_t>(image.width()) * 3;
  std::vector<std::uint8_t> above(n, 0), row(n), filtered((n + 1) * static_cast<std::size_t>(y1 - y0)), scratch;
  if (y0 > 0) rowBytes(image, y0 - 1, above.data());
  for (int y = y0; y < y1; ++y) {
    rowBytes(image, y, row.data());
    filterRow(row.data(), above.data(), n, filtered.data() + (n + 1) * static_cast<std::size_t>(y - y0), scratch);
    std::swap(row, above);
  }
  band.length = filtered.size();
  band.adler = adler32(adler32(0L, Z_NULL, 0), filtered.data(), static_cast<uInt>(filtered.size()));

  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  band.blocks.resize(deflateBound(&z, static_cast<uLong>(filtered.size())) + 16);
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = reinterpret_cast<Bytef*>(band.blocks.data());
  z.avail_out = static_cast<uInt>(band.blocks.size());
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0);
  band.blocks.resize(band.blocks.size() - z.avail_out);
  deflateEnd(&z);
}

void appendUint32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendUint32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  appendUint32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool encodePng(const Image& image, std::string& png) {
  if (image.width() <= 0 || image.height() <= 0) return false;
  const int bandCount = (image.height() + kRowsPerBand - 1) / kRowsPerBand;
  std::vector<Band> bands(static_cast<std::size_t>(bandCount));
  auto encode = [&](int b) {
    const int y0 = b * kRowsPerBand, y1 = std::min(y0 + kRowsPerBand, image.height());
    encodeBand(image, y0, y1, b == bandCount - 1, bands[static_cast<std::size_t>(b)]);
  };
  const int threads = std::min({bandCount, kMaxThreads, util::usableCores()});
  if (threads <= 1) {
    for (int b = 0; b < bandCount; ++b) encode(b);
  } else {
    // Bands go to the threads in turn; each thread writes only its own bands.
    std::vector<std::thread> pool;
    try {
      for (int t = 1; t < threads; ++t) {
        pool.emplace_back([&, t] {
          for (int b = t; b < bandCount; b += threads) encode(b);
        });
      }
    } catch (...) {
      // No further thread could be started: the calling thread takes their bands too.
    }
    const int started = static_cast<int>(pool.size()) + 1;
    for (int b = 0; b < bandCount; b += threads) encode(b);
    for (int t = started; t < threads; ++t) {
      for (int b = t; b < bandCount; b += threads) encode(b);
    }
    for (std::thread& th : pool) th.join();
  }

  std::string stream = {'\x78', '\x9c'};  // deflate, 32 KiB window, default level
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const Band& band : bands) {
    if (!band.ok) return false;
    stream += band.blocks;
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
  }
  appendUint32(stream, static_cast<std::uint32_t>(adler));

  std::string header;
  appendUint32(header, static_cast<std::uint32_t>(image.width()));
  appendUint32(header, static_cast<std::uint32_t>(image.height()));
  header += {'\x08', '\x02', '\x00', '\x00', '\x00'};  // 8 bits, RGB, deflate, adaptive filters, no interlace
  png.assign("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", stream);
  appendChunk(png, "IEND", {});
  return true;
}

std::string writePng(const std::string& path, const Image& image) {
  if (image.width() <= 0 || image.height() <= 0) return path + ": cannot write an empty image";
  std::string encoded;
  if (!encodePng(image, encoded)) return path + ": the PNG encoder failed";
  return util::writeFileAtomically(path, encoded);
}

}  // namespace standin::image
