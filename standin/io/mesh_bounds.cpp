// PLY headers are read line by line up to "end_header": each "element NAME COUNT" gets the least
// bytes one such element can take (binary: the sum of its fixed properties, a list its count
// field; text: one digit and one separator per property), and the counts times those sizes must
// fit in the bytes after the header. A binary STL's 32-bit triangle count at byte 80 must match
// 50 bytes per triangle after the 84-byte header. A file claiming two billion vertices in a few
// hundred bytes is refused before anything is allocated for them.
#include "standin/io/mesh_bounds.h"

#include <algorithm>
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

std::string checkPly(const std::string& head, std::uint64_t size) {
  const std::size_t end = head.find("end_header");
  if (head.rfind("ply", 0) != 0 || end == std::string::npos) return {};  // the library says what is wrong
  const std::size_t bodyStart = head.find('\n', end);
  const std::uint64_t body = bodyStart == std::string::npos ? 0 : size - std::min<std::uint64_t>(size, bodyStart + 1);
  std::istringstream lines(head.substr(0, end));
  std::string line;
  bool binary = false;
  struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
  };
  std::vector<Element> elements;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      std::string format;
      words >> format;
      binary = format.rfind("binary", 0) == 0;
    } else if (word == "element") {
      Element e;
      std::string count;
      words >> e.name >> count;
      if (count.empty() || count.size() > 19 || count.find_first_not_of("0123456789") != std::string::npos) {
        return "the PLY header's element \"" + e.name + "\" has no valid count";
      }
      e.count = std::stoull(count);
      elements.push_back(e);
    } else if (word == "property" && !elements.empty()) {
      std::string type;
      words >> type;
      if (type == "list") {
        std::string countType;
        words >> countType;
        type = countType;
      }
      elements.back().bytes += binary ? std::max<std::uint64_t>(plyTypeBytes(type), 1) : 2;
    }
  }
  std::uint64_t needed = 0;
  for (const Element& e : elements) {
    const std::uint64_t each = std::max<std::uint64_t>(e.bytes, 1);
    if (e.count > body / each || needed + e.count * each > body) {
      return "the PLY header claims " + std::to_string(e.count) + " of element \"" + e.name + "\", more than the " +
             std::to_string(body) + " bytes after the header can hold";
    }
    needed += e.count * each;
  }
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
  char text[128];
  std::snprintf(text, sizeof text, "(%.17g, %.17g, %.17g)", p.x, p.y, p.z);
  return text;
}

}  // namespace

std::string checkMeshHeader(const std::string& extension, const std::string& head, std::uint64_t size) {
  if (extension == ".ply") return checkPly(head, size);
  if (extension == ".stl") return checkStl(head, size);
  return {};
}

std::string checkMeshHeader(const std::string& path, std::uint64_t size) {
  std::string extension;
  if (const std::size_t dot = path.find_last_of('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension != ".ply" && extension != ".stl") return {};
  std::string head(64 * 1024, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};  // the importer says why
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return checkMeshHeader(extension, head, size);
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
