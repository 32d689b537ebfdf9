// The noise-layer records the generator derives from its parameters. The module's classes are
// linked into this test and started through the same entry point and tables as the module file,
// so the records can be read directly.
#include <gtest/gtest.h>

#include "host/abi/kh_host.h"
#include "rockmaker.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/loaded_host.h"

// Checks how FillLayerRecords turns a generator's layer parameters into NoiseLayerRecord entries:
// reciprocal scales, multiplied strength, resolved selection links and the number of records
// stored. The fixture initialises, messages and starts the linked-in module, in that order, then
// creates a generator node in a document and keeps a pointer to the RockMaker behind it. A test
// writes parameters on that node, runs the fill and reads the result from LayerRecords(). The last
// test builds its own host, because it needs one without memory for the module.
extern "C" int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3);
extern "C" KhCoreServices g_maxon;
extern "C" KhCpuYieldFunction g_CpuYieldDelegate;

namespace {

using standin::plugins::Host;
using standin::plugins::HostOptions;
using standin::scene::Document;
using standin::scene::Node;

class LayerRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(korvelin::test::quietHost());
    auto* m = host_->adoptModule(c4d_main, &g_maxon, &g_CpuYieldDelegate, korvelin::test::moduleFile());
    ASSERT_EQ(m->main(KH_ACTION_INITIALISE, const_cast<KhHostRecord*>(host_->record()), nullptr,
                      const_cast<char*>(m->path().c_str())), 1);
    // The test makes the entry-point calls itself, so it also marks the module as initialised,
    // once that call has returned 1 and before the message and start calls.
    m->initialised = true;
    ASSERT_EQ(m->main(KH_ACTION_MESSAGE, reinterpret_cast<void*>(intptr_t{1})), 1);
    ASSERT_EQ(m->main(KH_ACTION_START), 1);
    doc_ = std::make_unique<Document>();
    node_ = doc_->objects().insertChild(host_->kinds().create(ROCK_MAKER_ID));
    ASSERT_NE(node_, nullptr);
    // The inner cast gives the plugin base class, and dynamic_cast then yields null if the
    // instance is not a RockMaker. The type is known here because the module's classes are linked
    // into this binary.
    maker_ = dynamic_cast<RockMaker*>(static_cast<host::NodePlugin*>(node_->instance()));
    ASSERT_NE(maker_, nullptr);
  }
  void TearDown() override {
    // The document goes before the host, since its nodes were created from the host's kinds and
    // carry a plugin instance of the module.
    doc_.reset();
    host_.reset();
  }

  // Writes layer n's values as the description would, then fills the records.
  void writeLayer(int32_t n, double strength, standin::Vec3 noiseScale, double overallScale, double elevate) {
    auto& p = node_->params();
    p.setBool(LayerId(n, LAYER_USE), true);
    p.setInt32(LayerId(n, LAYER_NOISE_TYPE), 8);
    p.setFloat(LayerId(n, LAYER_STRENGTH), strength);
    p.setVector(LayerId(n, LAYER_NOISE_SCALE), noiseScale);
    p.setFloat(LayerId(n, LAYER_OVERALL_SCALE), overallScale);
    p.setFloat(LayerId(n, LAYER_ELEVATE), elevate);
  }
  int32_t fill() {
    return maker_->FillLayerRecords(host::Container(reinterpret_cast<KhContainer*>(&node_->params())),
                                    host::Document(reinterpret_cast<KhDocument*>(doc_.get())));
  }

  std::unique_ptr<Host> host_;
  std::unique_ptr<Document> doc_;
  Node* node_ = nullptr;
  RockMaker* maker_ = nullptr;
};

// A block is 20 ids wide and layer n starts at 10021 + 20 * (n - 1). Layer 3 starts at 10061, and
// its mode, 16 further on, is 10077.
TEST_F(LayerRecords, TheLayerIdSchemePlacesEveryLayerInItsOwnBlock) {
  EXPECT_EQ(LayerId(1, LAYER_GROUP), 10021);
  EXPECT_EQ(LayerId(1, LAYER_MODE), 10037);
  EXPECT_EQ(LayerId(3, LAYER_MODE), 10077);
  EXPECT_EQ(LayerId(3, LAYER_GROUP), 10061);
  EXPECT_EQ(LayerId(2, LAYER_INITIALISED), 10043);
}

// A positive scale component becomes its reciprocal, while zero and negative ones pass through:
// {2, 0, -1} gives {0.5, 0, -1}. An overall scale of 0.5 gives 1 / 0.5 = 2 in normalised space and
// 1 / (0.5 * 100) = 0.02 outside it.
TEST_F(LayerRecords, DerivedValuesFollowTheirRules) {
  struct Case {
    const char* name;
    bool normalisedSpace;
    standin::Vec3 noiseScale;
    double overallScale;
    host::Vector inverseNoiseScale;
    double inverseOverallScale;
  };
  const Case cases[] = {
      {"reciprocals of positive scales, others unchanged", true, {2, 0, -1}, 0.5, {0.5, 0, -1}, 2.0},
      {"outside normalised space the overall scale counts a hundredfold", false, {1, 4, 0.25}, 0.5, {1, 0.25, 4}, 0.02},
      {"overall scale 0 stays 0 in normalised space", true, {1, 1, 1}, 0.0, {1, 1, 1}, 0.0},
      {"overall scale 0 stays 0 outside it", false, {1, 1, 1}, 0.0, {1, 1, 1}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_->params().setBool(ROCK_NORMALISED_SPACE, c.normalisedSpace);
    writeLayer(1, 1.0, c.noiseScale, c.overallScale, 0.0);
    ASSERT_EQ(fill(), 1);
    ASSERT_EQ(maker_->LayerRecords().size(), 1u);
    const NoiseLayerRecord& r = maker_->LayerRecords()[0];
    EXPECT_EQ(r.inverseNoiseScale, c.inverseNoiseScale);
    EXPECT_EQ(r.inverseOverallScale, c.inverseOverallScale);
    // Strength is stored fiftyfold, so 1.0 becomes 50.0. The complement is 1 minus the elevate
    // value, here 1 - 0.
    EXPECT_EQ(r.strength, 50.0);
    EXPECT_EQ(r.elevateComplement, 1.0);
    EXPECT_EQ(r.pointSelection, nullptr);
  }
}

// The layer count is already 1 on a new generator, but the layer's own values are absent and read
// as false, 0 or no link. The complement still comes out as 1 - 0 = 1, so an empty record is not
// all zeros.
TEST_F(LayerRecords, ALayerNeverInitialisedReadsAsEmpty) {
  ASSERT_EQ(fill(), 1);
  const NoiseLayerRecord& r = maker_->LayerRecords()[0];
  EXPECT_FALSE(r.useLayer) << "a build before the description has seen the layer leaves it out";
  EXPECT_EQ(r.noiseType, 0);
  EXPECT_EQ(r.strength, 0.0);
  EXPECT_EQ(r.selectionTag, nullptr);
  EXPECT_EQ(r.elevateComplement, 1.0);
}

TEST_F(LayerRecords, EveryLayerGetsARecordInOrderAndTheStorageIsReused) {
  node_->params().setInt32(ROCK_LAYER_COUNT, 3);
  for (int32_t n = 1; n <= 3; ++n) writeLayer(n, 0.1 * n, {1, 1, 1}, 1.0, 0.25 * n);
  ASSERT_EQ(fill(), 3);
  ASSERT_EQ(maker_->LayerRecords().size(), 3u);
  for (int32_t n = 1; n <= 3; ++n) {
    // Layer ids count from 1 and records from 0. The expected value repeats the multiplication in
    // the same order, which keeps the exact comparison of doubles valid.
    EXPECT_EQ(maker_->LayerRecords()[n - 1].strength, 0.1 * n * 50.0);
    EXPECT_EQ(maker_->LayerRecords()[n - 1].elevateComplement, 1.0 - 0.25 * n);
  }
  // Going from three layers to two must keep both the capacity and the address, which shows that a
  // refill empties the array without giving up its memory.
  const size_t capacity = maker_->LayerRecords().capacity();
  const auto* storage = maker_->LayerRecords().begin();
  node_->params().setInt32(ROCK_LAYER_COUNT, 2);
  ASSERT_EQ(fill(), 2);
  EXPECT_EQ(maker_->LayerRecords().size(), 2u);
  EXPECT_EQ(maker_->LayerRecords().capacity(), capacity);
  EXPECT_EQ(maker_->LayerRecords().begin(), storage);
}

// A negative count is treated like 0 and produces neither a record nor a visit.
TEST_F(LayerRecords, NoLayersGiveNoRecords) {
  for (int32_t count : {0, -2}) {
    node_->params().setInt32(ROCK_LAYER_COUNT, count);
    EXPECT_EQ(fill(), 0);
    EXPECT_EQ(maker_->LayerRecords().size(), 0u);
  }
}

// The link stores the target's uid, and the fill looks it up in the document it is given. A null
// object is enough as a target, since the test compares nothing but the node's address.
TEST_F(LayerRecords, TheSelectionLinkIsResolvedInTheBuildsDocument) {
  auto* target = doc_->objects().insertChild(host_->kinds().create(KH_TYPE_NULL_OBJECT));
  node_->params().setLink(LayerId(1, LAYER_SELECTION), {target->uid()});
  ASSERT_EQ(fill(), 1);
  EXPECT_EQ(maker_->LayerRecords()[0].selectionTag, reinterpret_cast<KhNode*>(target));

  // Not in this document: unresolvable, so no selection.
  Document other;
  // This calls the generator directly because fill() passes the fixture's document. The refill
  // must also replace the pointer that the previous fill left in the record.
  EXPECT_EQ(maker_->FillLayerRecords(host::Container(reinterpret_cast<KhContainer*>(&node_->params())),
                                     host::Document(reinterpret_cast<KhDocument*>(&other))),
            1);
  EXPECT_EQ(maker_->LayerRecords()[0].selectionTag, nullptr);
}

TEST(LayerRecordsMemory, ARecordThatCannotBeStoredLeavesItsLayerOut) {
  HostOptions o = korvelin::test::quietHost();
  o.allocationBudget = 0;  // the module's memory is exhausted from the start
  Host host(o);
  auto* m = host.adoptModule(c4d_main, &g_maxon, &g_CpuYieldDelegate, korvelin::test::moduleFile());
  ASSERT_EQ(m->main(KH_ACTION_INITIALISE, const_cast<KhHostRecord*>(host.record()), nullptr,
                    const_cast<char*>(m->path().c_str())), 1);
  m->initialised = true;
  m->main(KH_ACTION_MESSAGE, reinterpret_cast<void*>(intptr_t{1}));
  ASSERT_EQ(m->main(KH_ACTION_START), 1);
  Document doc;
  Node* node = doc.objects().insertChild(host.kinds().create(ROCK_MAKER_ID));
  auto* maker = dynamic_cast<RockMaker*>(static_cast<host::NodePlugin*>(node->instance()));
  ASSERT_NE(maker, nullptr);
  node->params().setInt32(ROCK_LAYER_COUNT, 2);
  // The return value counts the layers visited, not the records stored: here it is 2 while the
  // array stays empty. Code that indexes the records has to go by their size.
  EXPECT_EQ(maker->FillLayerRecords(host::Container(reinterpret_cast<KhContainer*>(&node->params())),
                                    host::Document(reinterpret_cast<KhDocument*>(&doc))),
            2) << "every layer is visited";
  EXPECT_EQ(maker->LayerRecords().size(), 0u);
}

}  // namespace
