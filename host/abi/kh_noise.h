/* Noise (library KH_LIBRARY_NOISE): the seeded noise generator with every noise kind, and the
 * classic noise with its ridged multifractal. All sampling is const and safe from many threads. */
#ifndef KH_NOISE_H
#define KH_NOISE_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KhNoise KhNoise;            /* a seeded noise generator */
typedef struct KhClassicNoise KhClassicNoise; /* the classic noise: no seed */

typedef struct KhNoiseLibrary {
  uint32_t size;
  /* A new seeded generator, owned by the caller (free_noise); null when memory is exhausted. [any] */
  KhNoise* (*create_noise)(int32_t seed);
  void (*free_noise)(KhNoise* noise);
  /* Fills the generator's fractal tables: at most `octaves` octaves, `lacunarity`, `exponent`. [owner] */
  bool (*init_fbm)(KhNoise* noise, int32_t octaves, double lacunarity, double exponent);
  /* The noise of kind `type` at `p`; 0 for an unknown kind. [any; reads only] */
  double (*noise)(const KhNoise* noise, int32_t type, bool two_d, KhVector p, double time, double octaves,
                  bool absolute, double sample_radius, double detail_attenuation, int32_t repetition);
  /* The basic noise at `p`, 0 … 1. [any; reads only] */
  double (*basic)(const KhNoise* noise, KhVector p);

  /* A new classic noise, owned by the caller (free_classic); null when memory is exhausted. [any] */
  KhClassicNoise* (*create_classic)(void);
  void (*free_classic)(KhClassicNoise* noise);
  /* As init_fbm. [owner] */
  bool (*classic_init_fbm)(KhClassicNoise* noise, int32_t octaves, double lacunarity, double exponent);
  /* The ridged multifractal at `p`. [any; reads only] */
  double (*ridged_multifractal)(const KhClassicNoise* noise, KhVector p, double octaves, double offset,
                                double gain);

  /* noise() at each of points[0 .. count-1] into out[0 .. count-1], the same values bit for bit,
   * with the other arguments read once for all points; the caller owns both arrays. Nothing is
   * written when a pointer is null or count < 0. [any; reads only] */
  void (*noise_many)(const KhNoise* noise, int32_t type, bool two_d, const KhVector* points, int32_t count,
                     double time, double octaves, bool absolute, double sample_radius, double detail_attenuation,
                     int32_t repetition, double* out);
} KhNoiseLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_NOISE_H */
