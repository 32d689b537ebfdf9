// The one adapter over zlib: the PNG encoder.
//
// Rows are filtered and deflated in bands (see PngEncoder in image.h); a band is encoded as soon as
// its rows and the last row above it are in, on the thread that added the last of them, or at
// finish() on a bounded number of threads. The file is one IHDR, one IDAT holding the joined
// stream, and IEND.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "standin/image/image.h"
#include "standin/util/cores.h"
#include "standin/util/file.h"

namespace standin::image {

namespace {

constexpr int kMaxThreads = 16;

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters `row` of `n` bytes (`above` is the row before it, or zeros; `bpp` bytes a pixel, at
// least 1) into out[0] (the filter type) and out[1..n], choosing the filter with the smallest sum
// of |byte as signed|.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::size_t bpp, std::uint8_t* out,
               std::vector<std::uint8_t>& scratch) {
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
  bool claimed = false;  // a thread has taken it (guarded by the encoder's mutex)
  bool ok = false;
};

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

// The two bytes that open a zlib stream: deflate with a 32 KiB window, the level's class (fastest,
// fast, default, smallest: only informative) and the check bits that make them a multiple of 31.
std::string zlibHeader(int level) {
  const int cmf = 0x78;
  const int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  int flg = levelClass << 6;
  flg += (31 - (cmf * 256 + flg) % 31) % 31;
  return {static_cast<char>(cmf), static_cast<char>(flg)};
}

int resolveThreads(int threads) {
  return threads > 0 ? threads : util::usableCores();
}

// The rows (owned, or borrowed from the caller of encodePng) and the bands made of them.
struct EncoderState {
  PngFormat format;
  bool valid = false;
  std::size_t rowLength = 0;
  const std::uint8_t* data = nullptr;
  // Left uninitialised: a row is read only once it was added (finish() fails for a row missing),
  // so its pages are first touched by the thread that adds it, not all at once by the constructor.
  std::unique_ptr<std::uint8_t[]> owned;

  std::mutex mutex;  // guards what follows, and hands the rows' bytes from addRows to the band's thread
  std::vector<char> rowIn;
  std::vector<int> rowsIn;  // per band
  std::vector<Band> bands;
  bool failed = false;
  std::atomic<int> early{0};

  explicit EncoderState(const PngFormat& f) : format(f), valid(f.valid()) {
    if (!valid) return;
    rowLength = f.rowBytes();
    const int bandCount = (f.height + PngEncoder::kRowsPerBand - 1) / PngEncoder::kRowsPerBand;
    rowIn.assign(static_cast<std::size_t>(f.height), 0);
    rowsIn.assign(static_cast<std::size_t>(bandCount), 0);
    bands.resize(static_cast<std::size_t>(bandCount));
  }

  int bandRows(int b) const {
    return std::min(PngEncoder::kRowsPerBand, format.height - b * PngEncoder::kRowsPerBand);
  }
  // With the mutex held: whether band b can be encoded now (its rows and the row above it are in).
  bool ready(int b) const {
    const std::size_t i = static_cast<std::size_t>(b);
    return !bands[i].claimed && rowsIn[i] == bandRows(b) &&
           (b == 0 || rowIn[static_cast<std::size_t>(b * PngEncoder::kRowsPerBand - 1)]);
  }

  void encode(int b) {
    const int y0 = b * PngEncoder::kRowsPerBand, y1 = y0 + bandRows(b);
    Band& band = bands[static_cast<std::size_t>(b)];
    const std::size_t n = rowLength;
    const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(format.channels * format.bitDepth / 8));
    std::vector<std::uint8_t> zeros, filtered((n + 1) * static_cast<std::size_t>(y1 - y0)), scratch;
    const std::uint8_t* above = nullptr;
    if (y0 > 0) {
      above = data + n * static_cast<std::size_t>(y0 - 1);
    } else {
      zeros.assign(n, 0);
      above = zeros.data();
    }
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = data + n * static_cast<std::size_t>(y);
      filterRow(row, above, n, bpp, filtered.data() + (n + 1) * static_cast<std::size_t>(y - y0), scratch);
      above = row;
    }
    band.length = filtered.size();
    band.adler = adler32(adler32(0L, Z_NULL, 0), filtered.data(), static_cast<uInt>(filtered.size()));

    const bool last = b + 1 == static_cast<int>(bands.size());
    z_stream z{};
    if (deflateInit2(&z, format.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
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

  // Marks rows y0 .. y1 − 1 as in and gives the bands that became ready, claimed.
  std::vector<int> arrive(int y0, int y1) {
    std::vector<int> claimed;
    const std::lock_guard<std::mutex> lock(mutex);
    for (int y = y0; y < y1; ++y) {
      char& in = rowIn[static_cast<std::size_t>(y)];
      if (in) failed = true;
      in = 1;
      ++rowsIn[static_cast<std::size_t>(y / PngEncoder::kRowsPerBand)];
    }
    // The bands these rows touch, and the one below them (its first row looks at their last).
    const int last = std::min(static_cast<int>(bands.size()) - 1, (y1 - 1) / PngEncoder::kRowsPerBand + 1);
    for (int b = y0 / PngEncoder::kRowsPerBand; b <= last; ++b) {
      if (!ready(b)) continue;
      bands[static_cast<std::size_t>(b)].claimed = true;
      claimed.push_back(b);
    }
    return claimed;
  }

  bool finish(int threads, std::string& png) {
    if (!valid) return false;
    std::vector<int> left;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (failed) return false;
      for (const char in : rowIn) {
        if (!in) return false;
      }
      for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
        if (bands[static_cast<std::size_t>(b)].claimed) continue;
        bands[static_cast<std::size_t>(b)].claimed = true;
        left.push_back(b);
      }
    }
    const int count = static_cast<int>(left.size());
    const int pool = std::min({count, kMaxThreads, resolveThreads(threads)});
    std::atomic<int> next{0};
    const auto work = [&] {
      for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) encode(left[static_cast<std::size_t>(i)]);
    };
    {
      std::vector<std::thread> helpers;
      try {
        for (int t = 1; t < pool; ++t) helpers.emplace_back(work);
      } catch (const std::system_error&) {
        // No further thread could be started: the ones running take the bands left.
      }
      work();
      for (std::thread& h : helpers) h.join();
    }

    std::string stream = zlibHeader(format.level);
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const Band& band : bands) {
      if (!band.ok) return false;
      stream += band.blocks;
      adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    appendUint32(stream, static_cast<std::uint32_t>(adler));

    std::string header;
    appendUint32(header, static_cast<std::uint32_t>(format.width));
    appendUint32(header, static_cast<std::uint32_t>(format.height));
    // Colour types: 0 grey, 4 grey and alpha, 2 RGB, 6 RGBA.
    static constexpr char kColourType[5] = {0, 0, 4, 2, 6};
    header.push_back(static_cast<char>(format.bitDepth));
    header.push_back(kColourType[format.channels]);
    header.append(3, '\0');  // deflate, adaptive filters, no interlace
    png.assign("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", {});
    return true;
  }
};

}  // namespace

bool PngFormat::valid() const {
  // 2^31 − 1 is PNG's limit; the band's filtered bytes must also fit zlib's 32-bit lengths.
  return width > 0 && height > 0 && width <= 1 << 24 && height <= 1 << 24 && channels >= 1 && channels <= 4 &&
         (bitDepth == 8 || bitDepth == 16) && level >= 1 && level <= 9 &&
         (rowBytes() + 1) * static_cast<std::size_t>(PngEncoder::kRowsPerBand) < (std::size_t{1} << 31);
}

std::size_t PngFormat::rowBytes() const {
  return static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, channels)) *
         static_cast<std::size_t>(bitDepth / 8);
}

struct PngEncoder::State : EncoderState {
  using EncoderState::EncoderState;
};

PngEncoder::PngEncoder(const PngFormat& format) : state_(std::make_unique<State>(format)) {
  if (!state_->valid) return;
  state_->owned.reset(new std::uint8_t[state_->rowLength * static_cast<std::size_t>(format.height)]);
  state_->data = state_->owned.get();
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::addRows(int y0, int count, const std::uint8_t* rows, bool encodeNow) {
  State& s = *state_;
  if (!s.valid) return;
  if (y0 < 0 || count < 0 || count > s.format.height - y0 || (count > 0 && rows == nullptr)) {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.failed = true;
    return;
  }
  if (count == 0) return;
  std::memcpy(s.owned.get() + s.rowLength * static_cast<std::size_t>(y0), rows,
              s.rowLength * static_cast<std::size_t>(count));
  const std::vector<int> claimed = s.arrive(y0, y0 + count);
  if (!encodeNow) {
    // Handed back: finish() encodes them with the rest.
    const std::lock_guard<std::mutex> lock(s.mutex);
    for (const int b : claimed) s.bands[static_cast<std::size_t>(b)].claimed = false;
    return;
  }
  for (const int b : claimed) s.encode(b);
  s.early.fetch_add(static_cast<int>(claimed.size()), std::memory_order_relaxed);
}

bool PngEncoder::finish(int threads, std::string& png) { return state_->finish(threads, png); }

int PngEncoder::bandsEncodedEarly() const { return state_->early.load(std::memory_order_relaxed); }

bool encodePng(const PngFormat& format, const std::uint8_t* rows, std::size_t bytes, int threads, std::string& png) {
  EncoderState s(format);
  if (!s.valid || rows == nullptr || bytes != s.rowLength * static_cast<std::size_t>(format.height)) return false;
  s.data = rows;
  std::fill(s.rowIn.begin(), s.rowIn.end(), 1);
  for (int b = 0; b < static_cast<int>(s.bands.size()); ++b) s.rowsIn[static_cast<std::size_t>(b)] = s.bandRows(b);
  return s.finish(threads, png);
}

bool encodePng(const Image& image, std::string& png, int threads, int level) {
  const std::vector<std::uint8_t> rgb = image.toRgb8();
  return encodePng(PngFormat{image.width(), image.height(), 3, 8, level}, rgb.data(), rgb.size(), threads, png);
}

std::string writePng(const std::string& path, const Image& image, int threads, int level) {
  if (image.width() <= 0 || image.height() <= 0) return path + ": cannot write an empty image";
  std::string encoded;
  if (!encodePng(image, encoded, threads, level)) return path + ": the PNG encoder failed";
  return util::writeFileAtomically(path, encoded);
}

}  // namespace standin::image
