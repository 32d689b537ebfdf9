// Saving a scene file: every node with its kind, name, matrix, parameters (by name where the
// description names them, typed by id where it does not), noise layers (by label), geometry,
// selections, tracks and what it holds, in the document's order.
#include <cmath>
#include <set>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "standin/eval/objects.h"
#include "standin/scenefile/links.h"
#include "standin/scenefile/scenefile.h"
#include "standin/scenefile/tracks.h"
#include "standin/scenefile/values.h"
#include "standin/util/file.h"

namespace standin::scenefile {
namespace {

using scene::Family;
using scene::Node;

// NaN fails this as well as both infinities, and one bad component is enough. Matrices and points
// go straight to Json::vector3, past the check in writeDescribedValue, so their callers must test
// them here first.
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Carries one save. The first failing write method sets error_ through fail(), and its false
// return unwinds the recursion to run(). Nothing clears error_, so each save needs a new Saver, as
// in writeScene.
class Saver {
 public:
  Saver(scene::Document& document, const scene::Kinds& kinds, const CustomTypes& types)
      : document_(document), kinds_(kinds), types_(types), links_(document) {}

  // A failing node breaks its loop, and the later sections start only while error_ is empty, so
  // the first problem is the one reported. `out` is then incomplete, and writeScene turns it into
  // text only on true.
  bool run(Json& out, std::string& error) {
    out = Json::object();
    out.set("version", Json(int32_t{1}));
    if (document_.time != 0.0) out.set("time", Json(document_.time));
    Json objects = Json::array();
    for (const auto& top : document_.objects().children()) {
      Json j;
      if (!writeObject(*top, "", j)) break;
      objects.push(std::move(j));
    }
    out.set("objects", std::move(objects));
    // Materials are left out when there are none, while "objects" is set even as an empty array.
    if (error_.empty() && !document_.materials().children().empty()) {
      Json materials = Json::array();
      for (const auto& m : document_.materials().children()) {
        Json j;
        if (!writeMaterialOrShader(*m, Family::Material, "", j)) break;
        materials.push(std::move(j));
      }
      out.set("materials", std::move(materials));
    }
    Node& settings = document_.renderSettings();
    // Render settings use writeParameters instead of writeCommon, so they carry no type, name or
    // layers. Their section is left out when they have neither parameters nor tracks.
    if (error_.empty() && (settings.params().size() > 0 || !settings.tracks().empty())) {
      Json j = Json::object();
      if (writeParameters(settings, "render settings", j) && !settings.tracks().empty()) {
        j.set("tracks", tracksOf(settings));
      }
      out.set("renderSettings", std::move(j));
    }
    error = error_;
    return error_.empty();
  }

 private:
  bool fail(const std::string& where, const std::string& what) {
    error_ = where + ": " + what;
    return false;
  }

  // The name is used only when looking it up leads back to this very type. If kinds 10 and 20
  // shared a name and the lookup gave 10, a node of kind 20 would be written with the number 20.
  Json typeOf(const scene::NodeKind& kind) const {
    const auto byName = kinds_.findByName(kind.name);
    if (byName && byName->type == kind.type) return Json(kind.name);
    return Json(kind.type);
  }

  // The key a parameter is written under: its symbolic name, else its label, when that names
  // exactly this parameter; else its id.
  std::string keyOf(const Node& node, const resources::StaticElement& e) const {
    // A candidate such as "12" is passed over because it would look like the id 12. The others
    // must resolve to e.id itself; a label that finds another parameter, or none, falls through to
    // the next choice.
    for (const std::string* candidate : {&e.name, &e.label}) {
      if (candidate->empty() || numericKey(*candidate)) continue;
      std::string ignored;
      auto ref = descriptions::findParameter(node, *candidate, ignored);
      if (ref && ref->id == e.id) return *candidate;
    }
    return std::to_string(e.id);
  }

  // The noise layers of a plug-in generator, by label, as its description groups them; the ids
  // written there go into `written`. Nothing for a node whose description has no layers group.
  bool writeLayers(Node& node, const std::string& where, Json& out, std::set<int32_t>& written) {
    if (!node.kind().functions) return true;
    // `d` and the element pointers below refer into `request`, which must live until the layers
    // are done. Asking may also make the plug-in store initial values, so parameters are read
    // after this call.
    const descriptions::DescriptionRequest request = descriptions::requestDescription(node);
    const descriptions::Description& d = request.description;
    const descriptions::Element* group = d.find(descriptions::kLayersGroup);
    if (group == nullptr || group->dtype() != KH_DTYPE_GROUP) return true;
    Json layers = Json::array();
    int n = 0;
    for (const descriptions::Element* layerGroup : d.children(descriptions::kLayersGroup)) {
      // Entries that are not groups are skipped before counting, so "layer 2" in a message is the
      // second item of the written array, counted from one.
      if (layerGroup->dtype() != KH_DTYPE_GROUP) continue;
      ++n;
      const auto elements = d.children(layerGroup->first());
      Json layer = Json::object();
      for (const descriptions::Element* e : elements) {
        const int32_t stored = descriptions::storedTypeOf(e->dtype());
        const scene::Value* v = node.params().find(e->first());
        // A missing value, or one whose type differs from the described one, cannot be written
        // bare, since the description would give the wrong type for reading it. It is left to
        // writeParameters.
        if (stored == 0 || v == nullptr || v->type() != stored) continue;
        const std::string label = e->label();
        int sameLabel = 0;
        // The count includes `e` itself, so 1 means the label is unique in this layer. Two
        // elements labelled "Scale" both count 2 and are written by id; an empty label counts 0
        // and goes the same way.
        for (const descriptions::Element* o : elements) sameLabel += (!label.empty() && o->label() == label) ? 1 : 0;
        const std::string key = (sameLabel == 1 && !numericKey(label)) ? label : std::to_string(e->first());
        Json j;
        std::string error;
        if (!writeDescribedValue(*v, types_, links_, j, error)) {
          return fail(where + ": layer " + std::to_string(n) + ": parameter \"" + key + "\"", error);
        }
        layer.set(key, std::move(j));
        written.insert(e->first());
      }
      layers.push(std::move(layer));
    }
    // Set even when the array is empty: an object without "layers" is created with the plug-in's
    // own starting state, which differs from having no layers.
    out.set("layers", std::move(layers));
    return true;
  }

  // Ids in `skip` and empty values are left out. The rest are checked against the kind's static
  // description, which may be null; then each value is written typed, under its id.
  bool writeParameters(Node& node, const std::string& where, Json& out, const std::set<int32_t>& skip = {}) {
    Json params = Json::object();
    const auto& description = node.kind().staticDescription;
    for (const auto& [id, value] : node.params().values()) {
      if (skip.count(id) != 0 || value.empty()) continue;
      const resources::StaticElement* e = description ? description->find(id) : nullptr;
      std::string error;
      Json j;
      // A bare value is read by the described type, so both types must agree. An int 3 held where
      // a float is described becomes {"type": "int", "value": 3} under its id instead.
      if (e != nullptr && e->storedType != 0 && e->storedType == value.type()) {
        const std::string key = keyOf(node, *e);
        if (!writeDescribedValue(value, types_, links_, j, error)) {
          return fail(where + ": parameter \"" + key + "\"", error);
        }
        params.set(key, std::move(j));
      } else {
        if (!writeTypedValue(value, types_, links_, j, error)) {
          return fail(where + ": parameter \"" + std::to_string(id) + "\"", error);
        }
        params.set(std::to_string(id), std::move(j));
      }
    }
    if (!params.members().empty()) out.set("parameters", std::move(params));
    return true;
  }

  // type, name, parameters and layers.
  bool writeCommon(Node& node, const std::string& where, Json& out) {
    out = Json::object();
    out.set("type", typeOf(node.kind()));
    out.set("name", Json(node.name()));
    // Only objects have their matrix written, and one equal to a default-constructed Matrix is
    // left out.
    if (node.kind().family == Family::Object && !(node.matrix() == Matrix{})) {
      const Matrix& m = node.matrix();
      if (!finite(m.off) || !finite(m.v1) || !finite(m.v2) || !finite(m.v3)) {
        return fail(where + ": key \"matrix\"", "the matrix holds a non-finite number");
      }
      Json matrix = Json::object();
      matrix.set("offset", Json::vector3(m.off.x, m.off.y, m.off.z));
      matrix.set("v1", Json::vector3(m.v1.x, m.v1.y, m.v1.z));
      matrix.set("v2", Json::vector3(m.v2.x, m.v2.y, m.v2.z));
      matrix.set("v3", Json::vector3(m.v3.x, m.v3.y, m.v3.z));
      out.set("matrix", std::move(matrix));
    }
    // Layers must be written before parameters, because layerIds tells writeParameters what to
    // leave out. The result waits in `layers` so that "parameters" is still set first in `out`.
    std::set<int32_t> layerIds;
    Json layers = Json::object();
    if (!writeLayers(node, where, layers, layerIds)) return false;
    if (!writeParameters(node, where, out, layerIds)) return false;
    if (const Json* l = layers.find("layers")) out.set("layers", *l);
    if (!node.tracks().empty()) out.set("tracks", tracksOf(node));
    return true;
  }

  // Recurses depth first, passing the bare path down so messages name the whole chain: child "Arm"
  // of "Rig" is reported as object "Rig/Arm".
  bool writeObject(Node& node, const std::string& parentPath, Json& out) {
    const std::string path = (parentPath.empty() ? "" : parentPath + "/") + node.name();
    const std::string where = "object \"" + path + "\"";
    if (!writeCommon(node, where, out)) return false;
    // Both keys are written together or not at all. A mesh with points but no polygons still gets
    // an empty "polygons" array.
    if (const geometry::Mesh* mesh = eval::meshOf(node); mesh && !(mesh->points.empty() && mesh->polygons.empty())) {
      Json points = Json::array();
      for (std::size_t i = 0; i < mesh->points.size(); ++i) {
        const Vec3& p = mesh->points[i];
        if (!finite(p)) return fail(where + ": key \"points\"", "point " + std::to_string(i) + " is not finite");
        points.push(Json::vector3(p.x, p.y, p.z));
      }
      Json polygons = Json::array();
      for (const geometry::Polygon& p : mesh->polygons) {
        Json::Array corners{Json(p.a), Json(p.b), Json(p.c)};
        // The number of corners tells the two shapes apart: a triangle gives [0, 1, 2], a quad [0,
        // 1, 2, 3].
        if (!p.isTriangle()) corners.push_back(Json(p.d));
        polygons.push(Json(std::move(corners)));
      }
      out.set("points", std::move(points));
      out.set("polygons", std::move(polygons));
    }
    if (!node.tags().empty()) {
      Json tags = Json::array();
      for (const auto& t : node.tags()) {
        Json j;
        if (!writeTag(*t, where, j)) return false;
        tags.push(std::move(j));
      }
      out.set("tags", std::move(tags));
    }
    if (!node.children().empty()) {
      Json children = Json::array();
      for (const auto& c : node.children()) {
        // A child of another family stops the save with an error, since dropping it silently would
        // lose part of the document.
        if (c->kind().family != Family::Object) {
          return fail(where,
                      "it holds \"" + c->name() + "\", which is not an object; scene files keep only objects there");
        }
        Json j;
        if (!writeObject(*c, path, j)) return false;
        children.push(std::move(j));
      }
      out.set("children", std::move(children));
    }
    return true;
  }

  // The holder's text is put in front, giving messages such as object "Rig/Arm", tag "Set". A tag
  // without a selection, or with an empty one, gets no "selection" key.
  bool writeTag(Node& tag, const std::string& objectWhere, Json& out) {
    const std::string where = objectWhere + ", tag \"" + tag.name() + "\"";
    if (!writeCommon(tag, where, out)) return false;
    if (const eval::Selection* s = eval::selectionOf(tag); s && !s->empty()) {
      Json indices = Json::array();
      for (int32_t i : s->indices()) indices.push(Json(i));
      out.set("selection", std::move(indices));
    }
    return true;
  }

  // Called with Family::Material for the top level and with Family::Shader for everything below,
  // so shaders may nest to any depth. Each call checks its own node's family before writing it.
  bool writeMaterialOrShader(Node& node, Family family, const std::string& holderWhere, Json& out) {
    const std::string where = (holderWhere.empty() ? "" : holderWhere + ", ") +
                              (family == Family::Material ? "material" : "shader") + " \"" + node.name() + "\"";
    if (node.kind().family != family) {
      return fail(where, std::string("it is not a ") + (family == Family::Material ? "material" : "shader") +
                             "; scene files keep only those there");
    }
    if (!writeCommon(node, where, out)) return false;
    if (!node.children().empty()) {
      Json shaders = Json::array();
      for (const auto& c : node.children()) {
        Json j;
        if (!writeMaterialOrShader(*c, Family::Shader, where, j)) return false;
        shaders.push(std::move(j));
      }
      out.set("shaders", std::move(shaders));
    }
    return true;
  }

  // These are references, so the document, kinds and types must outlive the Saver.
  scene::Document& document_;
  const scene::Kinds& kinds_;
  const CustomTypes& types_;
  DocumentLinks links_;
  std::string error_;
};

}  // namespace

// `text` is assigned only after the whole document was converted, so a failure leaves the caller's
// string as it was.
bool writeScene(scene::Document& document, const scene::Kinds& kinds, const CustomTypes& types, std::string& text,
                std::string& error) {
  Json root;
  Saver saver(document, kinds, types);
  if (!saver.run(root, error)) return false;
  text = writeJson(root);
  return true;
}

// The text is complete before the file is touched, so a document that cannot be converted leaves
// the file at `path` alone.
std::string saveScene(const std::string& path, scene::Document& document, const scene::Kinds& kinds,
                      const CustomTypes& types) {
  std::string text, error;
  if (!writeScene(document, kinds, types, text, error)) return path + ": cannot save the scene: " + error;
  return util::writeFileAtomically(path, text);
}

}  // namespace standin::scenefile
