// Texture baking: a material's channels evaluated over an object's UV layout into texture maps.
//
// Every polygon is split into triangles as the preview renderer splits it (a quad abcd into abc and
// acd), and each triangle is rasterised in UV space. A texel holds `samples` points at fixed
// positions inside it (a low-discrepancy set, the same for every texel); a point that a triangle
// covers becomes a surface point: the triangle's point in the mesh's space, its interpolated corner
// normal, and the triangle's tangent frame (u along the tangent, "up" in the image — decreasing v —
// along the bitangent). At each surface point the material is evaluated as the preview evaluates it
// (render/surface.h): the colour channel's shader (else the channel's colour) gives base colour;
// the bump channel's shader (and the displacement channel's, as bump of height "Displacement
// Height") gives a height, whose differences a step of one texel's size on the surface apart give
// the tangent-space normal; rays against the object's own triangles give ambient occlusion. A
// texel is the mean of its covered points; texels no triangle covers are filled from their
// neighbours for `padding` texels around every island (so that mip-maps do not bleed), and beyond
// that hold a neutral value.
//
// Determinism: rows are baked independently, every random number (the occlusion rays) is a hash of
// the texel, the point and the ray, and the ray structure is built on one thread, so the maps are
// the same byte for byte for any thread count.
//
// Threads: bakeObject is [ui]; it samples the shaders from `threads` threads at once ([render]).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/abi/kh_registration.h"
#include "standin/geometry/mesh.h"
#include "standin/render/surface.h"
#include "standin/scene/node.h"

namespace standin::bake {

constexpr int kMinTextureSize = 4;
constexpr int kMaxTextureSize = 16384;

struct BakeOptions {
  int size = 2048;      // texels along each side, kMinTextureSize..kMaxTextureSize
  int samples = 4;      // points per texel, 1..256
  int aoSamples = 16;   // occlusion rays per point, 0..1024; 0 bakes no occlusion map
  double aoDistance = 0.0;  // reach of those rays in mesh units; 0: 0.4 × the mesh's bounding radius
  int padding = -1;     // texels filled around every island; −1: size / 128, at least 2
  bool height = false;  // also keep the height as a 16-bit map
  int threads = 0;      // 0: every core
};

// What one object gives to the baker. The mesh's points are in the space its material's shaders
// sample in (the object's own space); it must have UVWs.
struct BakeInput {
  std::string name;                   // for messages
  const geometry::Mesh* mesh = nullptr;
  std::vector<Vec3> cornerNormals;    // 4 per polygon (geometry::cornerNormals), or empty: face normals
  const scene::Node* material = nullptr;
};

// Square maps of size × size texels, rows from the top of the image (v = 0) down.
struct BakedMaps {
  int size = 0;
  std::vector<std::uint8_t> baseColour;  // RGB, sRGB-encoded
  std::vector<std::uint8_t> normal;      // RGB, tangent space: x right (+u), y up (−v), z out
  std::vector<std::uint8_t> occlusion;   // grey; empty when no occlusion rays were asked for
  std::vector<std::uint16_t> height;     // grey, heightMin..heightMax over 0..65535; when asked for
  double heightMin = 0.0, heightMax = 0.0;  // mesh units
  bool hasRelief = false;                // the material has a bump or displacement height field
  std::vector<std::uint8_t> coverage;    // per texel: 1 when a triangle covers one of its points
  // The UVWs the maps belong to (four per polygon): the mesh's own, or, when those overlap (sides
  // sharing the texture), its UV islands laid out anew side by side (atlas.h).
  std::vector<Vec3> uvw;
  bool laidOut = false;
  int islands = 0;  // when laid out
};

// Checks `options`; "" when they can be used, else a message naming the option.
std::string checkOptions(const BakeOptions& options);

// Bakes `input` into `out`, preparing the material's shaders in `shaders` (released when it goes;
// `setup` is handed to each preparation). UVs that overlap are laid out anew by islands (see
// BakedMaps::uvw). "" on success, else a message naming the object: no UVs, a UV island that
// overlaps itself (two triangles covering the same texel point, named with where),
// no UV triangle inside the texture, a shader that fails to prepare, bad options.
std::string bakeObject(const BakeInput& input, render::PreparedShaders& shaders, const KhRenderSetup& setup,
                       const BakeOptions& options, BakedMaps& out);

// The tangent frame of a triangle in the mesh's space from its points and UVs: `tangent` along
// +u and `bitangent` along −v (up in the image), both unit and perpendicular to `normal`, and
// `handedness` +1 when bitangent = normal × tangent, −1 when it is the opposite. False for a
// triangle without area in UV or in space.
bool tangentFrame(const Vec3 p[3], const Vec3 uv[3], const Vec3& normal, Vec3& tangent, Vec3& bitangent,
                  double& handedness);

// The object-space length of one texel along u and along v on a triangle, for a texture of `size`.
void texelLengths(const Vec3 p[3], const Vec3 uv[3], int size, double& alongU, double& alongV);

}  // namespace standin::bake
