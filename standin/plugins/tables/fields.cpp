// KH_LIBRARY_FIELDS: field lists (custom data 440000246) and their sampling (standin::fields).
//
// A KhFieldList is a fields::FieldList, a KhFieldLayer one of its layers or its root; an output is
// room for one value per point; the sampling information names the document the links resolve in.
#include "standin/fields/fields.h"

#include <cstddef>
#include <span>

#include "standin/plugins/tables/tables.h"

// Lets plug-ins walk the layers of a field list and sample the list at a set of points. To sample,
// a caller makes an output with createOutput and an information record with createInfo, passes
// both to sample together with the points, reads the numbers through outputValues and then frees
// both. The points are taken from the input given to sample, while the document comes from the
// record. Failures come back as null or false, and in several calls with a message for the caller.
struct KhFieldOutput {
  std::vector<double> values;
  int32_t flags = 0;
};

// Document and caller are borrowed: freeInfo deletes the record alone, so the document must
// outlive each sample call that uses it.
struct KhFieldInfo {
  const standin::scene::Document* document = nullptr;
  const standin::scene::Node* caller = nullptr;
  int32_t flags = 0;
  int32_t count = 0;
};

namespace standin::plugins::tables {
namespace {

using fields::FieldLayer;
using fields::FieldList;

const FieldList* list(const KhFieldList* l) { return reinterpret_cast<const FieldList*>(l); }
const FieldLayer* layer(const KhFieldLayer* l) { return reinterpret_cast<const FieldLayer*>(l); }
const KhFieldLayer* handle(const FieldLayer* l) { return reinterpret_cast<const KhFieldLayer*>(l); }
using tables::handle;

// Hands `message` to the caller as a new string (when it asked for one).
void report(KhString** error, const std::string& message) {
  // The error slot is written on failure only, so a caller that tests it must clear it beforehand.
  // It can also become null here, because newString returns null when memory runs out.
  if (error != nullptr) *error = newString(message);
}

bool check(const KhFieldList* l, int32_t) noexcept { return l && list(l)->anyEnabled(); }

const KhFieldLayer* layerRoot(const KhFieldList* l) noexcept { return l ? handle(list(l)->root()) : nullptr; }

// A caller holds just a layer handle, so listOf leads back to the list that owns it; firstLayer
// and nextLayer work the same way. No owner gives 0 here and null there.
int32_t layerCount(const KhFieldLayer* root) noexcept {
  const FieldList* owner = FieldList::listOf(layer(root));
  return owner ? static_cast<int32_t>(owner->layers().size()) : 0;
}

const KhFieldLayer* firstLayer(const KhFieldLayer* root) noexcept {
  const FieldList* owner = FieldList::listOf(layer(root));
  return owner ? handle(owner->first()) : nullptr;
}

const KhFieldLayer* nextLayer(const KhFieldLayer* l) noexcept {
  const FieldList* owner = FieldList::listOf(layer(l));
  return owner ? handle(owner->next(layer(l))) : nullptr;
}

KhNode* linkedObject(const KhFieldLayer* l, const KhDocument* doc) noexcept {
  // The root is turned away before its object link is read, so the lookup below sees ordinary
  // layers only.
  if (l == nullptr || doc == nullptr || FieldList::isRoot(layer(l))) return nullptr;
  // The link is stored as a uid and looked up in the given document on each call, so the same
  // layer can lead to different nodes in different documents.
  return guard<KhNode*>(nullptr, [&] { return handle(document(doc)->findByUid(layer(l)->object.uid)); });
}

// Field objects here need nothing before sampling.
void prepareObject(KhNode*, int32_t) noexcept {}

KhFieldOutput* createOutput(int32_t count, int32_t flags, KhString** error) noexcept {
  // Tested before the cast to size_t below, where -1 would turn into an enormous size.
  if (count < 0) {
    report(error, "a field output cannot hold " + std::to_string(count) + " values");
    return nullptr;
  }
  return guard<KhFieldOutput*>(nullptr, [&]() -> KhFieldOutput* {
    auto* out = new KhFieldOutput();
    out->values.assign(static_cast<std::size_t>(count), 0.0);
    out->flags = flags;
    return out;
  });
}

void freeOutput(KhFieldOutput* out) noexcept { delete out; }

const double* outputValues(const KhFieldOutput* out, int32_t* count) noexcept {
  if (count != nullptr) *count = out ? static_cast<int32_t>(out->values.size()) : 0;
  // An output without values gives null and a count of 0, the same answer as a null output.
  // Otherwise the pointer leads into the output's own vector and must not be used after
  // freeOutput.
  return (out && !out->values.empty()) ? out->values.data() : nullptr;
}

KhFieldInfo* createInfo(const KhNode* caller, const KhDocument* doc, int32_t flags, const KhFieldInput* input,
                        KhString** error) noexcept {
  if (input == nullptr) {
    report(error, "field sampling needs the points to sample");
    return nullptr;
  }
  // The record states its own size, which must reach at least to the end of positions. This is
  // settled before count and positions are read, so a shorter record is not read past its end.
  if (input->size < offsetof(KhFieldInput, positions) + sizeof(input->positions)) {
    report(error, "the field input record (" + std::to_string(input->size) + " bytes) is too short to hold its points");
    return nullptr;
  }
  if (input->count < 0) {
    report(error, "cannot sample fields at " + std::to_string(input->count) + " points");
    return nullptr;
  }
  // Zero points with null positions is valid input; null is an error only when there is something
  // to read.
  if (input->count > 0 && input->positions == nullptr) {
    report(error, "field sampling was given a count but no positions");
    return nullptr;
  }
  return guard<KhFieldInfo*>(nullptr, [&] {
    return new KhFieldInfo{doc ? document(doc) : nullptr, caller ? node(caller) : nullptr, flags, input->count};
  });
}

void freeInfo(KhFieldInfo* info) noexcept { delete info; }

bool sample(const KhFieldList* l, const KhFieldInfo* info, const KhFieldInput* input, KhFieldOutput* out,
            KhString** error) noexcept {
  if (l == nullptr || info == nullptr || input == nullptr || out == nullptr) {
    report(error, "field sampling needs a field list, sampling information, points and an output");
    return false;
  }
  // The checks of createInfo are repeated because the input passed here need not be the one the
  // record was made from.
  if (input->size < offsetof(KhFieldInput, positions) + sizeof(input->positions) || input->count < 0 ||
      (input->count > 0 && input->positions == nullptr)) {
    report(error, "field sampling was given no usable points");
    return false;
  }
  // Declared outside the guarded call so that the text written by the sampler is still there when
  // the failure is reported.
  std::string message;
  const bool ok = guard(false, [&] {
    // The positions are read in place as Vec3. With unequal sizes the second point onwards would
    // be read from the wrong address, so a mismatch stops the build.
    static_assert(sizeof(Vec3) == sizeof(KhVector));
    const std::span<const Vec3> positions(reinterpret_cast<const Vec3*>(input->positions),
                                          static_cast<std::size_t>(input->count));
    return fields::sample(*list(l), info->document, positions, out->values, message);
  });
  // A failure that left no message is reported as lack of memory.
  if (!ok) report(error, message.empty() ? "out of memory while sampling fields" : message);
  return ok;
}

// The object must really be a FieldList, since the cast from void* cannot check it. The result
// holds its own copy, so later changes to the source do not reach it.
std::unique_ptr<scene::CustomData> copyFieldList(const void* object) {
  return std::make_unique<fields::FieldListData>(*static_cast<const FieldList*>(object));
}

}  // namespace

const KhFieldsLibrary& fieldsLibrary() {
  // Entries are matched by position. firstLayer and nextLayer have the same signature, so swapping
  // them would still compile and break the walk.
  static const KhFieldsLibrary table = {
      sizeof(KhFieldsLibrary), check,        layerRoot,  layerCount,   firstLayer, nextLayer, linkedObject,
      prepareObject,           createOutput, freeOutput, outputValues, createInfo, freeInfo,  sample,
  };
  return table;
}

CustomCopier fieldListCopier() { return copyFieldList; }

}  // namespace standin::plugins::tables
