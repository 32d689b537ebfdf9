// Scene files with the host's own kinds and a few kinds of this test (one per stored type, a
// material and a shader, a custom type with its hook): save, load, save gives the same text; every
// kind of mistake gives one message naming the file, the object and the key; links by path, the
// matrix shorthand, mesh files, and the JSON text itself.
#include "standin/scenefile/scenefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "standin/eval/objects.h"
#include "standin/fields/fields.h"
#include "standin/scenefile/json.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace standin;
using scene::Node;
using scenefile::Json;
namespace fs = std::filesystem;

// Ids for this test's own kinds. kBlobType ties together the Blob class, the description element
// that stores it and the hook registered for it, so all three must use the same number; a save
// test also expects it spelled out in a message.
constexpr int32_t kHolder = 9100950;
constexpr int32_t kMaterial = 9100951;
constexpr int32_t kShader = 9100952;
constexpr int32_t kBlobType = 9100999;
using Blob = scene::CustomOf<std::vector<int32_t>, kBlobType>;

// Fills one parameter description. `dtype` is the type the description declares and `stored` the
// type its value has in the container; 0 for `stored` marks an element without a value, such as a
// group. Ranges and cycle entries keep their defaults unless the caller sets them on the result.
resources::StaticElement element(int32_t id, const char* name, const char* label, const char* kind, int32_t dtype,
                                 int32_t stored) {
  resources::StaticElement e;
  e.id = id;
  e.name = name;
  e.label = label;
  e.kind = kind;
  e.dtype = dtype;
  e.storedType = stored;
  return e;
}

// Registers the three kinds that the scenes below name by text: Holder, with one parameter for
// each stored type, and a material and a shader with a single float.
void addTestKinds(scene::Kinds& kinds) {
  auto d = std::make_shared<resources::DescriptionResource>();
  d->name = "holder";
  auto count = element(1, "HOLDER_COUNT", "Count", "integer", KH_DTYPE_LONG, KH_DATA_INT32);
  count.min = 0;
  count.max = 10;
  // The two values leave a gap on purpose: 3 lies between 0 and 5 but is not listed, and a case
  // below expects it to be refused.
  auto mode = element(2, "HOLDER_MODE", "Mode", "cycle", KH_DTYPE_LONG, KH_DATA_INT32);
  mode.cycle = {{0, "First"}, {5, "Second"}};
  // Elements 3 and 11 share the label Amount, and 11 has no name either, so only its id can reach
  // it. Element 10 is a group and lets a case check that a value given to it is refused.
  d->elements = {count,
                 mode,
                 element(3, "HOLDER_AMOUNT", "Amount", "float", KH_DTYPE_REAL, KH_DATA_FLOAT),
                 element(4, "HOLDER_OFFSET", "Offset", "vector", KH_DTYPE_VECTOR, KH_DATA_VECTOR),
                 element(5, "HOLDER_ON", "On", "bool", KH_DTYPE_BOOL, KH_DATA_BOOL),
                 element(6, "HOLDER_LABEL", "Label", "string", KH_DTYPE_STRING, KH_DATA_STRING),
                 element(7, "HOLDER_TARGET", "Target", "link", KH_DTYPE_LINK, KH_DATA_LINK),
                 element(8, "HOLDER_FIELDS", "Fields", "fieldlist", KH_DTYPE_FIELDLIST, KH_CUSTOM_FIELDLIST),
                 element(9, "HOLDER_BLOB", "Blob", "blob", 0, kBlobType),
                 element(10, "", "Group", "group", KH_DTYPE_GROUP, 0),
                 element(11, "", "Amount", "float", KH_DTYPE_REAL, KH_DATA_FLOAT)};  // a label used twice
  // The family is left at its default, unlike for the two kinds below; the scenes list Holder
  // under "objects".
  scene::NodeKind holder;
  holder.type = kHolder;
  holder.name = "Holder";
  holder.staticDescription = d;
  kinds.add(holder);

  auto md = std::make_shared<resources::DescriptionResource>();
  md->name = "test material";
  md->elements = {element(1, "", "Scale", "float", KH_DTYPE_REAL, KH_DATA_FLOAT)};
  scene::NodeKind material;
  material.type = kMaterial;
  material.name = "Test Material";
  material.family = scene::Family::Material;
  material.staticDescription = md;
  kinds.add(material);
  // Copied from the material, so both kinds share one description and both have Scale as parameter
  // 1. Only type, name and family differ, and the family decides whether an entry is accepted
  // among materials or among shaders.
  scene::NodeKind shader = material;
  shader.type = kShader;
  shader.name = "Test Shader";
  shader.family = scene::Family::Shader;
  kinds.add(shader);
}

// Teaches scene files to read and write the blob type. The name is what a typed value gives as its
// "type", as parameter 9004 in the rich scene does.
scenefile::CustomTypeHook blobHook() {
  scenefile::CustomTypeHook hook;
  hook.name = "blob";
  // Null together with a text in `error` means failure. The array check comes before the items are
  // walked, so a value of another kind is refused instead of being read as an empty blob.
  hook.read = [](const Json& v, const scenefile::LinkContext&,
                 std::string& error) -> std::unique_ptr<scene::CustomData> {
    std::vector<int32_t> values;
    if (!v.isArray()) {
      error = "a blob is an array of integers";
      return nullptr;
    }
    for (const Json& i : v.items()) values.push_back(static_cast<int32_t>(i.asInteger()));
    return std::make_unique<Blob>(values);
  };
  // The cast is unchecked and relies on the hook being registered under kBlobType, the type number
  // of Blob. Registered for another type, it would read foreign data as a vector of integers.
  hook.write = [](const scene::CustomData& data, const scenefile::LinkContext&, Json& out, std::string&) {
    out = Json::array();
    for (int32_t i : static_cast<const Blob&>(data).value()) out.push(Json(i));
    return true;
  };
  return hook;
}

class SceneFile : public ::testing::Test {
 protected:
  // The host's object and field kinds go in beside this test's own, so a scene can mix them. The
  // blob hook is added on top of the standard custom types; one test leaves it out to see a save
  // fail.
  SceneFile() {
    eval::addObjectKinds(kinds);
    fields::addFieldKinds(kinds);
    addTestKinds(kinds);
    types = scenefile::standardCustomTypes();
    types.add(kBlobType, blobHook());
  }
  // `folder` is where relative mesh file names are looked up. Tests that use no mesh file leave it
  // empty.
  std::unique_ptr<scene::Document> read(const std::string& text, std::string& error, const std::string& folder = "") {
    return scenefile::readScene(text, "scene.json", folder, kinds, types, error);
  }
  std::string write(scene::Document& d) {
    std::string text, error;
    EXPECT_TRUE(scenefile::writeScene(d, kinds, types, text, error)) << error;
    return text;
  }
  // Save, load, save: both saves give the same text, which is returned.
  std::string roundTrip(scene::Document& d) {
    // The second load gets no folder, so the saved text has to be complete in itself. When that
    // load fails, the first text is still returned, so a caller can go on with its own checks.
    const std::string first = write(d);
    std::string error;
    auto again = read(first, error);
    EXPECT_NE(again, nullptr) << error << "\n" << first;
    if (!again) return first;
    EXPECT_EQ(write(*again), first);
    return first;
  }
  scene::Kinds kinds;
  scenefile::CustomTypes types;
};

// One scene with as many forms as possible: two siblings of the same name, a name made of the
// characters that paths treat specially, and parameters given by label, by name and by id. Ids
// 9000 to 9004 are in no description, so each carries its own type. HOLDER_AMOUNT and "3" are the
// same parameter, set twice. In this raw string a doubled backslash is JSON's spelling of a single
// one.
const char* kRichScene = R"({
  "version": 1,
  "time": 1.25,
  "objects": [
    {"type": "Null", "name": "Group", "matrix": {"position": [1.0, 2.0, 3.0], "rotation": [0.0, 90.0, 0.0], "scale": [2.0, 3.0, 4.0]},
     "children": [
       {"type": "Cube", "name": "Twin", "parameters": {"Size": [0.1, 1e-300, -0.0], "Segments X": 3}},
       {"type": "Cube", "name": "Twin",
        "tags": [{"type": "Phong", "parameters": {"PHONG_ANGLE": 0.7853981633974483, "1003": false}},
                 {"type": "Polygon Selection", "name": "Top", "selection": [5, 1, 3]}]},
       {"type": "Polygon", "name": "A/B#C[1]",
        "points": [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]],
        "polygons": [[0, 2, 1], [0, 1, 3, 2]],
        "tags": [{"type": "Point Selection", "name": "Tip #1", "selection": [3]}]}
     ]},
    {"type": "Spherical Field", "name": "Field", "parameters": {"Radius": 12.5}},
    {"type": "Holder", "name": "Everything",
     "parameters": {
       "Count": 7, "Mode": "Second", "HOLDER_AMOUNT": 0.30000000000000004, "Offset": [1, 2, 3], "On": true,
       "Label": "stone \"quoted\" \u00e9\n", "Target": "Group/Twin[2]#Top",
       "Fields": [{"object": "Field", "mode": "max", "strength": 0.5, "enabled": false}, {"object": null}],
       "Blob": [4, 5, 6], "11": 2.5,
       "9000": {"type": "int", "value": -2147483648},
       "9001": {"type": "link", "value": "Group/A\\/B\\#C\\[1\\]#Tip \\#1"},
       "9002": {"type": "container", "value": {"1": {"type": "string", "value": "inner"}, "2": {"type": "link", "value": "@Stone/Grain"}}},
       "9003": {"type": "field list", "value": []},
       "9004": {"type": "blob", "value": [7]},
       "3": 2.0
     }}
  ],
  "materials": [
    {"type": "Test Material", "name": "Stone", "parameters": {"Scale": 2.0},
     "shaders": [{"type": "Test Shader", "name": "Grain", "parameters": {"Scale": 0.5}}]}
  ],
  "renderSettings": {"parameters": {"100": {"type": "int", "value": 640}}}
})";

TEST_F(SceneFile, SaveLoadSaveGivesTheSameTextAndKeepsEveryValue) {
  std::string error;
  auto d = read(kRichScene, error);
  ASSERT_NE(d, nullptr) << error;
  // The saved text is compared with a second save first; the checks that follow look at the
  // document from the first load.
  const std::string text = roundTrip(*d);

  EXPECT_EQ(d->time, 1.25);
  const Node* holder = d->findObject("Everything");
  ASSERT_NE(holder, nullptr);
  const scene::Container& p = holder->params();
  EXPECT_EQ(p.getInt32(1), 7);
  EXPECT_EQ(p.getInt32(2), 5) << "a cycle value by its label";
  EXPECT_EQ(p.getFloat(3), 2.0) << "the last key for one parameter wins";
  EXPECT_EQ(p.storedType(4), KH_DATA_VECTOR) << "integers in a vector";
  EXPECT_EQ(p.getString(6), "stone \"quoted\" \xc3\xa9\n");
  // The label Amount leads to element 3, so without the id this value could not be set.
  EXPECT_EQ(p.getFloat(11), 2.5) << "a label used twice: the id addresses the second";
  // The smallest 32-bit integer, to show that the full range survives.
  EXPECT_EQ(p.getInt32(9000), -2147483648);
  EXPECT_EQ(p.getContainer(9002)->getString(1), "inner");
  const Node* tip = d->findByUid(p.getLink(9001).uid);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->name(), "Tip #1");
  const Node* top = d->findByUid(p.getLink(7).uid);
  ASSERT_NE(top, nullptr);
  // The number in a path counts from 1 among siblings of the same name, so Twin[2] is the child at
  // index 1. The tag's holder is compared because the link itself leads to the tag.
  EXPECT_EQ(top->holder(), d->objects().children()[0]->children()[1].get()) << "the second twin's tag";
  EXPECT_EQ(d->findByUid(p.getContainer(9002)->getLink(2).uid)->name(), "Grain");
  const fields::FieldList* list = fields::fieldListOf(p, 8);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->layers().size(), 2u);
  EXPECT_EQ(list->layers()[0].mode, fields::BlendMode::Max);
  EXPECT_EQ(list->layers()[0].object.uid, d->findObject("Field")->uid());
  // A field layer whose object is null keeps its place in the list, with uid 0 for no object.
  EXPECT_EQ(list->layers()[1].object.uid, 0u);

  const Node* twin = d->objects().children()[0]->children()[0].get();
  const Vec3 size = twin->params().getVector(eval::kCubeSize);
  EXPECT_EQ(size.x, 0.1);
  EXPECT_EQ(size.y, 1e-300);
  // An ordinary comparison could not tell the two zeros apart, since -0.0 == 0.0 is true.
  EXPECT_TRUE(std::signbit(size.z)) << "-0.0 keeps its sign";
  // The selection is the cube's second tag, after the Phong tag. The file lists 5, 1, 3, and the
  // indices come back in ascending order.
  EXPECT_EQ(eval::selectionOf(*d->objects().children()[0]->children()[1]->tags()[1])->indices(),
            (std::vector<int32_t>{1, 3, 5}));
  const geometry::Mesh* mesh = eval::meshOf(*d->objects().children()[0]->children()[2]);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->polygons[0], geometry::triangle(0, 2, 1));

  // Links are written as paths that name their node exactly.
  EXPECT_NE(text.find("\"Group/Twin[2]#Top\""), std::string::npos);
  // The slash, hash and brackets inside a name are each escaped with a backslash, which JSON
  // doubles. Without the escape, A/B would read as an object B below A.
  EXPECT_NE(text.find(R"("Group/A\\/B\\#C\\[1\\]#Tip \\#1")"), std::string::npos);
  EXPECT_NE(text.find("\"@Stone/Grain\""), std::string::npos);
}

// Each case holds one mistake, and the load must give no document at all, not a partial one.
TEST_F(SceneFile, EveryMistakeGivesOneMessageNamingTheFileTheObjectAndTheKey) {
  struct Case {
    const char* name;
    const char* text;
    // Fragments that must all appear in the one message, in any order.
    std::vector<const char*> says;
  };
  // Objects are named by their path, as in G/C; one without a name goes by its type, or by its
  // position, as in #1, when the type is unknown too. Counting differs by kind: points and
  // selection entries start at 0, so the -1 in [2, -1] is entry 1, while field layers and text
  // lines start at 1.
  const Case cases[] = {
      {"malformed JSON",
       "{\n  \"objects\": [\n    {\"type\": \"Cube\" \"name\": \"X\"}\n  ]\n}",
       {"malformed JSON", "line 3, column"}},
      {"not an object", "[1, 2]", {"one JSON object"}},
      {"a key twice", R"({"objects": [{"type": "Cube", "type": "Sphere"}]})", {"\"type\" appears twice"}},
      {"an unknown top-level key", R"({"objekts": []})", {"the top level", "unknown key \"objekts\""}},
      {"a newer version", R"({"version": 2})", {"key \"version\"", "version 1"}},
      {"an unknown type",
       R"({"objects": [{"type": "Cub", "name": "A"}]})",
       {"object \"A\"", "key \"type\"", "unknown type"}},
      {"an unknown type id", R"({"objects": [{"type": 123}]})", {"object \"#1\"", "key \"type\"", "the integer 123"}},
      {"a tag as an object", R"({"objects": [{"type": "Phong"}]})", {"object \"Phong\"", "is a tag, not an object"}},
      {"an unknown object key",
       R"({"objects": [{"type": "Cube", "colour": 1}]})",
       {"object \"Cube\"", "unknown key \"colour\""}},
      {"an unknown parameter",
       R"({"objects": [{"type": "Cube", "parameters": {"Segmentz": 2}}]})",
       {"object \"Cube\"", "parameter \"Segmentz\"", "no such parameter"}},
      {"an unknown parameter id",
       R"({"objects": [{"type": "Cube", "parameters": {"9999": 2}}]})",
       {"parameter \"9999\"", "no such parameter", "typed"}},
      {"an integer as a float",
       R"({"objects": [{"type": "Cube", "parameters": {"Segments X": 2.5}}]})",
       {"parameter \"Segments X\"", "expected an integer", "2.5"}},
      {"a string as a vector",
       R"({"objects": [{"type": "Cube", "parameters": {"Size": "big"}}]})",
       {"parameter \"Size\"", "expected a vector"}},
      {"out of range",
       R"({"objects": [{"type": "Null", "name": "G", "children": [{"type": "Cube", "name": "C", "parameters": {"CUBE_SEGMENTS_Y": 0}}]}]})",
       {"object \"G/C\"", "parameter \"CUBE_SEGMENTS_Y\"", "from 1 to 1000", "the integer 0"}},
      {"an unknown cycle label",
       R"({"objects": [{"type": "Sphere", "parameters": {"Type": "Round"}}]})",
       {"parameter \"Type\"", "\"Standard\"", "\"Round\""}},
      {"a cycle value not listed",
       R"({"objects": [{"type": "Holder", "parameters": {"Mode": 3}}]})",
       {"object \"Holder\"", "parameter \"Mode\"", "one of 0"}},
      {"a number as a bool in a tag",
       R"({"objects": [{"type": "Cube", "tags": [{"type": "Phong", "parameters": {"Angle Limit": 3}}]}]})",
       {"object \"Cube\", tag \"Phong\"", "parameter \"Angle Limit\"", "expected true or false"}},
      {"a link to nothing",
       R"({"objects": [{"type": "Holder", "parameters": {"Target": "Nowhere"}}]})",
       {"parameter \"Target\"", "no object \"Nowhere\""}},
      {"a field layer to nothing",
       R"({"objects": [{"type": "Holder", "parameters": {"Fields": [{"object": "Gone"}]}}]})",
       {"parameter \"Fields\"", "field layer 1", "\"Gone\""}},
      {"a bad blend mode",
       R"({"objects": [{"type": "Holder", "parameters": {"Fields": [{"mode": "mix"}]}}]})",
       {"parameter \"Fields\"", "\"mode\"", "\"mix\""}},
      {"a group as a parameter",
       R"({"objects": [{"type": "Holder", "parameters": {"Group": 1}}]})",
       {"parameter \"Group\"", "stores no value"}},
      {"a custom type without a hook",
       R"({"objects": [{"type": "Holder", "parameters": {"9": {"type": 12345, "value": 1}}}]})",
       {"parameter \"9\"", "cannot read custom data of type 12345"}},
      {"an unknown value type",
       R"({"objects": [{"type": "Holder", "parameters": {"9000": {"type": "colour", "value": 1}}}]})",
       {"parameter \"9000\"", "unknown value type"}},
      {"a polygon past the points",
       R"({"objects": [{"type": "Polygon", "name": "P", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0, 1, 5]]}]})",
       {"object \"P\"", "key \"polygons\"", "point 5"}},
      {"a point that is no vector",
       R"({"objects": [{"type": "Polygon", "points": [[0, 0]]}]})",
       {"key \"points\"", "point 0"}},
      {"geometry on a cube",
       R"({"objects": [{"type": "Cube", "points": []}]})",
       {"key \"points\"", "only polygon objects"}},
      {"a negative selection index",
       R"({"objects": [{"type": "Cube", "tags": [{"type": "Polygon Selection", "selection": [2, -1]}]}]})",
       {"tag \"Polygon Selection\"", "key \"selection\"", "entry 1"}},
      {"a selection on a Phong tag",
       R"({"objects": [{"type": "Cube", "tags": [{"type": "Phong", "selection": [1]}]}]})",
       {"tag \"Phong\"", "only selection tags"}},
      {"both matrix forms",
       R"({"objects": [{"type": "Cube", "matrix": {"offset": [0,0,0], "scale": 2}}]})",
       {"key \"matrix\"", "not both"}},
      {"a mesh file that is missing",
       R"({"objects": [{"type": "Polygon", "name": "M", "file": "no-such-mesh.obj"}]})",
       {"object \"M\"", "key \"file\"", "no-such-mesh.obj"}},
      {"a shader among materials",
       R"({"materials": [{"type": "Test Shader", "name": "S"}]})",
       {"material \"S\"", "is a shader, not a material"}},
      {"a bad shader parameter",
       R"({"materials": [{"type": "Test Material", "name": "M", "shaders": [{"type": "Test Shader", "name": "S", "parameters": {"Scale": true}}]}]})",
       {"material \"M\", shader \"S\"", "parameter \"Scale\"", "expected a number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto d = read(c.text, error);
    EXPECT_EQ(d, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file name.
    EXPECT_EQ(error.rfind("scene.json: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    for (const char* s : c.says) EXPECT_NE(error.find(s), std::string::npos) << "missing \"" << s << "\" in: " << error;
  }
}

TEST_F(SceneFile, TheMatrixShorthandIsPositionRotationInDegreesAndScale) {
  struct Case {
    const char* matrix;
    Matrix expected;
  };
  // Expected values are the offset followed by the three axes. Scale stretches each rotated axis
  // by its own factor: a turn of 90 about y takes the first axis to (0, 0, -1), and scale 2 makes
  // it (0, 0, -2). A turn of -270 about z equals one of 90, and a single number scales all axes
  // alike. In the last case the axes not given stay those of the identity.
  const Case cases[] = {
      {R"({"position": [1, 2, 3]})", {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {R"({"rotation": [90, 0, 0]})", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {R"({"rotation": [0, 90, 0], "scale": [2, 3, 4]})", {{0, 0, 0}, {0, 0, -2}, {0, 3, 0}, {4, 0, 0}}},
      {R"({"rotation": [0, 0, -270], "scale": 2})", {{0, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}},
      {R"({"offset": [5, 0, 0], "v2": [0, 2, 0]})", {{5, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    std::string error;
    auto d = read(std::string(R"({"objects": [{"type": "Null", "matrix": )") + c.matrix + "}]}", error);
    ASSERT_NE(d, nullptr) << error;
    const Matrix& m = d->objects().children()[0]->matrix();
    // Quarter turns are expected as whole numbers and compared with ==, whereas the general angle
    // below gets a tolerance. The sine and cosine of such an angle in floating point would leave
    // residues near 6e-17 instead of 0.
    EXPECT_TRUE(m == c.expected) << m.v1.x << " " << m.v1.y << " " << m.v1.z << " / " << m.v2.x << " " << m.v2.y << " "
                                 << m.v2.z << " / " << m.v3.x << " " << m.v3.y << " " << m.v3.z;
  }
  // Any other angle: the rotation of the scaled axes, orthogonal within rounding.
  std::string error;
  auto d = read(R"({"objects": [{"type": "Null", "matrix": {"rotation": [10, 20, 30]}}]})", error);
  ASSERT_NE(d, nullptr) << error;
  const Matrix& m = d->objects().children()[0]->matrix();
  EXPECT_NEAR(dot(m.v1, m.v2), 0.0, 1e-15);
  // The triple product is the determinant of the axes. 1 means that lengths and volume are kept
  // and nothing is mirrored; a mirrored set would give -1.
  EXPECT_NEAR(dot(m.v1, cross(m.v2, m.v3)), 1.0, 1e-15);
}

TEST_F(SceneFile, PolygonObjectsComeFromMeshFilesBesideTheScene) {
  const korvelin::test::TempFolder temp("korvelin-scenefile");
  const fs::path& folder = temp.path();
  fs::create_directories(folder / "meshes");
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // file is read. Indices in this format start at 1, and the single face uses all four points.
  std::ofstream(folder / "meshes" / "quad.obj") << "v 0 0 0\nv 2 0 0\nv 2 0 2\nv 0 0 2\nf 1 4 3 2\n";
  // Well formed except for one coordinate that is not a number, so the refusal below has to come
  // from the value and not from the layout.
  std::ofstream(folder / "meshes" / "nan.obj") << "v 0 0 0\nv nan 0 0\nv 0 0 2\nf 1 2 3\n";
  std::string error;
  auto d =
      read(R"({"objects": [{"type": "Polygon", "name": "Q", "file": "meshes/quad.obj"}]})", error, folder.string());
  ASSERT_NE(d, nullptr) << error;
  const geometry::Mesh* mesh = eval::meshOf(*d->findObject("Q"));
  EXPECT_EQ(mesh->points.size(), 4u);
  EXPECT_EQ(mesh->polygons.size(), 1u);
  // Saved inline: the saved scene needs no mesh file.
  EXPECT_NE(roundTrip(*d).find("\"points\""), std::string::npos);

  // Assigning to `d` releases the first document together with its mesh, so `mesh` must not be
  // used from here on.
  d = read(R"({"objects": [{"type": "Polygon", "name": "N", "file": "meshes/nan.obj"}]})", error, folder.string());
  EXPECT_EQ(d, nullptr);
  EXPECT_NE(error.find("object \"N\": key \"file\""), std::string::npos) << error;
  EXPECT_NE(error.find("nan.obj"), std::string::npos) << error;
}

TEST_F(SceneFile, ValuesWithoutAFormInTheFileStopTheSave) {
  scene::Document d;
  Node* holder = d.objects().insertChild(kinds.create(kHolder));
  // JSON has no way to write a number that is not a number, so the save has to refuse it.
  holder->params().setFloat(3, std::nan(""));
  std::string text, error;
  EXPECT_FALSE(scenefile::writeScene(d, kinds, types, text, error));
  // The parameter is reported by its name. Its label, Amount, also belongs to element 11 and would
  // not say which one is meant.
  EXPECT_NE(error.find("object \"Holder\": parameter \"HOLDER_AMOUNT\""), std::string::npos) << error;
  // Puts a writable value back, so that the next failure can come only from the blob.
  holder->params().setFloat(3, 1.0);
  holder->params().setCustom(9, std::make_unique<Blob>(std::vector<int32_t>{1}));
  scenefile::CustomTypes withoutBlob = scenefile::standardCustomTypes();
  EXPECT_FALSE(scenefile::writeScene(d, kinds, withoutBlob, text, error));
  EXPECT_NE(error.find("custom data of type 9100999"), std::string::npos) << error;

  // A save that fails leaves the file as it was.
  const korvelin::test::TempFolder temp("korvelin-scene");
  // The content is not JSON, so the successful load at the end also shows that the last save
  // replaced it.
  const fs::path file = temp.write("scene.json", "before");
  // saveScene returns the error text, and an empty text means success.
  EXPECT_FALSE(scenefile::saveScene(file.string(), d, kinds, withoutBlob).empty());
  EXPECT_EQ(korvelin::test::readBytes(file), "before");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"scene.json"}) << "no temporary file left";
  // The same document and file with the blob hook present: this succeeds, which pins the failure
  // above on the missing hook.
  EXPECT_TRUE(scenefile::saveScene(file.string(), d, kinds, types).empty());
  std::string loadError;
  EXPECT_NE(scenefile::loadScene(file.string(), kinds, types, loadError), nullptr) << loadError;
}

TEST(SceneJson, FloatsAreWrittenInTheirShortestFormAndReadBackExactly) {
  // Chosen for their edges: fractions without an exact binary form, the smallest and largest
  // positive doubles, negative zero, and whole numbers, small and large, that must not turn into
  // integers.
  const double values[] = {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -0.0, 123456789012345680.0, 2.0, 1e21};
  Json array = Json::array();
  for (double v : values) array.push(Json(v));
  const std::string text = scenefile::writeJson(array);
  // Only the first five values have their spelling checked; the other three are covered by reading
  // them back.
  EXPECT_EQ(text.rfind("[0.1, 0.3333333333333333, 5e-324, 1.7976931348623157e+308, -0.0, ", 0), 0u) << text;
  Json back;
  std::string error;
  ASSERT_TRUE(scenefile::parseJson(text, back, error)) << error;
  ASSERT_EQ(back.items().size(), std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // A float written as plain 2 would come back as an integer, so the kind is checked as well as
    // the value.
    ASSERT_TRUE(back.items()[i].isFloat()) << i;
    const double v = back.items()[i].asNumber();
    // Compares the bits, because == would accept 0.0 in place of -0.0.
    EXPECT_EQ(std::memcmp(&v, &values[i], sizeof v), 0) << i;
  }
}

TEST(SceneJson, ArraysOfPlainValuesStayOnOneLine) {
  Json root = Json::object();
  // The integer 1 is written without a decimal point, while the vector below writes its components
  // as 1.0, 2.0 and 3.0. Json() without a value is null.
  root.set("flat", Json(Json::Array{Json(1), Json(2.5), Json(true), Json(), Json("a\"b")}));
  // An array that contains arrays is broken over several lines, and each inner one is judged by
  // itself, so both the vector and the empty array stay on one line.
  root.set("nested", Json(Json::Array{Json::vector3(1, 2, 3), Json::array()}));
  root.set("empty", Json::object());
  // Keys keep the order in which they were set; sorted, "empty" would come first. Each level is
  // indented by two spaces, and the text ends with a line break.
  EXPECT_EQ(scenefile::writeJson(root),
            "{\n"
            "  \"flat\": [1, 2.5, true, null, \"a\\\"b\"],\n"
            "  \"nested\": [\n"
            "    [1.0, 2.0, 3.0],\n"
            "    []\n"
            "  ],\n"
            "  \"empty\": {}\n"
            "}\n");
}

}  // namespace
