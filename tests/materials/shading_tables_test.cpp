// The shading, gradient and layer-shader tables as a module meets them: handles in, handles out,
// ownership handed over and back, and the empty answers for what cannot be done.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/materials/ids.h"
#include "standin/materials/layer_shader.h"
#include "standin/materials/material.h"
#include "standin/materials/noise_shader.h"
#include "standin/noise/noise.h"
#include "standin/plugins/tables/tables.h"
#include "standin/shading/gradient.h"
#include "tests/support/loaded_host.h"

namespace standin::plugins::tables {
namespace {

using materials::kNoiseShader;
using scene::Node;

// Calls the C tables as a module would, then checks the outcome through the C++ objects behind the
// opaque handles, reached by casts or by helpers such as node(), value() and container(). The
// tests that allocate nodes construct a Host first and keep it until they end; the gradient and
// turbulence tests run without one. A node from allocate() is freed by the test unless an
// insertion has passed it to a document, and Data frees its value when its scope ends.
HostOptions quiet() { return korvelin::test::quietHost(); }

// Zeroing first leaves the remaining fields empty, and depth must be set for the id to count:
// descId(99) is depth 1 with {99, 0, 0}, while a plain zeroed id has depth 0 and set_parameter
// refuses it.
KhDescId descId(int32_t id) {
  KhDescId d{};
  d.depth = 1;
  d.level[0] = {id, 0, 0};
  return d;
}

// A data value owned by the test.
struct Data {
  Data() : d(containerTable().create_data()) {}
  ~Data() { containerTable().free_data(d); }
  // Freed once, by the destructor, so the table calls only borrow it and a Data must not be
  // copied.
  KhData* d;
};

TEST(GradientLibrary, BuildsAGradientAndLooksItsColoursUp) {
  const KhGradientLibrary& g = gradientLibrary();
  KhGradient* gradient = g.create_gradient();
  ASSERT_NE(gradient, nullptr);
  KhKnot low{{0.0, 0.0, 0.0}, 1.0, 0.0, 0.5, 0, 1};
  // Brightness scales the colour, so this knot evaluates to {2.0, 1.0, 0.5}. The 7 is the knot's
  // own index and stays as given, although the knot lands in slot 1.
  KhKnot high{{1.0, 0.5, 0.25}, 2.0, 1.0, 0.5, 7, 1};
  EXPECT_EQ(g.insert_knot(gradient, &low), 0);
  EXPECT_EQ(g.insert_knot(gradient, &high), 1);
  EXPECT_EQ(g.insert_knot(nullptr, &low), -1);

  Data mode;
  containerTable().data_set_int32(mode.d, 3);
  EXPECT_TRUE(g.set_data(gradient, KH_GRADIENT_DATA_MODE, mode.d));
  Data notAnInteger;
  containerTable().data_set_float(notAnInteger.d, 1.0);
  // A refused value leaves nothing behind: the read of 1003 below falls back to the default -1
  // passed with it.
  EXPECT_FALSE(g.set_data(gradient, 1003, notAnInteger.d));

  const auto* stored = reinterpret_cast<const shading::Gradient*>(gradient);
  EXPECT_EQ(stored->dataInt(KH_GRADIENT_DATA_MODE, -1), 3);
  EXPECT_EQ(stored->dataInt(1003, -1), -1);
  ASSERT_EQ(stored->knotCount(), 2);
  EXPECT_EQ(stored->knotAt(1)->index, 7);
  EXPECT_EQ(stored->knotAt(1)->brightness, 2.0);

  KhRenderSetup setup{sizeof(KhRenderSetup), nullptr, 0.0, 0, 0};
  // Starts as a pointer that is not null and must never be followed, so the check after the call
  // proves that success writes null here and does not merely leave the variable alone.
  KhString* error = reinterpret_cast<KhString*>(1);
  KhGradientRender* render = g.PrepareRenderData(gradient, &setup, &error);
  EXPECT_EQ(error, nullptr);
  ASSERT_NE(render, nullptr);
  struct Probe {
    double t;
    KhVector expected;
  };
  // Halfway between black and {2.0, 1.0, 0.5} is {1.0, 0.5, 0.25}. Positions outside the knots
  // take the nearer end, so -3.0 gives black and 4.0 the last knot's colour.
  for (const Probe& p : {Probe{0.0, {0, 0, 0}}, Probe{0.5, {1.0, 0.5, 0.25}}, Probe{1.0, {2.0, 1.0, 0.5}},
                         Probe{-3.0, {0, 0, 0}}, Probe{4.0, {2.0, 1.0, 0.5}}}) {
    SCOPED_TRACE(p.t);
    const KhVector c = g.CalcGradientPixel(render, p.t);
    EXPECT_DOUBLE_EQ(c.x, p.expected.x);
    EXPECT_DOUBLE_EQ(c.y, p.expected.y);
    EXPECT_DOUBLE_EQ(c.z, p.expected.z);
  }
  g.free_render_data(render);
  g.free_render_data(nullptr);
  const KhVector none = g.CalcGradientPixel(nullptr, 0.5);
  EXPECT_EQ(none.x + none.y + none.z, 0.0);
  g.free_gradient(gradient);
}

TEST(GradientLibrary, ANullGradientIsAnErrorNamedInAString) {
  const KhGradientLibrary& g = gradientLibrary();
  KhString* error = nullptr;
  EXPECT_EQ(g.PrepareRenderData(nullptr, nullptr, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(text(error), "no gradient");
  // The string was made for the caller, who has to release it.
  coreServices().string_release(error);
}

TEST(GradientLibrary, AContainerStoresItsOwnCopy) {
  const KhGradientLibrary& g = gradientLibrary();
  const KhContainerTable& c = containerTable();
  KhGradient* gradient = g.create_gradient();
  KhKnot k{{0.5, 0.5, 0.5}, 1.0, 0.3, 0.5, 0, 2};
  g.insert_knot(gradient, &k);
  Data value;
  ASSERT_TRUE(c.data_set_custom(value.d, KH_CUSTOM_GRADIENT, gradient));
  g.free_gradient(gradient);  // the value holds a copy
  // The returned pointer belongs to the value and is not freed here; it serves below as the
  // reference for the container's copy.
  const auto* copy = static_cast<const shading::Gradient*>(c.data_get_custom(value.d, KH_CUSTOM_GRADIENT));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->knotCount(), 1);
  EXPECT_EQ(copy->knotAt(0)->position, 0.3);
  EXPECT_EQ(c.data_get_custom(value.d, KH_CUSTOM_FIELDLIST), nullptr);

  KhContainer* bc = c.create_container();
  ASSERT_TRUE(c.set_data(bc, 5002, value.d));
  const void* stored = c.data_get_custom(c.get_data(bc, 5002), KH_CUSTOM_GRADIENT);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, copy) << "the container has a copy of its own";
  EXPECT_TRUE(*static_cast<const shading::Gradient*>(stored) == *copy);
  c.free_container(bc);
}

TEST(ShadingTable, ParametersOfEveryTypeGoInAndComeBack) {
  Host host(quiet());
  const KhShadingTable& s = shadingTable();
  const KhContainerTable& c = containerTable();
  KhNode* n = nodeTable().allocate(kNoiseShader);
  ASSERT_NE(n, nullptr);
  KhNode* other = nodeTable().allocate(kNoiseShader);
  KhGradient* gradient = gradientLibrary().create_gradient();

  struct Case {
    const char* name;
    std::function<void(KhData*)> fill;
    int32_t type;
  };
  const Case cases[] = {
      {"float", [&](KhData* d) { c.data_set_float(d, 4.0); }, KH_DATA_FLOAT},
      {"int32", [&](KhData* d) { c.data_set_int32(d, 2027); }, KH_DATA_INT32},
      {"vector", [&](KhData* d) { c.data_set_vector(d, {1, 2, 3}); }, KH_DATA_VECTOR},
      {"bool", [&](KhData* d) { c.data_set_bool(d, true); }, KH_DATA_BOOL},
      {"link", [&](KhData* d) {
         // A link value is built by way of a scratch container: find() points into that container,
         // so the value is copied out before the container is freed.
         KhContainer* tmp = c.create_container();
         c.set_link(tmp, 1, other);
         *value(d) = *container(tmp)->find(1);
         c.free_container(tmp);
       }, KH_DATA_LINK},
      {"custom", [&](KhData* d) { c.data_set_custom(d, KH_CUSTOM_GRADIENT, gradient); }, KH_CUSTOM_GRADIENT},
  };
  // Raised before each use, so the six cases go to 3001 to 3006 and none can read back what
  // another left.
  int32_t id = 3000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Data in, out;
    k.fill(in.d);
    const KhDescId d = descId(++id);
    ASSERT_TRUE(s.set_parameter(n, &d, in.d, 0));
    EXPECT_EQ(c.stored_type(nodeTable().container(n), id), k.type);
    ASSERT_TRUE(s.get_parameter(n, &d, out.d, 0));
    EXPECT_EQ(c.data_type(out.d), k.type);
    EXPECT_TRUE(*value(out.d) == *value(in.d));
  }

  Data in, out;
  c.data_set_float(in.d, 1.0);
  KhDescId none{};
  const KhDescId missing = descId(99);
  EXPECT_FALSE(s.set_parameter(n, &none, in.d, 0)) << "a description id without levels";
  EXPECT_FALSE(s.get_parameter(n, &missing, out.d, 0)) << "nothing stored";
  EXPECT_FALSE(s.set_parameter(nullptr, &missing, in.d, 0));
  Data empty;
  EXPECT_FALSE(s.set_parameter(n, &missing, empty.d, 0)) << "an empty value stores nothing";

  gradientLibrary().free_gradient(gradient);
  nodeTable().free_node(n);
  nodeTable().free_node(other);
}

TEST(ShadingTable, PreparesSamplesAndReleasesAHostNoiseShader) {
  Host host(quiet());
  const KhShadingTable& s = shadingTable();
  KhNode* n = nodeTable().allocate(kNoiseShader);
  ASSERT_NE(n, nullptr);
  KhSample sample{sizeof(KhSample), {0.3, 0.4, 0.5}, {0, 0, 1}, 0.0, 0};
  KhVector black = s.sample_shader(n, &sample);
  EXPECT_EQ(black.x + black.y + black.z, 0.0);
  ASSERT_EQ(s.prepare_shader(n, nullptr), 0);
  const KhVector grey = s.sample_shader(n, &sample);
  // The same settings and the same point go through the C++ noise directly, so the results are
  // compared exactly, without a tolerance.
  const double expected = materials::PreparedNoise(materials::readNoiseSettings(node(n)->params())).value({0.3, 0.4, 0.5});
  EXPECT_EQ(grey.x, expected);
  EXPECT_EQ(grey.z, expected);
  s.release_shader(n);
  EXPECT_EQ(materials::noisePreparations(*node(n)), 0);
  EXPECT_EQ(s.prepare_shader(nullptr, nullptr), -1);
  s.release_shader(nullptr);
  nodeTable().free_node(n);
}

TEST(ShadingTable, TheTurbulenceIsTheNoiseLibrarys) {
  const KhShadingTable& s = shadingTable();
  for (const KhVector& p : {KhVector{0, 0, 0}, KhVector{1.5, -2.25, 0.125}, KhVector{10, 20, 30}}) {
    for (bool absolute : {false, true}) {
      EXPECT_EQ(s.turbulence(p, 5.0, absolute), noise::turbulence({p.x, p.y, p.z}, 5.0, absolute));
    }
  }
}

TEST(ShadingTable, InsertAndRemoveHandOwnershipAcross) {
  Host host(quiet());
  const KhShadingTable& s = shadingTable();
  // Declared after the host and therefore destroyed before it, so its nodes go while the host is
  // still there.
  scene::Document document;
  Node* material = document.materials().insertChild(host.kinds().create(materials::kStandardMaterial));
  ASSERT_NE(material, nullptr);
  KhNode* shader = nodeTable().allocate(kNoiseShader);
  KhNode* second = nodeTable().allocate(kNoiseShader);
  // Success passes the shader to the material's list, which is why the test never frees this one
  // itself.
  ASSERT_TRUE(s.insert_shader(handle(material), shader, nullptr));
  EXPECT_FALSE(s.insert_shader(handle(material), shader, nullptr)) << "already in a list";
  ASSERT_TRUE(s.insert_shader(handle(material), second, shader));
  EXPECT_EQ(nodeTable().first_child(handle(material)), shader);
  EXPECT_EQ(nodeTable().next(shader), second);

  EXPECT_FALSE(s.has_channel(handle(material), 3));
  EXPECT_TRUE(s.has_channel(handle(material), 6));
  // The link names the shader by uid, and channel 6 finds it by that link.
  material->params().setLink(materials::kMaterialBumpShader, scene::Link{node(second)->uid()});
  EXPECT_EQ(s.channel_shader(handle(material), 6), second);

  s.remove_shader(second);
  EXPECT_EQ(nodeTable().parent(second), nullptr);
  // The test has not touched the bump link, yet the channel no longer finds a shader that has left
  // the list.
  EXPECT_EQ(s.channel_shader(handle(material), 6), nullptr);
  nodeTable().free_node(second);  // the caller owns it now

  KhNode* refused = nodeTable().allocate(kNoiseShader);
  KhNode* loose = nodeTable().allocate(kNoiseShader);
  EXPECT_FALSE(s.insert_shader(handle(material), refused, loose)) << "a predecessor that is not in the list";
  // A refused insertion must leave the shader without a parent, or freeing it below would delete a
  // node still in a list.
  EXPECT_EQ(nodeTable().parent(refused), nullptr);
  nodeTable().free_node(refused);  // still the caller's
  nodeTable().free_node(loose);

  s.update_material(handle(material), true, true);
  // One call counts as one update even with both flags set, and the insertions and the removal
  // above counted as none.
  EXPECT_EQ(materials::materialUpdates(*material), 1);
}

TEST(LayerShaderLibrary, WalksLayersAndReadsTheirParameters) {
  Host host(quiet());
  const KhLayerShaderLibrary& l = layerShaderLibrary();
  scene::Document document;
  Node* layer = document.materials().insertChild(host.kinds().create(materials::kLayerShader));
  Node* noise = layer->insertChild(host.kinds().create(kNoiseShader));
  materials::addColourLayer(*layer, {0.1, 0.2, 0.3});
  materials::addShaderLayer(*layer, *noise);

  KhShaderLayer* first = l.first_layer(handle(layer));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(l.layer_type(first), materials::kLayerKindColour);
  KhShaderLayer* second = l.next_layer(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(l.layer_type(second), materials::kLayerKindShader);
  EXPECT_EQ(l.next_layer(second), nullptr);

  Data out;
  ASSERT_TRUE(l.layer_parameter(second, materials::kLayerShaderLink, out.d));
  EXPECT_EQ(containerTable().data_type(out.d), KH_DATA_LINK);
  // A link is resolved within a document, so the document's handle has to go along with the value.
  EXPECT_EQ(containerTable().data_get_link(out.d, handle(&document)), handle(noise));
  EXPECT_FALSE(l.layer_parameter(first, materials::kLayerShaderLink, out.d));
  EXPECT_EQ(l.first_layer(handle(noise)), nullptr) << "a noise shader has no layers";
  EXPECT_EQ(l.first_layer(nullptr), nullptr);
  EXPECT_EQ(l.layer_type(nullptr), 0);
}

TEST(NodeTable, TheHostCanRefuseToAllocateATypeOfNode) {
  HostOptions o = quiet();
  o.refusedNodeTypes = {kNoiseShader};
  Host host(o);
  EXPECT_EQ(nodeTable().allocate(kNoiseShader), nullptr);
  // The refusal covers only the listed type; another type is still allocated by the same host.
  KhNode* layer = nodeTable().allocate(materials::kLayerShader);
  EXPECT_NE(layer, nullptr);
  nodeTable().free_node(layer);
}

}  // namespace
}  // namespace standin::plugins::tables
