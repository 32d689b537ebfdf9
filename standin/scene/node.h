// Nodes of the stand-in host: objects, tags, shaders, materials and animation tracks are all
// nodes, each with a kind (type id), a name, a parameter container, a matrix (objects), a payload
// of its kind (geometry, a selection, ...), and the nodes it holds: children (objects under an
// object, shaders under a material or shader), tags (on objects) and tracks (on any node).
//
// A node's `parent` is the node that holds it, whichever list it sits in; top-level nodes of a
// document hang under one of the document's hidden roots. A node created for a plug-in carries the
// instance that the plug-in's allocator made and calls the plug-in's free and destroy when it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/abi/kh_registration.h"
#include "standin/resources/resource.h"
#include "standin/scene/container.h"
#include "standin/util/math.h"

namespace standin::scene {

class Document;
class Node;

enum class Family { Root, Object, Tag, Shader, Material, Track, RenderSettings };

// What the host knows of a type of node.
struct NodeKind {
  int32_t type = 0;
  std::string name;        // shown to people and used by scene files
  Family family = Family::Object;
  int32_t info = 0;        // object information flags (KH_OBJECT_GENERATOR, ...)
  // Host kinds: writes the initial parameters and payload of a new node.
  std::function<void(Node&)> initialise;
  // Plug-in kinds: the module's entry points (a copy of its record, zero past its size).
  std::shared_ptr<const KhPluginFunctions> functions;
  std::string description;  // name of the description resource
  // The static controls of this kind (the plug-in's registered resource, or the host's own):
  // labels, names and stored types of its parameters.
  std::shared_ptr<const resources::DescriptionResource> staticDescription;
};

// A payload of a node's kind (polygon data, a selection); copies deeply with the node.
class NodeData {
 public:
  virtual ~NodeData() = default;
  virtual std::unique_ptr<NodeData> clone() const = 0;
};

class Node {
 public:
  // A new node of `kind`: for a plug-in kind, its instance is allocated and initialised. Null when
  // the plug-in's allocator or initialise fails. [ui/build]
  static std::unique_ptr<Node> create(std::shared_ptr<const NodeKind> kind);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // A deep copy with new unique ids: parameters, matrix, payload, children, tags, tracks. A plug-in
  // node gets a new default instance of its plug-in (not initialised; the parameters are copied).
  // Null when a plug-in instance cannot be made.
  std::unique_ptr<Node> clone() const;

  int32_t type() const { return kind_->type; }
  const NodeKind& kind() const { return *kind_; }
  const std::shared_ptr<const NodeKind>& kindPtr() const { return kind_; }
  uint64_t uid() const { return uid_; }
  void* instance() const { return instance_; }

  const std::string& name() const { return name_; }
  void setName(std::string name);
  Container& params() { return params_; }
  const Container& params() const { return params_; }
  const Matrix& matrix() const { return matrix_; }
  void setMatrix(const Matrix& m);
  // The matrix from this node's space to the document's (its parents' matrices applied).
  Matrix worldFromObject() const;

  NodeData* data() const { return data_.get(); }
  void setData(std::unique_ptr<NodeData> data);
  template <class T>
  T* dataAs() const { return dynamic_cast<T*>(data_.get()); }

  // The node that holds this one (null for a document root or a node in no tree).
  Node* holder() const { return holder_; }
  // The object parent as people see it: null at the top level of a document.
  Node* parent() const;
  Document* document() const;

  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  const std::vector<std::unique_ptr<Node>>& tags() const { return tags_; }
  const std::vector<std::unique_ptr<Node>>& tracks() const { return tracks_; }
  // The sibling after/before this node in its holder's list; null at the ends.
  Node* next() const;
  Node* previous() const;

  // Inserting takes ownership; `at` is the index (clamped; -1 appends).
  Node* insertChild(std::unique_ptr<Node> child, int at = -1);
  Node* insertTag(std::unique_ptr<Node> tag, int at = -1);
  Node* insertTrack(std::unique_ptr<Node> track, int at = -1);
  // Removes this node from its holder and hands it back.
  std::unique_ptr<Node> detach();

  // The first tag of `type`, or null.
  Node* findTag(int32_t type) const;

  // Own changes (name, matrix, payload, structure) plus the container's.
  uint64_t dirty() const { return dirty_ + params_.dirty(); }
  void touch() { ++dirty_; }

  // For document roots only.
  void setOwnerDocument(Document* d) { ownerDocument_ = d; }

 private:
  explicit Node(std::shared_ptr<const NodeKind> kind);
  std::vector<std::unique_ptr<Node>>* listOf(const Node* member) const;
  Node* insertInto(std::vector<std::unique_ptr<Node>>& list, std::unique_ptr<Node> node, int at);

  std::shared_ptr<const NodeKind> kind_;
  uint64_t uid_;
  std::string name_;
  Container params_;
  Matrix matrix_;
  std::unique_ptr<NodeData> data_;
  void* instance_ = nullptr;
  Node* holder_ = nullptr;
  Document* ownerDocument_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Node>> tags_;
  std::vector<std::unique_ptr<Node>> tracks_;
  uint64_t dirty_ = 0;
};

}  // namespace standin::scene
