// Relaxation through the loaded module, against a reference computed here. With every layer off
// the build's output before relaxation is the subdivided input, which a build with smoothing 0
// hands back; the reference relaxes those points and must match the build with smoothing s
// exactly.
//
// The reference: floor(s) whole passes that set each point to the average of its edge neighbours,
// then one pass that moves each point by the weight s − floor(s) toward that average
// (p + (a − p)·w); every pass walks the points in index order and writes each point back before the
// next is visited (later points see the new positions of earlier ones). The average a is the sum of
// the neighbours, from zero in the host's order (ascending indices), times 1/n; a point without
// neighbours stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin/geometry/neighbours.h"
#include "tests/rock/rock_fixture.h"

namespace {

using namespace standin;
using korvelin::test::Layer;
using scene::Node;

std::string text(const Vec3& v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%.17g, %.17g, %.17g)", v.x, v.y, v.z);
  return buffer;
}

Vec3 average(const std::vector<Vec3>& p, std::span<const int32_t> around) {
  Vec3 sum{};
  for (const int32_t i : around) sum = sum + p[static_cast<std::size_t>(i)];
  return sum * (1.0 / static_cast<double>(around.size()));
}

std::vector<Vec3> relaxed(std::vector<Vec3> p, const std::vector<geometry::Polygon>& polygons, double s) {
  if (!(s > 0.0)) return p;
  const geometry::Neighbours neighbours(static_cast<int32_t>(p.size()), polygons);
  const auto n = static_cast<int32_t>(p.size());
  const double whole = std::floor(s);
  const double weight = s - whole;
  for (int pass = 0; pass < static_cast<int>(whole); ++pass) {
    for (int32_t j = 0; j < n; ++j) {
      if (neighbours.count(j) == 0) continue;
      // A whole pass moves the point by the whole difference: (a − p) + p, which rounds
      // differently from a itself.
      Vec3& q = p[static_cast<std::size_t>(j)];
      q = (average(p, neighbours.of(j)) - q) + q;
    }
  }
  for (int32_t j = 0; j < n; ++j) {
    if (neighbours.count(j) == 0) continue;
    Vec3& q = p[static_cast<std::size_t>(j)];
    q = q + (average(p, neighbours.of(j)) - q) * weight;
  }
  return p;
}

// A quad strip of two quads with a point that belongs to neither. Point 0 lies far from the
// average of its neighbours 1 and 3 in z (0.7 against 0.02), where a whole pass that set it to a
// instead of moving it by (a − p) + p would round differently.
geometry::Mesh stripWithLoosePoint() {
  geometry::Mesh m;
  m.points = {{0.3, 0.1, 0.7}, {100.1, 0.3, 0.01}, {200, 10.7, 0.1},  {0.2, 100, 0.03},
              {100.3, 90, 0.3}, {210, 100.1, 0.9}, {50, 50, 300}};
  m.polygons = {geometry::quad(0, 1, 4, 3), geometry::quad(1, 2, 5, 4)};
  return m;
}

class RockRelaxation : public korvelin::test::RockFixture {};

TEST_F(RockRelaxation, SmoothingRelaxesTheUnrelaxedResultExactlyAsTheReference) {
  struct Input {
    const char* name;
    int32_t subdivisions;
    std::function<void(RockRelaxation&, Node& maker)> add;
  };
  const Input inputs[] = {
      {"a cube (corners of three neighbours, the rest four)", 2,
       [](RockRelaxation& t, Node& maker) { t.addCube(maker, 200.0); }},
      {"an icosahedron (five and six neighbours)", 1,
       [](RockRelaxation& t, Node& maker) {
         Node* p = t.add(maker, eval::kPlatonic);
         p->params().setInt32(eval::kPlatonicType, 4);
       }},
      {"a sphere with poles of eight", 1,
       [](RockRelaxation& t, Node& maker) {
         Node* s = t.add(maker, eval::kSphere);
         s->params().setInt32(eval::kSphereSegments, 8);
       }},
      {"an open strip and a point in no polygon", 0,
       [](RockRelaxation& t, Node& maker) { t.addPolygon(maker, stripWithLoosePoint()); }},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    auto rock = [&](double smoothing) {
      newDocument();
      Node* maker = addMaker();
      setRock(*maker, input.subdivisions, smoothing);
      Layer l;
      l.use = false;
      setLayers(*maker, {l});
      input.add(*this, *maker);
      return meshOf(build(*maker));
    };
    const geometry::Mesh unrelaxed = rock(0.0);
    ASSERT_FALSE(unrelaxed.points.empty());
    for (const double s : {0.0, 0.25, 2.0, 2.5}) {
      SCOPED_TRACE("smoothing " + std::to_string(s));
      const geometry::Mesh out = rock(s);
      EXPECT_EQ(out.polygons, unrelaxed.polygons);
      const std::vector<Vec3> expected = relaxed(unrelaxed.points, unrelaxed.polygons, s);
      ASSERT_EQ(out.points.size(), expected.size());
      // The first point that differs, with both positions in full.
      const auto mismatch = std::mismatch(out.points.begin(), out.points.end(), expected.begin());
      if (mismatch.first != out.points.end()) {
        ADD_FAILURE() << "point " << (mismatch.first - out.points.begin()) << " is " << text(*mismatch.first)
                      << ", the reference " << text(*mismatch.second);
      }
      if (s > 0.0) {
        EXPECT_NE(out.points, unrelaxed.points) << "it relaxed";
      }
    }
  }
}

}  // namespace
