// Format dispatch, the checks every export passes, the files streamed whole or not at all, and
// the OBJ, PLY and STL writers (GLB and FBX are in their adapter files).
#include "standin/io/mesh_export.h"

#ifdef __linux__
#include <fcntl.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "standin/geometry/normals.h"
#include "standin/io/mesh_bounds.h"
#include "standin/io/mesh_encoders.h"
#include "standin/io/text_numbers.h"
#include "standin/util/cores.h"
#include "standin/util/file.h"
#include "standin/util/memory.h"

namespace standin::io {

using geometry::Mesh;
using geometry::Polygon;

namespace {

// Turns mesh objects into file bytes. For a path, the extension picks a row of this table; the
// objects are then checked once and a switch hands them to the encoder for that format. Encoders
// append to a detail::Output, which either keeps the bytes in memory or passes them on to an open
// file. OBJ and PLY first split polygon corners into vertices by normal and UV, then write indices
// into those lists. Problems travel back as text, with an empty string for success. The encoders
// here index points without testing them, so the check has to come first.
constexpr MeshFormatInfo kFormats[] = {
    {MeshFormat::Obj, ".obj", "OBJ (text)"},
    {MeshFormat::Ply, ".ply", "PLY (binary)"},
    {MeshFormat::Stl, ".stl", "STL (binary)"},
    {MeshFormat::Glb, ".glb", "glTF 2.0 binary"},
    {MeshFormat::Fbx, ".fbx", "FBX (binary)"},
};

constexpr char kGenerator[] = "Korvelin stand-in host";

std::string knownExtensions() {
  std::string list;
  for (const MeshFormatInfo& f : kFormats) {
    if (!list.empty()) list += ", ";
    list += f.extension;
  }
  return list;
}

// The extension of the last path component, with its dot, lower-cased; empty when there is none.
std::string extensionOf(std::string_view path) {
  // Cutting at the last slash first keeps a dot in a folder name from counting: "a.b/chair" has no
  // extension.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A name that only starts with a dot has no extension either, so "models/.obj" gives an empty
  // string and is refused as a format.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    // Only ASCII letters change, whatever the locale, and the length stays the same; exportObjects
    // relies on that when it cuts the extension off the path.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// A name on one line of a text format: line breaks and other control characters become '_';
// `noSpaces` also turns blanks into '_' (material names in OBJ and MTL end at the first blank for
// some readers).
std::string textName(std::string_view name, bool noSpaces) {
  std::string out(name);
  for (char& c : out) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass the test for u
    // < 0x20. The cast keeps them, so accented names survive.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || (noSpaces && c == ' ')) c = '_';
  }
  return out;
}

// Mesh coordinates go out as float32, the precision every reader keeps them in (half the text of
// doubles, and faster to format), in their shortest form that reads back to the same float.
// Writes "tag x y z\n" at `at` (room for kNumberLineBytes) and returns the end.
char* writeVec3Line(char* at, std::string_view tag, const Vec3& v) {
  at = std::copy(tag.begin(), tag.end(), at);
  for (const double c : {v.x, v.y, v.z}) {
    *at++ = ' ';
    at = text::writeFloat32(at, static_cast<float>(c));
  }
  *at++ = '\n';
  return at;
}

// The most an OBJ line of three or two numbers writes: "vn" and three float32 texts of at most
// kFloat32Chars each, with the scratch room of the last one. And of a face: four corners of three
// indices, each index at most as many digits as the most points, UVs or normals (a vertex per
// corner at most) the objects have, with the scratch room of the last index.
constexpr std::size_t kNumberLineBytes = 3 + 2 * (1 + text::kFloat32Chars) + 1 + text::kFloat32Room;
std::size_t faceLineBytes(std::span<const ExportObject> objects) {
  std::uint64_t most = 1;
  for (const ExportObject& object : objects) most += std::max<std::uint64_t>(object.mesh.points.size(), 4 * object.mesh.polygons.size());
  std::size_t digits = 1;
  for (; most >= 10; most /= 10) ++digits;
  return 2 + 4 * (3 + 3 * digits) + text::kUnsignedRoom;
}

std::string encodeObj(std::span<const ExportObject> objects, const MeshExportOptions& options,
                      const detail::TableSource& tables, std::string_view mtlName, detail::Output& out) {
  const FileSpace space = fileSpaceOf(MeshFormat::Obj, options);
  const detail::MaterialTable table = detail::materialTable(objects);
  const std::size_t threads = detail::writerThreads(options);
  std::string& b = out.buffer();
  b += "# ";
  b += kGenerator;
  b += "\n# ";
  b += lengthUnitName(options.units);
  b += ", right-handed, +Y up\n";
  if (!mtlName.empty()) {
    b += "mtllib ";
    b += mtlName;
    b += '\n';
  }
  std::int64_t pointBase = 1, uvBase = 1, normalBase = 1;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const ExportObject& object = objects[o];
    const Mesh& mesh = object.mesh;
    b += "o ";
    b += textName(detail::objectName(object, o), false);
    b += '\n';
    const detail::TextSection pointLines =
        detail::lineSection(mesh.points.size(), kNumberLineBytes, [&](char* at, std::size_t i) {
          return writeVec3Line(at, "v", space.point(mesh.points[i]));
        });
    // The v lines need no table: when this object's table is made here, on several threads, it is
    // made while they are written (the file is the same either way).
    detail::ObjectTable own;  // one object's at a time
    const bool overlap = !tables.made() && threads > 1;
    std::vector<detail::TextSection> sections;
    if (overlap) {
      std::future<detail::ObjectTable> making = std::async(std::launch::async, [&] {
        return detail::objectTable(object, options, detail::Indexing::Apart, threads);
      });
      detail::appendInParallel(out, std::span<const detail::TextSection>(&pointLines, 1), threads);
      own = making.get();
    } else {
      sections.push_back(pointLines);
    }
    const detail::ObjectTable& t = overlap ? own : tables.of(o, object, options, detail::Indexing::Apart, own);
    const detail::SplitVertices &uvs = t.byUv, &ns = t.byNormal;
    if (mesh.hasUvw()) {
      sections.push_back(detail::lineSection(uvs.corner.size(), kNumberLineBytes, [&](char* at, std::size_t i) {
        const auto uv = space.uv(mesh.uvw[static_cast<std::size_t>(uvs.corner[i])]);
        at = std::copy_n("vt ", 3, at);
        at = text::writeFloat32(at, static_cast<float>(uv[0]));
        *at++ = ' ';
        at = text::writeFloat32(at, static_cast<float>(uv[1]));
        *at++ = '\n';
        return at;
      }));
    }
    if (!t.normals.empty()) {
      // The table's distinct normals are the vn lines, in their order.
      sections.push_back(detail::lineSection(t.normals.size(), kNumberLineBytes, [&](char* at, std::size_t i) {
        const geometry::Float3& n = t.normals[i];
        return writeVec3Line(at, "vn", space.normal({n[0], n[1], n[2]}));
      }));
    }
    const std::string usemtl = "usemtl " + textName(table.materials[table.ofObject[o]].name, true) + "\n";
    sections.push_back(detail::lineSection(1, usemtl.size(), [&](char* at, std::size_t) {
      return std::copy(usemtl.begin(), usemtl.end(), at);
    }));
    const bool withUv = !uvs.cornerVertex.empty(), withNormal = !ns.cornerVertex.empty();
    // Indices from 1, counted over the objects written before.
    const auto pointIndex = static_cast<std::uint64_t>(pointBase), uvIndex = static_cast<std::uint64_t>(uvBase),
               normalIndex = static_cast<std::uint64_t>(normalBase);
    sections.push_back(detail::lineSection(mesh.polygons.size(), faceLineBytes(objects), [&](char* at, std::size_t f) {
      const Polygon& p = mesh.polygons[f];
      const int n = p.cornerCount();
      *at++ = 'f';
      for (int k = 0; k < n; ++k) {
        const int h = hostCorner(k, n);
        const std::size_t corner = 4 * f + static_cast<std::size_t>(h);
        *at++ = ' ';
        at = text::writeUnsigned(at, pointIndex + static_cast<std::uint32_t>(p[h]));
        if (withUv || withNormal) {
          *at++ = '/';
          if (withUv) at = text::writeUnsigned(at, uvIndex + static_cast<std::uint32_t>(uvs.cornerVertex[corner]));
          if (withNormal) {
            *at++ = '/';
            at = text::writeUnsigned(at, normalIndex + static_cast<std::uint32_t>(ns.cornerVertex[corner]));
          }
        }
      }
      *at++ = '\n';
      return at;
    }));
    detail::appendInParallel(out, sections, threads);
    pointBase += static_cast<std::int64_t>(mesh.points.size());
    uvBase += static_cast<std::int64_t>(uvs.corner.size());
    normalBase += static_cast<std::int64_t>(t.normals.size());
  }
  return {};
}

std::string encodePly(std::span<const ExportObject> objects, const MeshExportOptions& options,
                      const detail::TableSource& tableSource, detail::Output& out) {
  const FileSpace space = fileSpaceOf(MeshFormat::Ply, options);
  // PLY holds one mesh: the objects one after another, each split into its vertices first so the
  // header can count them.
  std::vector<detail::ObjectTable> own(objects.size());
  std::vector<const detail::ObjectTable*> tables;
  bool anyUv = false;
  std::uint64_t vertexCount = 0, faceCount = 0;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    tables.push_back(&tableSource.of(o, objects[o], options, detail::Indexing::Together, own[o]));
    anyUv = anyUv || objects[o].mesh.hasUvw();
    vertexCount += tables.back()->vertices.point.size();
    faceCount += objects[o].mesh.polygons.size();
  }
  if (vertexCount > static_cast<std::uint64_t>(INT32_MAX)) return "the objects have more vertices than PLY can index";
  std::string& b = out.buffer();
  b += "ply\nformat binary_little_endian 1.0\ncomment ";
  b += kGenerator;
  b += "\ncomment units ";
  b += lengthUnitName(options.units);
  b += ", right-handed, +Y up\nelement vertex " + std::to_string(vertexCount) + "\n";
  b += "property float x\nproperty float y\nproperty float z\n";
  if (options.normals) b += "property float nx\nproperty float ny\nproperty float nz\n";
  if (anyUv) b += "property float s\nproperty float t\n";
  b += "element face " + std::to_string(faceCount) + "\n";
  b += "property list uchar int vertex_indices\nend_header\n";
  const std::size_t vertexBytes = 12 + (options.normals ? 12 : 0) + (anyUv ? 8 : 0);
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const Mesh& mesh = objects[o].mesh;
    const detail::ObjectTable& table = *tables[o];
    const detail::SplitVertices& split = table.vertices;
    detail::appendRecords(out, split.point.size(), vertexBytes, [&](char* at, std::size_t v) {
      const auto corner = static_cast<std::size_t>(split.corner[v]);
      at = detail::putVec3F32(at, space.point(mesh.points[static_cast<std::size_t>(split.point[v])]));
      if (options.normals) at = detail::putVec3F32(at, space.normal(table.normalAt(corner)));
      if (anyUv) {
        const auto uv = mesh.hasUvw() ? space.uv(mesh.uvw[corner]) : std::array<double, 2>{0.0, 0.0};
        at = detail::putF32(detail::putF32(at, uv[0]), uv[1]);
      }
      return at;
    });
  }
  std::int32_t base = 0;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const Mesh& mesh = objects[o].mesh;
    const detail::SplitVertices& split = tables[o]->vertices;
    detail::appendRecords(out, mesh.polygons.size(), 1 + 4 * 4, [&](char* at, std::size_t f) {
      const int n = mesh.polygons[f].cornerCount();
      *at++ = static_cast<char>(n);
      for (int k = 0; k < n; ++k) {
        at = detail::putI32(at, base + split.cornerVertex[4 * f + static_cast<std::size_t>(hostCorner(k, n))]);
      }
      return at;
    });
    base += static_cast<std::int32_t>(split.point.size());
  }
  return {};
}

std::string encodeStl(std::span<const ExportObject> objects, const MeshExportOptions& options, detail::Output& out) {
  const FileSpace space = fileSpaceOf(MeshFormat::Stl, options);
  std::uint64_t triangles = 0;
  for (const ExportObject& object : objects) {
    for (const Polygon& p : object.mesh.polygons) triangles += p.isTriangle() ? 1u : 2u;
  }
  if (triangles > UINT32_MAX) return "the objects have more triangles than STL can count";
  std::string& b = out.buffer();
  std::string header(80, '\0');
  // The header must not begin with "solid", or readers take the file for text STL.
  std::memcpy(header.data(), kGenerator, sizeof kGenerator - 1);
  b += header;
  detail::appendU32(b, static_cast<std::uint32_t>(triangles));
  for (const ExportObject& object : objects) {
    const Mesh& mesh = object.mesh;
    detail::appendRecords(out, mesh.polygons.size(), 2 * 50, [&](char* at, std::size_t f) {
      for (const std::array<std::int32_t, 3>& t : geometry::splitQuad(mesh.points, mesh.polygons[f])) {
        if (t[0] < 0) continue;
        // Reversed with the mirror: a c b.
        const Vec3 a = space.point(mesh.points[t[0]]);
        const Vec3 c = space.point(mesh.points[t[1]]);
        const Vec3 bb = space.point(mesh.points[t[2]]);
        at = detail::putVec3F32(at, normalize(cross(bb - a, c - a)));
        at = detail::putVec3F32(at, a);
        at = detail::putVec3F32(at, bb);
        at = detail::putVec3F32(at, c);
        *at++ = 0;
        *at++ = 0;
      }
      return at;
    });
  }
  return {};
}

std::string encodeInto(MeshFormat format, std::span<const ExportObject> objects, const MeshExportOptions& options,
                       const detail::TableSource& tables, std::string_view mtlName, detail::Output& out) {
  // Every format starts here; the callers have passed checkExportObjects (once: it reads the
  // whole mesh).
  switch (format) {
    case MeshFormat::Obj: return encodeObj(objects, options, tables, mtlName, out);
    case MeshFormat::Ply: return encodePly(objects, options, tables, out);
    case MeshFormat::Stl: return encodeStl(objects, options, out);
    case MeshFormat::Glb: return detail::encodeGlb(objects, options, tables, out);
    case MeshFormat::Fbx:
      return options.fbxText ? detail::encodeFbxText(objects, options, tables, out)
                             : detail::encodeFbxBinary(objects, options, tables, out);
  }
  return "unknown mesh format";
}

}  // namespace

namespace detail {

bool Output::flush() {
  if (file_ == nullptr || buffer_.empty()) return ok_;
  toFile(buffer_);
  buffer_.clear();
  return ok_;
}

void Output::write(std::string_view text) {
  if (file_ == nullptr || text.size() < kDirectBytes) {
    buffer_ += text;
    spill();
    return;
  }
  flush();
  toFile(text);
}

void Output::toFile(std::string_view text) {
  if (ok_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
  flushed_ += text.size();
#ifdef __linux__
  // Start the disk writing of what the system holds so far, without waiting for it, so that the
  // flush to the disk once the file is whole waits only for the last of it.
  if (ok_ && flushed_ - started_ >= kStartWritingBytes) {
    started_ = flushed_;
    ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
}

namespace {

// The sections on the calling thread, a chunk at a time.
void appendInOrder(Output& out, std::span<const TextSection> sections) {
  for (const TextSection& s : sections) {
    if (s.count == 0) continue;
    const std::size_t step = std::min(s.count, kParallelChunk);
    const std::unique_ptr<char[]> text(new char[step * s.elementBytes]);
    for (std::size_t begin = 0; begin < s.count; begin += step) {
      const char* const end = s.format(text.get(), begin, std::min(s.count, begin + step));
      out.write(std::string_view(text.get(), static_cast<std::size_t>(end - text.get())));
    }
  }
}

}  // namespace

void appendInParallel(Output& out, std::span<const TextSection> sections, std::size_t threads) {
  constexpr std::size_t kChunk = kParallelChunk;
  std::size_t lineBytes = 0;  // the longest line of the long sections
  for (const TextSection& s : sections) {
    if (s.count >= 16 * kChunk) lineBytes = std::max(lineBytes, s.elementBytes);
  }
  if (threads <= 1 || lineBytes == 0) {
    appendInOrder(out, sections);
    return;
  }
  struct Chunk {
    const TextSection* section;
    std::size_t begin, end;
  };
  std::vector<Chunk> chunks;
  const std::size_t slotBytes = kChunk * lineBytes;
  for (const TextSection& s : sections) {
    const std::size_t step = std::clamp<std::size_t>(slotBytes / std::max<std::size_t>(s.elementBytes, 1), 1, kChunk);
    for (std::size_t begin = 0; begin < s.count; begin += step) chunks.push_back({&s, begin, std::min(s.count, begin + step)});
  }
  struct Slot {
    std::unique_ptr<char[]> text;       // made by the first thread to use the slot
    std::size_t capacity = 0;           // of text
    std::size_t length = 0;             // of the chunk in it, once ready
    std::atomic<std::size_t> ready{0};  // 1 + the chunk whose text is in it
    std::atomic<std::size_t> freeFor{0};  // the first chunk that may use it (its last one written)
  };
  const std::size_t slots = std::min(chunks.size(), 4 * threads);
  std::vector<Slot> ring(slots);
  for (std::size_t s = 0; s < slots; ++s) ring[s].freeFor.store(s, std::memory_order_relaxed);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t c = next++; c < chunks.size(); c = next++) {
      // The slot is free once the chunk `slots` places back is written. Each slot has its own
      // counter, so a written chunk wakes only the thread waiting for its slot, not every one.
      Slot& slot = ring[c % slots];
      for (std::size_t f = slot.freeFor.load(std::memory_order_acquire); f < c;
           f = slot.freeFor.load(std::memory_order_acquire)) {
        slot.freeFor.wait(f, std::memory_order_acquire);
      }
      const Chunk& chunk = chunks[c];
      // Only a line longer than a whole buffer (a very long name) needs more.
      const std::size_t need = std::max(slotBytes, (chunk.end - chunk.begin) * chunk.section->elementBytes);
      if (slot.capacity < need) {
        slot.text.reset(new char[need]);
        slot.capacity = need;
      }
      const char* const end = chunk.section->format(slot.text.get(), chunk.begin, chunk.end);
      slot.length = static_cast<std::size_t>(end - slot.text.get());
      slot.ready.store(c + 1, std::memory_order_release);
      slot.ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  try {
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No further thread could be started: the ones running take every chunk.
  }
  if (workers.empty()) {
    appendInOrder(out, sections);
    return;
  }
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    Slot& slot = ring[c % slots];
    for (std::size_t r = slot.ready.load(std::memory_order_acquire); r != c + 1;
         r = slot.ready.load(std::memory_order_acquire)) {
      slot.ready.wait(r, std::memory_order_acquire);
    }
    out.write(std::string_view(slot.text.get(), slot.length));
    slot.freeFor.store(c + slots, std::memory_order_release);
    slot.freeFor.notify_all();
  }
  for (std::thread& w : workers) w.join();
}

std::size_t writerThreads(const MeshExportOptions& options) {
  if (options.threads > 0) return options.threads;
  // The cores this process may run on (taskset, a container's share), not the machine's.
  const auto cores = static_cast<std::size_t>(util::usableCores());
  // One core: one thread (more would only take turns). Several: twice as many threads as cores,
  // since chunks go to whichever thread is free, so a core that other work is also using holds up
  // no one (measured on a busy machine, 8 threads on 4 cores wrote OBJ ~15 % faster than 4).
  return cores <= 1 ? 1 : std::min<std::size_t>(2 * cores, 8);
}

namespace {

// One vertex per distinct (class, UV) of the corners, in order of first use: id(corner, point) is
// the corner's class in [0, classes) (its point, or its entry of a point's distinct normals), and
// without `uvw` classes alone tell vertices apart. UVs compare exactly.
template <class Id>
SplitVertices splitCorners(const Mesh& mesh, std::size_t classes, const Id& id, std::span<const Vec3> uvw) {
  SplitVertices split;
  split.cornerVertex.resize(4 * mesh.polygons.size());
  // Per class its vertices: first[class] -> next[vertex] -> ... -> -1 (one at most without UVs).
  std::vector<std::int32_t> first(classes, -1), next;
  split.point.reserve(classes + classes / 8);
  split.corner.reserve(split.point.capacity());
  const bool byUv = !uvw.empty();
  if (byUv) next.reserve(split.point.capacity());
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const Polygon& p = mesh.polygons[f];
    for (int k = 0; k < 4; ++k) {
      const std::size_t corner = 4 * f + static_cast<std::size_t>(k);
      const std::int32_t point = p[k];
      const auto c = static_cast<std::size_t>(id(corner, point));
      std::int32_t v = first[c];
      if (byUv) {
        while (v >= 0 && !(uvw[static_cast<std::size_t>(split.corner[static_cast<std::size_t>(v)])] == uvw[corner])) {
          v = next[static_cast<std::size_t>(v)];
        }
      }
      if (v < 0) {
        v = static_cast<std::int32_t>(split.point.size());
        split.point.push_back(point);
        split.corner.push_back(static_cast<std::int32_t>(corner));
        if (byUv) next.push_back(first[c]);
        first[c] = v;
      }
      split.cornerVertex[corner] = v;
    }
  }
  return split;
}

std::int32_t pointOf(std::size_t, std::int32_t point) { return point; }

}  // namespace

ObjectTable objectTable(const ExportObject& object, const MeshExportOptions& options, Indexing indexing,
                        std::size_t threads) {
  const Mesh& mesh = object.mesh;
  ObjectTable t;
  if (indexing == Indexing::Together) {
    if (!options.normals) {
      t.vertices = splitCorners(mesh, mesh.points.size(), pointOf, mesh.uvw);
      return t;
    }
    geometry::PhongNormalsOf<geometry::Float3> phong = geometry::phongNormalsFloat(mesh, object.phongAngle, threads);
    t.normals = std::move(phong.normals);
    t.byNormal.cornerVertex = std::move(phong.cornerNormal);
    const std::vector<std::int32_t>& normalOf = t.byNormal.cornerVertex;
    t.vertices = splitCorners(mesh, t.normals.size(), [&](std::size_t corner, std::int32_t) { return normalOf[corner]; },
                              mesh.uvw);
    return t;
  }
  const auto byNormal = [&] {
    if (!options.normals) return;
    // The distinct normals are the split by normal as they come (grouped by point).
    geometry::PhongNormalsOf<geometry::Float3> phong = geometry::phongNormalsFloat(mesh, object.phongAngle, threads);
    t.normals = std::move(phong.normals);
    t.byNormal.cornerVertex = std::move(phong.cornerNormal);
  };
  const auto byUv = [&] {
    if (mesh.hasUvw()) t.byUv = splitCorners(mesh, mesh.points.size(), pointOf, mesh.uvw);
  };
  if (threads > 1 && options.normals && mesh.hasUvw()) {
    // Each writes only its own members.
    std::thread normalWork(byNormal);
    byUv();
    normalWork.join();
  } else {
    byNormal();
    byUv();
  }
  return t;
}

namespace {

// One vertex per distinct pair (a's vertex, b's vertex) of the corners, in order of first use.
// With a and b the splits of one mesh by normal and by UV, a pair is a distinct (point, normal,
// UV): the vertices of a split by normal and UV at once, found by comparing integers.
SplitVertices joinSplits(const Mesh& mesh, const SplitVertices& a, std::size_t aVertices, const SplitVertices& b) {
  SplitVertices joined;
  joined.cornerVertex.assign(a.cornerVertex.size(), -1);
  // Per vertex of a, a chain of the joined vertices made from it: first[a] -> next[v] -> ... -> -1.
  std::vector<std::int32_t> first(aVertices, -1), next;
  joined.point.reserve(std::max(aVertices, b.corner.size()));
  joined.corner.reserve(joined.point.capacity());
  next.reserve(joined.point.capacity());
  for (std::size_t corner = 0; corner < a.cornerVertex.size(); ++corner) {
    const std::int32_t va = a.cornerVertex[corner], vb = b.cornerVertex[corner];
    std::int32_t v = first[static_cast<std::size_t>(va)];
    while (v >= 0 && b.cornerVertex[static_cast<std::size_t>(joined.corner[static_cast<std::size_t>(v)])] != vb) {
      v = next[static_cast<std::size_t>(v)];
    }
    if (v < 0) {
      v = static_cast<std::int32_t>(joined.point.size());
      joined.point.push_back(mesh.polygons[corner / 4][static_cast<int>(corner % 4)]);
      joined.corner.push_back(static_cast<std::int32_t>(corner));
      next.push_back(first[static_cast<std::size_t>(va)]);
      first[static_cast<std::size_t>(va)] = v;
    }
    joined.cornerVertex[corner] = v;
  }
  return joined;
}

}  // namespace

ObjectTable fullObjectTable(const ExportObject& object, const MeshExportOptions& options, std::size_t threads) {
  ObjectTable t = objectTable(object, options, Indexing::Apart, threads);
  const bool n = !t.byNormal.cornerVertex.empty(), uv = !t.byUv.cornerVertex.empty();
  const std::vector<std::int32_t>& normalOf = t.byNormal.cornerVertex;
  t.vertices = n && uv ? joinSplits(object.mesh, t.byNormal, t.normals.size(), t.byUv)
               : n     ? splitCorners(object.mesh, t.normals.size(),
                                      [&](std::size_t corner, std::int32_t) { return normalOf[corner]; }, {})
               : uv    ? t.byUv
                       : splitCorners(object.mesh, object.mesh.points.size(), pointOf, {});
  return t;
}

std::string objectName(const ExportObject& object, std::size_t index) {
  return object.name.empty() ? "object " + std::to_string(index + 1) : object.name;
}

MaterialTable materialTable(std::span<const ExportObject> objects) {
  MaterialTable table;
  for (const ExportObject& object : objects) {
    ExportMaterial m = object.material;
    // An unnamed material is replaced as a whole, so its own colour and maps are not written, and
    // all unnamed ones share one entry.
    if (m.name.empty()) m = ExportMaterial{"Material", {0.8, 0.8, 0.8}};
    std::size_t i = 0;
    while (i < table.materials.size() && table.materials[i].name != m.name) ++i;
    // Materials are told apart by name alone, and the first one with a name supplies the colour
    // and maps. Objects using "A", "B", "A" give two entries and ofObject = 0, 1, 0.
    if (i == table.materials.size()) table.materials.push_back(m);
    table.ofObject.push_back(i);
  }
  return table;
}

}  // namespace detail

std::span<const MeshFormatInfo> meshExportFormats() { return kFormats; }

std::optional<MeshFormat> meshFormatForPath(std::string_view path) {
  const std::string ext = extensionOf(path);
  for (const MeshFormatInfo& f : kFormats) {
    if (ext == f.extension) return f.format;
  }
  return std::nullopt;
}

FileSpace fileSpaceOf(MeshFormat format, const MeshExportOptions& options) {
  FileSpace space;
  const LengthUnit unit = format == MeshFormat::Glb ? LengthUnit::Metre : options.units;
  // Host lengths are centimetres. For metres the scale is 1 / 100, so a host length of 250 is
  // written as 2.5.
  space.scale = 1.0 / centimetresPer(unit);
  space.uvUp = format != MeshFormat::Glb;
  return space;
}

namespace {

// What a write's memory estimate counts of the objects' tables: those it makes itself, none (made
// beforehand), or only the full tables made for several files.
enum class TableCost { Own, Made, Prepare };

std::uint64_t bytesEstimate(MeshFormat format, std::span<const ExportObject> objects, const MeshExportOptions& options,
                            TableCost cost) {
  const bool fbxText = format == MeshFormat::Fbx && options.fbxText && cost != TableCost::Prepare;
  const bool apart = (format == MeshFormat::Obj || format == MeshFormat::Fbx) && !fbxText;
  // OBJ holds one object's tables at a time; the other formats hold every object's until the end.
  const bool oneAtATime = format == MeshFormat::Obj && cost == TableCost::Own;
  const std::size_t threads = detail::writerThreads(options);
  std::uint64_t held = 0, working = 0;
  for (const ExportObject& object : objects) {
    std::uint64_t own = 0;
    const std::uint64_t polygons = object.mesh.polygons.size(), points = object.mesh.points.size();
    const std::uint64_t corners = 4 * polygons, vertices = corners;  // at most a vertex per corner
    const bool normals = options.normals && (format != MeshFormat::Stl || cost == TableCost::Prepare);
    const bool tables = cost != TableCost::Made;
    // A split keeps a vertex per corner and a point and first corner per vertex; while it is made,
    // a chain head per class (a point, or with normals a distinct normal: one per corner at most)
    // and a link per vertex.
    const std::uint64_t split = 4 * corners + 8 * vertices, splitWork = 4 * std::max(points, corners) + 4 * vertices;
    // Split apart, by UV; together (or for several files, beside the one by UV), by normal and UV.
    // The split by normal is the distinct normals as they are made.
    std::uint64_t splits = 0;
    if (cost == TableCost::Prepare) {
      splits = (object.mesh.hasUvw() ? 1 : 0) + 1;
    } else if (tables && format != MeshFormat::Stl) {
      splits = apart ? (object.mesh.hasUvw() ? 1 : 0) : 1;
    }
    own += splits * split;
    std::uint64_t work = splits > 0 ? splitWork : 0;
    if (normals && tables) {
      // The distinct normals (at most one per corner) and each corner's index of them.
      own += corners * sizeof(geometry::Float3) + 4 * corners;
      // While they are made: the face normals and the corners around each point. The split by
      // normal and UV together (for several files, the one joined from the others) is made after
      // them, so it is not there yet (counted in `own` all the same); so is the split by UV apart
      // on one thread (on more it is made beside them).
      const std::uint64_t making = polygons * sizeof(Vec3) + 4 * (points + 2) + 4 * corners;
      const bool uvAfter = apart && cost != TableCost::Prepare && object.mesh.hasUvw() && threads <= 1;
      const std::uint64_t later = cost == TableCost::Prepare || (!apart && splits > 0) || uvAfter ? split : 0;
      work = std::max(work, making > later ? making - later : 0);
    }
    if (cost != TableCost::Prepare && format == MeshFormat::Glb && normals && object.mesh.hasUvw() &&
        !object.material.maps.normal.empty()) {
      own += 16 * vertices;  // tangents, and their two sums while they are made
      work = std::max(work, 2 * vertices * sizeof(Vec3));
    }
    if (fbxText) {
      // The mesh library's copy (float position, normal and UV per vertex, a face with its indices
      // per polygon) and the whole text it writes, about 160 bytes per corner.
      own += 36 * vertices + 32 * polygons + 160 * corners;
    }
    held = oneAtATime ? std::max(held, own) : held + own;
    working = std::max(working, work);
  }
  if (cost == TableCost::Prepare) return held + working;
  // OBJ text formatted on its threads in rounds of 4 chunks per thread, each made room for at its
  // longest line, for the sections long enough to be made so. Beside them, the buffer for the file
  // (handed on past a megabyte, so up to two).
  std::uint64_t lineBytes = 0;
  for (const ExportObject& object : objects) {
    const std::uint64_t polygons = object.mesh.polygons.size(), points = object.mesh.points.size();
    if (std::max(points, 4 * polygons) >= 16 * detail::kParallelChunk) lineBytes = std::max<std::uint64_t>(lineBytes, kNumberLineBytes);
    if (polygons >= 16 * detail::kParallelChunk) lineBytes = std::max<std::uint64_t>(lineBytes, faceLineBytes(objects));
  }
  const std::uint64_t batches =
      format == MeshFormat::Obj && threads > 1 ? threads * 4 * detail::kParallelChunk * lineBytes : 0;
  const std::uint64_t buffers = batches + (std::uint64_t{2} << 20);
  return held + working + buffers;
}

// The objects' own checks (finite, valid, indexable), the same for every format.
std::string checkObjects(std::span<const ExportObject> objects) {
  if (objects.empty()) return "there is no object to write";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const geometry::Mesh& mesh = objects[i].mesh;
    const std::string label = objects.size() == 1 ? "the mesh" : "object \"" + detail::objectName(objects[i], i) + "\"";
    // Points every reader can hold (finite, within float32) first, then the mesh's own consistency.
    if (std::string problem = checkFiniteForExport(mesh); !problem.empty()) {
      return objects.size() == 1 ? problem : label + ": " + problem;
    }
    if (std::string problem = geometry::validate(mesh); !problem.empty()) return label + " is invalid: " + problem;
    if (mesh.points.size() > static_cast<std::size_t>(INT32_MAX)) return label + " has too many points to index";
    // The tables number polygon corners (4 per polygon) in int32.
    if (mesh.polygons.size() > static_cast<std::size_t>(INT32_MAX) / 4) return label + " has too many polygons to index";
  }
  return {};
}

// What `format` asks of objects that passed checkObjects: polygons where it needs them, and
// `bytes` more within the memory budget.
std::string checkForFormat(MeshFormat format, std::span<const ExportObject> objects, std::uint64_t bytes) {
  if (std::string problem = util::checkMemoryBudget(bytes, "writing the mesh"); !problem.empty()) return problem;
  const bool needsPolygons = format == MeshFormat::Stl || format == MeshFormat::Glb || format == MeshFormat::Fbx;
  std::uint64_t polygons = 0;
  for (const ExportObject& object : objects) polygons += object.mesh.polygons.size();
  if (needsPolygons && polygons == 0) {
    return objects.size() == 1 ? "the mesh has no polygons to write" : "the objects have no polygons to write";
  }
  return {};
}

}  // namespace

std::uint64_t exportBytesEstimate(MeshFormat format, std::span<const ExportObject> objects,
                                  const MeshExportOptions& options) {
  return bytesEstimate(format, objects, options, TableCost::Own);
}

std::string checkExportObjects(MeshFormat format, std::span<const ExportObject> objects,
                               const MeshExportOptions& options) {
  if (std::string problem = checkObjects(objects); !problem.empty()) return problem;
  return checkForFormat(format, objects, exportBytesEstimate(format, objects, options));
}

std::string encodeObjects(MeshFormat format, std::span<const ExportObject> objects, const MeshExportOptions& options,
                          std::string& bytes) {
  if (std::string problem = checkExportObjects(format, objects, options); !problem.empty()) return problem;
  detail::Output out;
  if (std::string problem = encodeInto(format, objects, options, detail::TableSource(), {}, out); !problem.empty()) {
    return problem;
  }
  bytes = out.take();
  return {};
}

std::string encodeObjMaterials(std::span<const ExportObject> objects) {
  const detail::MaterialTable table = detail::materialTable(objects);
  std::string out = "# ";
  out += kGenerator;
  out += '\n';
  for (const ExportMaterial& m : table.materials) {
    out += "\nnewmtl " + textName(m.name, true) + "\n";
    char line[kNumberLineBytes];
    out.append(line, writeVec3Line(line, "Kd", m.maps.baseColour.empty() ? m.baseColour : Vec3{1.0, 1.0, 1.0}));
    out += "Ka 0 0 0\nKs 0 0 0\nd 1\nillum 1\n";
    // Baked maps: the colour, and the tangent-space normal map under both names readers use.
    if (!m.maps.baseColour.empty()) out += "map_Kd " + m.maps.baseColour + "\n";
    if (!m.maps.normal.empty()) out += "map_Bump " + m.maps.normal + "\nnorm " + m.maps.normal + "\n";
  }
  return out;
}

namespace {

// The format `path` names, or a message naming the path.
std::optional<MeshFormat> formatOfPath(const std::string& path, std::string& error) {
  const std::optional<MeshFormat> format = meshFormatForPath(path);
  if (!format) {
    const std::string ext = extensionOf(path);
    error = path + ": unknown mesh format " + (ext.empty() ? std::string("(no extension)") : "'" + ext + "'") +
            " (known: " + knownExtensions() + ")";
  }
  return format;
}

// Writes checked objects to `path` (and an OBJ's .mtl), whole or not at all.
std::string writeFile(const std::string& path, MeshFormat format, std::span<const ExportObject> objects,
                      const MeshExportOptions& options, const detail::TableSource& tables) {
  // OBJ: the .mtl beside it, base name of the .obj.
  std::string mtlPath, mtlName;
  if (format == MeshFormat::Obj) {
    mtlPath = path.substr(0, path.size() - 4) + ".mtl";
#ifdef _WIN32
    const std::size_t slash = mtlPath.find_last_of("/\\:");  // a Windows path may name its folder any of these ways
#else
    const std::size_t slash = mtlPath.find_last_of('/');
#endif
    mtlName = slash == std::string::npos ? mtlPath : mtlPath.substr(slash + 1);
  }
  util::AtomicFileWriter file(path);
  if (file.file() == nullptr) return file.error();
  detail::Output out(file.file());
  if (std::string problem = encodeInto(format, objects, options, tables, mtlName, out); !problem.empty()) {
    return path + ": cannot export: " + problem;
  }
  if (!file.finish(out.flush())) return file.error();
  // Both files are finished before either replaces anything, so a failure leaves both as they were.
  std::unique_ptr<util::AtomicFileWriter> mtl;
  if (!mtlPath.empty()) {
    mtl = std::make_unique<util::AtomicFileWriter>(mtlPath);
    if (mtl->file() == nullptr) return mtl->error();
    detail::Output mtlOut(mtl->file());
    mtlOut.buffer() = encodeObjMaterials(objects);
    if (!mtl->finish(mtlOut.flush())) return mtl->error();
  }
  if (!file.commit()) return file.error();
  if (mtl != nullptr && !mtl->commit()) return mtl->error();
  return {};
}

}  // namespace

std::string exportObjects(const std::string& path, std::span<const ExportObject> objects,
                          const MeshExportOptions& options) {
  std::string error;
  const std::optional<MeshFormat> format = formatOfPath(path, error);
  if (!format) return error;
  if (std::string problem = checkExportObjects(*format, objects, options); !problem.empty()) {
    return path + ": cannot export: " + problem;
  }
  return writeFile(path, *format, objects, options, detail::TableSource());
}

PreparedExport::PreparedExport() = default;
PreparedExport::~PreparedExport() = default;
PreparedExport::PreparedExport(PreparedExport&&) noexcept = default;
PreparedExport& PreparedExport::operator=(PreparedExport&&) noexcept = default;

std::string prepareExport(std::span<const ExportObject> objects, const MeshExportOptions& options,
                          PreparedExport& prepared) {
  prepared = PreparedExport();
  if (std::string problem = checkObjects(objects); !problem.empty()) return "cannot export: " + problem;
  const std::uint64_t bytes = bytesEstimate(MeshFormat::Obj, objects, options, TableCost::Prepare);
  if (std::string problem = util::checkMemoryBudget(bytes, "preparing the mesh for export"); !problem.empty()) {
    return "cannot export: " + problem;
  }
  prepared.objects_ = objects;
  prepared.options_ = options;
  for (const ExportObject& object : objects) {
    prepared.tables_.push_back(detail::fullObjectTable(object, options, detail::writerThreads(options)));
  }
  return {};
}

std::string exportObjects(const std::string& path, const PreparedExport& prepared) {
  std::string error;
  const std::optional<MeshFormat> format = formatOfPath(path, error);
  if (!format) return error;
  if (prepared.objects_.empty()) return path + ": cannot export: there is no object to write";
  const std::uint64_t bytes = bytesEstimate(*format, prepared.objects_, prepared.options_, TableCost::Made);
  if (std::string problem = checkForFormat(*format, prepared.objects_, bytes); !problem.empty()) {
    return path + ": cannot export: " + problem;
  }
  return writeFile(path, *format, prepared.objects_, prepared.options_, detail::TableSource(prepared.tables_));
}

std::string encodeMesh(MeshFormat format, const Mesh& mesh, const MeshExportOptions& options, std::string& bytes) {
  // The empty name and material give "object 1" and the default grey. The angle is copied from the
  // options because normals are computed from the object's own phongAngle.
  const ExportObject object{"", mesh, {}, options.phongAngle};
  return encodeObjects(format, std::span<const ExportObject>(&object, 1), options, bytes);
}

std::string exportMesh(const std::string& path, const Mesh& mesh, const MeshExportOptions& options) {
  const ExportObject object{"", mesh, {}, options.phongAngle};
  return exportObjects(path, std::span<const ExportObject>(&object, 1), options);
}

}  // namespace standin::io
