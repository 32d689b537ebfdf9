// KH_TABLE_COMMAND: the modelling commands and the hierarchy clone of a generator's build.
//
// A KhNodeList is the list of objects a command made; a KhHierarchy is eval's record of one build.
// Every failure of a command is one host log line.
#include "standin/eval/commands.h"
#include "standin/eval/evaluate.h"
#include "standin/plugins/tables/tables.h"

// The list owns its nodes until listTake releases them; those not taken are destroyed with the
// list.
struct KhNodeList {
  std::vector<std::unique_ptr<standin::scene::Node>> nodes;  // a taken slot holds null
};

namespace standin::plugins::tables {
namespace {

const char* commandName(int32_t command) {
  switch (command) {
    case KH_COMMAND_SUBDIVIDE:
      return "subdivide";
    case KH_COMMAND_CURRENT_STATE:
      return "current state to object";
    case KH_COMMAND_JOIN:
      return "join";
    default:
      return "unknown";
  }
}

// Without a host there is no log to write to, so the failure is dropped.
void logFailure(Host* host, int32_t command, const std::string& message) {
  if (host == nullptr) return;
  host->log().write(
      LogLine::host("command " + std::to_string(command) + " (" + commandName(command) + ") failed: " + message));
}

// Runs one command on the object and answers whether it worked. The two unnamed numbers are
// ignored. Each failing path inside the lambda leaves its reason in error, which is declared
// outside so that it can be logged once at the end.
bool run(int32_t command, KhDocument* doc, KhNode* object, const KhContainer* settings, int32_t, int32_t,
         KhNodeList** result) noexcept {
  Host* host = Host::current();
  if (host == nullptr) return false;
  std::string error;
  const bool ok = guard(false, [&]() -> bool {
    if (object == nullptr) {
      error = "no object given";
      return false;
    }
    scene::Node& target = *node(object);
    // The given document takes precedence; without one the object's own document is used.
    eval::Evaluation evaluation(host->kinds(), doc ? document(doc) : target.document());
    switch (command) {
      case KH_COMMAND_CURRENT_STATE:
      case KH_COMMAND_JOIN: {
        // Checked before any work, since the new object would have nowhere to go.
        if (result == nullptr) {
          error = "the command makes objects but was given no result list";
          return false;
        }
        auto made = command == KH_COMMAND_JOIN ? eval::join(evaluation, target, error)
                                               : eval::currentState(evaluation, target, error);
        if (!made) return false;
        auto list = std::make_unique<KhNodeList>();
        // The list owns the new object before it is handed out, and the result is written only on
        // success. The caller then frees the list with freeList.
        list->nodes.push_back(std::move(made));
        *result = list.release();
        return true;
      }
      case KH_COMMAND_SUBDIVIDE:
        // Subdivide works on the target itself, so it needs no result list and leaves that
        // argument alone. Settings may be null.
        return eval::subdivide(target, eval::subdivideSettings(settings ? container(settings) : nullptr), error);
      default:
        error = "the host has no such command";
        return false;
    }
  });
  // An empty error means that no step gave a reason, which is reported as lack of memory.
  if (!ok) logFailure(host, command, error.empty() ? "out of memory" : error);
  return ok;
}

int32_t listCount(const KhNodeList* list) noexcept { return list ? static_cast<int32_t>(list->nodes.size()) : 0; }

// Ownership passes to the caller. The slot stays behind as null, so the other indexes and
// listCount do not change: after taking index 0 of two, the second node is still at index 1.
KhNode* listTake(KhNodeList* list, int32_t index) noexcept {
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->nodes.size()) return nullptr;
  return handle(list->nodes[static_cast<std::size_t>(index)].release());
}

// Nodes already taken are not touched, and a null list is allowed.
void freeList(KhNodeList* list) noexcept { delete list; }

KhNode* hierarchyClone(KhNode* generator, KhHierarchy* hierarchy, KhNode* input, int32_t, bool* changed) noexcept {
  Host* host = Host::current();
  if (generator == nullptr || input == nullptr || changed == nullptr || host == nullptr) return nullptr;
  return guard<KhNode*>(nullptr, [&]() -> KhNode* {
    // During a build the running evaluation does the cloning, and a failure is not logged here.
    if (hierarchy != nullptr && hierarchy->evaluation != nullptr) {
      return handle(hierarchy->evaluation->hierarchyClone(*node(generator), hierarchy, *node(input), *changed));
    }
    // Outside an evaluation: a plain clone, nothing cached; failures go to the log.
    eval::Evaluation evaluation(host->kinds(), node(generator)->document());
    scene::Node* clone = evaluation.hierarchyClone(*node(generator), nullptr, *node(input), *changed);
    if (clone == nullptr) host->log().write(LogLine::host("hierarchy clone failed: " + evaluation.firstError()));
    return handle(clone);
  });
}

// The evaluation's document comes first, then the generator's; with neither, the answer is null.
KhDocument* hierarchyDocument(const KhHierarchy* hierarchy) noexcept {
  if (hierarchy == nullptr) return nullptr;
  if (hierarchy->evaluation != nullptr && hierarchy->evaluation->document() != nullptr) {
    return handle(hierarchy->evaluation->document());
  }
  return hierarchy->generator ? handle(hierarchy->generator->document()) : nullptr;
}

}  // namespace

// The members are filled by position, so the order here has to follow the struct, with the size
// first.
const KhCommandTable& commandTable() {
  static const KhCommandTable table = {
      sizeof(KhCommandTable), run, listCount, listTake, freeList, hierarchyClone, hierarchyDocument,
  };
  return table;
}

}  // namespace standin::plugins::tables
