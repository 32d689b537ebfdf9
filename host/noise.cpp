/*
 * Ties each noise generator's lifetime to its holder: the constructor looks up the library and
 * creates the generator, InitFbm configures it, and the destructor frees it through the same
 * table.
 */
#include "host/noise.h"

namespace host {

SeededNoise::SeededNoise(int32_t seed) noexcept
    : t_(static_cast<const KhNoiseLibrary*>(findLibrary(KH_LIBRARY_NOISE))) {
  auto create = slot(t_, &KhNoiseLibrary::create_noise);
  if (create == nullptr || slot(t_, &KhNoiseLibrary::free_noise) == nullptr) return;
  n_ = create(seed);
  if (n_ == nullptr) return;
  // Filled only once n_ is set, so a non-null sampling pointer implies a generator; the samplers
  // test just the pointer.
  noise_ = slot(t_, &KhNoiseLibrary::noise);
  basic_ = slot(t_, &KhNoiseLibrary::basic);
  many_ = slot(t_, &KhNoiseLibrary::noise_many);
}

SeededNoise::~SeededNoise() {
  if (n_ == nullptr) return;
  if (auto f = slot(t_, &KhNoiseLibrary::free_noise)) f(n_);
}

bool SeededNoise::InitFbm(int32_t octaves, double lacunarity, double exponent) const noexcept {
  auto f = slot(t_, &KhNoiseLibrary::init_fbm);
  return f && n_ && f(n_, octaves, lacunarity, exponent);
}

ClassicNoise::ClassicNoise() noexcept : t_(static_cast<const KhNoiseLibrary*>(findLibrary(KH_LIBRARY_NOISE))) {
  auto create = slot(t_, &KhNoiseLibrary::create_classic);
  if (create == nullptr || slot(t_, &KhNoiseLibrary::free_classic) == nullptr) return;
  n_ = create();
  // Without a generator ridged_ stays null and RidgedMultifractal answers 0.
  if (n_ != nullptr) ridged_ = slot(t_, &KhNoiseLibrary::ridged_multifractal);
}

ClassicNoise::~ClassicNoise() {
  if (n_ == nullptr) return;
  // Reads the table again, so it must outlive the holder.
  if (auto f = slot(t_, &KhNoiseLibrary::free_classic)) f(n_);
}

bool ClassicNoise::InitFbm(int32_t octaves, double lacunarity, double exponent) const noexcept {
  auto f = slot(t_, &KhNoiseLibrary::classic_init_fbm);
  // False without calling the host when the slot or generator is absent.
  return f && n_ && f(n_, octaves, lacunarity, exponent);
}

}  // namespace host
