// Loading a scene file: the JSON is read whole, then the node tree is built in file order (pass 1:
// kinds, names, matrices, geometry, selections), then parameters, layers and tracks are set on
// every node (pass 2), when every link target exists. The first problem ends the load with one
// message; the half-built document is dropped with it.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "standin/descriptions/lookup.h"
#include "standin/eval/objects.h"
#include "standin/geometry/mesh.h"
#include "standin/io/mesh_import.h"
#include "standin/scenefile/assign.h"
#include "standin/scenefile/links.h"
#include "standin/scenefile/scenefile.h"
#include "standin/scenefile/tracks.h"
#include "standin/scenefile/values.h"
#include "standin/util/file.h"

namespace standin::scenefile {
namespace {

namespace fs = std::filesystem;
using scene::Family;
using scene::Node;

// What a key of the file may appear in.
constexpr std::initializer_list<const char*> kObjectKeys = {
    "type", "name", "matrix", "parameters", "layers", "tags", "children", "tracks", "points", "polygons", "file"};
// "selection" passes the key check for every kind of tag; loadTag refuses it later when the
// created tag turns out to hold no selection.
constexpr std::initializer_list<const char*> kTagKeys = {"type", "name", "parameters", "selection", "tracks"};
// Materials and shaders share this list, so a shader may hold "shaders" of its own, to any depth.
constexpr std::initializer_list<const char*> kMaterialKeys = {"type", "name", "parameters", "shaders", "tracks"};
constexpr std::initializer_list<const char*> kRootKeys = {"version", "objects", "materials", "renderSettings", "time"};
constexpr std::initializer_list<const char*> kRenderSettingsKeys = {"parameters", "tracks"};

// The one version load() accepts. A file without "version" is read as if it named this one.
constexpr int64_t kFormatVersion = 1;

// The phrases carry their article because kindOf puts two of them in one sentence, as in "Cube" is
// an object, not a tag. The return after the switch covers a value that is none of the
// enumerators.
const char* familyName(Family f) {
  switch (f) {
    case Family::Object:
      return "an object";
    case Family::Tag:
      return "a tag";
    case Family::Shader:
      return "a shader";
    case Family::Material:
      return "a material";
    case Family::Track:
      return "a track";
    case Family::RenderSettings:
      return "render settings";
    case Family::Root:
      return "a root";
  }
  return "a node";
}

// Serves one load: pass 1 creates nodes and queues them in pending_, pass 2 works the queue off.
// The queue holds pointers into the JSON given to run(), and kinds_ and types_ are references, so
// all three must outlive the call. Methods that answer false or null have already put their
// message in error_.
class Loader {
 public:
  Loader(const scene::Kinds& kinds, const CustomTypes& types, std::string file, std::string folder)
      : kinds_(kinds), types_(types), file_(std::move(file)), folder_(std::move(folder)) {}

  // The local unique_ptr owns the document while document_ and links_ merely refer to it, so a
  // failed load destroys every node made so far. On success ownership goes to the caller and
  // pending_ keeps its entries, which is why a second run needs a new Loader.
  std::unique_ptr<scene::Document> run(const Json& root, std::string& error) {
    auto document = std::make_unique<scene::Document>();
    document_ = document.get();
    document_->path = file_;
    links_ = std::make_unique<DocumentLinks>(*document_);
    if (!load(root)) {
      error = error_;
      return nullptr;
    }
    return document;
  }

 private:
  // A node waiting for its parameters (pass 2).
  struct Pending {
    // Not owned; the node belongs to the document's tree and must stay in it until pass 2 has run.
    Node* node;
    // The node's whole JSON entry, not just its "parameters", because setParameters also looks up
    // "layers" and "tracks" in it.
    const Json* json;
    // The label for messages, built from the node's final name, since pass 2 no longer knows the
    // parents it was reached through.
    std::string where;
  };

  // Answers false in every case so that callers can write "return fail(...)"; those returning a
  // pointer or an optional call it first and then return their own empty value. With file "a.json"
  // and where "render settings" the message starts "a.json: render settings: ". An empty `where`
  // leaves the middle part out.
  bool fail(const std::string& where, const std::string& what) {
    error_ = file_ + ": " + (where.empty() ? "" : where + ": ") + what;
    return false;
  }

  // Refusing unknown keys turns a misspelt "polygon" into an error instead of an object that
  // silently lacks its polygons. The values are not looked at here.
  bool checkKeys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    for (const auto& [key, value] : j.members()) {
      bool known = false;
      for (const char* a : allowed) known = known || key == a;
      if (!known) {
        std::string list;
        // The std::string around the separator is needed: without it the + would join two char
        // pointers, which does not compile.
        for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
        return fail(where, "unknown key \"" + key + "\" (known keys: " + list + ")");
      }
    }
    return true;
  }

  // Objects, materials and render settings are queued in this order, and pass 2 follows the same
  // order. Every top-level key is optional, so an empty JSON object loads as a document with
  // nothing added.
  bool load(const Json& root) {
    if (!root.isObject()) return fail("", "a scene file holds one JSON object, not " + root.describe());
    if (!checkKeys(root, kRootKeys, "the top level")) return false;
    if (const Json* v = root.find("version")) {
      // isInteger() comes first so that asInteger() is not called on a string or a fraction.
      if (!v->isInteger() || v->asInteger() != kFormatVersion) {
        return fail("key \"version\"", "this host reads scene files of version 1, not " + v->describe());
      }
    }
    if (const Json* t = root.find("time")) {
      if (!t->isNumber()) return fail("key \"time\"", "expected a number of seconds, got " + t->describe());
      document_->time = t->asNumber();
    }
    if (const Json* objects = root.find("objects")) {
      if (!objects->isArray())
        return fail("key \"objects\"", "expected an array of objects, got " + objects->describe());
      for (std::size_t i = 0; i < objects->items().size(); ++i) {
        // The empty parent path marks the top level, so the first name in a path gets no "/"
        // before it.
        if (!loadObject(objects->items()[i], document_->objects(), "", i)) return false;
      }
    }
    if (const Json* materials = root.find("materials")) {
      if (!materials->isArray()) {
        return fail("key \"materials\"", "expected an array of materials, got " + materials->describe());
      }
      for (std::size_t i = 0; i < materials->items().size(); ++i) {
        if (!loadMaterialOrShader(materials->items()[i], document_->materials(), Family::Material, "", i)) return false;
      }
    }
    if (const Json* settings = root.find("renderSettings")) {
      if (!settings->isObject()) {
        return fail("key \"renderSettings\"", "expected an object, got " + settings->describe());
      }
      if (!checkKeys(*settings, kRenderSettingsKeys, "render settings")) return false;
      // The render settings node comes with the document, so there is nothing to create and pass 1
      // just queues it.
      pending_.push_back({&document_->renderSettings(), settings, "render settings"});
    }
    // Pass 2: every node exists now.
    for (const Pending& p : pending_) {
      // setParameters adds nothing to pending_, which keeps this loop's iterators valid. Creating
      // nodes during pass 2 would break that.
      if (!setParameters(p)) return false;
    }
    return true;
  }

  // The kind `j` names as its "type" (a name or a numeric id), which must be of `family`.
  std::shared_ptr<const scene::NodeKind> kindOf(const Json& j, Family family, const std::string& where) {
    // Null means the failure is already set. The family check at the end matters because kinds are
    // looked up by name or id alone, so a tag's name under "objects" would otherwise be found and
    // accepted.
    const Json* type = j.find("type");
    if (type == nullptr) {
      fail(where, "key \"type\" is missing");
      return nullptr;
    }
    std::shared_ptr<const scene::NodeKind> kind;
    // A string is looked up as a name even if it consists of digits. A number must fit 32 bits
    // before the cast: 4294967297 would otherwise wrap to 1 and pick an unrelated kind. Numbers
    // outside the range end in the "expected" message, not the "unknown type" one.
    if (type->isString()) {
      kind = kinds_.findByName(type->asString());
    } else if (type->isInteger() && type->asInteger() >= std::numeric_limits<int32_t>::min() &&
               type->asInteger() <= std::numeric_limits<int32_t>::max()) {
      kind = kinds_.find(static_cast<int32_t>(type->asInteger()));
    } else {
      fail(where + ": key \"type\"", "expected a kind's name or numeric id, got " + type->describe());
      return nullptr;
    }
    if (kind == nullptr) {
      fail(where + ": key \"type\"", "unknown type " + type->describe() + " (no such kind is registered)");
      return nullptr;
    }
    if (kind->family != family) {
      fail(where + ": key \"type\"",
           "\"" + kind->name + "\" is " + familyName(kind->family) + ", not " + familyName(family));
      return nullptr;
    }
    return kind;
  }

  // The name `j` gives, else `fallback`. Sets the failure and answers nullopt for a non-string name.
  std::optional<std::string> nameOf(const Json& j, const std::string& fallback, const std::string& where) {
    // The fallback applies when the key is absent; an empty string in the file is kept as the
    // name.
    const Json* name = j.find("name");
    if (name == nullptr) return fallback;
    if (!name->isString()) {
      fail(where + ": key \"name\"", "expected a string, got " + name->describe());
      return std::nullopt;
    }
    return name->asString();
  }

  // A label for a node whose kind or name is not known yet: its name, else its place.
  static std::string provisionalName(const Json& j, std::size_t index) {
    // Works on entries of any JSON type, because callers build their label before they check that
    // the entry is an object. The third entry of an array, with neither name nor type, is labelled
    // "#3".
    const Json* name = j.isObject() ? j.find("name") : nullptr;
    if (name != nullptr && name->isString()) return name->asString();
    const Json* type = j.isObject() ? j.find("type") : nullptr;
    if (type != nullptr && type->isString()) return type->asString();
    return std::string("#").append(std::to_string(index + 1));
  }

  // Creates one object, then its tags, then its children, so that a parent exists before anything
  // goes into it and is queued before them. `path` joins plain names for messages; it has neither
  // the escapes nor the [2] counters of link paths, so siblings of one name share a label.
  bool loadObject(const Json& j, Node& parent, const std::string& parentPath, std::size_t index) {
    const std::string provisional = (parentPath.empty() ? "" : parentPath + "/") + provisionalName(j, index);
    std::string where = "object \"" + provisional + "\"";
    if (!j.isObject()) return fail(where, "an object entry must be a JSON object, not " + j.describe());
    if (!checkKeys(j, kObjectKeys, where)) return false;
    auto kind = kindOf(j, Family::Object, where);
    if (!kind) return false;
    auto name = nameOf(j, kind->name, where);
    if (!name) return false;
    const std::string path = (parentPath.empty() ? "" : parentPath + "/") + *name;
    where = "object \"" + path + "\"";

    Node* node = nullptr;
    // The presence of "layers" decides, not its content: an empty array also takes the plain
    // Node::create branch. The file then states the layers itself, and creation must not add its
    // own.
    if (kind->functions && j.find("layers") == nullptr) {
      // Created as an artist creates it: inserted, told so, asked for its description.
      std::string error;
      Node* made = descriptions::createAsArtist(kinds_, *document_, kind->type, error);
      if (made == nullptr) return fail(where, error);
      // createAsArtist has already put the object into the document. A top-level object stays
      // where it is; a nested one is detached and handed to its real parent. Comparing addresses
      // works because load() passes the document's own objects node as the parent.
      if (&parent != &document_->objects()) {
        node = parent.insertChild(made->detach());
      } else {
        node = made;
      }
    } else {
      auto made = Node::create(kind);
      if (!made) return fail(where, "the \"" + kind->name + "\" could not be created (its plug-in refused)");
      node = parent.insertChild(std::move(made));
    }
    // Set after creation so that the file's name, or the kind's name as fallback, wins over one
    // given during creation.
    node->setName(*name);

    // Without the key the node keeps the matrix it has after creation.
    if (const Json* m = j.find("matrix")) {
      Matrix matrix;
      std::string error;
      if (!readMatrix(*m, matrix, error)) return fail(where + ": key \"matrix\"", error);
      node->setMatrix(matrix);
    }
    if (!loadGeometry(j, *node, where)) return false;
    // &j points into the JSON tree, which is const and is not changed during the load, so the
    // pointer still holds in pass 2.
    pending_.push_back({node, &j, where});

    if (const Json* tags = j.find("tags")) {
      if (!tags->isArray()) return fail(where + ": key \"tags\"", "expected an array of tags, got " + tags->describe());
      // Tags that creation gave the object (a generator's Phong tag) give way to the file's own
      // tags of the same type: the file says what the object carries.
      std::vector<Node*> created;
      // The snapshot must be taken before loadTag adds anything, since afterwards nothing tells
      // created tags from those of the file.
      for (const auto& t : node->tags()) created.push_back(t.get());
      for (std::size_t i = 0; i < tags->items().size(); ++i) {
        if (!loadTag(tags->items()[i], *node, where, i)) return false;
      }
      // Example: creation gave one Phong tag and the file lists two. Both file tags stay and the
      // created one goes. Created tags of a type the file does not list also stay, so an empty
      // "tags" array removes nothing. The outer loop runs over the snapshot because detach()
      // changes node->tags().
      for (Node* c : created) {
        bool replaced = false;
        for (const auto& t : node->tags()) {
          // The search in `created` keeps two created tags of the same type from displacing each
          // other; only a tag from the file can replace one.
          if (t.get() != c && t->type() == c->type() &&
              std::find(created.begin(), created.end(), t.get()) == created.end()) {
            replaced = true;
          }
        }
        if (replaced) (void)c->detach();
      }
    }
    if (const Json* children = j.find("children")) {
      if (!children->isArray()) {
        return fail(where + ": key \"children\"", "expected an array of objects, got " + children->describe());
      }
      for (std::size_t i = 0; i < children->items().size(); ++i) {
        if (!loadObject(children->items()[i], *node, path, i)) return false;
      }
    }
    return true;
  }

  // Adds one tag to `object`. Its label extends the object's, as in object "Rock/Cube", tag "Top".
  // The selection is filled in already in pass 1, as it consists of plain indices and needs no
  // link target.
  bool loadTag(const Json& j, Node& object, const std::string& objectWhere, std::size_t index) {
    std::string where = objectWhere + ", tag \"" + provisionalName(j, index) + "\"";
    if (!j.isObject()) return fail(where, "a tag entry must be a JSON object, not " + j.describe());
    if (!checkKeys(j, kTagKeys, where)) return false;
    auto kind = kindOf(j, Family::Tag, where);
    if (!kind) return false;
    auto name = nameOf(j, kind->name, where);
    if (!name) return false;
    where = objectWhere + ", tag \"" + *name + "\"";
    auto made = Node::create(kind);
    if (!made) return fail(where, "the \"" + kind->name + "\" could not be created (its plug-in refused)");
    Node* tag = object.insertTag(std::move(made));
    tag->setName(*name);
    if (const Json* s = j.find("selection")) {
      eval::Selection* selection = eval::selectionOf(*tag);
      if (selection == nullptr) return fail(where + ": key \"selection\"", "only selection tags hold a selection");
      if (!s->isArray())
        return fail(where + ": key \"selection\"", "expected an array of indices, got " + s->describe());
      for (std::size_t i = 0; i < s->items().size(); ++i) {
        const Json& v = s->items()[i];
        // The upper limit guards the cast to int32_t below. Indices are not compared with the
        // object's point or polygon count here.
        if (!v.isInteger() || v.asInteger() < 0 || v.asInteger() > std::numeric_limits<int32_t>::max()) {
          return fail(
              where + ": key \"selection\"",
              "entry " + std::to_string(i) + ": expected an index (an integer of at least 0), got " + v.describe());
        }
        selection->select(static_cast<int32_t>(v.asInteger()));
      }
    }
    pending_.push_back({tag, &j, where});
    return true;
  }

  // Shaders are ordinary child nodes of their holder, so one method serves both families and calls
  // itself for "shaders". The nested calls pass Family::Shader, so a material inside a material is
  // refused by kindOf. Labels grow by one part a level: material "Stone", shader "Noise".
  bool loadMaterialOrShader(const Json& j, Node& holder, Family family, const std::string& holderWhere,
                            std::size_t index) {
    const char* what = family == Family::Material ? "material" : "shader";
    const std::string prefix = holderWhere.empty() ? "" : holderWhere + ", ";
    std::string where = prefix + what + " \"" + provisionalName(j, index) + "\"";
    if (!j.isObject())
      return fail(where, std::string("a ") + what + " entry must be a JSON object, not " + j.describe());
    if (!checkKeys(j, kMaterialKeys, where)) return false;
    auto kind = kindOf(j, family, where);
    if (!kind) return false;
    auto name = nameOf(j, kind->name, where);
    if (!name) return false;
    where = prefix + what + " \"" + *name + "\"";
    auto made = Node::create(kind);
    if (!made) return fail(where, "the \"" + kind->name + "\" could not be created (its plug-in refused)");
    Node* node = holder.insertChild(std::move(made));
    node->setName(*name);
    pending_.push_back({node, &j, where});
    if (const Json* shaders = j.find("shaders")) {
      if (!shaders->isArray()) {
        return fail(where + ": key \"shaders\"", "expected an array of shaders, got " + shaders->describe());
      }
      for (std::size_t i = 0; i < shaders->items().size(); ++i) {
        if (!loadMaterialOrShader(shaders->items()[i], *node, Family::Shader, where, i)) return false;
      }
    }
    return true;
  }

  // "points", "polygons" or "file" of a polygon object.
  bool loadGeometry(const Json& j, Node& node, const std::string& where) {
    const Json* points = j.find("points");
    const Json* polygons = j.find("polygons");
    const Json* file = j.find("file");
    // Without any of the three keys the node keeps the mesh it was created with, and objects that
    // hold no mesh pass through here untouched.
    if (points == nullptr && polygons == nullptr && file == nullptr) return true;
    geometry::Mesh* mesh = eval::meshOf(node);
    // Picks a key that is really in the file, so that the message points at something the reader
    // can find.
    const char* first = points ? "points" : (polygons ? "polygons" : "file");
    if (mesh == nullptr) return fail(where + ": key \"" + first + "\"", "only polygon objects hold geometry");
    if (file != nullptr && (points != nullptr || polygons != nullptr)) {
      return fail(where + ": key \"file\"", "give either a mesh file or \"points\" and \"polygons\", not both");
    }
    // Everything is gathered in a local mesh and moved into the node at the end, so a failure on
    // the way leaves the node's own mesh as it was.
    geometry::Mesh m;
    if (file != nullptr) {
      if (!file->isString()) return fail(where + ": key \"file\"", "expected a file path, got " + file->describe());
      fs::path p(file->asString());
      // "rock.obj" in a scene from folder "scenes" becomes "scenes/rock.obj". With an empty folder
      // the path stays relative, which means relative to the working directory of the process.
      if (p.is_relative() && !folder_.empty()) p = fs::path(folder_) / p;
      std::string error;
      if (!io::importMeshToHost(p.string(), io::meshFileUnits(), m, error)) return fail(where + ": key \"file\"", error);
    } else {
      if (points != nullptr) {
        if (!points->isArray())
          return fail(where + ": key \"points\"", "expected an array of [x, y, z], got " + points->describe());
        m.points.reserve(points->items().size());
        for (std::size_t i = 0; i < points->items().size(); ++i) {
          const Json& p = points->items()[i];
          if (!p.isArray() || p.items().size() != 3 || !p.items()[0].isNumber() || !p.items()[1].isNumber() ||
              !p.items()[2].isNumber()) {
            return fail(where + ": key \"points\"",
                        "point " + std::to_string(i) + ": expected [x, y, z], got " + p.describe());
          }
          m.points.push_back({p.items()[0].asNumber(), p.items()[1].asNumber(), p.items()[2].asNumber()});
        }
      }
      if (polygons != nullptr) {
        if (!polygons->isArray()) {
          return fail(where + ": key \"polygons\"",
                      "expected an array of [a, b, c, d] or [a, b, c], got " + polygons->describe());
        }
        m.polygons.reserve(polygons->items().size());
        for (std::size_t i = 0; i < polygons->items().size(); ++i) {
          const Json& p = polygons->items()[i];
          bool ok = p.isArray() && (p.items().size() == 3 || p.items().size() == 4);
          int32_t corner[4] = {0, 0, 0, 0};
          // Testing `ok` first ends the loop at the first bad corner and also keeps p.items() from
          // being called on an entry that is not an array.
          for (std::size_t k = 0; ok && k < p.items().size(); ++k) {
            const Json& c = p.items()[k];
            ok = c.isInteger() && c.asInteger() >= std::numeric_limits<int32_t>::min() &&
                 c.asInteger() <= std::numeric_limits<int32_t>::max();
            if (ok) corner[k] = static_cast<int32_t>(c.asInteger());
          }
          if (!ok) {
            return fail(where + ": key \"polygons\"", "polygon " + std::to_string(i) +
                                                          ": expected [a, b, c, d] or [a, b, c] point indices, got " +
                                                          p.describe());
          }
          // A triangle is stored as a quad whose last corner repeats: [4, 5, 6] becomes 4, 5, 6,
          // 6.
          if (p.items().size() == 3) corner[3] = corner[2];
          m.polygons.push_back({corner[0], corner[1], corner[2], corner[3]});
        }
      }
      // Inline geometry is checked as a whole once both arrays are read, because polygon indices
      // make sense only against the full list of points.
      if (std::string problem = geometry::validate(m); !problem.empty()) {
        // The key in the message follows from how validate() begins its text: "point" at the start
        // blames "points", anything else "polygons". Rewording those texts changes which key is
        // named.
        const bool pointProblem = problem.rfind("point", 0) == 0;
        return fail(where + ": key \"" + (pointProblem ? "points" : "polygons") + "\"", problem);
      }
    }
    *mesh = std::move(m);
    // The mesh was replaced through a bare pointer, so the node has to be told of the change
    // separately.
    node.touch();
    return true;
  }

  // Fills `m` from one of two notations. Keys left out keep what `m` held on entry, and an empty
  // object changes nothing. Unknown keys are refused before mixed notations, so a file with both
  // problems hears of the unknown key.
  bool readMatrix(const Json& j, Matrix& m, std::string& error) {
    if (!j.isObject()) {
      error = "expected {\"offset\", \"v1\", \"v2\", \"v3\"} or {\"position\", \"rotation\", \"scale\"}, got " +
              j.describe();
      return false;
    }
    const bool axes = j.find("offset") || j.find("v1") || j.find("v2") || j.find("v3");
    const bool shorthand = j.find("position") || j.find("rotation") || j.find("scale");
    for (const auto& [key, value] : j.members()) {
      const bool known = key == "offset" || key == "v1" || key == "v2" || key == "v3" || key == "position" ||
                         key == "rotation" || key == "scale";
      if (!known) {
        error = "unknown key \"" + key + "\" (offset, v1, v2, v3; or position, rotation, scale)";
        return false;
      }
    }
    if (axes && shorthand) {
      error = "give either offset and axes (offset, v1, v2, v3) or position, rotation and scale, not both";
      return false;
    }
    // A missing key counts as success and leaves `out` alone; this is how defaults such as a scale
    // of 1, 1, 1 survive.
    auto vec = [&](const char* key, Vec3& out) -> bool {
      const Json* v = j.find(key);
      if (v == nullptr) return true;
      const bool shape = v->isArray() && v->items().size() == 3 && v->items()[0].isNumber() &&
                         v->items()[1].isNumber() && v->items()[2].isNumber();
      if (!shape) {
        error = std::string("\"") + key + "\": expected [x, y, z] numbers, got " + v->describe();
        return false;
      }
      out = {v->items()[0].asNumber(), v->items()[1].asNumber(), v->items()[2].asNumber()};
      return true;
    };
    // This branch also takes the case with no keys at all. The axes are stored as given, neither
    // normalized nor checked for being perpendicular.
    if (!shorthand) return vec("offset", m.off) && vec("v1", m.v1) && vec("v2", m.v2) && vec("v3", m.v3);

    Vec3 position, rotation, scale{1.0, 1.0, 1.0};
    if (!vec("position", position) || !vec("rotation", rotation)) return false;
    // A single number scales evenly: 2 becomes 2, 2, 2. An array or a missing key goes through
    // vec() instead.
    if (const Json* s = j.find("scale"); s != nullptr && s->isNumber()) {
      scale = {s->asNumber(), s->asNumber(), s->asNumber()};
    } else if (!vec("scale", scale)) {
      return false;
    }
    m = fromPositionRotationScale(position, rotation, scale);
    return true;
  }

  // Sine and cosine of `degrees`, exact at whole multiples of 90.
  static void sinCosDegrees(double degrees, double& s, double& c) {
    // Counts quarter turns: -90 gives -1, which (q + 4) % 4 turns into 3, so the sine is -1 and
    // the cosine 0; 450 gives 5, then 1, for sine 1 and cosine 0. The limit of 1e15 keeps the cast
    // within int64_t, and NaN and infinity fail the test and go on to std::sin and std::cos.
    const double quarter = degrees / 90.0;
    if (quarter == std::floor(quarter) && std::fabs(quarter) < 1e15) {
      const auto q = static_cast<int64_t>(quarter) % 4;
      constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
      constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
      s = kSin[(q + 4) % 4];
      c = kCos[(q + 4) % 4];
      return;
    }
    const double r = degrees * (kPi / 180.0);
    s = std::sin(r);
    c = std::cos(r);
  }

  // offset = position; axes = Rz·Ry·Rx applied to the scaled unit axes (rotation in degrees, about
  // X first, then Y, then Z).
  static Matrix fromPositionRotationScale(const Vec3& position, const Vec3& rotation, const Vec3& scale) {
    double sx, cx, sy, cy, sz, cz;
    sinCosDegrees(rotation.x, sx, cx);
    sinCosDegrees(rotation.y, sy, cy);
    sinCosDegrees(rotation.z, sz, cz);
    // The order of the three turns counts. With 90 degrees about X and about Z, the Y axis goes to
    // 0, 0, 1 and stays there; Z first would take it to -1, 0, 0. Each line computes all parts
    // from the old `v` before assigning.
    auto rotate = [&](Vec3 v) {
      v = {v.x, v.y * cx - v.z * sx, v.y * sx + v.z * cx};
      v = {v.x * cy + v.z * sy, v.y, -v.x * sy + v.z * cy};
      v = {v.x * cz - v.y * sz, v.x * sz + v.y * cz, v.z};
      return v;
    };
    Matrix m;
    m.off = position;
    // Scaling before turning makes the scale act along the object's own axes. With scale.x of 2
    // and 90 degrees about Z, 2, 0, 0 becomes 0, 2, 0.
    m.v1 = rotate({scale.x, 0.0, 0.0});
    m.v2 = rotate({0.0, scale.y, 0.0});
    m.v3 = rotate({0.0, 0.0, scale.z});
    return m;
  }

  // Pass 2 for one node: parameters first, then layers, then tracks, stopping at the first that
  // fails. It relies on pass 1 being complete, because a value may link to a node that comes later
  // in the file.
  bool setParameters(const Pending& p) {
    Node& node = *p.node;
    if (const Json* params = p.json->find("parameters")) {
      if (!params->isObject()) {
        return fail(p.where + ": key \"parameters\"", "expected an object of parameters, got " + params->describe());
      }
      for (const auto& [key, value] : params->members()) {
        if (!setParameter(node, key, value, p.where + ": parameter \"" + key + "\"")) return false;
      }
    }
    if (const Json* layers = p.json->find("layers")) {
      if (!layers->isArray()) {
        return fail(p.where + ": key \"layers\"", "expected an array of layers, got " + layers->describe());
      }
      if (layers->items().size() > static_cast<std::size_t>(descriptions::kMaxNoiseLayers)) {
        return fail(p.where + ": key \"layers\"", std::to_string(layers->items().size()) +
                                                      " noise layers, more than the " +
                                                      std::to_string(descriptions::kMaxNoiseLayers) + " this host takes");
      }
      // The index is built once per node and shared by all its layers. It exists exactly when
      // there is a layer, so dereferencing it inside the loop below is always valid.
      std::optional<descriptions::LayerParameters> index;
      if (!layers->items().empty()) index.emplace(node);
      // Layers count from 1, both in messages and for assignLayerParameter, hence items()[n - 1].
      for (std::size_t n = 1; n <= layers->items().size(); ++n) {
        const Json& layer = layers->items()[n - 1];
        const std::string where = p.where + ": layer " + std::to_string(n);
        if (!layer.isObject()) return fail(where, "expected an object of parameters, got " + layer.describe());
        for (const auto& [key, value] : layer.members()) {
          if (!setLayerParameter(*index, node, static_cast<int>(n), key, value,
                                 where + ": parameter \"" + key + "\"")) {
            return false;
          }
        }
      }
    }
    if (const Json* tracks = p.json->find("tracks")) {
      std::string error;
      // readTracks receives the file name as part of its label, so its message goes into error_
      // directly; fail() would put the file name in front a second time.
      if (!readTracks(node, *tracks, file_ + ": " + p.where, error)) {
        error_ = error;
        return false;
      }
    }
    return true;
  }

  // Carries the message of assignParameter over to fail(), which adds the file and the place; the
  // key is already part of `where`.
  bool setParameter(Node& node, const std::string& key, const Json& value, const std::string& where) {
    std::string error;
    if (!assignParameter(node, key, value, types_, *links_, error)) return fail(where, error);
    return true;
  }

  bool setLayerParameter(const descriptions::LayerParameters& index, Node& node, int layer, const std::string& key,
                         const Json& value, const std::string& where) {
    std::string error;
    if (!assignLayerParameter(index, node, layer, key, value, types_, *links_, error)) return fail(where, error);
    return true;
  }


  const scene::Kinds& kinds_;
  const CustomTypes& types_;
  // Used both as the start of each message and as the document's path.
  std::string file_;
  std::string folder_;
  // Not owned; set at the start of run(), before anything that uses it.
  scene::Document* document_ = nullptr;
  // Refers to the document under construction, so it resolves paths against whatever nodes exist
  // at the time of the call. That is why links are left to pass 2.
  std::unique_ptr<DocumentLinks> links_;
  std::vector<Pending> pending_;
  std::string error_;
};

}  // namespace

std::unique_ptr<scene::Document> readScene(const std::string& text, const std::string& file, const std::string& folder,
                                           const scene::Kinds& kinds, const CustomTypes& types, std::string& error) {
  // Must live until run() returns, because the loader's queue points into it.
  Json root;
  std::string problem;
  if (!parseJson(text, root, problem)) {
    error = file + ": malformed JSON at " + problem;
    // A problem text starting with "line" reads well after "at"; any other text gets a colon
    // instead, replacing the message set just before.
    if (problem.rfind("line", 0) != 0) error = file + ": malformed JSON: " + problem;
    return nullptr;
  }
  Loader loader(kinds, types, file, folder);
  return loader.run(root, error);
}

std::unique_ptr<scene::Document> loadScene(const std::string& path, const scene::Kinds& kinds, const CustomTypes& types,
                                           std::string& error) {
  std::string text;
  if (!util::readFile(path, text, error, kMaxSceneFileBytes)) return nullptr;
  // For a bare file name such as "a.json" the parent path is empty, and mesh paths in that scene
  // are then left as they are written.
  const std::string folder = fs::path(path).parent_path().string();
  return readScene(text, path, folder, kinds, types, error);
}

}  // namespace standin::scenefile
