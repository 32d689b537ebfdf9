// Gradients in scene files: the hook the render command registers writes every knot and data entry
// and reads them back to an equal gradient; what cannot be read is named.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/abi/kh_gradient.h"
#include "standin/scene/document.h"
#include "standin/scenefile/scenefile.h"
#include "standin/shading/gradient.h"

namespace {

using standin::scenefile::Json;
using Stored = standin::scene::CustomOf<standin::shading::Gradient, KH_CUSTOM_GRADIENT>;

// Links are not used by gradients.
class NoLinks final : public standin::scenefile::LinkContext {
 public:
  // Every lookup fails with a message, so a gradient that did depend on a link could not be read
  // unnoticed.
  std::optional<standin::scene::Link> resolve(const std::string&, std::string& error) const override {
    error = "no links here";
    return std::nullopt;
  }
  Json pathOf(const standin::scene::Link&) const override { return Json(); }
};

TEST(GradientHook, WritesAndReadsBackAnEqualGradient) {
  standin::shading::Gradient g;
  // The values are chosen to expose loss on the way through text. 1.0 / 3.0 needs its full digits,
  // -0.25 and brightness up to 4.5 would show clamping, and the index falls from 10 to 6 while the
  // position rises, so an index rebuilt from knot order would not match.
  const std::int32_t kinds[] = {0, 1, 2, 3, 7};  // 7: an interpolation nothing names
  for (int i = 0; i < 5; ++i) {
    standin::shading::GradientKnot k;
    k.position = 0.1 + 0.2 * i + 1e-17 * i;
    k.colour = {0.1 * i, 1.0 / 3.0, -0.25};
    k.brightness = 0.5 + i;
    k.bias = 0.3;
    k.index = 10 - i;
    k.interpolation = kinds[i];
    g.insertKnot(k);
  }
  g.setDataInt(KH_GRADIENT_DATA_MODE, 3);
  // A negative id checks that data keys survive as signed integers once they have become JSON
  // strings.
  g.setDataInt(-5, 12);
  const Stored stored(g);

  const auto hook = standin::scenefile::gradientHook();
  EXPECT_EQ(hook.name, "gradient");
  NoLinks links;
  Json j;
  std::string error;
  ASSERT_TRUE(hook.write(stored, links, j, error)) << error;
  // Through the text, as a scene file carries it.
  Json parsed;
  ASSERT_TRUE(standin::scenefile::parseJson(standin::scenefile::writeJson(j), parsed, error)) << error;
  const auto back = hook.read(parsed, links, error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_TRUE(back->equals(stored));
  // Knot 2 was given kind 2, which must appear in the file as a word and not as its number.
  EXPECT_EQ(parsed.find("knots")->items()[2].find("interpolation")->asString(), "smooth");
}

TEST(GradientHook, NamesWhatCannotBeReadOrWritten) {
  struct Case {
    const char* name;
    const char* text;
    const char* says;
  };
  // Messages count knots from 1, so the first array element is "knot 1".
  const Case cases[] = {
      {"not an object", "[1, 2]", "expected a gradient"},
      {"knots not an array", R"({"knots": 3})", "\"knots\": expected an array"},
      {"a knot without a position", R"({"knots": [{"colour": [0, 0, 0]}]})", "knot 1: \"position\" is missing"},
      {"a colour of two numbers", R"({"knots": [{"position": 0, "colour": [0, 0]}]})", "knot 1: \"colour\": expected three numbers"},
      {"an unknown knot key", R"({"knots": [{"position": 0, "colour": [0, 0, 0], "alpha": 1}]})", "unknown key \"alpha\""},
      {"a fractional index", R"({"knots": [{"position": 0, "colour": [0, 0, 0], "index": 1.5}]})", "\"index\": expected an integer"},
      {"a data key that is no id", R"({"data": {"mode": 1}})", "entry \"mode\": the key must be an integer id"},
      {"a data value that is no integer", R"({"data": {"1002": "zero"}})", "entry \"1002\": expected an integer"},
      {"an unknown key", R"({"knots": [], "stops": []})", "unknown key \"stops\""},
  };
  const auto hook = standin::scenefile::gradientHook();
  NoLinks links;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json j;
    std::string error;
    // Every text is well-formed JSON, so the refusal that follows comes from the hook and not from
    // the parser.
    ASSERT_TRUE(standin::scenefile::parseJson(c.text, j, error)) << error;
    EXPECT_EQ(hook.read(j, links, error), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }

  standin::shading::Gradient g;
  standin::shading::GradientKnot k;
  // JSON has no notation for infinity, so the writer has to refuse this knot, and it names it with
  // the same count from 1 as the reader.
  k.position = std::numeric_limits<double>::infinity();
  g.insertKnot(k);
  Json out;
  std::string error;
  EXPECT_FALSE(hook.write(Stored(g), links, out, error));
  EXPECT_NE(error.find("knot 1"), std::string::npos) << error;
}

}  // namespace
