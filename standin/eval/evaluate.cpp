/*
 * Builds the output of generators, caches it on them, and copies or collects hierarchies with
 * generators replaced by that output. evaluate installs the caches, gathers the top-level
 * generators and calls Evaluation::output for each, on one or more threads. A plug-in build called
 * from there asks for its inputs through hierarchyClone, which either hands back the cached output
 * or makes a fresh copy with polygonClone; that copy may in turn call output for nested
 * generators. Signatures of ids and dirty counts decide whether a cache still holds. collectMesh
 * reads the caches without building, so evaluation has to come first.
 */
#include "standin/eval/evaluate.h"

#include <algorithm>
#include <functional>

#include "host/abi/kh_registration.h"
#include "standin/eval/objects.h"
#include "standin/fields/fields.h"
#include "standin/geometry/primitives.h"

namespace standin::eval {
namespace {

using scene::Node;

// The generator's cache, installed on first use. Null when the node carries a payload of another
// kind (then nothing can be cached for it).
GeneratorCache* cacheOf(Node& generator) {
  // The payload slot is tested and filled without a lock, which is why evaluate installs the
  // caches before it starts threads.
  if (auto* c = generator.dataAs<GeneratorCache>()) return c;
  if (generator.data() != nullptr) return nullptr;
  generator.setData(std::make_unique<GeneratorCache>());
  return generator.dataAs<GeneratorCache>();
}

// The uid tells one node from another and the dirty count tells its states apart, so replacing a
// node is seen as well as editing it.
void addState(StateList& s, const Node& n) { s.emplace_back(n.uid(), n.dirty()); }

// The node, its tags and everything below it, depth first.
void addSubtree(StateList& s, const Node& n) {
  // Lists are compared position by position, so reordering children or tags counts as a change
  // even when no node was edited.
  addState(s, n);
  for (const auto& t : n.tags()) addState(s, *t);
  for (const auto& c : n.children()) addSubtree(s, *c);
}

// A linked node and the objects above it (their matrices place it). An unresolved link counts as
// (uid, 0), so a link that starts to resolve is a change.
void addLinked(StateList& s, uint64_t uid, const scene::Document* document) {
  if (uid == 0) return;
  const Node* n = document ? document->findByUid(uid) : nullptr;
  if (n == nullptr) {
    s.emplace_back(uid, 0);
    return;
  }
  // For a link to C below B below A this adds C, B and A: moving A moves C without changing C's
  // own count.
  for (const Node* p = n; p != nullptr; p = p->parent()) addState(s, *p);
}

// Goes down into nested containers and also takes the objects that field layers refer to, so links
// at any depth are part of the signature.
void addLinks(StateList& s, const scene::Container& c, const scene::Document* document) {
  for (const auto& [id, v] : c.values()) {
    if (const auto* link = v.as<scene::Link>()) {
      addLinked(s, link->uid, document);
    } else if (const scene::Container* sub = v.container()) {
      addLinks(s, *sub, document);
    } else if (const fields::FieldList* list = fields::fieldListOf(c, id)) {
      for (const auto& layer : list->layers()) addLinked(s, layer.object.uid, document);
    }
  }
}

// What a generator's output depends on besides its input: its parameters (not its name or matrix:
// moving a generator does not change its output), its tags, and the nodes it links to.
StateList generatorState(const Node& g, const scene::Document* document) {
  StateList s;
  s.emplace_back(g.uid(), g.params().dirty());
  for (const auto& t : g.tags()) addState(s, *t);
  addLinks(s, g.params(), document);
  return s;
}

// Lets polygonClone copy a subtree in one step when there is nothing in it to replace.
bool containsGenerator(const Node& n) {
  if (isGenerator(n)) return true;
  return std::any_of(n.children().begin(), n.children().end(), [](const auto& c) { return containsGenerator(*c); });
}

// A copy of `source` without its children: parameters, name, matrix, payload, tags, tracks.
std::unique_ptr<Node> shallowCopy(const Node& source) {
  if (source.kind().functions) {
    // A plug-in node is copied the host's way (a new instance, the parameters copied).
    auto copy = source.clone();
    // clone brings the children along; they are detached because polygonClone inserts its own
    // converted children.
    if (!copy) return nullptr;
    while (!copy->children().empty()) copy->children().front()->detach();
    return copy;
  }
  // Built piece by piece so that the children are not copied just to be thrown away. Any tag or
  // track that fails to clone fails the whole copy.
  auto copy = Node::create(source.kindPtr());
  if (!copy) return nullptr;
  copy->setName(source.name());
  copy->params() = source.params();
  copy->setMatrix(source.matrix());
  copy->setData(source.data() ? source.data()->clone() : nullptr);
  for (const auto& t : source.tags()) {
    auto tc = t->clone();
    if (!tc) return nullptr;
    copy->insertTag(std::move(tc));
  }
  for (const auto& t : source.tracks()) {
    auto tc = t->clone();
    if (!tc) return nullptr;
    copy->insertTrack(std::move(tc));
  }
  return copy;
}

// "Rock/Cube", quotes included. (Built by appending: GCC 12 warns falsely on "\"" + std::string.)
std::string quoted(const Node& n) {
  std::string q(1, '"');
  q += objectPath(n);
  q += '"';
  return q;
}

}  // namespace

const scene::Node* cachedOutput(const scene::Node& generator) {
  const auto* c = generator.dataAs<GeneratorCache>();
  return c ? c->output.get() : nullptr;
}

void Evaluation::fail(std::string message) {
  std::lock_guard<std::mutex> lock(errorsMutex_);
  errors_.push_back(std::move(message));
}

// Returns a copy, so the caller can read the list after the lock is gone while other threads go on
// adding messages.
std::vector<std::string> Evaluation::errors() const {
  std::lock_guard<std::mutex> lock(errorsMutex_);
  return errors_;
}

std::string Evaluation::firstError() const {
  std::lock_guard<std::mutex> lock(errorsMutex_);
  return errors_.empty() ? std::string() : errors_.front();
}

const scene::Node* Evaluation::output(scene::Node& g) {
  if (!isGenerator(g)) {
    fail(quoted(g) + " is not a generator");
    return nullptr;
  }
  GeneratorCache* cache = cacheOf(g);
  if (cache == nullptr) {
    fail(quoted(g) + ": the generator carries a payload that leaves no room for its output");
    return nullptr;
  }
  const std::thread::id self = std::this_thread::get_id();
  // Tested before locking because std::mutex is not recursive: the same thread locking it twice
  // would be undefined behaviour. Only this thread stores its own id, so the comparison cannot
  // match by another thread's doing.
  if (cache->builder.load() == self) {
    fail(quoted(g) + ": the generator's output was asked for inside its own build");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(cache->building);
  cache->builder.store(self);
  // Clears the builder on every return and on an exception. Declared after the lock, it is
  // destroyed first, so the id is reset while the mutex is still held and cannot wipe out the next
  // builder's id.
  struct Done {
    GeneratorCache* cache;
    ~Done() { cache->builder.store(std::thread::id()); }
  } done{cache};
  // hierarchyClone picks the document the same way; links resolved in different documents would
  // make the two signatures differ without a real change.
  const scene::Document* linkDocument = document_ ? document_ : g.document();

  if (auto settings = primitiveSettings(g)) {
    // A primitive has no inputs, so that half of its signature stays empty and equality rests on
    // its parameters, tags and links.
    Signature now{generatorState(g, linkDocument), {}};
    if (cache->output && cache->signature == now) return cache->output.get();
    auto out = makePolygonObject(kinds_, geometry::makePrimitive(*settings), g.name());
    if (!out) {
      fail(quoted(g) + ": the host has no polygon object kind");
      return nullptr;
    }
    cache->output = std::move(out);
    cache->signature = std::move(now);
    return cache->output.get();
  }

  const auto& f = g.kind().functions;
  if (!f || f->build == nullptr) {
    fail(quoted(g) + ": the generator has no build entry point");
    cache->output.reset();
    return nullptr;
  }
  KhHierarchy hierarchy;
  hierarchy.evaluation = this;
  hierarchy.generator = &g;
  // Kept to tell a build that returned the cached output, borrowed from hierarchyClone, from one
  // that made a new object. Resetting the cache to the pointer it already owns would free the
  // output in use.
  KhNode* previous = reinterpret_cast<KhNode*>(cache->output.get());
  KhNode* result = f->build(reinterpret_cast<KhNode*>(&g), &hierarchy);
  if (result == nullptr) {
    fail(quoted(g) + ": the generator's build gave no output");
    cache->output.reset();
    cache->signature = {};
    return nullptr;
  }
  if (result != previous) {
    Node* made = reinterpret_cast<Node*>(result);
    if (made->holder() != nullptr || made->document() != nullptr) {
      // Not the host's to keep: the build handed back a node that lives in a tree.
      fail(quoted(g) + ": the generator's build gave an object that belongs to a tree");
      cache->output.reset();
      cache->signature = {};
      return nullptr;
    }
    // Takes ownership of the new object and frees the earlier output.
    cache->output.reset(made);
  }
  // The state after the build: what the build itself wrote belongs to the output it made.
  Signature after{generatorState(g, linkDocument), {}};
  // The inputs are read again after the build, so they must still exist then. Their order is the
  // order of the hierarchyClone calls, which the next build is matched against.
  for (const Node* input : hierarchy.inputs) {
    StateList s;
    addSubtree(s, *input);
    after.inputs.push_back(std::move(s));
  }
  cache->signature = std::move(after);
  return cache->output.get();
}

std::unique_ptr<scene::Node> Evaluation::polygonClone(const scene::Node& source) {
  if (isGenerator(source)) {
    // Building writes to the generator's cache, hence the cast, though the source's parameters are
    // not changed here.
    const Node* out = output(const_cast<Node&>(source));
    if (out == nullptr) return nullptr;
    // An output can hold generators itself; those are replaced by recursion, and a plain output is
    // simply cloned.
    std::unique_ptr<Node> result = containsGenerator(*out) ? polygonClone(*out) : out->clone();
    if (!result) {
      fail(quoted(source) + ": the generator's output cannot be copied");
      return nullptr;
    }
    // The output's matrix is relative to the generator, so the generator's own matrix goes on the
    // outside.
    result->setMatrix(compose(source.matrix(), result->matrix()));
    result->setName(source.name());
    int at = 0;
    for (const auto& t : source.tags()) {
      auto tc = t->clone();
      if (!tc) {
        fail(quoted(source) + ": a tag cannot be copied");
        return nullptr;
      }
      // The rising position puts the generator's tags in front in their order: tags A and B on a
      // generator whose output carries X give A, B, X.
      result->insertTag(std::move(tc), at++);
    }
    return result;
  }
  if (!containsGenerator(source)) {
    auto copy = source.clone();
    if (!copy) fail(quoted(source) + ": the object cannot be copied");
    return copy;
  }
  auto copy = shallowCopy(source);
  if (!copy) {
    fail(quoted(source) + ": the object cannot be copied");
    return nullptr;
  }
  for (const auto& child : source.children()) {
    auto c = polygonClone(*child);
    if (!c) return nullptr;
    copy->insertChild(std::move(c));
  }
  return copy;
}

scene::Node* Evaluation::hierarchyClone(scene::Node& g, KhHierarchy* hierarchy, const scene::Node& input,
                                        bool& changed) {
  // Stays null unless the handle belongs to this generator and this evaluation; then a copy is
  // made and no input is recorded.
  GeneratorCache* cache = nullptr;
  if (hierarchy != nullptr && hierarchy->generator == &g && hierarchy->evaluation == this) {
    cache = g.dataAs<GeneratorCache>();
  }
  if (cache != nullptr) {
    const std::size_t k = hierarchy->inputs.size();
    // Recorded before the comparison, on both ways out, so that k is the position of this request
    // within the build. With two inputs stored, a third request has k = 2, fails the bound below
    // and gets a clone.
    hierarchy->inputs.push_back(&input);
    // `changed` is read as well as written: a caller that passes it true forces a fresh copy.
    if (!changed && cache->output && k < cache->signature.inputs.size()) {
      StateList now;
      addSubtree(now, input);
      const scene::Document* linkDocument = document_ ? document_ : g.document();
      if (now == cache->signature.inputs[k] && generatorState(g, linkDocument) == cache->signature.generator) {
        return cache->output.get();
      }
    }
  }
  changed = true;
  // Ownership passes to the caller. On failure the result is null and `changed` is true all the
  // same.
  return polygonClone(input).release();
}

EvaluateResult evaluate(scene::Document& document, const scene::Kinds& kinds, const EvaluateOptions& options) {
  Evaluation evaluation(kinds, &document);
  // Caches go onto every generator first, inputs included, so that no build thread installs one.
  std::function<void(Node&)> install = [&](Node& n) {
    if (isGenerator(n)) cacheOf(n);
    for (const auto& c : n.children()) install(*c);
  };
  std::vector<Node*> generators;
  std::function<void(Node&)> collect = [&](Node& n) {
    if (isGenerator(n)) {
      generators.push_back(&n);
      // For a null object holding a cube, and a plug-in generator with a sphere below it, this
      // lists the cube and the plug-in generator; the sphere is built only if asked for as input.
      return;  // its children are its input
    }
    for (const auto& c : n.children()) collect(*c);
  };
  for (const auto& top : document.objects().children()) {
    install(*top);
    collect(*top);
  }

  std::mutex progressMutex;
  auto run = [&](std::size_t index) {
    Node& g = *generators[index];
    if (options.progress) {
      std::lock_guard<std::mutex> lock(progressMutex);
      options.progress(index, generators.size(), g);
    }
    // An exception leaving a worker thread would end the process, so it is turned into a message
    // and the remaining generators still run.
    try {
      evaluation.output(g);
    } catch (const std::exception& e) {
      evaluation.fail(quoted(g) + ": " + e.what());
    }
  };
  const auto count = static_cast<int>(generators.size());
  // Eight threads asked for three generators gives three, and zero or less gives one. With no
  // generators the upper bound is still 1, as clamp needs it to be no less than the lower.
  const int threads = std::clamp(options.threads, 1, std::max(1, count));
  if (threads == 1) {
    for (std::size_t i = 0; i < generators.size(); ++i) run(i);
  } else {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        // The atomic increment hands each index to one worker, and a worker that finishes early
        // takes the next.
        for (std::size_t i = next++; i < generators.size(); i = next++) run(i);
      });
    }
    // The workers use locals of this function by reference, so they must end before it returns and
    // before the errors are gathered.
    for (auto& w : workers) w.join();
  }

  EvaluateResult result;
  result.generators.assign(generators.begin(), generators.end());
  result.errors = evaluation.errors();
  return result;
}

// The parts point into the objects' meshes and UVWs, so the objects must stay unchanged until the
// parts have been joined.
void collectMesh(const scene::Node& object, const Matrix& documentFromParent, std::vector<geometry::JoinPart>& parts) {
  const Matrix documentFromObject = compose(documentFromParent, object.matrix());
  if (isGenerator(object)) {
    // A generator without a cached output adds nothing; nothing is built here.
    if (const Node* out = cachedOutput(object)) collectMesh(*out, documentFromObject, parts);
    return;  // the children are the generator's input, shown through its output
  }
  if (const geometry::Mesh* mesh = meshOf(object)) parts.push_back({mesh, documentFromObject, objectUvw(object)});
  for (const auto& c : object.children()) collectMesh(*c, documentFromObject, parts);
}

geometry::Mesh documentMesh(const scene::Document& document) {
  std::vector<geometry::JoinPart> parts;
  for (const auto& top : document.objects().children()) collectMesh(*top, Matrix{}, parts);
  return geometry::join(parts);
}

geometry::Mesh objectMesh(const scene::Node& object) {
  std::vector<geometry::JoinPart> parts;
  const Node* parent = object.parent();
  // Starting from the parent's world matrix puts the result in document space, since collectMesh
  // applies the object's own matrix itself.
  collectMesh(object, parent ? parent->worldFromObject() : Matrix{}, parts);
  return geometry::join(parts);
}

}  // namespace standin::eval
