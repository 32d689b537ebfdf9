// The modelling commands through the command table, as a generator's build calls them: current
// state (245), join (246) and subdivide (242), their result lists, and one host log line for every
// failure.
#include <gtest/gtest.h>

#include <set>

#include "standin/eval/objects.h"
#include "standin/geometry/primitives.h"
#include "tests/buildservices/fixture.h"

namespace {

using namespace standin;
using korvelin::test::kh;
using korvelin::test::sn;
using korvelin::test::translation;
using scene::Node;

// make() runs the commands that return a new object through a result list, while subdivide() runs
// the one that changes its object in place. Both report the host's last log line when the command
// fails.
class Commands : public korvelin::test::HostFixture {
 protected:
  // Runs a command that makes one object and takes it out of the result list.
  std::unique_ptr<Node> make(int32_t command, const Node& object, const scene::Container* settings = nullptr) {
    // The list starts null and run() fills it in through its address. On failure it stays null,
    // which EveryFailureIsOneHostLogLine checks, so the early return below leaves nothing to free.
    KhNodeList* list = nullptr;
    const bool ok = commands().run(command, kh(doc.get()), kh(&object), kh(settings), 0, 0, &list);
    EXPECT_TRUE(ok) << lastLog();
    if (!ok) return nullptr;
    EXPECT_EQ(commands().list_count(list), 1);
    // Taking a slot moves the object out of the list, so the unique_ptr becomes its owner and the
    // object outlives free_list. The second take must give null, or the same object would have two
    // owners.
    std::unique_ptr<Node> taken(sn(commands().list_take(list, 0)));
    EXPECT_EQ(commands().list_take(list, 0), nullptr) << "a slot is taken once";
    commands().free_list(list);
    return taken;
  }
  // Runs with a null result list, because the object's own mesh is replaced by the refined one.
  // The flag from run() is returned as it is, so a test can expect either success or failure.
  bool subdivide(Node& object, int32_t levels, bool smooth) {
    scene::Container settings;
    settings.setBool(KH_SUBDIVIDE_SMOOTH, smooth);
    settings.setFloat(KH_SUBDIVIDE_ANGLE, kPi);
    settings.setInt32(KH_SUBDIVIDE_LEVELS, levels);
    settings.setInt32(KH_SUBDIVIDE_MODE, 1);
    return commands().run(KH_COMMAND_SUBDIVIDE, kh(doc.get()), kh(&object), kh(&settings), 0, 0, nullptr);
  }
  // Gives an empty string when nothing was logged, so it can be streamed into an assertion at any
  // time. The const_cast is there because log() is called on the host from a const method.
  std::string lastLog() const {
    auto texts = const_cast<plugins::Host&>(host).log().texts();
    return texts.empty() ? std::string() : texts.back();
  }
  // A polygon object holding the default (1-segment, size 200) cube.
  std::unique_ptr<Node> cubeMesh() { return eval::makePolygonObject(host.kinds(), geometry::makeCube({}), "Cube"); }
};

TEST_F(Commands, CurrentStateOfAPrimitiveIsAnEditablePolygonCopyWithItsTags) {
  Node* cube = add(doc->objects(), eval::kCube, "Rock Base");
  cube->setMatrix(translation(0, 50, 0));
  // Two segments in Y put a ring of four points at half height between the four bottom and four
  // top corners, which gives the 12 points counted below instead of the default 8.
  cube->params().setInt32(eval::kCubeSegmentsY, 2);
  addTag(*cube, eval::kPhongTag);
  add(*cube, eval::kSphere);  // the cube's input: not part of what it shows

  auto copy = make(KH_COMMAND_CURRENT_STATE, *cube);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), eval::kPolygonObject);
  EXPECT_EQ(copy->name(), "Rock Base");
  // The placement travels in the matrix and is not baked into the points. That is why the points
  // can be compared below with a cube built at the origin, although this one is moved 50 up.
  EXPECT_EQ(copy->matrix(), cube->matrix());
  EXPECT_NE(copy->findTag(eval::kPhongTag), nullptr);
  EXPECT_TRUE(copy->children().empty());
  geometry::CubeSettings s;
  s.segmentsY = 2;
  EXPECT_EQ(eval::meshOf(*copy)->points, geometry::makeCube(s).points);
  // Editable: the object table hands out its points for writing.
  int32_t count = 0;
  // The pointer leads into the copy's own mesh, so the write below must show up in meshOf()
  // without any call to store it back. The count is asserted first, because a fatal failure there
  // stops the test before points[0] is touched.
  KhVector* points = objects().points(kh(copy.get()), &count);
  ASSERT_EQ(count, 12);
  points[0].x = 1234.5;
  EXPECT_EQ(eval::meshOf(*copy)->points[0].x, 1234.5);
}

TEST_F(Commands, CurrentStateOfANullKeepsItsChildrenAsPolygonObjects) {
  Node* group = add(doc->objects(), eval::kNullObject, "Group");
  add(*group, eval::kCube);
  Node* torus = add(*group, eval::kTorus);
  // The torus is a generator, so this child is its input. It must neither appear below the
  // converted torus nor count as a further child of the group.
  add(*torus, eval::kPlatonic, "Deep");

  auto copy = make(KH_COMMAND_CURRENT_STATE, *group);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), eval::kNullObject);
  ASSERT_EQ(copy->children().size(), 2u);
  for (const auto& c : copy->children()) {
    EXPECT_EQ(c->type(), eval::kPolygonObject) << c->name();
    EXPECT_TRUE(c->children().empty()) << "a generator's input is consumed by it";
  }
}

TEST_F(Commands, JoinPlacesEveryPartInTheTopObjectsSpaceAndCarriesTheTags) {
  Node* top = add(doc->objects(), eval::kNullObject, "Top");
  // The offset comes first, then the three axes: here a move of 100 along z and a scale of 2.
  // Neither may show in the joined points, which stay in the top object's own space while the
  // result carries this matrix.
  const Matrix topMatrix{{0, 0, 100}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
  top->setMatrix(topMatrix);
  addTag(*top, eval::kPhongTag)->params().setFloat(eval::kPhongAngle, 0.5);

  Node* a = add(*top, eval::kCube, "A");
  a->setMatrix(translation(300, 0, 0));
  eval::selectionOf(*addTag(*a, eval::kPolygonSelectionTag, "Faces"))->select(1);
  // Reaches the selection tag added on the line above, so it relies on a new tag going to the end
  // of the list. A now has faces 1 and 2 selected.
  eval::selectionOf(*a->tags().back())->select(2);
  Node* b = a->insertChild(cubeMesh());  // a child of a generator is its input: not joined
  (void)b;

  Node* mirror = top->insertChild(cubeMesh());
  mirror->setName("Mirror");
  // The x axis is reversed, so a point (x, y, z) of this part lands at (-x - 300, y, z). A corner
  // at x = 100 goes to -400. Such a matrix also turns faces inside out unless their winding is
  // reversed.
  mirror->setMatrix({{-300, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  addTag(*mirror, eval::kPhongTag)->params().setFloat(eval::kPhongAngle, 0.1);  // not the top's: dropped
  eval::selectionOf(*addTag(*mirror, eval::kPolygonSelectionTag, "Faces"))->select(0);
  eval::selectionOf(*addTag(*mirror, eval::kPointSelectionTag, "Corner"))->select(7);
  // Unlike A, the mirror is already a polygon object and no generator, so its child is a part of
  // its own and is joined. Its move of 1000 in y is applied first, then the mirror's matrix.
  Node* grandchild = mirror->insertChild(cubeMesh());
  grandchild->setMatrix(translation(0, 1000, 0));

  auto joined = make(KH_COMMAND_JOIN, *top);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->name(), "Top");
  EXPECT_EQ(joined->matrix(), topMatrix);
  EXPECT_TRUE(joined->children().empty());
  const geometry::Mesh& mesh = *eval::meshOf(*joined);
  const geometry::Mesh cube = geometry::makeCube({});
  // Three cubes of 8 points and 6 faces are joined: A, the mirror and the grandchild. If the cube
  // below A were taken too, there would be 32 points and 24 faces.
  ASSERT_EQ(mesh.points.size(), 24u);
  ASSERT_EQ(mesh.polygons.size(), 18u);
  // Parts are appended parent before child and in sibling order, so points 0 to 7 are A, 8 to 15
  // the mirror and 16 to 23 the grandchild. The selection indices checked further down depend on
  // the same order.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(mesh.points[i], cube.points[i] + Vec3(300, 0, 0)) << i;
    EXPECT_EQ(mesh.points[8 + i], Vec3(-cube.points[i].x - 300, cube.points[i].y, cube.points[i].z)) << i;
    EXPECT_EQ(mesh.points[16 + i], Vec3(-cube.points[i].x - 300, cube.points[i].y + 1000, cube.points[i].z)) << i;
  }
  // The mirrored part still faces outward: the joined mesh encloses three cubes' volume.
  EXPECT_NEAR(geometry::signedVolume(mesh), 3 * 200.0 * 200.0 * 200.0, 1e-6);

  ASSERT_NE(joined->findTag(eval::kPhongTag), nullptr);
  EXPECT_EQ(joined->findTag(eval::kPhongTag)->params().getFloat(eval::kPhongAngle), 0.5);
  // The map is keyed by tag name, so a second tag called Faces would overwrite the first. Finding
  // the faces of both parts under one name therefore shows that the tags were merged.
  std::map<std::string, std::vector<int32_t>> selections;
  int phongTags = 0;
  for (const auto& t : joined->tags()) {
    if (const eval::Selection* s = eval::selectionOf(*t)) selections[t->name()] = s->indices();
    phongTags += t->type() == eval::kPhongTag ? 1 : 0;
  }
  EXPECT_EQ(phongTags, 1);
  // A comes first and keeps its faces 1 and 2. The mirror's face 0 moves up by A's 6 faces and
  // becomes 6.
  EXPECT_EQ(selections["Faces"], (std::vector<int32_t>{1, 2, 6}));
  // The mirror's point 7 moves up by A's 8 points and becomes 15.
  EXPECT_EQ(selections["Corner"], (std::vector<int32_t>{15}));
}

TEST_F(Commands, SubdivisionGivesTheRefinedCountsInPlace) {
  struct Case {
    int32_t levels;
    bool smooth;
    std::size_t points, polygons;
  };
  // Each level splits a quad into four, so level n gives 6 * 4^n faces, and a closed quad mesh of
  // this shape has two more points than faces. Level 2 gives 96 and 98, level 7 gives 98304 and
  // 98306. Smoothing moves points but does not change the counts.
  const Case cases[] = {
      {0, true, 8, 6},     {1, true, 26, 24},       {2, false, 98, 96},
      {3, true, 386, 384}, {7, true, 98306, 98304}, {7, false, 98306, 98304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.levels) + (c.smooth ? " smooth" : " linear"));
    // Every case needs a fresh cube, since the command refines the mesh in place and levels would
    // otherwise add up.
    Node* object = doc->objects().insertChild(cubeMesh());
    ASSERT_TRUE(subdivide(*object, c.levels, c.smooth)) << lastLog();
    EXPECT_EQ(eval::meshOf(*object)->points.size(), c.points);
    EXPECT_EQ(eval::meshOf(*object)->polygons.size(), c.polygons);
  }
}

TEST_F(Commands, SubdivisionCarriesSelectionsThrough) {
  Node* object = doc->objects().insertChild(cubeMesh());
  // This is a copy, because the command changes the mesh that meshOf() refers to.
  const geometry::Mesh before = *eval::meshOf(*object);
  eval::Selection* faces = eval::selectionOf(*addTag(*object, eval::kPolygonSelectionTag));
  faces->select(0);
  eval::Selection* corners = eval::selectionOf(*addTag(*object, eval::kPointSelectionTag));
  corners->select(3);
  corners->select(5);

  // Linear mode matters here: smoothing would move the original corners, and the comparisons with
  // the old points below would no longer hold.
  ASSERT_TRUE(subdivide(*object, 2, false)) << lastLog();
  const geometry::Mesh& after = *eval::meshOf(*object);
  // Point selections keep their indices, and linear subdivision keeps the original points.
  EXPECT_EQ(corners->indices(), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(after.points[3], before.points[3]);
  EXPECT_EQ(after.points[5], before.points[5]);
  // Polygon 0 becomes 16 faces, all on its plane.
  ASSERT_EQ(faces->count(), 16u);
  const geometry::Polygon& p0 = before.polygons[0];
  const Vec3 normal = geometry::faceNormal(before.points, p0);
  // A point p lies on the plane of polygon 0 when dot(normal, p) equals this value, so each corner
  // of the selected faces can be tested with one dot product.
  const double plane = dot(normal, before.points[p0.a]);
  for (int32_t f : faces->indices()) {
    const geometry::Polygon& q = after.polygons[static_cast<std::size_t>(f)];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(dot(normal, after.points[q[k]]), plane, 1e-9) << "face " << f;
  }
}

TEST_F(Commands, ASubdivisionPastTheMemoryBudgetFailsWithOneLogLineAndLeavesTheObject) {
  // Level 15 would need about 6.4 billion faces. Level 30 would need about 6.9e18, so many that
  // even a few bytes for each no longer fit a 64-bit size. Both must be refused before the mesh is
  // touched.
  for (int32_t levels : {30, 15}) {
    SCOPED_TRACE(levels);
    Node* object = doc->objects().insertChild(cubeMesh());
    object->setName("Huge");
    const geometry::Mesh before = *eval::meshOf(*object);
    // Cleared for each level, so the count of one below covers this command alone.
    host.log().clear();
    EXPECT_FALSE(subdivide(*object, levels, true));
    const auto lines = host.log().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, plugins::LogLine::Kind::Host);
    EXPECT_NE(lines[0].text.find("subdivide"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("\"Huge\""), std::string::npos) << lines[0].text;
    EXPECT_EQ(eval::meshOf(*object)->points, before.points);
    EXPECT_EQ(eval::meshOf(*object)->polygons, before.polygons);
  }
}

TEST_F(Commands, EveryFailureIsOneHostLogLine) {
  Node* null = add(doc->objects(), eval::kNullObject, "Empty");
  struct Case {
    const char* name;
    int32_t command;
    Node* object;
    bool list;
    const char* says;
  };
  // Each case has one reason to fail. Subdividing needs no result list, so that case fails on the
  // object's type, while the current state case has a valid object and fails for the missing list.
  const Case cases[] = {
      {"an unknown command", 999, null, true, "no such command"},
      {"subdividing a null", KH_COMMAND_SUBDIVIDE, null, false, "not a polygon object"},
      {"current state without a result list", KH_COMMAND_CURRENT_STATE, null, false, "no result list"},
      {"join without an object", KH_COMMAND_JOIN, nullptr, true, "no object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.log().clear();
    KhNodeList* list = nullptr;
    EXPECT_FALSE(commands().run(c.command, kh(doc.get()), kh(c.object), nullptr, 0, 0, c.list ? &list : nullptr));
    // A failed command must leave the caller's pointer null, as make() returns on failure without
    // freeing a list.
    EXPECT_EQ(list, nullptr);
    const auto texts = host.log().texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.says), std::string::npos) << texts[0];
  }
}

}  // namespace
