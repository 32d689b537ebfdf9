// KH_LIBRARY_GRADIENT: gradients (a KhGradient is a shading::Gradient) and their render data (a
// KhGradientRender holds a shading::GradientRenderData). The custom data type 1000481 stores a copy
// of a Gradient in a container.
//
// The module prepares render data once per render sample, so that path avoids the general heap:
// the render data is built straight into a block (no copy), and freed blocks wait in a short
// per-thread list for the next preparation on that thread. The list holds raw memory only, so no
// result depends on it; a block may be freed on another thread than the one that made it.
#include <array>
#include <cstddef>
#include <memory>
#include <new>

#include "standin/shading/gradient.h"
#include "standin/plugins/tables/tables.h"

struct KhGradientRender {
  standin::shading::GradientPrepareResult result;
};

namespace standin::plugins::tables {
namespace {

using GradientData = scene::CustomOf<shading::Gradient, KH_CUSTOM_GRADIENT>;

// Raw blocks the size of a KhGradientRender, kept per thread for reuse; the rest go to the heap.
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (int i = 0; i < count_; ++i) ::operator delete(blocks_[static_cast<size_t>(i)], kAlign);
  }
  // A block; throws std::bad_alloc when memory is exhausted.
  void* take() { return count_ > 0 ? blocks_[static_cast<size_t>(--count_)] : ::operator new(kSize, kAlign); }
  void give(void* block) {
    if (count_ < kKept) {
      blocks_[static_cast<size_t>(count_++)] = block;
    } else {
      ::operator delete(block, kAlign);
    }
  }

 private:
  static constexpr std::size_t kSize = sizeof(KhGradientRender);
  static constexpr std::align_val_t kAlign{alignof(KhGradientRender)};
  static constexpr int kKept = 8;  // a few render data alive at once per thread is the most a shader needs
  std::array<void*, kKept> blocks_{};
  int count_ = 0;
};

#if defined(_WIN32)
// mingw-w64 keeps thread_local objects in emulated thread storage that winpthreads may release
// before their destructors run at a thread's end, so a cache per thread would free what it read from
// released memory. There every thread shares the heap's own reuse: the cache below holds nothing.
class NoCache {
 public:
  void* take() { return ::operator new(sizeof(KhGradientRender), std::align_val_t{alignof(KhGradientRender)}); }
  void give(void* block) { ::operator delete(block, std::align_val_t{alignof(KhGradientRender)}); }
};
NoCache& blockCache() {
  static NoCache cache;
  return cache;
}
#else
BlockCache& blockCache() {
  thread_local BlockCache cache;
  return cache;
}
#endif

shading::Gradient* gradient(KhGradient* g) { return reinterpret_cast<shading::Gradient*>(g); }
const shading::Gradient* gradient(const KhGradient* g) { return reinterpret_cast<const shading::Gradient*>(g); }

KhGradient* createGradient() noexcept {
  return guard<KhGradient*>(nullptr, [] { return reinterpret_cast<KhGradient*>(new shading::Gradient()); });
}

void freeGradient(KhGradient* g) noexcept { delete gradient(g); }

int32_t insertKnot(KhGradient* g, const KhKnot* k) noexcept {
  if (g == nullptr || k == nullptr) return -1;
  return guard<int32_t>(-1, [&] {
    shading::GradientKnot knot;
    knot.colour = {k->colour.x, k->colour.y, k->colour.z};
    knot.brightness = k->brightness;
    knot.position = k->position;
    knot.bias = k->bias;
    knot.index = k->index;
    knot.interpolation = k->interpolation;
    return gradient(g)->insertKnot(knot);
  });
}

bool setData(KhGradient* g, int32_t id, const KhData* v) noexcept {
  if (g == nullptr || v == nullptr) return false;
  const int32_t* i = value(v)->as<int32_t>();
  if (i == nullptr) return false;
  return guard(false, [&] {
    gradient(g)->setDataInt(id, *i);
    return true;
  });
}

KhGradientRender* prepareRenderData(const KhGradient* g, const KhRenderSetup*, KhString** error) noexcept {
  if (error != nullptr) *error = nullptr;
  if (g == nullptr) {
    if (error != nullptr) *error = newString("no gradient");
    return nullptr;
  }
  return guard<KhGradientRender*>(nullptr, [&] {
    auto& cache = blockCache();
    void* block = cache.take();
    try {
      // Aggregate initialisation from the call: the result is built in the block itself.
      return new (block) KhGradientRender{shading::prepareRenderData(gradient(g), shading::RenderSetup{})};
    } catch (...) {
      cache.give(block);
      throw;
    }
  });
}

KhVector calcGradientPixel(const KhGradientRender* r, double t) noexcept {
  if (r == nullptr) return {0.0, 0.0, 0.0};
  const Vec3 c = shading::calcGradientPixel(r->result.renderData, t);
  return {c.x, c.y, c.z};
}

void freeRenderData(KhGradientRender* r) noexcept {
  if (r == nullptr) return;
  r->~KhGradientRender();
  blockCache().give(r);
}

std::unique_ptr<scene::CustomData> copyGradient(const void* object) {
  return std::make_unique<GradientData>(*static_cast<const shading::Gradient*>(object));
}

}  // namespace

const KhGradientLibrary& gradientLibrary() {
  static const KhGradientLibrary table = {
      sizeof(KhGradientLibrary), createGradient, freeGradient, insertKnot, setData,
      prepareRenderData,         calcGradientPixel, freeRenderData,
  };
  return table;
}

CustomCopier gradientCopier() { return copyGradient; }

}  // namespace standin::plugins::tables
