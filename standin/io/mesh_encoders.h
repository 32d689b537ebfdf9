// Private to standin/io: what the mesh writers share (the output they stream into, the vertex
// split, binary and number formatting), and the writers that live in their own adapter files.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/geometry/normals.h"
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

// A run of lines of a text file: `count` elements, each writing at most `elementBytes`, and
// format(at, begin, end), which writes elements [begin, end) at `at` and returns the end. It must
// only read shared data.
struct TextSection {
  std::size_t count = 0;
  std::size_t elementBytes = 0;
  std::function<char*(char*, std::size_t, std::size_t)> format;
};
// A section of one line per element: line(at, i) writes element i and returns the end.
template <class Line>
TextSection lineSection(std::size_t count, std::size_t elementBytes, Line line) {
  return {count, elementBytes, [line](char* at, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) at = line(at, i);
            return at;
          }};
}

// Appends the sections' text to `out` in order, in chunks of up to kParallelChunk elements. When
// a section has at least 16 chunks' worth, all are formatted on `threads` threads while the
// calling thread writes the chunks out in order as each is done, so formatting and writing
// overlap across the sections without a pause between them: each thread takes the next chunk not
// yet taken (a thread slowed by a busy core takes fewer) into a ring of 4 chunk buffers per
// thread, waiting only when the chunk that many places back is not yet written. Each buffer holds
// kParallelChunk of the longest line of the long sections; a short section of longer lines comes
// in fewer per chunk. If no thread can be started, all is written on the calling thread. What is
// written never depends on `threads`.
inline constexpr std::size_t kParallelChunk = 4096;
void appendInParallel(Output& out, std::span<const TextSection> sections, std::size_t threads);

// One vertex per distinct value of the polygon corners, in order of first use.
struct SplitVertices {
  std::vector<std::int32_t> point;         // per vertex: its mesh point
  std::vector<std::int32_t> corner;        // per vertex: the first corner (4·polygon + k) that made it
  std::vector<std::int32_t> cornerVertex;  // 4 per polygon
};

// What the writers read of an object beside its mesh, made once per object and file: the Phong
// normals, each distinct (point, normal) once, and the points split where normals or UVs differ.
// Host space.
struct ObjectTable {
  // The distinct (point, normal) normals, in float32 as every file holds them, grouped by point
  // (geometry::phongNormals); empty without normals.
  std::vector<geometry::Float3> normals;
  // With normals, the corners split by them: cornerVertex is each corner's entry of `normals`
  // (point and corner are left empty; normals[v] is vertex v's value).
  SplitVertices byNormal;
  SplitVertices byUv;      // distinct (point, UV); with Indexing::Apart and UVs
  SplitVertices vertices;  // distinct (point, normal, UV); with Indexing::Together
  // The normal of a corner (4·polygon + k); only with normals.
  Vec3 normalAt(std::size_t corner) const {
    const geometry::Float3& n = normals[static_cast<std::size_t>(byNormal.cornerVertex[corner])];
    return {n[0], n[1], n[2]};
  }
};
// How a format indexes its corners: normals and UVs apart, each by its own list of distinct values
// (OBJ, FBX), or together, one vertex per distinct (point, normal, UV) (PLY, glTF).
enum class Indexing { Apart, Together };
// The normals and, apart, the UV split are made on two threads when `threads` > 1.
ObjectTable objectTable(const ExportObject& object, const MeshExportOptions& options, Indexing indexing,
                        std::size_t threads);
// A table with all of it, for several files: the splits apart, and the vertices made from them
// (the same vertices in the same order as a split by normal and UV at once).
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

// Binary values stored little-endian at `at`; each gives the end of what it stored.
template <class Unsigned>
char* putLittleEndian(char* at, Unsigned v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &v, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xffu);
  }
  return at + sizeof v;
}
inline char* putU32(char* at, std::uint32_t v) { return putLittleEndian(at, v); }
inline char* putU64(char* at, std::uint64_t v) { return putLittleEndian(at, v); }
inline char* putI32(char* at, std::int32_t v) { return putU32(at, static_cast<std::uint32_t>(v)); }
inline char* putF32(char* at, double v) { return putU32(at, std::bit_cast<std::uint32_t>(static_cast<float>(v))); }
inline char* putF64(char* at, double v) { return putU64(at, std::bit_cast<std::uint64_t>(v)); }
inline char* putVec3F32(char* at, const Vec3& v) { return putF32(putF32(putF32(at, v.x), v.y), v.z); }

// Appends the records of i in [0, count) to `out`, each stored by put(at, i), which gives the end
// of what it stored (at most `maxBytes`): straight into the output's buffer, a block at a time, so
// nothing is appended a value at a time and the buffer is handed on as it fills.
template <class Put>
void appendRecords(Output& out, std::size_t count, std::size_t maxBytes, const Put& put) {
  constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
  std::string& b = out.buffer();
  // Room once for the megabyte the buffer holds before it is handed on and one block past it, so
  // that it never doubles (and holds its old and new copy at once) while it fills.
  if (count > 0 && b.capacity() < (std::size_t{1} << 20) + kBlockBytes) b.reserve((std::size_t{1} << 20) + kBlockBytes);
  const std::size_t perBlock = std::max<std::size_t>(1, kBlockBytes / maxBytes);
  for (std::size_t i = 0; i < count;) {
    const std::size_t n = std::min(perBlock, count - i);
    const std::size_t start = b.size();
    b.resize(start + n * maxBytes);
    char* const begin = b.data() + start;
    char* at = begin;
    for (const std::size_t end = i + n; i < end; ++i) at = put(at, i);
    b.resize(start + static_cast<std::size_t>(at - begin));
    out.spill();
  }
}

// The same values appended to a string (headers and small records).
inline void appendU32(std::string& out, std::uint32_t v) {
  char b[4];
  out.append(b, putU32(b, v));
}
inline void appendU64(std::string& out, std::uint64_t v) {
  char b[8];
  out.append(b, putU64(b, v));
}
inline void appendI32(std::string& out, std::int32_t v) { appendU32(out, static_cast<std::uint32_t>(v)); }
inline void appendF64(std::string& out, double v) { appendU64(out, std::bit_cast<std::uint64_t>(v)); }
}  // namespace standin::io::detail
