/*
 * Samples field lists through a table of host functions that is looked up once per FieldsLibrary.
 * CreateOutput and CreateInfo make the two objects that Sample needs beside the list and the
 * input; Values then reads the output, and FreeOutput and FreeInfo give both back. LayerRoot,
 * FirstLayer and NextLayer step through the layers of a list. The calls that take a String report
 * through it why they failed.
 */
#include "host/fields.h"

namespace host {

FieldsLibrary::FieldsLibrary() noexcept : t_(static_cast<const KhFieldsLibrary*>(findLibrary(KH_LIBRARY_FIELDS))) {}

bool FieldsLibrary::Check(const KhFieldList* list, int32_t mask) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::check);
  return f && list && f(list, mask);
}

const KhFieldLayer* FieldsLibrary::LayerRoot(const KhFieldList* list) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::layer_root);
  // A null list gives a null root, which LayerCount turns into 0 and FirstLayer into null, so a
  // walk over no list ends at once without extra tests.
  return (f && list) ? f(list) : nullptr;
}

int32_t FieldsLibrary::LayerCount(const KhFieldLayer* root) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::layer_count);
  return (f && root) ? f(root) : 0;
}

const KhFieldLayer* FieldsLibrary::FirstLayer(const KhFieldLayer* root) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::first_layer);
  return (f && root) ? f(root) : nullptr;
}

const KhFieldLayer* FieldsLibrary::NextLayer(const KhFieldLayer* layer) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::next_layer);
  return (f && layer) ? f(layer) : nullptr;
}

Node FieldsLibrary::LinkedObject(const KhFieldLayer* layer, const Document& document) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::linked_object);
  return Node((f && layer) ? f(layer, document.get()) : nullptr);
}

void FieldsLibrary::PrepareObject(const Node& object, int32_t mask) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::prepare_object);
  if (f && object) f(object.get(), mask);
}

namespace {
String missing(const char* what) noexcept { return String(std::string_view(what)); }
}  // namespace

KhFieldOutput* FieldsLibrary::CreateOutput(int32_t count, int32_t flags, String& error) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::create_output);
  // Nothing is created unless it can also be freed, so both functions are looked up before the
  // first call.
  if (f == nullptr || slot(t_, &KhFieldsLibrary::free_output) == nullptr) {
    error = missing("the host has no field output");
    return nullptr;
  }
  KhString* e = nullptr;
  // The host gets a place for its error text only when the module can take strings over. Otherwise
  // e stays null and a failure is reported with the module's own text.
  KhFieldOutput* out = f(count, flags, String::canTakeOver() ? &e : nullptr);
  if (out == nullptr) error = e ? String::adopt(e) : missing("the field output could not be made");
  return out;
}

void FieldsLibrary::FreeOutput(KhFieldOutput* output) const noexcept {
  // Null is accepted, so the result of a failed CreateOutput can be passed here as well.
  if (output == nullptr) return;
  if (auto f = slot(t_, &KhFieldsLibrary::free_output)) f(output);
}

std::span<const double> FieldsLibrary::Values(const KhFieldOutput* output) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::output_values);
  int32_t count = 0;
  const double* v = (f && output) ? f(output, &count) : nullptr;
  // A count of 0 or less must stop here: turned into std::size_t, -1 would become the largest
  // possible size. The span refers to the host's array directly, with no copy made.
  if (v == nullptr || count <= 0) return {};
  return {v, static_cast<std::size_t>(count)};
}

KhFieldInfo* FieldsLibrary::CreateInfo(const Node& caller, const Document& document, int32_t flags,
                                       const KhFieldInput& input, String& error) const noexcept {
  auto f = slot(t_, &KhFieldsLibrary::create_info);
  if (f == nullptr || slot(t_, &KhFieldsLibrary::free_info) == nullptr) {
    error = missing("the host has no field information");
    return nullptr;
  }
  KhString* e = nullptr;
  KhFieldInfo* info = f(caller.get(), document.get(), flags, &input, String::canTakeOver() ? &e : nullptr);
  if (info == nullptr) error = e ? String::adopt(e) : missing("the field information could not be made");
  return info;
}

void FieldsLibrary::FreeInfo(KhFieldInfo* info) const noexcept {
  if (info == nullptr) return;
  if (auto f = slot(t_, &KhFieldsLibrary::free_info)) f(info);
}

bool FieldsLibrary::Sample(const KhFieldList* list, const KhFieldInfo* info, const KhFieldInput& input,
                           KhFieldOutput* output, String& error) const noexcept {
  // The list, info and output go to the host without a null test, so a caller checks what
  // CreateInfo and CreateOutput returned first.
  auto f = slot(t_, &KhFieldsLibrary::sample);
  if (f == nullptr) {
    error = missing("the host cannot sample field lists");
    return false;
  }
  KhString* e = nullptr;
  if (f(list, info, &input, output, String::canTakeOver() ? &e : nullptr)) return true;
  error = e ? String::adopt(e) : missing("the field list could not be sampled");
  return false;
}

}  // namespace host
