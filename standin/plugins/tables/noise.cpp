// KH_LIBRARY_NOISE: the host's noise library (standin::noise), unchanged: a KhNoise is a
// noise::SeededNoise, a KhClassicNoise a noise::ClassicNoise, and every call forwards its arguments
// as they are, so the module sees exactly the library's values.
#include "standin/noise/noise.h"

#include "standin/plugins/tables/tables.h"

struct KhNoise {
  standin::noise::SeededNoise noise;
};

struct KhClassicNoise {
  standin::noise::ClassicNoise noise;
};

namespace standin::plugins::tables {
namespace {

Vec3 toVec(const KhVector& v) { return {v.x, v.y, v.z}; }

// Every generator made is counted until it is freed, so a module that keeps one is found.
void counted(bool made) noexcept {
  if (Host* host = Host::current()) host->counters().liveNoise += made ? 1 : -1;
}

KhNoise* createNoise(int32_t seed) noexcept {
  KhNoise* n = guard<KhNoise*>(nullptr, [&] { return new KhNoise{noise::SeededNoise(seed)}; });
  if (n != nullptr) counted(true);
  return n;
}

void freeNoise(KhNoise* n) noexcept {
  if (n != nullptr) counted(false);
  delete n;
}

bool initFbm(KhNoise* n, int32_t octaves, double lacunarity, double exponent) noexcept {
  if (n == nullptr) return false;
  n->noise.initFbm(octaves, lacunarity, exponent);
  return true;
}

double noiseOf(const KhNoise* n, int32_t type, bool twoD, KhVector p, double time, double octaves, bool absolute,
               double sampleRadius, double detailAttenuation, int32_t repetition) noexcept {
  if (n == nullptr) return 0.0;
  return n->noise.noise(type, twoD, toVec(p), time, octaves, absolute, sampleRadius, detailAttenuation, repetition);
}

void noiseMany(const KhNoise* n, int32_t type, bool twoD, const KhVector* points, int32_t count, double time,
               double octaves, bool absolute, double sampleRadius, double detailAttenuation, int32_t repetition,
               double* out) noexcept {
  if (n == nullptr || points == nullptr || out == nullptr || count < 0) return;
  // The points cross as the ABI's vectors and go on as the library's, a block at a time.
  constexpr int32_t kBlock = 256;
  Vec3 block[kBlock];
  for (int32_t at = 0; at < count; at += kBlock) {
    const int32_t size = count - at < kBlock ? count - at : kBlock;
    for (int32_t k = 0; k < size; ++k) block[k] = toVec(points[at + k]);
    n->noise.noiseMany(type, twoD, block, static_cast<std::size_t>(size), time, octaves, absolute, sampleRadius,
                       detailAttenuation, repetition, out + at);
  }
}

double basic(const KhNoise* n, KhVector p) noexcept { return n ? n->noise.basic(toVec(p)) : 0.0; }

KhClassicNoise* createClassic() noexcept {
  KhClassicNoise* n = guard<KhClassicNoise*>(nullptr, [] { return new KhClassicNoise{}; });
  if (n != nullptr) counted(true);
  return n;
}

void freeClassic(KhClassicNoise* n) noexcept {
  if (n != nullptr) counted(false);
  delete n;
}

bool classicInitFbm(KhClassicNoise* n, int32_t octaves, double lacunarity, double exponent) noexcept {
  if (n == nullptr) return false;
  n->noise.initFbm(octaves, lacunarity, exponent);
  return true;
}

double ridged(const KhClassicNoise* n, KhVector p, double octaves, double offset, double gain) noexcept {
  return n ? n->noise.ridgedMultifractal(toVec(p), octaves, offset, gain) : 0.0;
}

}  // namespace

const KhNoiseLibrary& noiseLibrary() {
  static const KhNoiseLibrary table = {
      sizeof(KhNoiseLibrary), createNoise, freeNoise,      initFbm, noiseOf, basic,
      createClassic,          freeClassic, classicInitFbm, ridged,  noiseMany,
  };
  return table;
}

}  // namespace standin::plugins::tables
