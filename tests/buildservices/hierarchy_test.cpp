// The hierarchy clone with change detection, driven by a generator plug-in of this test: its build
// asks the command table for the clone of its first child and hands back whatever it gets, so each
// evaluation shows whether the host saw a change (a new clone) or not (its cached output again).
#include <gtest/gtest.h>

#include <functional>

#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/fields/fields.h"
#include "tests/buildservices/fixture.h"

namespace {

using namespace standin;
using korvelin::test::kh;
using korvelin::test::sn;
using korvelin::test::translation;
using scene::Node;

// The next number up is used as well, by the forced generator in the last test.
constexpr int32_t kTestGenerator = 9100990;

// What the test generator's builds saw, in order: true for a changed (new) clone.
std::vector<bool> builds;

// Adds one entry to builds for each call that has an input. Without a first child it returns an
// empty null object and records nothing. The returned node passes to the host.
KhNode* testBuild(KhNode* node, KhHierarchy* hierarchy) {
  // The build callback gets no host argument, so it finds the tables through the current host.
  auto* host = plugins::Host::current();
  const auto* nodes = static_cast<const KhNodeTable*>(host->findTable(KH_TABLE_NODE));
  const auto* commands = static_cast<const KhCommandTable*>(host->findTable(KH_TABLE_COMMAND));
  EXPECT_NE(commands->hierarchy_document(hierarchy), nullptr);
  KhNode* input = nodes->first_child(node);
  if (input == nullptr) return nodes->allocate(KH_TYPE_NULL_OBJECT);
  // False on the way in leaves the decision to the host. The last test covers what happens when it
  // is true.
  bool changed = false;
  KhNode* result = commands->hierarchy_clone(node, hierarchy, input, KH_CLONE_POLYGONS, &changed);
  builds.push_back(changed);
  return result;
}

// The instance carries no state. It only has to be a real allocation that testDestroy can delete
// as the same type.
void* testAllocate() { return new int(0); }
void testDestroy(void* instance) { delete static_cast<int*>(instance); }

class Hierarchy : public korvelin::test::HostFixture {
 public:
  // Also called by hand for each case of the change test, so it has to set every node pointer
  // again and empty builds, which is global and would otherwise keep entries from earlier runs.
  void SetUp() override {
    auto functions = std::make_shared<KhPluginFunctions>();
    functions->size = sizeof(KhPluginFunctions);
    functions->allocate = testAllocate;
    functions->destroy = testDestroy;
    functions->build = testBuild;
    scene::NodeKind kind;
    kind.type = kTestGenerator;
    kind.name = "Test Generator";
    kind.info = KH_OBJECT_GENERATOR;
    kind.functions = functions;
    host.kinds().add(std::move(kind));
    builds.clear();

    // Generator (with a tag and a link to a field) > Input > Child > Grandchild; a field and an
    // unrelated object beside.
    generator = add(doc->objects(), kTestGenerator, "Generator");
    phong = addTag(*generator, eval::kPhongTag);
    input = add(*generator, eval::kNullObject, "Input");
    child = add(*input, eval::kCube, "Child");
    grandchild = add(*child, eval::kNullObject, "Grandchild");  // the cube's input
    field = add(doc->objects(), fields::kSphericalField, "Field");
    // The link makes the field something the generator depends on although it is not below it, so
    // moving the field must count as a change.
    generator->params().setLink(5000, scene::Link{field->uid()});
    other = add(doc->objects(), eval::kSphere, "Other");
  }
  // Evaluates the document; the generator's output afterwards.
  const Node* evaluate() {
    // The returned output belongs to the host's cache. Tests compare its address between
    // evaluations: the same pointer means the cached object was kept.
    const eval::EvaluateResult r = eval::evaluate(*doc, host.kinds());
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front());
    return eval::cachedOutput(*generator);
  }

  Node* generator = nullptr;
  Node* phong = nullptr;
  Node* input = nullptr;
  Node* child = nullptr;
  Node* grandchild = nullptr;
  Node* field = nullptr;
  Node* other = nullptr;
};

TEST_F(Hierarchy, TheFirstBuildIsAChangeAndTheNextGetsTheSameCachedObject) {
  const Node* first = evaluate();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(builds, (std::vector<bool>{true}));
  // Only the cube is left below the clone of the input. The grandchild is the cube's own input and
  // is used up when the cube becomes polygons.
  ASSERT_EQ(first->children().size(), 1u);
  EXPECT_EQ(first->children()[0]->type(), eval::kPolygonObject) << "the cube comes as polygons";
  EXPECT_EQ(first->name(), "Input");

  EXPECT_EQ(evaluate(), first);
  EXPECT_EQ(evaluate(), first);
  // The build still runs in every evaluation, hence three entries. It is the clone call inside it
  // that returns the cached object and reports no change.
  EXPECT_EQ(builds, (std::vector<bool>{true, false, false}));
}

TEST_F(Hierarchy, AChangeToTheGeneratorOrAnythingBelowItsInputGivesANewClone) {
  struct Case {
    const char* name;
    // The change gets the fixture by reference and runs between two evaluations.
    std::function<void(Hierarchy&)> change;
    bool changed;
  };
  // The generator's own matrix and name do not count as changes, but its parameters, tags and
  // linked objects do. Below the generator everything counts, even a name or a matrix. The last
  // case inserts a null at index 0, so first_child gives a different input.
  const Case cases[] = {
      {"nothing", [](Hierarchy&) {}, false},
      {"the generator moved", [](Hierarchy& t) { t.generator->setMatrix(translation(1, 0, 0)); }, false},
      {"the generator renamed", [](Hierarchy& t) { t.generator->setName("Renamed"); }, false},
      {"an object beside it changed", [](Hierarchy& t) { t.other->params().setFloat(eval::kSphereRadius, 3.0); },
       false},
      {"a parameter of the generator", [](Hierarchy& t) { t.generator->params().setInt32(2000, 7); }, true},
      {"a parameter of the generator's tag", [](Hierarchy& t) { t.phong->params().setFloat(eval::kPhongAngle, 0.2); },
       true},
      {"a tag added to the generator", [](Hierarchy& t) { t.addTag(*t.generator, eval::kPhongTag); }, true},
      {"the input moved", [](Hierarchy& t) { t.input->setMatrix(translation(0, 5, 0)); }, true},
      {"a parameter of the input", [](Hierarchy& t) { t.input->params().setInt32(1, 1); }, true},
      {"a parameter of the input's child", [](Hierarchy& t) { t.child->params().setInt32(eval::kCubeSegmentsX, 4); },
       true},
      {"a grandchild renamed", [](Hierarchy& t) { t.grandchild->setName("G"); }, true},
      {"a tag added to the input's child", [](Hierarchy& t) { t.addTag(*t.child, eval::kPolygonSelectionTag); }, true},
      {"an object added below the input", [](Hierarchy& t) { t.add(*t.input, eval::kPlane); }, true},
      {"the linked field moved", [](Hierarchy& t) { t.field->setMatrix(translation(0, 0, 9)); }, true},
      {"the input replaced",
       [](Hierarchy& t) { t.generator->insertChild(t.host.kinds().create(eval::kNullObject), 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old document goes first and takes its nodes with it, which leaves the fixture's pointers
    // stale until SetUp fills them in again.
    doc = std::make_unique<scene::Document>();
    SetUp();
    const Node* before = evaluate();
    ASSERT_NE(before, nullptr);
    c.change(*this);
    const Node* after = evaluate();
    // One build before the change and one after. This is checked before the third evaluation
    // below, which adds another entry.
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[1], c.changed);
    EXPECT_EQ(after == before, !c.changed);
    // A change is reported once. With nothing new since, the next evaluation must return the clone
    // just made.
    EXPECT_EQ(evaluate(), after) << "settled again";
  }
}

TEST_F(Hierarchy, TheNewCloneShowsTheChange) {
  evaluate();
  // Three segments in X give four rings of four points, so 16 points are expected where the
  // unchanged cube has 8.
  child->params().setInt32(eval::kCubeSegmentsX, 3);
  const Node* out = evaluate();
  ASSERT_NE(out, nullptr);
  geometry::CubeSettings s;
  s.segmentsX = 3;
  EXPECT_EQ(eval::meshOf(*out->children()[0])->points.size(), geometry::makeCube(s).points.size());
}

TEST_F(Hierarchy, OutsideAnEvaluationEveryCloneIsNewAndOwnedByTheCaller) {
  for (int i = 0; i < 2; ++i) {
    bool changed = false;
    // With no hierarchy there is no earlier clone to compare with, so changed must come back true
    // each time.
    KhNode* clone = commands().hierarchy_clone(kh(generator), nullptr, kh(input), KH_CLONE_POLYGONS, &changed);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(changed);
    // No holder means that nothing else owns the clone, so the test has to free it itself.
    EXPECT_EQ(sn(clone)->holder(), nullptr);
    nodes().free_node(clone);
  }
  bool changed = false;
  // A missing input or a missing generator gives null instead of a clone.
  EXPECT_EQ(commands().hierarchy_clone(kh(generator), nullptr, nullptr, 0, &changed), nullptr);
  EXPECT_EQ(commands().hierarchy_clone(nullptr, nullptr, kh(input), 0, &changed), nullptr);
  EXPECT_EQ(commands().hierarchy_document(nullptr), nullptr);
}

TEST_F(Hierarchy, AChangedStateComingInForcesANewClone) {
  // The module may already know it must rebuild: *changed true on the way in.
  struct Forced {
    // Static, because the function table stores a plain function pointer.
    static KhNode* build(KhNode* node, KhHierarchy* hierarchy) {
      auto* host = plugins::Host::current();
      const auto* nodes = static_cast<const KhNodeTable*>(host->findTable(KH_TABLE_NODE));
      const auto* commands = static_cast<const KhCommandTable*>(host->findTable(KH_TABLE_COMMAND));
      bool changed = true;
      KhNode* r = commands->hierarchy_clone(node, hierarchy, nodes->first_child(node), 0, &changed);
      builds.push_back(changed);
      return r;
    }
  };
  // A copy of the table, so that replacing build here leaves the first generator with testBuild.
  auto functions = std::make_shared<KhPluginFunctions>(*generator->kind().functions);
  functions->build = Forced::build;
  scene::NodeKind kind = generator->kind();
  kind.type = kTestGenerator + 1;
  kind.functions = functions;
  host.kinds().add(std::move(kind));
  Node* forced = add(doc->objects(), kTestGenerator + 1);
  add(*forced, eval::kCube);
  eval::evaluate(*doc, host.kinds());
  const Node* first = eval::cachedOutput(*forced);
  ASSERT_NE(first, nullptr);
  // Drops the entries of the first evaluation, in which both generators report a change anyway.
  builds.clear();
  eval::evaluate(*doc, host.kinds());
  EXPECT_NE(eval::cachedOutput(*forced), first);
  // The test generator saw no change; the forced one always gets a new clone.
  EXPECT_EQ(builds, (std::vector<bool>{false, true}));
}

}  // namespace
