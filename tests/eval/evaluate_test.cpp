// Evaluation of host generators on their own (no module): primitives make their polygon output
// from their parameters and keep it while nothing changes, evaluate() asks generators but not
// their inputs, the hierarchy as polygons replaces generators by their output in place, and what a
// document shows lands in world space. Different threads give the same bits.
#include "standin/eval/evaluate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "standin/eval/objects.h"
#include "standin/fields/fields.h"
#include "standin/geometry/primitives.h"

namespace {

using namespace standin;
using scene::Document;
using scene::Node;

// googletest builds a new fixture for each test, so no node or cached output passes from one test
// to another. Members are destroyed in reverse order, so the document goes before the kinds its
// nodes were created from.
class Evaluate : public ::testing::Test {
 protected:
  // Kinds are registered before any test body runs, since add() creates nodes by their type
  // number.
  Evaluate() {
    eval::addObjectKinds(kinds);
    fields::addFieldKinds(kinds);
  }
  // An empty name leaves the node with the name it was created with.
  Node* add(Node& parent, int32_t type, const std::string& name = "") {
    Node* n = parent.insertChild(kinds.create(type));
    if (!name.empty()) n->setName(name);
    return n;
  }
  scene::Kinds kinds;
  Document doc;
};

// Points are compared as bytes, which is stricter than ==: 0.0 and -0.0 differ. The sizes are
// compared first, and the short circuit keeps memcmp from reading past the shorter array.
bool sameBits(const geometry::Mesh& a, const geometry::Mesh& b) {
  return a.points.size() == b.points.size() && a.polygons == b.polygons &&
         std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(Vec3)) == 0;
}

TEST_F(Evaluate, EveryPrimitiveGivesThePolygonsOfItsDefaultSettings) {
  for (geometry::PrimitiveKind kind : geometry::kAllPrimitiveKinds) {
    SCOPED_TRACE(std::string(geometry::primitiveName(kind)));
    Node* p = add(doc.objects(), eval::primitiveType(kind));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(eval::isGenerator(*p));
    eval::Evaluation e(kinds, &doc);
    const Node* out = e.output(*p);
    ASSERT_NE(out, nullptr) << e.firstError();
    EXPECT_EQ(out->type(), eval::kPolygonObject);
    EXPECT_EQ(out->name(), p->name());
    const geometry::Mesh* mesh = eval::meshOf(*out);
    ASSERT_NE(mesh, nullptr);
    // The expected mesh is built directly from the default settings, without a node, so a
    // parameter whose default differs from the geometry's would show here.
    EXPECT_TRUE(sameBits(*mesh, geometry::makePrimitive(geometry::defaultSettings(kind))));
  }
}

TEST_F(Evaluate, APrimitiveKeepsItsOutputUntilAParameterChanges) {
  Node* cube = add(doc.objects(), eval::kCube);
  eval::Evaluation e(kinds, &doc);
  const Node* first = e.output(*cube);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(e.output(*cube), first) << "nothing changed: the same cached object";
  // A matrix lists its offset first, then its three axes; this one only moves the cube 5 along x.
  cube->setMatrix({{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  EXPECT_EQ(e.output(*cube), first) << "moving a generator does not change its output";

  // From here the first pointer is not used again. The check below compares point counts, because
  // a new object may be given the address of a freed one and pointers would prove nothing.
  cube->params().setInt32(eval::kCubeSegmentsX, 3);
  const Node* second = e.output(*cube);
  ASSERT_NE(second, nullptr);
  geometry::CubeSettings s;
  s.segmentsX = 3;
  EXPECT_EQ(eval::meshOf(*second)->points.size(), geometry::makeCube(s).points.size());

  // A copy of a generator starts without a cache.
  auto copy = cube->clone();
  EXPECT_EQ(eval::cachedOutput(*copy), nullptr);
  EXPECT_NE(eval::cachedOutput(*cube), nullptr);
}

TEST_F(Evaluate, GeneratorsAreAskedParentsFirstAndTheirChildrenAreTheirInput) {
  Node* group = add(doc.objects(), eval::kNullObject, "Group");
  Node* sphere = add(*group, eval::kSphere);
  Node* cube = add(doc.objects(), eval::kCube);
  Node* input = add(*cube, eval::kPlane);  // a child of a generator: its input
  add(doc.objects(), eval::kPolygonObject);

  const eval::EvaluateResult r = eval::evaluate(doc, kinds);
  EXPECT_TRUE(r.ok());
  // The walk goes down into the group before its next sibling, so the sphere precedes the cube.
  // The null and the polygon object are no generators and are not listed, nor is the plane under
  // the cube.
  EXPECT_EQ(r.generators, (std::vector<const Node*>{sphere, cube}));
  EXPECT_NE(eval::cachedOutput(*sphere), nullptr);
  EXPECT_NE(eval::cachedOutput(*cube), nullptr);
  EXPECT_EQ(eval::cachedOutput(*input), nullptr) << "an input is not evaluated on its own";
}

TEST_F(Evaluate, ThePolygonCloneReplacesGeneratorsInPlaceWithTheirTags) {
  Node* group = add(doc.objects(), eval::kNullObject, "Group");
  group->setMatrix({{0, 10, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  Node* cube = add(*group, eval::kCube, "Box");
  cube->setMatrix({{100, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  cube->insertTag(kinds.create(eval::kPhongTag));
  Node* inner = add(*cube, eval::kSphere);  // the cube's input: not part of its output
  (void)inner;
  Node* mesh = add(*group, eval::kPolygonObject, "Mesh");
  // A single point without polygons is enough to recognise this mesh in the clone.
  eval::meshOf(*mesh)->points = {{1, 2, 3}};

  eval::Evaluation e(kinds, &doc);
  auto clone = e.polygonClone(*group);
  ASSERT_NE(clone, nullptr) << e.firstError();
  EXPECT_EQ(clone->type(), eval::kNullObject);
  EXPECT_EQ(clone->matrix(), group->matrix());
  // Children keep their order: the box made from the cube comes first, the mesh second.
  ASSERT_EQ(clone->children().size(), 2u);
  const Node& box = *clone->children()[0];
  EXPECT_EQ(box.type(), eval::kPolygonObject);
  EXPECT_EQ(box.name(), "Box");
  // Matrices stay local: the box keeps its own offset of 100 along x, and the group's 10 along y
  // is not added to it.
  EXPECT_EQ(box.matrix(), cube->matrix());
  EXPECT_TRUE(box.children().empty()) << "the generator's input is consumed";
  ASSERT_NE(box.findTag(eval::kPhongTag), nullptr);
  // Eight points are the plain cube's corners alone; any points from the sphere would raise the
  // count.
  EXPECT_EQ(eval::meshOf(box)->points.size(), 8u);
  EXPECT_EQ(eval::meshOf(*clone->children()[1])->points, eval::meshOf(*mesh)->points);
  EXPECT_EQ(clone->document(), nullptr);
}

TEST_F(Evaluate, WhatADocumentShowsIsPlacedInWorldSpace) {
  Node* group = add(doc.objects(), eval::kNullObject);
  group->setMatrix({{0, 0, 50}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
  Node* cube = add(*group, eval::kCube);
  cube->setMatrix({{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Were this point shown as well, the world mesh would have 9 points instead of the cube's 8.
  Node* input = add(*cube, eval::kPolygonObject);  // shown through the cube's output, not itself
  eval::meshOf(*input)->points = {{0, 0, 0}};
  // Evaluation comes first because documentMesh receives only the document, without the kinds, and
  // reads what the generators have already made.
  ASSERT_TRUE(eval::evaluate(doc, kinds).ok());

  const geometry::Mesh world = eval::documentMesh(doc);
  const geometry::Mesh local = geometry::makeCube({});
  ASSERT_EQ(world.points.size(), local.points.size());
  for (std::size_t i = 0; i < local.points.size(); ++i) {
    // The cube's own offset is applied before the group's scale and offset: the corner (100, 100,
    // 100) becomes (110, 100, 100), then (220, 200, 200), then (220, 200, 250). These whole
    // numbers are exact in floating point, so plain equality holds.
    EXPECT_EQ(world.points[i], (local.points[i] + Vec3(10, 0, 0)) * 2.0 + Vec3(0, 0, 50));
  }
  EXPECT_TRUE(sameBits(eval::objectMesh(*cube), world));
}

TEST_F(Evaluate, ThreadsGiveTheSameBitsAsOneThread) {
  // Each call fills a document of its own, so the second run cannot reuse outputs cached by the
  // first.
  auto build = [&](int threads) {
    Document d;
    for (geometry::PrimitiveKind kind : geometry::kAllPrimitiveKinds) {
      Node* p = d.objects().insertChild(kinds.create(eval::primitiveType(kind)));
      // The matrix is skewed, and 0.1 has no exact binary form, so the transformed points involve
      // rounding that both runs must reproduce bit for bit.
      p->setMatrix({{1.5, -2.25, 3.0}, {0.5, 0.25, 0}, {0, 1, 0.125}, {0.1, 0, 1}});
    }
    eval::EvaluateOptions o;
    o.threads = threads;
    EXPECT_TRUE(eval::evaluate(d, kinds, o).ok());
    return eval::documentMesh(d);
  };
  const geometry::Mesh one = build(1);
  // Two empty meshes would also compare equal, so the first is checked for content.
  EXPECT_FALSE(one.polygons.empty());
  EXPECT_TRUE(sameBits(one, build(3)));
}

}  // namespace
