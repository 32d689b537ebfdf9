// The kind functions of the noise library (internal header), one family per source file.
//
// Each function evaluates one kind at a point for one call's Context and returns its value before
// the dispatcher's final clamp to [0, 1] and the absolute fold (noise.cpp). The documented look and
// range of each kind sit beside its implementation.
#pragma once

#include "standin/noise/fractal.h"

namespace standin::noise::detail {

// noise_lattice.cpp: lattice and gradient kinds.
double boxNoise(const Context& c, const Vec3& p);             // 1
double blisteredTurbulence(const Context& c, const Vec3& p);  // 2
double cellNoise(const Context& c, const Vec3& p);            // 4
double fbm(const Context& c, const Vec3& p);                  // 8
double luka(const Context& c, const Vec3& p);                 // 10
double modNoise(const Context& c, const Vec3& p);             // 11
double naki(const Context& c, const Vec3& p);                 // 12
double valueFbm(const Context& c, const Vec3& p);             // 13
double sema(const Context& c, const Vec3& p);                 // 19
double stupl(const Context& c, const Vec3& p);                // 20
double turbulenceKind(const Context& c, const Vec3& p);       // 21

// noise_multifractal.cpp: Musgrave's multifractals and distorted noise.
double buya(const Context& c, const Vec3& p);                                // 3
double ober(const Context& c, const Vec3& p);                                // 15
double vlNoise(const Context& c, const Vec3& p);                             // 22
double ridged(const Context& c, const Vec3& p, double offset, double gain);  // ClassicNoise

// noise_cellular.cpp: cellular (Worley) kinds and sparse convolution.
double dents(const Context& c, const Vec3& p);               // 6
double hama(const Context& c, const Vec3& p);                // 9
double nutous(const Context& c, const Vec3& p);              // 14
double pezo(const Context& c, const Vec3& p);                // 16
double poxo(const Context& c, const Vec3& p);                // 17
double cellVoronoi(const Context& c, const Vec3& p);         // 24
double displacedVoronoi(const Context& c, const Vec3& p);    // 25
double sparseConvolution(const Context& c, const Vec3& p);   // 26
double voronoi(const Context& c, const Vec3& p, int order);  // 27, 28, 29
double zada(const Context& c, const Vec3& p);                // 30

// noise_warped.cpp: turbulence-derived and domain-warped kinds.
double cranal(const Context& c, const Vec3& p);               // 5
double displacedTurbulence(const Context& c, const Vec3& p);  // 7
double wavyTurbulence(const Context& c, const Vec3& p);       // 23
double fire(const Context& c, const Vec3& p);                 // 31
double electric(const Context& c, const Vec3& p);             // 32
double gaseous(const Context& c, const Vec3& p);              // 33

// The lattice of octave `octave` of the main stream of kind `kind`, as that kind's evaluation sees
// it for tables `t` (tests reach feature points and cells through it).
Lattice kindLattice(const Tables& t, int32_t kind, int octave, int32_t repetition = 0);

}  // namespace standin::noise::detail
