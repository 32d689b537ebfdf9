/*
 * Translates between path text and the nodes of one document, in both directions. For reading,
 * parsePath cuts the text at its unescaped separators, parseSegment turns a piece into a name and
 * a sibling number, and nth takes the walk one level down the tree. For writing, pathTo climbs
 * from the node to its root and puts one escaped segment in front per level. Reading and writing
 * must count same-named siblings alike, from 1 in list order, or a written path would lead to a
 * different node. Nodes are only borrowed from the document and are not changed.
 */
#include "standin/scenefile/links.h"

#include <vector>

namespace standin::scenefile {
namespace {

using scene::Node;

struct Segment {
  std::string name;
  int index = 1;  // the index-th node of that name among its siblings, from 1
};

// The flag picks the tree in which the walk starts. The list holds the child steps from the top
// down, for shaders in a material as well as for objects.
struct ParsedPath {
  bool material = false;
  std::vector<Segment> objects;
  std::optional<Segment> tag;
};

// Must cover what parsePath and parseSegment treat as syntax. A separator added there but not here
// would make names that hold it read back wrongly.
bool special(char c) { return c == '/' || c == '#' || c == '[' || c == ']' || c == '@' || c == '\\'; }

// Splits one segment's text (escapes still in) into its name and index.
bool parseSegment(const std::string& raw, Segment& out, std::string& error) {
  std::string name;
  std::size_t i = 0;
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    // A backslash at the very end has nothing to escape and stays in the name as itself.
    if (c == '\\' && i + 1 < raw.size()) {
      name += raw[++i];
    } else if (c == '[') {
      break;
    } else {
      name += c;
    }
  }
  out.name = name;
  out.index = 1;
  if (i < raw.size()) {
    // "[k]" must end the segment.
    const std::size_t close = raw.find(']', i);
    const std::string digits = raw.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    // A missing ] gives npos, which is not the last position, so it is refused here too. The limit
    // of six digits is tested before std::stoi, which would throw on a number too large for int.
    if (close != raw.size() - 1 || digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos || std::stoi(digits) < 1) {
      error = "\"" + raw + "\" has a bad sibling index (write \"Name[2]\" for the second \"Name\", or escape [ as \\[)";
      return false;
    }
    out.index = std::stoi(digits);
  }
  return true;
}

bool parsePath(const std::string& path, ParsedPath& out, std::string& error) {
  std::size_t start = 0;
  if (!path.empty() && path[0] == '@') {
    out.material = true;
    start = 1;
  }
  std::vector<std::string> raws;
  std::string current;
  bool inTag = false;
  std::string tagRaw;
  for (std::size_t i = start; i < path.size(); ++i) {
    const char c = path[i];
    std::string& into = inTag ? tagRaw : current;
    // The pair is copied with its backslash so that parseSegment can still tell an escaped [ from
    // one that opens an index.
    if (c == '\\' && i + 1 < path.size()) {
      into += c;
      into += path[++i];
    } else if (c == '/' && !inTag) {
      raws.push_back(current);
      current.clear();
    } else if (c == '#' && !inTag) {
      inTag = true;
    } else {
      into += c;
    }
  }
  // An empty path, "@" or "#Top" leaves one empty piece here, which the loop below refuses. A
  // parsed path therefore has at least one object segment.
  raws.push_back(current);
  for (const auto& raw : raws) {
    if (raw.empty()) {
      error = "the path \"" + path + "\" has an empty name in it";
      return false;
    }
    Segment s;
    if (!parseSegment(raw, s, error)) return false;
    out.objects.push_back(s);
  }
  if (inTag) {
    if (tagRaw.empty()) {
      error = "the path \"" + path + "\" names no tag after #";
      return false;
    }
    Segment s;
    if (!parseSegment(tagRaw, s, error)) return false;
    out.tag = s;
  }
  return true;
}

// Counts only matching names: among Cube, Rock, Cube the segment Cube[2] is the third entry.
const Node* nth(const std::vector<std::unique_ptr<Node>>& list, const Segment& s) {
  int seen = 0;
  for (const auto& n : list) {
    if (n->name() == s.name && ++seen == s.index) return n.get();
  }
  return nullptr;
}

// The segment that names `n` among `list`: its name, and its place among the same-named.
std::string segmentOf(const std::vector<std::unique_ptr<Node>>& list, const Node& n) {
  int index = 0;
  for (const auto& m : list) {
    if (m->name() == n.name()) ++index;
    if (m.get() == &n) break;
  }
  std::string s = escapeName(n.name());
  if (index > 1) {
    s += '[';
    s += std::to_string(index);
    s += ']';
  }
  return s;
}

bool contains(const std::vector<std::unique_ptr<Node>>& list, const Node& n) {
  for (const auto& m : list) {
    if (m.get() == &n) return true;
  }
  return false;
}

}  // namespace

std::string escapeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (special(c)) out += '\\';
    out += c;
  }
  return out;
}

const scene::Node* DocumentLinks::find(const std::string& path, std::string& error) const {
  ParsedPath p;
  if (!parsePath(path, p, error)) return nullptr;
  const Node* at = p.material ? &document_.materials() : &document_.objects();
  for (const Segment& s : p.objects) {
    at = nth(at->children(), s);
    if (at == nullptr) break;
  }
  // A single plain name: also the first object of that name anywhere.
  if (at == nullptr && !p.material && p.objects.size() == 1 && p.objects[0].index == 1) {
    // The exact walk has failed by now, so a top-level object wins over a nested one of the same
    // name.
    at = document_.findObject(p.objects[0].name);
  }
  if (at == nullptr) {
    error = std::string("no ") + (p.material ? "material" : "object") + " \"" + path.substr(0, path.find('#')) +
            "\" in the scene";
    return nullptr;
  }
  if (p.tag) {
    const Node* tag = nth(at->tags(), *p.tag);
    if (tag == nullptr) {
      error = "\"" + at->name() + "\" has no tag \"" + p.tag->name + "\"";
      return nullptr;
    }
    at = tag;
  }
  return at;
}

std::optional<scene::Link> DocumentLinks::resolve(const std::string& path, std::string& error) const {
  const Node* n = find(path, error);
  if (n == nullptr) return std::nullopt;
  return scene::Link{n->uid()};
}

std::optional<std::string> DocumentLinks::pathTo(const scene::Node& node) const {
  std::string path;
  const Node* n = &node;
  // A tag sits in its holder's tag list, not among the children, so it is taken off first and the
  // climb goes on from its holder.
  if (n->holder() != nullptr && contains(n->holder()->tags(), *n)) {
    path = "#";
    path += segmentOf(n->holder()->tags(), *n);
    n = n->holder();
  }
  std::string objects;
  while (n->holder() != nullptr) {
    const Node* holder = n->holder();
    if (!contains(holder->children(), *n)) return std::nullopt;
    const std::string segment = segmentOf(holder->children(), *n);
    objects = objects.empty() ? segment : segment + "/" + objects;
    n = holder;
  }
  // A detached node, or one of another document, ends its climb at neither root.
  if (n == &document_.objects()) return objects + path;
  if (n == &document_.materials()) return std::string("@").append(objects).append(path);
  return std::nullopt;
}

// A link whose target is gone gives a null value, not an error.
Json DocumentLinks::pathOf(const scene::Link& link) const {
  const Node* n = document_.findByUid(link.uid);
  if (n == nullptr) return Json();
  auto p = pathTo(*n);
  return p ? Json(*p) : Json();
}

}  // namespace standin::scenefile
