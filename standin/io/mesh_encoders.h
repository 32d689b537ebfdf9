// Private to standin/io: what the mesh writers share (the output they stream into, the vertex
// split, binary and number formatting), and the writers that live in their own adapter files.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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
// kParallelChunk of the longest line of the long sections; shorter lines come in more per chunk.
// What is written never depends on `threads`.
inline constexpr std::size_t kParallelChunk = 4096;
void appendInParallel(Output& out, std::span<const TextSection> sections, std::size_t threads);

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
