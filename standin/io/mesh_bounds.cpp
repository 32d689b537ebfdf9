// PLY headers are read line by line up to "end_header": each "element NAME COUNT" gets the least
// bytes one such element can take (binary: the sum of its fixed properties, a list its count
// field; text: one digit and one separator per property), and the counts times those sizes must
// fit in the bytes after the header. A binary body is then walked element by element (lists by
// their counts), so that one shorter than it says is refused before the mesh library reads it. A binary STL's 32-bit triangle count at byte 80 must match
// 50 bytes per triangle after the 84-byte header. A file claiming two billion vertices in a few
// hundred bytes is refused before anything is allocated for them.
#include "standin/io/mesh_bounds.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace standin::io {
namespace {

// Bytes of a PLY scalar type; 0 for an unknown one.
std::uint64_t plyTypeBytes(const std::string& t) {
  if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
  if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
  if (t == "int" || t == "uint" || t == "float" || t == "int32" || t == "uint32" || t == "float32") return 4;
  if (t == "double" || t == "float64") return 8;
  return 0;
}

struct PlyProperty {
  std::uint64_t bytes = 0;      // a scalar's size, or a list's item size
  std::uint64_t countBytes = 0;  // a list's count size; 0 for a scalar
};
struct PlyElement {
  std::string name;
  std::uint64_t count = 0;
  std::vector<PlyProperty> properties;
};

// Reads a file forward in blocks, for walking a binary PLY body without holding it whole.
class BlockReader {
 public:
  BlockReader(std::FILE* f, std::uint64_t offset) : f_(f) { std::fseek(f_, static_cast<long>(offset), SEEK_SET); }
  // Skips `n` bytes; false when the file ends first.
  bool skip(std::uint64_t n) {
    while (n > 0) {
      if (at_ == size_ && !fill()) return false;
      const std::uint64_t step = std::min<std::uint64_t>(n, size_ - at_);
      at_ += static_cast<std::size_t>(step);
      n -= step;
    }
    return true;
  }
  // Reads `n` (at most 8) bytes into `out`; false when the file ends first.
  bool read(std::size_t n, unsigned char* out) {
    for (std::size_t i = 0; i < n; ++i) {
      if (at_ == size_ && !fill()) return false;
      out[i] = buffer_[at_++];
    }
    return true;
  }

 private:
  bool fill() {
    size_ = std::fread(buffer_, 1, sizeof buffer_, f_);
    at_ = 0;
    return size_ > 0;
  }
  std::FILE* f_;
  unsigned char buffer_[1 << 16];
  std::size_t at_ = 0, size_ = 0;
};

// Walks every element of a binary PLY body: each list's count is read and its items skipped, so a
// body shorter than its header and lists say is found before the mesh library reads it.
std::string walkBinaryPly(std::FILE* f, std::uint64_t bodyStart, bool bigEndian, const std::vector<PlyElement>& elements) {
  BlockReader in(f, bodyStart);
  for (const PlyElement& e : elements) {
    bool lists = false;
    std::uint64_t fixed = 0;
    for (const PlyProperty& p : e.properties) {
      lists = lists || p.countBytes > 0;
      fixed += p.bytes;
    }
    if (!lists) {
      if (!in.skip(e.count * fixed)) return "the PLY file ends inside its element \"" + e.name + "\"";
      continue;
    }
    for (std::uint64_t i = 0; i < e.count; ++i) {
      for (const PlyProperty& p : e.properties) {
        if (p.countBytes == 0) {
          if (!in.skip(p.bytes)) return "the PLY file ends inside " + e.name + " " + std::to_string(i);
          continue;
        }
        unsigned char raw[8] = {};
        if (!in.read(static_cast<std::size_t>(p.countBytes), raw)) {
          return "the PLY file ends inside " + e.name + " " + std::to_string(i);
        }
        std::uint64_t n = 0;
        for (std::uint64_t b = 0; b < p.countBytes; ++b) {
          const unsigned char byte = raw[bigEndian ? b : p.countBytes - 1 - b];
          n = (n << 8) | byte;
        }
        // A signed count with its top bit set is negative: no list has that many items.
        if (p.countBytes < 8 && (n >> (8 * p.countBytes - 1)) != 0 && p.countBytes >= 2) {
          return e.name + " " + std::to_string(i) + " of the PLY file has a list of negative or impossible length";
        }
        if (!in.skip(n * p.bytes)) return "the PLY file ends inside " + e.name + " " + std::to_string(i);
      }
    }
  }
  return {};
}

std::string checkPly(const std::string& head, std::uint64_t size, std::FILE* file) {
  // A .ply file must begin with the format's own first line: the mesh library also takes other
  // spellings of it ("plY") and then reads a header that nothing here has checked.
  if (head.rfind("ply\n", 0) != 0 && head.rfind("ply\r\n", 0) != 0) return "the PLY file's first line is not \"ply\"";
  // The header must be one the format knows line by line: the mesh library's reader trusts it
  // (and reads past the file on some that it is not).
  std::size_t end = head.find("\nend_header\n");
  std::size_t endLength = 12;
  if (end == std::string::npos) {
    end = head.find("\nend_header\r\n");
    endLength = 13;
  }
  if (end == std::string::npos) return "the PLY header has no end_header line in its first 64 KiB";
  const std::uint64_t bodyOffset = end + endLength;
  const std::uint64_t body = size - std::min<std::uint64_t>(size, bodyOffset);
  std::istringstream lines(head.substr(0, end));
  std::string line;
  bool binary = false, bigEndian = false;
  std::vector<PlyElement> elements;
  int lineNumber = 0;
  bool vertices = false, format = false;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (lineNumber == 1) continue;  // "ply"
    if (word != "format" && word != "element" && word != "property" && word != "comment" && word != "obj_info") {
      return "line " + std::to_string(lineNumber) + " of the PLY header is not a format, element, property or comment";
    }
    if (word == "format") {
      format = true;
      std::string version;
      std::string f;
      words >> f >> version;
      if ((f != "ascii" && f != "binary_little_endian" && f != "binary_big_endian") || version != "1.0") {
        return "the PLY header's format \"" + f + " " + version + "\" is not ascii or binary 1.0";
      }
      binary = f != "ascii";
      bigEndian = f == "binary_big_endian";
      continue;
    }
    if (word == "element") {
      PlyElement e;
      std::string count;
      words >> e.name >> count;
      vertices = vertices || e.name == "vertex";
      if (count.empty() || count.size() > 19 || count.find_first_not_of("0123456789") != std::string::npos) {
        return "the PLY header's element \"" + e.name + "\" has no valid count";
      }
      e.count = std::stoull(count);
      elements.push_back(e);
    } else if (word == "property") {
      if (elements.empty()) return "the PLY header has a property before any element";
      std::string type;
      words >> type;
      PlyProperty p;
      if (type == "list") {
        std::string countType, itemType;
        words >> countType >> itemType;
        p.countBytes = plyTypeBytes(countType);
        p.bytes = plyTypeBytes(itemType);
        if (p.countBytes == 0 || p.bytes == 0) return "the PLY header has a list of an unknown type";
      } else {
        p.bytes = plyTypeBytes(type);
        if (p.bytes == 0) return "the PLY header has a property of the unknown type \"" + type + "\"";
      }
      elements.back().properties.push_back(p);
    }
  }
  if (!format) return "the PLY header has no format line";
  if (!vertices) return "the PLY header has no vertex element";
  // The least each element can take: its fixed properties and list counts in binary; one digit
  // and one separator per property in text.
  std::uint64_t needed = 0;
  for (const PlyElement& e : elements) {
    std::uint64_t each = 0;
    for (const PlyProperty& p : e.properties) each += binary ? (p.countBytes > 0 ? p.countBytes : p.bytes) : 2;
    each = std::max<std::uint64_t>(each, 1);
    if (e.count > body / each || needed + e.count * each > body) {
      return "the PLY header claims " + std::to_string(e.count) + " of element \"" + e.name + "\", more than the " +
             std::to_string(body) + " bytes after the header can hold";
    }
    needed += e.count * each;
  }
  if (binary && file != nullptr) return walkBinaryPly(file, bodyOffset, bigEndian, elements);
  return {};
}

std::string checkStl(const std::string& head, std::uint64_t size) {
  if (head.size() < 84 || head.rfind("solid", 0) == 0) return {};  // text STL, or too short to claim
  std::uint32_t count = 0;
  std::memcpy(&count, head.data() + 80, 4);  // little-endian, as the format is
  if (84 + 50 * std::uint64_t{count} > size) {
    return "the binary STL header claims " + std::to_string(count) + " triangles, more than the " +
           std::to_string(size) + " bytes of the file can hold";
  }
  return {};
}

std::string pointText(const Vec3& p) {
  std::string text = "(";
  for (const double c : {p.x, p.y, p.z}) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, c);
    if (text.size() > 1) text += ", ";
    text.append(buffer, r.ptr);
  }
  return text + ")";
}

}  // namespace

std::string checkMeshHeader(const std::string& extension, const std::string& head, std::uint64_t size) {
  if (extension == ".ply") return checkPly(head, size, nullptr);
  if (extension == ".stl") return checkStl(head, size);
  return {};
}

std::string checkMeshHeader(const std::string& path, std::uint64_t size) {
  std::string extension;
  if (const std::size_t dot = path.find_last_of('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension == ".glb" || extension == ".gltf" || extension == ".fbx") {
    return detail::checkGltfOrFbxHeader(path, extension, size);
  }
  if (extension != ".ply" && extension != ".stl") return {};
  std::string head(64 * 1024, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};  // the importer says why
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::string problem = extension == ".ply" ? checkPly(head, size, f) : checkMeshHeader(extension, head, size);
  std::fclose(f);
  return problem;
}

std::string checkFiniteForExport(const geometry::Mesh& mesh) {
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const Vec3& p = mesh.points[i];
    for (const double c : {p.x, p.y, p.z}) {
      if (!std::isfinite(c)) return "point " + std::to_string(i) + " " + pointText(p) + " is not finite";
      if (std::fabs(c) > FLT_MAX) {
        return "point " + std::to_string(i) + " " + pointText(p) + " is beyond what a 32-bit float holds";
      }
    }
  }
  return {};
}

}  // namespace standin::io
