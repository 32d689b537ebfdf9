// KH_TABLE_CONTAINER: parameter containers and data values.
#include "standin/plugins/tables/tables.h"

namespace standin::plugins::tables {
namespace {

using scene::Container;
using scene::Value;

// These functions are noexcept, so an exception that got out would end the process. Work that may
// throw therefore runs in guard, whose first argument is the answer for a failure. The caller owns
// the new container and returns it through freeContainer.
KhContainer* createContainer() noexcept {
  return guard<KhContainer*>(nullptr, [] { return handle(new Container()); });
}
void freeContainer(KhContainer* c) noexcept { delete container(c); }
// The clone is a separate container with its own owner, to be freed on its own.
KhContainer* cloneContainer(const KhContainer* c) noexcept {
  if (c == nullptr) return nullptr;
  return guard<KhContainer*>(nullptr, [&] { return handle(new Container(*container(c))); });
}

int32_t storedType(const KhContainer* c, int32_t id) noexcept { return c ? container(c)->storedType(id) : KH_DATA_NONE; }
bool remove(KhContainer* c, int32_t id) noexcept { return c && guard(false, [&] { return container(c)->remove(id); }); }

// The typed getters treat a null container like one without the value: the caller gets its own
// fallback back.
int32_t getInt32(const KhContainer* c, int32_t id, int32_t fallback) noexcept {
  return c ? container(c)->getInt32(id, fallback) : fallback;
}
bool getBool(const KhContainer* c, int32_t id, bool fallback) noexcept {
  return c ? container(c)->getBool(id, fallback) : fallback;
}
double getFloat(const KhContainer* c, int32_t id, double fallback) noexcept {
  return c ? container(c)->getFloat(id, fallback) : fallback;
}
KhVector getVector(const KhContainer* c, int32_t id, KhVector fallback) noexcept {
  if (c == nullptr) return fallback;
  const Vec3 v = container(c)->getVector(id, {fallback.x, fallback.y, fallback.z});
  return {v.x, v.y, v.z};
}
// A null container gives an empty string and not null; null is the answer for a failure.
KhString* getString(const KhContainer* c, int32_t id) noexcept {
  return guard<KhString*>(nullptr, [&] { return newString(c ? container(c)->getString(id) : std::string()); });
}

// A link stores a node's uid and no pointer, so it can be resolved only against a document. The
// uid 0 stands for no node, which is what setLink stores when it is given null.
KhNode* resolve(const scene::Link& link, const KhDocument* d) {
  if (d == nullptr || link.uid == 0) return nullptr;
  return handle(document(d)->findByUid(link.uid));
}

KhNode* getLink(const KhContainer* c, int32_t id, const KhDocument* d) noexcept {
  if (c == nullptr) return nullptr;
  return guard<KhNode*>(nullptr, [&] { return resolve(container(c)->getLink(id), d); });
}
const KhContainer* getContainer(const KhContainer* c, int32_t id) noexcept {
  return c ? handle(container(c)->getContainer(id)) : nullptr;
}
const KhData* getData(const KhContainer* c, int32_t id) noexcept { return c ? handle(container(c)->find(id)) : nullptr; }

// The type of v decides which type the value is stored as. The wrappers below therefore convert
// first: a vector becomes Vec3, a string its text and a node a Link with its uid.
template <class T>
bool setTyped(KhContainer* c, int32_t id, T v) {
  if (c == nullptr) return false;
  return guard(false, [&] {
    container(c)->set(id, Value(std::move(v)));
    return true;
  });
}

bool setInt32(KhContainer* c, int32_t id, int32_t v) noexcept { return setTyped(c, id, v); }
bool setBool(KhContainer* c, int32_t id, bool v) noexcept { return setTyped(c, id, v); }
bool setFloat(KhContainer* c, int32_t id, double v) noexcept { return setTyped(c, id, v); }
bool setVector(KhContainer* c, int32_t id, KhVector v) noexcept { return setTyped(c, id, Vec3{v.x, v.y, v.z}); }
bool setString(KhContainer* c, int32_t id, const KhString* v) noexcept { return setTyped(c, id, text(v)); }
bool setLink(KhContainer* c, int32_t id, const KhNode* n) noexcept {
  return setTyped(c, id, scene::Link{n ? node(n)->uid() : 0});
}
// A null source is refused and does not clear what is stored; remove is the call for that. setData
// keeps the same rule.
bool setContainer(KhContainer* c, int32_t id, const KhContainer* v) noexcept {
  if (c == nullptr || v == nullptr) return false;
  return guard(false, [&] {
    container(c)->setContainer(id, *container(v));
    return true;
  });
}
bool setData(KhContainer* c, int32_t id, const KhData* v) noexcept {
  if (c == nullptr || v == nullptr) return false;
  return guard(false, [&] {
    container(c)->set(id, *value(v));
    return true;
  });
}

// The new value is empty until one of the dataSet functions fills it, and the caller releases it
// with freeData.
KhData* createData() noexcept {
  return guard<KhData*>(nullptr, [] { return handle(new Value()); });
}
void freeData(KhData* d) noexcept { delete value(d); }
int32_t dataType(const KhData* d) noexcept { return d ? value(d)->type() : KH_DATA_NONE; }
// The dataSet functions replace the whole value, including its type, and do nothing on null.
void dataSetInt32(KhData* d, int32_t v) noexcept {
  if (d != nullptr) *value(d) = Value(v);
}
int32_t dataGetInt32(const KhData* d, int32_t fallback) noexcept {
  if (d == nullptr) return fallback;
  // The getter converts nothing itself: when as gives no int32_t, the caller's fallback is the
  // answer.
  const int32_t* v = value(d)->as<int32_t>();
  return v ? *v : fallback;
}
bool dataSetCustom(KhData* d, int32_t type, const void* object) noexcept {
  if (d == nullptr || object == nullptr) return false;
  // The copier is looked up before anything is changed, so an unknown type leaves the old value in
  // place. The value holds what the copier makes, and the caller keeps its own object.
  CustomCopier copy = customCopier(type);
  if (copy == nullptr) return false;
  return guard(false, [&] {
    *value(d) = Value(scene::Box<scene::CustomData>(copy(object)));
    return true;
  });
}
const void* dataGetCustom(const KhData* d, int32_t type) noexcept {
  if (d == nullptr) return nullptr;
  const scene::CustomData* c = value(d)->custom();
  // The result is an untyped pointer that the caller casts by the type it asked for, so a value of
  // another custom type has to answer null. The object still belongs to the value and must not be
  // freed by the caller.
  return (c != nullptr && c->type() == type) ? c->object() : nullptr;
}
// Null covers several cases alike: no value, a value that is not a link, an empty link, or no
// document to search.
KhNode* dataGetLink(const KhData* d, const KhDocument* doc) noexcept {
  if (d == nullptr) return nullptr;
  const scene::Link* link = value(d)->as<scene::Link>();
  return link ? guard<KhNode*>(nullptr, [&] { return resolve(*link, doc); }) : nullptr;
}

void dataSetFloat(KhData* d, double v) noexcept {
  if (d != nullptr) *value(d) = Value(v);
}
void dataSetVector(KhData* d, KhVector v) noexcept {
  if (d != nullptr) *value(d) = Value(Vec3{v.x, v.y, v.z});
}
void dataSetBool(KhData* d, bool v) noexcept {
  if (d != nullptr) *value(d) = Value(v);
}
double dataGetFloat(const KhData* d, double fallback) noexcept {
  // A null value and one of another type take the same path to the fallback.
  const double* v = d ? value(d)->as<double>() : nullptr;
  return v ? *v : fallback;
}
KhVector dataGetVector(const KhData* d, KhVector fallback) noexcept {
  const Vec3* v = d ? value(d)->as<Vec3>() : nullptr;
  return v ? KhVector{v->x, v->y, v->z} : fallback;
}

}  // namespace

// One static table is built on first use and shared; each Host hands out its own copy. The entries
// are matched by position, so a new function goes where KhContainerTable declares it.
const KhContainerTable& containerTable() {
  static const KhContainerTable table = {
      sizeof(KhContainerTable),
      createContainer, freeContainer, cloneContainer,
      storedType, remove,
      getInt32, getBool, getFloat, getVector, getString, getLink, getContainer, getData,
      setInt32, setBool, setFloat, setVector, setString, setLink, setContainer, setData,
      createData, freeData, dataType, dataSetInt32, dataGetInt32, dataSetCustom, dataGetCustom, dataGetLink,
      dataSetFloat, dataSetVector, dataSetBool, dataGetFloat, dataGetVector,
  };
  return table;
}

}  // namespace standin::plugins::tables
