// Private to standin/io: what the mesh writers share (the output they stream into, the vertex
// split, binary and number formatting), and the writers that live in their own adapter files.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/io/mesh_export.h"

namespace standin::io::detail {

// Where an encoder writes: a buffer that is handed to a file whenever it passes a megabyte (so a
// file is streamed, not built whole in memory), or kept whole when there is no file.
class Output {
 public:
  explicit Output(std::FILE* file = nullptr) : file_(file) {}
  std::string& buffer() { return buffer_; }
  // Hands the buffer to the file once it is large enough; call after each appended element.
  void spill() {
    if (file_ != nullptr && buffer_.size() >= kSpillBytes) flush();
  }
  // Writes out whatever is buffered (nothing without a file). False once any write failed.
  bool flush();
  // Appends `text`: with a file and from kDirectBytes on, written straight out after the buffer
  // (no copy into it).
  void write(std::string_view text);
  bool ok() const { return ok_; }
  // Bytes written so far, buffered ones included.
  std::uint64_t size() const { return flushed_ + buffer_.size(); }
  // The whole output when there is no file.
  std::string take() { return std::move(buffer_); }

 private:
  // Hands `text` to the file and, on Linux, every kStartWritingBytes has the system start writing
  // it to the disk.
  void toFile(std::string_view text);
  static constexpr std::size_t kSpillBytes = std::size_t{1} << 20, kDirectBytes = std::size_t{16} << 10;
  static constexpr std::uint64_t kStartWritingBytes = std::uint64_t{8} << 20;
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t flushed_ = 0, started_ = 0;
  bool ok_ = true;
};

// How many threads the writers format and copy on: options.threads, or (0) one on a single core,
// else twice the cores this process may run on, at most 8. What is written never depends on it.
std::size_t writerThreads(const MeshExportOptions& options);

// Appends the text of elements [0, count) to `out` in order: format(at, i) writes element i's
// text at `at` (at most `elementBytes`, the longest one element writes) and returns its end.
// Elements go in chunks of kParallelChunk. Large counts are formatted on `threads` threads while
// the calling thread writes the chunks out in order as each is done, so formatting and writing
// overlap: each thread takes the next chunk not yet taken (a thread slowed by a busy core takes
// fewer) into a ring of 4 chunk buffers per thread, waiting only when the ring is full, i.e. when
// the chunk that many places back is not yet written. `format` must only read shared data.
inline constexpr std::size_t kParallelChunk = 4096;
template <class Format>
void appendInParallel(Output& out, std::size_t count, std::size_t threads, std::size_t elementBytes,
                      const Format& format) {
  constexpr std::size_t kChunk = kParallelChunk;
  if (count == 0) return;
  if (count < 16 * kChunk) threads = 1;
  if (threads <= 1) {
    const std::unique_ptr<char[]> text(new char[std::min(count, kChunk) * elementBytes]);
    for (std::size_t begin = 0; begin < count; begin += kChunk) {
      char* at = text.get();
      for (std::size_t i = begin, end = std::min(count, begin + kChunk); i < end; ++i) at = format(at, i);
      out.write(std::string_view(text.get(), static_cast<std::size_t>(at - text.get())));
    }
    return;
  }
  struct Slot {
    std::unique_ptr<char[]> text;       // made by the first thread to use the slot
    std::size_t length = 0;             // of the chunk in it, once ready
    std::atomic<std::size_t> ready{0};  // 1 + the chunk whose text is in it
  };
  const std::size_t chunks = (count + kChunk - 1) / kChunk, slots = std::min(chunks, 4 * threads);
  std::vector<Slot> ring(slots);
  std::atomic<std::size_t> next{0}, written{0};
  const auto work = [&] {
    for (std::size_t c = next++; c < chunks; c = next++) {
      // The slot is free once the chunk `slots` places back is written.
      for (std::size_t w = written.load(std::memory_order_acquire); c >= w + slots;
           w = written.load(std::memory_order_acquire)) {
        written.wait(w, std::memory_order_acquire);
      }
      Slot& slot = ring[c % slots];
      if (!slot.text) slot.text.reset(new char[kChunk * elementBytes]);
      char* at = slot.text.get();
      for (std::size_t i = c * kChunk, end = std::min(count, i + kChunk); i < end; ++i) at = format(at, i);
      slot.length = static_cast<std::size_t>(at - slot.text.get());
      slot.ready.store(c + 1, std::memory_order_release);
      slot.ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  for (std::size_t c = 0; c < chunks; ++c) {
    Slot& slot = ring[c % slots];
    for (std::size_t r = slot.ready.load(std::memory_order_acquire); r != c + 1;
         r = slot.ready.load(std::memory_order_acquire)) {
      slot.ready.wait(r, std::memory_order_acquire);
    }
    out.write(std::string_view(slot.text.get(), slot.length));
    written.store(c + 1, std::memory_order_release);
    written.notify_all();
  }
  for (std::thread& w : workers) w.join();
}

// One vertex per distinct (point, normal, UV) of the polygon corners, in order of first use.
struct SplitVertices {
  std::vector<std::int32_t> point;         // per vertex: its mesh point
  std::vector<std::int32_t> corner;        // per vertex: the first corner (4·polygon + k) that made it
  std::vector<std::int32_t> cornerVertex;  // 4 per polygon
};
// `normals` and `uvw` are 4 per polygon or empty (not compared then). Values compare exactly.
SplitVertices splitCorners(const geometry::Mesh& mesh, std::span<const Vec3> normals, std::span<const Vec3> uvw);

// What the writers read of an object beside its mesh, made once per object and file: the Phong
// corner normals and the points split where they differ. Host space.
struct ObjectTable {
  std::vector<Vec3> normals;  // 4 per polygon; empty without normals
  SplitVertices byNormal;     // distinct (point, normal); with Indexing::Apart and normals
  SplitVertices byUv;         // distinct (point, UV); with Indexing::Apart and UVs
  SplitVertices vertices;     // distinct (point, normal, UV); with Indexing::Together
};
// How a format indexes its corners: normals and UVs apart, each by its own list of distinct values
// (OBJ, FBX), or together, one vertex per distinct (point, normal, UV) (PLY, glTF).
enum class Indexing { Apart, Together };
// The normals and, apart, the UV split are made on two threads when `threads` > 1.
ObjectTable objectTable(const ExportObject& object, const MeshExportOptions& options, Indexing indexing,
                        std::size_t threads);
// A table with all of it, for several files: the splits apart, and the vertices made from them
// (the same vertices in the same order as splitCorners over normals and UVs at once).
ObjectTable fullObjectTable(const ExportObject& object, const MeshExportOptions& options, std::size_t threads);

// Where a writer gets each object's table: the ones made beforehand for several files
// (PreparedExport), else made on the spot.
class TableSource {
 public:
  explicit TableSource(std::span<const ObjectTable> made = {}) : made_(made) {}
  // Object o's table with what `indexing` needs: the one made beforehand, or a new one made into
  // `own` (which the caller keeps as long as it needs it).
  const ObjectTable& of(std::size_t o, const ExportObject& object, const MeshExportOptions& options,
                        Indexing indexing, ObjectTable& own) const {
    if (!made_.empty()) return made_[o];
    own = objectTable(object, options, indexing, writerThreads(options));
    return own;
  }
  bool made() const { return !made_.empty(); }

 private:
  std::span<const ObjectTable> made_;
};

// The object's name as written: its own, or "object N" (N from 1) when it has none.
std::string objectName(const ExportObject& object, std::size_t index);
// The distinct materials of `objects` in order of first use, and each object's index among them.
// An object without a material gets the default one ("Material", grey).
struct MaterialTable {
  std::vector<ExportMaterial> materials;
  std::vector<std::size_t> ofObject;
};
MaterialTable materialTable(std::span<const ExportObject> objects);

// Writers in their adapter files; objects passed checkExportObjects.
std::string encodeGlb(std::span<const ExportObject> objects, const MeshExportOptions& options,
                      const TableSource& tables, Output& out);
std::string encodeFbxBinary(std::span<const ExportObject> objects, const MeshExportOptions& options,
                            const TableSource& tables, Output& out);
std::string encodeFbxText(std::span<const ExportObject> objects, const MeshExportOptions& options,
                          const TableSource& tables, Output& out);

inline void appendU32(std::string& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xffu);
  out.append(b, 4);
}
inline void appendU64(std::string& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xffu);
  out.append(b, 8);
}
inline void appendU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xffu));
  out.push_back(static_cast<char>((v >> 8) & 0xffu));
}
inline void appendI32(std::string& out, std::int32_t v) { appendU32(out, static_cast<std::uint32_t>(v)); }
inline void appendF32(std::string& out, float v) { appendU32(out, std::bit_cast<std::uint32_t>(v)); }
inline void appendF64(std::string& out, double v) { appendU64(out, std::bit_cast<std::uint64_t>(v)); }
inline void appendF32(std::string& out, double v) { appendF32(out, static_cast<float>(v)); }
inline void appendVec3F32(std::string& out, const Vec3& v) {
  appendF32(out, static_cast<float>(v.x));
  appendF32(out, static_cast<float>(v.y));
  appendF32(out, static_cast<float>(v.z));
}
}  // namespace standin::io::detail
