// The object table and the selection changer as a module calls them: matrices, geometry in
// place, tags (first, by type, insertion, Phong), selections, neighbours, and turning selection
// tags into point selections.
#include "standin/eval/objects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "standin/geometry/neighbours.h"
#include "standin/geometry/primitives.h"
#include "tests/buildservices/fixture.h"

namespace {

using namespace standin;
using korvelin::test::kh;
using korvelin::test::sn;
using scene::Node;

// Drives the object table and the selection changer through their C-style handles, then checks the
// result against the host's own nodes, meshes and selections behind those handles. Each test
// builds its objects in the fixture's document or takes a mesh straight from the cube primitive.
// Handles a test creates itself are freed through the same table, while tags that were inserted
// stay with their object. Refused calls and null arguments are checked next to the ordinary ones.
class Objects : public korvelin::test::HostFixture {
 protected:
  // A polygon object without any tag (the cube's UVs left out, so no UVW tag either).
  Node* cube() {
    geometry::Mesh mesh = geometry::makeCube({});
    mesh.uvw.clear();
    return doc->objects().insertChild(eval::makePolygonObject(host.kinds(), std::move(mesh), "Cube"));
  }
  // The caller owns the returned selection and must free it with free_selection. A refused index
  // is reported as a test failure, but the remaining ones are still selected.
  KhSelection* selection(std::initializer_list<int32_t> indices) {
    KhSelection* s = objects().create_selection();
    for (int32_t i : indices) EXPECT_TRUE(objects().select(s, i));
    return s;
  }
  const KhSelectionChangerLibrary& changer() const {
    return table<KhSelectionChangerLibrary>(KH_LIBRARY_SELECTION_CHANGER);
  }
  // Views the handle as the host's own selection type, so results can be compared as a plain list
  // of indices in ascending order.
  static std::vector<int32_t> selected(const KhSelection* s) {
    return reinterpret_cast<const eval::Selection*>(s)->indices();
  }
};

TEST_F(Objects, MatricesAndGeometryAreTheObjectsOwn) {
  Node* object = cube();
  // The first group is the position, followed by the axes v1, v2 and v3. All differ, so a mixed-up
  // order would show: v2 is {-1, 0, 0}, which is why v2.x is read back as -1.
  const KhMatrix m{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  objects().set_matrix(kh(object), m);
  EXPECT_EQ(object->matrix(), (Matrix{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}));
  const KhMatrix back = objects().matrix(kh(object));
  EXPECT_EQ(back.v2.x, -1.0);
  EXPECT_EQ(objects().matrix(nullptr).v1.x, 1.0) << "the identity for null";

  // Starts at a value no mesh can have, so the 6 below can only come from the call.
  int32_t count = -1;
  const KhPolygon* polygons = objects().polygons(kh(object), &count);
  ASSERT_EQ(count, 6);
  EXPECT_EQ(polygons[2].c, eval::meshOf(*object)->polygons[2].c);
  // An object without geometry gives null arrays, and the count must be overwritten with 0 rather
  // than keep the 6 from before.
  Node* null = add(doc->objects(), eval::kNullObject);
  EXPECT_EQ(objects().points(kh(null), &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(objects().polygons(kh(null), &count), nullptr);
}

TEST_F(Objects, TagsAreFoundAndInsertedWhereAsked) {
  Node* object = cube();
  EXPECT_EQ(objects().first_tag(kh(object)), nullptr);
  KhNode* a = nodes().allocate(eval::kPolygonSelectionTag);
  KhNode* b = nodes().allocate(eval::kPhongTag);
  KhNode* c = nodes().allocate(eval::kPointSelectionTag);
  // A null predecessor means the front of the list. The order grows from a, to b a, to b c a once
  // c goes in after b.
  ASSERT_TRUE(objects().insert_tag(kh(object), a, nullptr));
  ASSERT_TRUE(objects().insert_tag(kh(object), b, nullptr));  // first
  ASSERT_TRUE(objects().insert_tag(kh(object), c, b));        // after b
  EXPECT_EQ(objects().first_tag(kh(object)), b);
  EXPECT_EQ(nodes().next(b), c);
  EXPECT_EQ(nodes().next(c), a);
  EXPECT_EQ(objects().tag_of_type(kh(object), eval::kPointSelectionTag), c);
  EXPECT_EQ(objects().tag_of_type(kh(object), 12345), nullptr);

  // Refused: a predecessor of another object, a tag already in a tree, an object as a tag. The
  // caller keeps what was refused.
  Node* other = cube();
  KhNode* d = nodes().allocate(eval::kPhongTag);
  // b is a tag of the first cube, so it cannot be the predecessor of a tag on this one.
  EXPECT_FALSE(objects().insert_tag(kh(other), d, b));
  EXPECT_FALSE(objects().insert_tag(kh(other), a, nullptr));
  KhNode* notATag = nodes().allocate(eval::kNullObject);
  EXPECT_FALSE(objects().insert_tag(kh(other), notATag, nullptr));
  EXPECT_TRUE(other->tags().empty());
  // Only the refused nodes are freed here; a, b and c now belong to the first cube.
  nodes().free_node(d);
  nodes().free_node(notATag);

  // Only selection tags have a selection to hand out: a is a polygon selection tag, b a Phong tag.
  EXPECT_NE(objects().tag_selection(a), nullptr);
  EXPECT_EQ(objects().tag_selection(b), nullptr);
}

TEST_F(Objects, SetPhongReplacesTheTagAndCarriesEdgeBreaksOver) {
  struct Case {
    const char* name;
    bool hadTag;
    bool oldEdgeBreaks;
    bool expectedEdgeBreaks;
  };
  // With no earlier tag edge breaks end up on; otherwise the old tag's setting wins, whether on or
  // off.
  const Case cases[] = {
      {"no tag before", false, false, true},
      {"a tag without edge breaks", true, false, false},
      {"a tag with edge breaks", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node* object = cube();
    // One selection tag goes before the Phong tag and one after it, so the Phong tag sits at index
    // 1. A replacement put at the front or the end would land at another index.
    addTag(*object, eval::kPolygonSelectionTag);
    if (c.hadTag) {
      Node* old = addTag(*object, eval::kPhongTag);
      old->params().setBool(eval::kPhongUseEdgeBreaks, c.oldEdgeBreaks);
      // Differs from the 0.25 passed below, so a leftover old angle would be noticed.
      old->params().setFloat(eval::kPhongAngle, 3.0);
    }
    addTag(*object, eval::kPointSelectionTag);
    ASSERT_TRUE(objects().set_phong(kh(object), false, true, 0.25));
    int phongTags = 0;
    for (const auto& t : object->tags()) phongTags += t->type() == eval::kPhongTag ? 1 : 0;
    EXPECT_EQ(phongTags, 1);
    const Node* tag = object->findTag(eval::kPhongTag);
    EXPECT_EQ(tag->params().getBool(eval::kPhongAngleLimit), true);
    EXPECT_EQ(tag->params().getFloat(eval::kPhongAngle), 0.25);
    EXPECT_EQ(tag->params().getBool(eval::kPhongUseEdgeBreaks), c.expectedEdgeBreaks);
    // The fallback is true, so false is read only if the call really stored the smoothing flag.
    EXPECT_EQ(tag->params().getBool(eval::kPhongSmoothing, true), false);
    if (c.hadTag) {
      EXPECT_EQ(object->tags()[1].get(), tag) << "in the replaced tag's place";
    }
  }
  EXPECT_FALSE(objects().set_phong(nullptr, true, true, 1.0));
}

TEST_F(Objects, SelectionsHoldIndices) {
  // Given out of order and with 1 twice; the selection holds each index once, in ascending order:
  // 1, 3, 5.
  KhSelection* s = selection({5, 1, 3, 1});
  EXPECT_EQ(selected(s), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_TRUE(objects().is_selected(s, 3));
  EXPECT_FALSE(objects().is_selected(s, 2));
  EXPECT_FALSE(objects().is_selected(nullptr, 3));
  EXPECT_FALSE(objects().select(s, -1));
  KhSelection* copy = objects().create_selection();
  // Index 99 is there to be lost: copying must replace the target's contents, not merge into them.
  objects().select(copy, 99);
  ASSERT_TRUE(objects().copy_selection(s, copy));
  EXPECT_EQ(selected(copy), selected(s));
  objects().free_selection(copy);
  objects().free_selection(s);
  // Freeing null must be accepted.
  objects().free_selection(nullptr);
}

TEST_F(Objects, NeighboursFollowTheEdges) {
  const geometry::Mesh mesh = geometry::makeCube({});
  // Passes the host's polygon array as the interface's type without converting it, which relies on
  // both having the same layout.
  const auto* polygons = reinterpret_cast<const KhPolygon*>(mesh.polygons.data());
  const auto n = static_cast<int32_t>(mesh.points.size());
  const auto f = static_cast<int32_t>(mesh.polygons.size());
  // A null selection means that all polygons count.
  KhNeighbours* all = objects().create_neighbours(n, polygons, f, nullptr);
  ASSERT_NE(all, nullptr);
  const geometry::Neighbours expected(n, mesh.polygons);
  for (int32_t p = 0; p < n; ++p) {
    int32_t count = 0;
    const int32_t* row = objects().neighbours_of(all, p, &count);
    ASSERT_EQ(count, 3) << "every corner of a cube has three edges";
    EXPECT_TRUE(std::equal(row, row + count, expected.of(p).begin()));
  }
  // p = n is one past the last point. The 7 shows that the count is reset to 0 along with the null
  // result.
  int32_t count = 7;
  EXPECT_EQ(objects().neighbours_of(all, n, &count), nullptr);
  EXPECT_EQ(count, 0);
  objects().free_neighbours(all);

  // Only the selected polygons count.
  KhSelection* one = selection({0});
  KhNeighbours* some = objects().create_neighbours(n, polygons, f, one);
  const geometry::Polygon& p0 = mesh.polygons[0];
  objects().neighbours_of(some, p0.a, &count);
  // Within a single face a corner is joined to the corner before and the one after it, but not to
  // the one diagonally opposite, hence 2 instead of 3.
  EXPECT_EQ(count, 2);
  for (int32_t p = 0; p < n; ++p) {
    const bool onFace = p == p0.a || p == p0.b || p == p0.c || p == p0.d;
    objects().neighbours_of(some, p, &count);
    EXPECT_EQ(count, onFace ? 2 : 0) << p;
  }
  objects().free_neighbours(some);
  objects().free_selection(one);

  // An index out of range is refused.
  std::vector<KhPolygon> bad(polygons, polygons + f);
  // Valid point indices end at n - 1, so n is the smallest one out of range. The change is made in
  // a copy, leaving the mesh intact.
  bad[3].c = n;
  EXPECT_EQ(objects().create_neighbours(n, bad.data(), f, nullptr), nullptr);
  EXPECT_EQ(objects().create_neighbours(-1, polygons, f, nullptr), nullptr);
}

TEST_F(Objects, TheSelectionChangerGivesThePointsOfASelectionTag) {
  Node* object = cube();
  const geometry::Mesh& mesh = *eval::meshOf(*object);
  Node* faces = addTag(*object, eval::kPolygonSelectionTag);
  eval::selectionOf(*faces)->select(0);
  eval::selectionOf(*faces)->select(1);
  eval::selectionOf(*faces)->select(60);  // past the polygons: ignored
  Node* points = addTag(*object, eval::kPointSelectionTag);
  eval::selectionOf(*points)->select(2);
  eval::selectionOf(*points)->select(40);  // past the points: ignored
  Node* phong = addTag(*object, eval::kPhongTag);

  std::vector<int32_t> corners;
  for (int k = 0; k < 4; ++k) corners.push_back(mesh.polygons[0][k]);
  for (int k = 0; k < 4; ++k) corners.push_back(mesh.polygons[1][k]);
  // The two faces give eight entries, in which shared corners occur twice. Sorting and removing
  // duplicates brings them into the form that selected() returns.
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());

  KhSelectionChanger* c = changer().create_converter();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(changer().init(c, kh(faces), kh(object)));
  EXPECT_EQ(selected(changer().point_selection(c)), corners);
  // The same converter is used again: a new init replaces the earlier result. A point selection
  // passes through as it is, apart from the index 40 that the mesh does not have.
  ASSERT_TRUE(changer().init(c, kh(points), kh(object)));
  EXPECT_EQ(selected(changer().point_selection(c)), (std::vector<int32_t>{2}));

  Node* other = cube();
  EXPECT_FALSE(changer().init(c, kh(faces), kh(other))) << "a tag of another object";
  // A failed init also drops the result of the previous one, so no outdated selection can be read.
  EXPECT_EQ(changer().point_selection(c), nullptr);
  EXPECT_FALSE(changer().init(c, kh(phong), kh(object))) << "not a selection tag";
  EXPECT_FALSE(changer().init(c, nullptr, kh(object)));
  changer().free_converter(c);
}

}  // namespace
