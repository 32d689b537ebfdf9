// The generator's parameters through the real boundary: a node the host creates for the loaded
// module holds exactly the initial values.
#include <gtest/gtest.h>

#include "host/abi/kh_container.h"
#include "standin/plugins/host.h"
#include "standin/scene/document.h"
#include "tests/support/loaded_host.h"

namespace {

using standin::plugins::Host;
using standin::scene::Value;

TEST(MakerParameters, ANewGeneratorHoldsExactlyTheSevenInitialValuesInOrder) {
  Host host(korvelin::test::quietHost());
  std::string error;
  ASSERT_NE(host.loadModule(korvelin::test::moduleFile(), error), nullptr) << error;
  auto node = host.kinds().create(korvelin::test::kMakerType);
  ASSERT_NE(node, nullptr);

  std::map<int32_t, Value> expected;
  expected[2000] = Value(int32_t{4});
  expected[2001] = Value(true);
  expected[2002] = Value(int32_t{1});
  expected[2003] = Value(0.0);
  expected[2008] = Value(int32_t{1234});
  expected[2009] = Value(true);
  expected[3000] = Value(int32_t{1});
  EXPECT_EQ(node->params().size(), expected.size());
  for (const auto& [id, v] : node->params().values()) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(expected.count(id));
    EXPECT_TRUE(v == expected[id]);
    EXPECT_EQ(v.type(), expected[id].type());
  }
  EXPECT_FALSE(node->params().contains(2006)) << "no field list";
  // Written in this order by Initialise.
  std::vector<int32_t> order;
  for (const auto& [id, v] : node->params().values()) order.push_back(id);
  EXPECT_EQ(order, (std::vector<int32_t>{2000, 2001, 2002, 2003, 3000, 2008, 2009}));
}

}  // namespace
