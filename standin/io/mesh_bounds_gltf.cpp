// The counts of glTF and FBX files against their sizes, before the mesh library reads them.
//
// glTF (.gltf text, or the JSON chunk of a .glb; read with nlohmann-json, nesting bounded): every
// buffer's byteLength must be held by what backs it (the GLB's BIN chunk, a data: URI's decoded
// bytes, or the file beside it that the URI names); every buffer view must lie inside its buffer;
// every accessor's count times its stride must lie inside its buffer view (or, for an accessor of
// zeros without a view, fit the memory budget), and so must a sparse accessor's indices and values.
//
// Binary FBX: the records are walked without recursion: each record's end offset must lie past its
// header and inside its parent; each property must fit its record's property list; a raw array's
// length times its element size must equal its stored bytes, and a zlib array may claim no more
// than zlib can inflate from its stored bytes (1032 to 1). Text FBX: each "*N {" array must be able
// to hold N values in the bytes left in the file.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/io/mesh_bounds.h"
#include "standin/util/memory.h"

namespace standin::io::detail {
namespace {

using nlohmann::json;

constexpr std::uint64_t kMaxGltfJsonBytes = std::uint64_t{64} << 20;
constexpr int kMaxJsonDepth = 64;

// A non-negative integer member `key` of `j` (`fallback` when absent); false when present and not one.
bool unsignedMember(const json& j, const char* key, std::uint64_t& out, std::uint64_t fallback) {
  const auto it = j.find(key);
  if (it == j.end()) {
    out = fallback;
    return true;
  }
  if (it->is_number_unsigned()) {
    out = it->get<std::uint64_t>();
    return true;
  }
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(it->get<std::int64_t>());
    return true;
  }
  return false;
}

std::uint64_t componentBytes(std::uint64_t type) {
  switch (type) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5125: case 5126: return 4;
    default: return 0;
  }
}

std::uint64_t componentCount(const std::string& type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4" || type == "MAT2") return 4;
  if (type == "MAT3") return 9;
  if (type == "MAT4") return 16;
  return 0;
}

// Bytes a base64 text of `n` characters (padding included) decodes to, at most.
std::uint64_t base64Bytes(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  return text.size() / 4 * 3 + (text.size() % 4 == 3 ? 2 : (text.size() % 4 == 2 ? 1 : 0));
}

// `a * b + c` or UINT64_MAX when it overflows.
std::uint64_t mulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (b != 0 && a > (UINT64_MAX - c) / b) return UINT64_MAX;
  return a * b + c;
}

std::string checkGltfJson(const std::string& text, const std::string& folder, bool glb, std::uint64_t binChunk) {
  json doc;
  try {
    // Nesting past kMaxJsonDepth is refused while parsing, before the value grows.
    doc = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxJsonDepth) throw std::length_error("nesting");
      return true;
    });
  } catch (const std::length_error&) {
    return "the glTF JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  } catch (const json::exception&) {
    return {};  // not JSON: the library says what it cannot read
  }
  if (!doc.is_object()) return {};
  const auto list = [&](const char* key) -> const json& {
    static const json empty = json::array();
    const auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? *it : empty;
  };

  std::vector<std::uint64_t> buffers;
  const json& bufferList = list("buffers");
  for (std::size_t i = 0; i < bufferList.size(); ++i) {
    const json& b = bufferList[i];
    const std::string name = "the glTF buffer " + std::to_string(i);
    std::uint64_t length = 0;
    if (!b.is_object() || !unsignedMember(b, "byteLength", length, UINT64_MAX) || length == UINT64_MAX) {
      return name + " has no valid byteLength";
    }
    const auto uri = b.find("uri");
    std::uint64_t held = UINT64_MAX;  // unknown: left to the library
    std::string backing;
    if (uri == b.end()) {
      if (glb && i == 0) {
        held = binChunk;
        backing = "the file's binary chunk";
      }
    } else if (uri->is_string()) {
      const std::string& u = uri->get_ref<const std::string&>();
      if (u.rfind("data:", 0) == 0) {
        const std::size_t comma = u.find(',');
        if (comma != std::string::npos && u.find(";base64", 0) < comma) {
          held = base64Bytes(std::string_view(u).substr(comma + 1));
          backing = "its data URI";
        }
      } else if (u.find(':') == std::string::npos) {
        std::error_code ec;
        const std::filesystem::path beside = std::filesystem::path(folder) / u;
        const std::uintmax_t bytes = std::filesystem::file_size(beside, ec);
        if (!ec) {
          held = bytes;
          backing = "the file \"" + u + "\"";
        }
      }
    }
    if (length > held) {
      return name + " claims " + std::to_string(length) + " bytes, more than the " + std::to_string(held) + " of " +
             backing;
    }
    buffers.push_back(length);
  }

  struct View {
    std::uint64_t length, stride;
  };
  std::vector<View> views;
  const json& viewList = list("bufferViews");
  for (std::size_t i = 0; i < viewList.size(); ++i) {
    const json& v = viewList[i];
    const std::string name = "the glTF buffer view " + std::to_string(i);
    std::uint64_t buffer = 0, offset = 0, length = 0, stride = 0;
    if (!v.is_object() || !unsignedMember(v, "buffer", buffer, UINT64_MAX) || buffer >= buffers.size()) {
      return name + " names no buffer of the file";
    }
    if (!unsignedMember(v, "byteOffset", offset, 0) || !unsignedMember(v, "byteLength", length, UINT64_MAX) ||
        length == UINT64_MAX || !unsignedMember(v, "byteStride", stride, 0) || (stride != 0 && (stride < 4 || stride > 252))) {
      return name + " has no valid byteOffset, byteLength or byteStride";
    }
    if (offset > buffers[buffer] || length > buffers[buffer] - offset) {
      return name + " runs from byte " + std::to_string(offset) + " for " + std::to_string(length) +
             " bytes, past the " + std::to_string(buffers[buffer]) + " of buffer " + std::to_string(buffer);
    }
    views.push_back({length, stride});
  }

  const json& accessorList = list("accessors");
  for (std::size_t i = 0; i < accessorList.size(); ++i) {
    const json& a = accessorList[i];
    const std::string name = "the glTF accessor " + std::to_string(i);
    std::uint64_t count = 0, componentType = 0, offset = 0, view = 0;
    const auto type = a.is_object() ? a.find("type") : a.end();
    if (!a.is_object() || !unsignedMember(a, "count", count, UINT64_MAX) || count == UINT64_MAX ||
        !unsignedMember(a, "componentType", componentType, 0) || componentBytes(componentType) == 0 ||
        type == a.end() || !type->is_string() || componentCount(type->get<std::string>()) == 0 ||
        !unsignedMember(a, "byteOffset", offset, 0) || !unsignedMember(a, "bufferView", view, UINT64_MAX)) {
      return name + " has no valid count, componentType, type or byteOffset";
    }
    const std::uint64_t element = componentBytes(componentType) * componentCount(type->get<std::string>());
    if (view == UINT64_MAX) {
      // No view: count zeros, which the library allocates.
      if (mulAdd(count, element, 0) > util::memoryBudget()) {
        return name + " claims " + std::to_string(count) + " elements of " + std::to_string(element) +
               " bytes, more than the memory budget of " + util::formatByteCount(double(util::memoryBudget())) +
               " (--memory-budget)";
      }
    } else {
      if (view >= views.size()) return name + " names no buffer view of the file";
      const std::uint64_t stride = views[view].stride != 0 ? views[view].stride : element;
      const std::uint64_t end = count == 0 ? offset : mulAdd(stride, count - 1, offset + element);
      if (end > views[view].length) {
        return name + " claims " + std::to_string(count) + " elements of " + std::to_string(element) + " bytes, " +
               "more than the " + std::to_string(views[view].length) + " bytes of its buffer view " +
               std::to_string(view) + " hold";
      }
    }
    const auto sparse = a.find("sparse");
    if (sparse == a.end()) continue;
    std::uint64_t sparseCount = 0;
    if (!sparse->is_object() || !unsignedMember(*sparse, "count", sparseCount, UINT64_MAX) || sparseCount > count) {
      return name + " has a sparse count past its own count";
    }
    for (const char* part : {"indices", "values"}) {
      const auto p = sparse->find(part);
      std::uint64_t partView = 0, partOffset = 0, partType = 0;
      if (p == sparse->end() || !p->is_object() || !unsignedMember(*p, "bufferView", partView, UINT64_MAX) ||
          partView >= views.size() || !unsignedMember(*p, "byteOffset", partOffset, 0) ||
          !unsignedMember(*p, "componentType", partType, componentType)) {
        return name + " has sparse " + part + " in no buffer view of the file";
      }
      const std::uint64_t each = std::string(part) == "indices" ? componentBytes(partType) : element;
      if (each == 0 || mulAdd(sparseCount, each, partOffset) > views[partView].length) {
        return name + " claims " + std::to_string(sparseCount) + " sparse " + part + ", more than its buffer view " +
               std::to_string(partView) + " holds";
      }
    }
  }
  return {};
}

std::uint64_t readLittle(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::string checkGlb(std::FILE* f, const std::string& folder, std::uint64_t size) {
  unsigned char head[20];
  if (size < 20 || std::fread(head, 1, 20, f) != 20 || std::memcmp(head, "glTF", 4) != 0) return {};
  const std::uint64_t claimed = readLittle(head + 8, 4);
  if (claimed > size) {
    return "the GLB header claims " + std::to_string(claimed) + " bytes, more than the file's " + std::to_string(size);
  }
  const std::uint64_t jsonLength = readLittle(head + 12, 4);
  if (std::memcmp(head + 16, "JSON", 4) != 0) return "the GLB file's first chunk is not its JSON";
  if (jsonLength > size - 20) {
    return "the GLB JSON chunk claims " + std::to_string(jsonLength) + " bytes, more than the file holds";
  }
  if (jsonLength > kMaxGltfJsonBytes) return {};
  std::string text(static_cast<std::size_t>(jsonLength), '\0');
  if (std::fread(text.data(), 1, text.size(), f) != text.size()) return "the GLB file ends inside its JSON chunk";
  std::uint64_t bin = 0;
  const std::uint64_t binAt = 20 + ((jsonLength + 3) & ~std::uint64_t{3});
  unsigned char chunk[8];
  if (binAt + 8 <= size && std::fseek(f, static_cast<long>(binAt), SEEK_SET) == 0 && std::fread(chunk, 1, 8, f) == 8 &&
      std::memcmp(chunk + 4, "BIN\0", 4) == 0) {
    bin = readLittle(chunk, 4);
    if (bin > size - binAt - 8) {
      return "the GLB binary chunk claims " + std::to_string(bin) + " bytes, more than the file holds";
    }
  }
  return checkGltfJson(text, folder, true, bin);
}

// Binary FBX: see the top of the file.
std::string checkBinaryFbx(std::FILE* f, std::uint64_t size) {
  unsigned char head[27];
  if (std::fread(head, 1, 27, f) != 27) return "the FBX file ends inside its header";
  const bool wide = readLittle(head + 23, 4) >= 7500;
  const int word = wide ? 8 : 4;
  const std::uint64_t recordHead = 3 * static_cast<std::uint64_t>(word) + 1;
  std::vector<std::uint64_t> ends;  // end offsets of the records whose children are being read
  std::uint64_t at = 27;
  const auto fail = [&](const std::string& what) {
    return "the FBX record at byte " + std::to_string(at) + " " + what;
  };
  for (;;) {
    const std::uint64_t limit = ends.empty() ? size : ends.back();
    if (!ends.empty() && at == limit) {  // a record whose children end without a null record
      ends.pop_back();
      continue;
    }
    if (at + recordHead > limit) {
      if (ends.empty()) return {};  // the footer
      return fail("runs past the record that holds it");
    }
    unsigned char raw[25];
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(raw, 1, recordHead, f) != recordHead) {
      return fail("is cut short");
    }
    const std::uint64_t end = readLittle(raw, word);
    const std::uint64_t properties = readLittle(raw + word, word);
    const std::uint64_t listBytes = readLittle(raw + 2 * word, word);
    const std::uint64_t nameBytes = raw[3 * word];
    if (end == 0) {  // the null record closing a list of children
      if (ends.empty()) return {};
      at = ends.back();
      ends.pop_back();
      continue;
    }
    const std::uint64_t listAt = at + recordHead + nameBytes;
    if (end <= at || end > limit || listAt > end || listBytes > end - listAt) {
      return fail("claims an end at byte " + std::to_string(end) + ", outside the " + std::to_string(limit) +
                  " bytes it may take");
    }
    if (properties > listBytes) return fail("claims " + std::to_string(properties) + " properties in " +
                                            std::to_string(listBytes) + " bytes");
    std::uint64_t p = listAt;
    const std::uint64_t listEnd = listAt + listBytes;
    for (std::uint64_t i = 0; i < properties; ++i) {
      unsigned char t[13];
      if (p + 1 > listEnd || std::fseek(f, static_cast<long>(p), SEEK_SET) != 0 || std::fread(t, 1, 1, f) != 1) {
        return fail("has a property past its property list");
      }
      std::uint64_t bytes = 0;
      switch (t[0]) {
        case 'C': bytes = 1; break;
        case 'Y': bytes = 2; break;
        case 'I': case 'F': bytes = 4; break;
        case 'D': case 'L': bytes = 8; break;
        case 'S': case 'R': {
          if (p + 5 > listEnd || std::fread(t + 1, 1, 4, f) != 4) return fail("has a property past its property list");
          bytes = 4 + readLittle(t + 1, 4);
          break;
        }
        case 'f': case 'd': case 'l': case 'i': case 'b': {
          if (p + 13 > listEnd || std::fread(t + 1, 1, 12, f) != 12) {
            return fail("has a property past its property list");
          }
          const std::uint64_t length = readLittle(t + 1, 4), encoding = readLittle(t + 5, 4);
          const std::uint64_t stored = readLittle(t + 9, 4);
          const std::uint64_t each = t[0] == 'b' ? 1 : (t[0] == 'f' || t[0] == 'i' ? 4 : 8);
          if ((encoding == 0 && length * each != stored) || (encoding == 1 && length * each > stored * 1032 + 64) ||
              encoding > 1) {
            return fail("has an array claiming " + std::to_string(length) + " values in " + std::to_string(stored) +
                        " stored bytes");
          }
          bytes = 12 + stored;
          break;
        }
        default: return fail("has a property of the unknown type " + std::to_string(t[0]));
      }
      if (bytes > listEnd - p - 1) return fail("has a property past its property list");
      p += 1 + bytes;
    }
    // Children follow the properties, up to the record's end.
    at = listEnd;
    if (at < end) {
      if (ends.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
        return fail("nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      }
      ends.push_back(end);
    } else {
      at = end;
    }
  }
}

// Text FBX: a "*N {" array needs at least one byte per value after it.
std::string checkTextFbx(std::FILE* f, std::uint64_t size) {
  std::vector<char> block(1 << 16);
  std::uint64_t offset = 0;
  int state = 0;  // 0: text, 1: digits after '*', 2: spaces after them
  std::uint64_t count = 0;
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), f);
    if (n == 0) return {};
    for (std::size_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (state == 0) {
        if (c == '*') {
          state = 1;
          count = 0;
        }
      } else if (state == 1 && c >= '0' && c <= '9') {
        count = count > UINT64_MAX / 10 - 9 ? UINT64_MAX : count * 10 + static_cast<std::uint64_t>(c - '0');
      } else if ((state == 1 || state == 2) && (c == ' ' || c == '\t')) {
        state = 2;
      } else {
        if (c == '{' && count > size - (offset + i)) {
          return "the FBX text claims an array of " + std::to_string(count) + " values with " +
                 std::to_string(size - (offset + i)) + " bytes left in the file";
        }
        state = c == '*' ? 1 : 0;
        count = 0;
      }
    }
    offset += n;
  }
}

}  // namespace

std::string checkGltfOrFbxHeader(const std::string& path, const std::string& extension, std::uint64_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};  // the importer says why
  std::string problem;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (extension == ".glb") {
    problem = checkGlb(f, folder, size);
  } else if (extension == ".gltf") {
    if (size <= kMaxGltfJsonBytes) {
      std::string text(static_cast<std::size_t>(size), '\0');
      text.resize(std::fread(text.data(), 1, text.size(), f));
      problem = checkGltfJson(text, folder, false, 0);
    }
  } else if (extension == ".fbx") {
    char magic[21] = {};
    const bool binary = std::fread(magic, 1, 21, f) == 21 && std::memcmp(magic, "Kaydara FBX Binary  \0", 21) == 0;
    std::fseek(f, 0, SEEK_SET);
    problem = binary ? checkBinaryFbx(f, size) : checkTextFbx(f, size);
  }
  std::fclose(f);
  return problem;
}

}  // namespace standin::io::detail
