// Test support: short ways to reach the generator's ids, press its buttons and read its
// description, over the loaded host of tests/support/loaded_host.h.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/abi/kh_description.h"
#include "standin/descriptions/description.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"
#include "tests/support/loaded_host.h"

namespace korvelin::test {

constexpr int32_t kLayerCount = 3000;
constexpr int32_t kAddLayer = 3002;
constexpr int32_t kRemoveLayer = 3003;
constexpr int32_t kAbout = 2011;
constexpr int32_t kHelp = 2012;

// Presses button `id` of `node` (message 18 with its description id). The plug-in's answer.
inline bool press(standin::scene::Node& node, int32_t id) {
  return standin::descriptions::pressControl(node, standin::descriptions::descId(id, KH_DTYPE_BUTTON));
}

// A full description request, as the interface makes when it redraws the controls.
inline standin::descriptions::DescriptionRequest describe(standin::scene::Node& node) {
  return standin::descriptions::requestDescription(node);
}

// First-level ids of the elements of `d` held by group `parent`, in order.
inline std::vector<int32_t> childIds(const standin::descriptions::Description& d, int32_t parent) {
  std::vector<int32_t> ids;
  for (const auto* e : d.children(parent)) ids.push_back(e->first());
  return ids;
}

}  // namespace korvelin::test
