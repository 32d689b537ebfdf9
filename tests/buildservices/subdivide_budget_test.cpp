// A subdivision whose result would not fit the memory budget is refused before anything of its
// size is allocated. This test program replaces the global allocation functions to see the largest
// single allocation made while the command runs (so it is a program of its own).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "standin/eval/objects.h"
#include "standin/geometry/primitives.h"
#include "tests/buildservices/fixture.h"

namespace {
std::atomic<std::size_t> largest{0};
std::atomic<bool> watching{false};

void* allocate(std::size_t n) {
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace standin;
using korvelin::test::kh;

class SubdivideBudget : public korvelin::test::HostFixture {};

TEST_F(SubdivideBudget, ARefusedSubdivisionAllocatesNothingOfItsSize) {
  struct Case {
    const char* name;
    int32_t levels;
    int segments;
  };
  const Case cases[] = {
      {"level 30 of a cube", 30, 1},
      {"level 15 of a cube (within the levels, over the budget)", 15, 1},
      {"level 9 of a 100-segment cube", 9, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    geometry::CubeSettings s;
    s.segmentsX = s.segmentsY = s.segmentsZ = c.segments;
    scene::Node* object =
        doc->objects().insertChild(eval::makePolygonObject(host.kinds(), geometry::makeCube(s), "Big"));
    const std::size_t base = eval::meshOf(*object)->points.size() * sizeof(Vec3);
    scene::Container settings;
    settings.setInt32(KH_SUBDIVIDE_LEVELS, c.levels);
    host.log().clear();

    largest = 0;
    watching = true;
    const bool ok = commands().run(KH_COMMAND_SUBDIVIDE, kh(doc.get()), kh(object), kh(&settings), 0, 0, nullptr);
    watching = false;

    EXPECT_FALSE(ok);
    EXPECT_EQ(host.log().lines().size(), 1u);
    // The refinement's own structures for the base mesh are allowed; nothing near the result's size.
    EXPECT_LT(largest.load(), 64 * base + (1u << 20)) << "largest single allocation";
  }
}

}  // namespace
