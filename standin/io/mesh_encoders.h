// Private to standin/io: what the mesh writers share (the output they stream into, the vertex
// split, binary and number formatting), and the writers that live in their own adapter files.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/io/mesh_export.h"
#include "standin/util/cores.h"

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
  // Appends `text`: with a file, written straight out after the buffer (no copy into it).
  void write(const std::string& text);
  bool ok() const { return ok_; }
  // Bytes written so far, buffered ones included.
  std::uint64_t size() const { return flushed_ + buffer_.size(); }
  // The whole output when there is no file.
  std::string take() { return std::move(buffer_); }

 private:
  static constexpr std::size_t kSpillBytes = std::size_t{1} << 20;
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t flushed_ = 0;
  bool ok_ = true;
};

// Appends format(text, i) for i in [0, count) to `out` in order. Large counts are formatted in
// batches on a few threads, each into its own text, then appended in order and streamed out:
// `format` must only read shared data.
template <class Format>
void appendInParallel(Output& out, std::size_t count, const Format& format) {
  constexpr std::size_t kSlice = 16384;
  const std::size_t threads =
      count < 4 * kSlice ? 1 : std::clamp<std::size_t>(static_cast<std::size_t>(util::usableCores()), 1, 8);
  if (threads == 1) {
    for (std::size_t i = 0; i < count; ++i) {
      format(out.buffer(), i);
      out.spill();
    }
    return;
  }
  std::vector<std::string> parts(threads);
  for (std::size_t begin = 0; begin < count; begin += kSlice * threads) {
    const auto work = [&](std::size_t t) {
      std::string& text = parts[t];
      text.clear();
      const std::size_t from = std::min(count, begin + t * kSlice), to = std::min(count, from + kSlice);
      for (std::size_t i = from; i < to; ++i) format(text, i);
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work, t);
    work(0);
    for (std::thread& w : workers) w.join();
    for (const std::string& text : parts) out.write(text);
  }
}

// One vertex per distinct (point, normal, UV) of the polygon corners, in order of first use.
struct SplitVertices {
  std::vector<std::int32_t> point;         // per vertex: its mesh point
  std::vector<std::int32_t> corner;        // per vertex: the first corner (4·polygon + k) that made it
  std::vector<std::int32_t> cornerVertex;  // 4 per polygon
};
// `normals` and `uvw` are 4 per polygon or empty (not compared then). Values compare exactly.
SplitVertices splitCorners(const geometry::Mesh& mesh, std::span<const Vec3> normals, std::span<const Vec3> uvw);

// The corner normals an object is written with (host space, 4 per polygon); empty without normals.
std::vector<Vec3> objectNormals(const ExportObject& object, const MeshExportOptions& options);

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
std::string encodeGlb(std::span<const ExportObject> objects, const MeshExportOptions& options, Output& out);
std::string encodeFbxBinary(std::span<const ExportObject> objects, const MeshExportOptions& options, Output& out);
std::string encodeFbxText(std::span<const ExportObject> objects, const MeshExportOptions& options, Output& out);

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
// The shortest text that reads back to the same double.
inline void appendNumber(std::string& out, double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  out.append(text, ec == std::errc() ? end : text);
}
// The shortest text that reads back to the same float32: what every reader of a mesh file keeps.
inline void appendFloatNumber(std::string& out, double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<float>(v));
  out.append(text, ec == std::errc() ? end : text);
}
inline void appendInt(std::string& out, std::int64_t v) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  out.append(text, ec == std::errc() ? end : text);
}

}  // namespace standin::io::detail
