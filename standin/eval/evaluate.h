// Evaluation of a document's generators: the host asks every generator for its output and keeps it
// as the generator's cache.
//
// A generator is an object whose kind has the generator flag (0x4): the host primitives, whose
// output the host makes from their parameters, and plug-in generators, whose `build` entry point
// the host calls with the node and a KhHierarchy. Children of a generator are its input: they are
// not evaluated on their own, the build asks for them through the hierarchy clone.
//
// Caches: a generator's output is owned by the host and kept in the generator's payload (a
// GeneratorCache), so it is freed with the generator; a copy of the generator starts without one.
// With the output the cache keeps the Signature of what it was made from: (unique id, dirty count)
// pairs of the generator's parameters, its tags and the nodes its parameters link to, and of each
// input the build cloned with everything below it. The hierarchy clone compares the signature
// taken now with the stored one: equal means nothing the output depends on has changed.
//
// Threads: one build of a generator at a time (the cache's mutex; a generator asked for its own
// output inside its build is an error, not a deadlock). Different top-level generators may be
// evaluated on different threads (EvaluateOptions::threads); they share nothing but the document,
// which nobody changes meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/abi/kh_types.h"
#include "standin/geometry/mesh.h"
#include "standin/scene/document.h"
#include "standin/scene/kinds.h"
#include "standin/scene/node.h"

namespace standin::eval {

class Evaluation;

// (unique id, dirty count) pairs in a fixed walk order.
using StateList = std::vector<std::pair<uint64_t, uint64_t>>;

struct Signature {
  StateList generator;            // the generator's parameters, its tags, the nodes it links to
  std::vector<StateList> inputs;  // one per hierarchy clone of the build, in the order asked
  bool operator==(const Signature&) const = default;
};

// A generator's cached output. Copies of a generator start with an empty cache.
class GeneratorCache final : public scene::NodeData {
 public:
  std::unique_ptr<scene::NodeData> clone() const override { return std::make_unique<GeneratorCache>(); }

  std::unique_ptr<scene::Node> output;     // null until built, and after a failed build
  Signature signature;                     // what `output` was made from
  std::mutex building;                     // held while the generator builds
  std::atomic<std::thread::id> builder{};  // the thread building now; default id when none
};

// The cached output of `generator`, or null (never built, or the last build failed). Borrowed.
const scene::Node* cachedOutput(const scene::Node& generator);

// One evaluation: the kinds new polygon objects are made of, the document links resolve in, and
// the failures met on the way (one message each, thread-safe).
class Evaluation {
 public:
  Evaluation(const scene::Kinds& kinds, scene::Document* document) : kinds_(kinds), document_(document) {}
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  const scene::Kinds& kinds() const { return kinds_; }
  scene::Document* document() const { return document_; }

  // The output of `generator`, built now (a plug-in generator's build is always called; a host
  // primitive is remade only when its parameters changed). Borrowed from the generator's cache;
  // null on failure, with the failure recorded.
  const scene::Node* output(scene::Node& generator);

  // A copy of `source` with its children in which every generator is replaced by its output
  // (placed by the generator's matrix, named after it, with the generator's tags first): the
  // hierarchy as polygon objects. Owned by the caller; null on failure, with the failure recorded.
  std::unique_ptr<scene::Node> polygonClone(const scene::Node& source);

  // The hierarchy clone for `generator`'s build (see KhCommandTable::hierarchy_clone). `hierarchy`
  // may be null or belong to another generator: then nothing is cached and the result is a new
  // clone. Returns the cached output (borrowed; *changed false) or a new clone (owned by the
  // caller; *changed true); null on failure.
  scene::Node* hierarchyClone(scene::Node& generator, KhHierarchy* hierarchy, const scene::Node& input, bool& changed);

  void fail(std::string message);
  std::vector<std::string> errors() const;
  std::string firstError() const;

 private:
  const scene::Kinds& kinds_;
  scene::Document* document_;
  mutable std::mutex errorsMutex_;
  std::vector<std::string> errors_;
};

struct EvaluateOptions {
  int threads = 1;  // top-level generators evaluated at once
  // Told before each top-level generator is evaluated: its place (from 0) among `total`. Called from
  // the evaluating threads, one call at a time.
  std::function<void(std::size_t index, std::size_t total, const scene::Node& generator)> progress;
};

struct EvaluateResult {
  std::vector<const scene::Node*> generators;  // the generators asked, in scene order
  std::vector<std::string> errors;             // one message per failure
  bool ok() const { return errors.empty(); }
};

// Asks every generator of `document` for its output, parents before children, keeping each output
// as the generator's cache. Children of a generator are its input and are not evaluated here.
EvaluateResult evaluate(scene::Document& document, const scene::Kinds& kinds, const EvaluateOptions& options = {});

// The polygons `object` shows, with its children, in document space: a generator's cached output
// (evaluate first), a polygon object's own mesh, and what the children show. Non-geometry objects
// add nothing. `documentFromParent` places `object`'s parent (identity at the top level).
void collectMesh(const scene::Node& object, const Matrix& documentFromParent, std::vector<geometry::JoinPart>& parts);
// Everything the document shows, joined into one mesh in document space.
geometry::Mesh documentMesh(const scene::Document& document);
// What `object` shows, joined into one mesh in document space.
geometry::Mesh objectMesh(const scene::Node& object);

}  // namespace standin::eval

// The host's handle of one generator build: the evaluation it belongs to, the generator, and the
// inputs the build cloned so far (their state is stored with the output).
struct KhHierarchy {
  standin::eval::Evaluation* evaluation = nullptr;
  standin::scene::Node* generator = nullptr;
  std::vector<const standin::scene::Node*> inputs;
};
