// The baker's parts on their own: the tangent frame's handedness, islands laid out without
// overlap, map files' names and their PNG encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "standin/bake/atlas.h"
#include "standin/bake/bake.h"
#include "standin/bake/maps_png.h"
#include "standin/geometry/primitives.h"
#include "standin/image/image.h"
#include "standin/materials/ids.h"
#include "standin/plugins/host.h"
#include "standin/render/surface.h"
#include "tests/support/temp_folder.h"

namespace {

using standin::Vec3;
namespace bake = standin::bake;

// The three cases share one triangle and normal, so the UVs alone decide the frame. The tangent
// follows increasing u, the bitangent runs against increasing v, and the sign is +1 when normal ×
// tangent equals the bitangent, −1 when it is the opposite. In the mirrored case v grows along +y,
// so the bitangent is −y while z × x is +y, which gives −1.
TEST(BakeFrame, TheBitangentPointsUpTheImageAndTheSignSaysWhichSide) {
  // A triangle in the z = 0 plane facing +z; v runs down the image, so "up" is −v.
  const Vec3 p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  struct Case {
    const char* name;
    Vec3 uv[3];
    Vec3 tangent, bitangent;
    double handedness;
  };
  const Case cases[] = {
      {"v down the image along −y", {{0, 1, 0}, {1, 1, 0}, {0, 0, 0}}, {1, 0, 0}, {0, 1, 0}, 1.0},
      {"v along +y (mirrored)", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 0, 0}, {0, -1, 0}, -1.0},
      {"u along +y", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 0}, {-1, 0, 0}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 t, b;
    double w = 0;
    ASSERT_TRUE(bake::tangentFrame(p, c.uv, {0, 0, 1}, t, b, w));
    EXPECT_NEAR(length(t - c.tangent), 0.0, 1e-12);
    EXPECT_NEAR(length(b - c.bitangent), 0.0, 1e-12);
    // The sign is compared exactly: it is a side, with no rounding to allow for.
    EXPECT_EQ(w, c.handedness);
    double alongU = 0, alongV = 0;
    bake::texelLengths(p, c.uv, 100, alongU, alongV);
    EXPECT_NEAR(alongU, 0.02, 1e-12);  // 2 units over 100 texels
    EXPECT_NEAR(alongV, 0.02, 1e-12);
  }
  // These are UVs, not positions: all three lie on v = 0, so no direction in the triangle can be
  // solved for u and v, although the triangle itself has area.
  const Vec3 flat[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  Vec3 t, b;
  double w = 0;
  EXPECT_FALSE(bake::tangentFrame(p, flat, {0, 0, 1}, t, b, w)) << "UVs without area have no frame";
}

// True when the UV triangles of `mesh` with `uvw` overlap anywhere (by sampling a fine grid).
bool overlapsOrLeaves(const standin::geometry::Mesh& mesh, const std::vector<Vec3>& uvw) {
  const int n = 200;
  // One entry per sample holds the polygon that claimed it, −1 while unclaimed.
  std::vector<int> owner(n * n, -1);
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    // UVs are stored four per polygon even for triangles, hence the 4 * f. A quad is tested as
    // corners 0 1 2 and 0 2 3, a triangle as the first half alone.
    const int splits[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int s = 0; s < (mesh.polygons[f].isTriangle() ? 1 : 2); ++s) {
      const Vec3 a = uvw[4 * f + splits[s][0]], b = uvw[4 * f + splits[s][1]], c = uvw[4 * f + splits[s][2]];
      for (const Vec3& q : {a, b, c}) {
        if (q.x < 0 || q.x > 1 || q.y < 0 || q.y > 1) return true;
      }
      // Twice the signed area. Dividing by it gives the same weights for either winding, so
      // mirrored UV triangles are sampled as well.
      const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
      for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
          // Samples sit at cell centres: with 200 cells the first is at 0.0025 and the last at
          // 0.9975.
          const double px = (x + 0.5) / n, py = (y + 0.5) / n;
          const double w1 = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / area;
          const double w2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
          // Points on or just beside an edge belong to nobody; otherwise neighbours that merely
          // share an edge could count as overlapping.
          if (std::min({w1, w2, 1 - w1 - w2}) <= 1e-6) continue;
          int& o = owner[y * n + x];
          // Only a different polygon counts, so the two halves of one quad never clash with each
          // other.
          if (o >= 0 && o != static_cast<int>(f)) return true;
          o = static_cast<int>(f);
        }
      }
    }
  }
  return false;
}

TEST(BakeAtlas, SidesSharingTheTextureAreLaidOutApartAndKeepTheirShape) {
  struct Case {
    const char* name;
    standin::geometry::Mesh mesh;
    int islands;
  };
  standin::geometry::CubeSettings cube;
  cube.segmentsX = 2;
  cube.segmentsY = 3;
  const Case cases[] = {
      {"a cube of 2 × 3 × 1 segments", standin::geometry::makeCube(cube), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh.hasUvw());
    // Without this check the test would prove nothing: a mesh that already lay apart would pass
    // the later one even if packing did no work.
    ASSERT_TRUE(overlapsOrLeaves(c.mesh, c.mesh.uvw)) << "the fixture should start overlapping";
    int islands = 0;
    const std::vector<Vec3> uvw = bake::packIslands(c.mesh, 0.01, islands);
    EXPECT_EQ(islands, c.islands);
    EXPECT_FALSE(overlapsOrLeaves(c.mesh, uvw));
    // Every polygon keeps its shape: the same scale on every island (one uniform factor).
    double scale = 0;
    for (std::size_t f = 0; f < c.mesh.polygons.size(); ++f) {
      // The first UV edge stands for the polygon. Its length ignores moves and turns, so an island
      // may be placed anywhere as long as its size follows the common factor.
      const double before = length(c.mesh.uvw[4 * f + 1] - c.mesh.uvw[4 * f]);
      const double after = length(uvw[4 * f + 1] - uvw[4 * f]);
      // Zero means "not set yet": the first polygon fixes the factor and the rest must match it,
      // whichever island they are in.
      if (scale == 0) scale = after / before;
      EXPECT_NEAR(after / before, scale, 1e-9);
    }
  }
}

TEST(BakeFiles, NamesAreSafeAndPngsReadBack) {
  const struct {
    const char* object;
    const char* stem;
  } names[] = {{"Boulder", "Boulder"}, {"Rock 2/a", "Rock_2_a"}, {"", "object"}, {"..", "object"}, {"a:b*c?", "a_b_c_"}};
  // Characters such as a space, slash, colon or star each become one underscore, while an empty
  // name and ".." fall back to "object", so the stem can't name a parent folder.
  for (const auto& n : names) EXPECT_EQ(bake::fileStem(n.object), n.stem) << n.object;

  // A 3 × 2 RGB map and a 16-bit map, written and read back by the image loader.
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  namespace image = standin::image;
  std::string png;
  ASSERT_TRUE(image::encodePng(image::PngFormat{3, 2, 3, 8}, rgb.data(), rgb.size(), 0, png));
  korvelin::test::TempFolder folder("korvelin-bake");
  image::Image picture;
  std::string error;
  ASSERT_TRUE(image::readImage(folder.write("rgb.png", png), picture, error)) << error;
  ASSERT_EQ(picture.width(), 3);
  ASSERT_EQ(picture.height(), 2);
  // Pixel (2, 1) is the last of the six: its blue is byte 3 * (1 * 3 + 2) + 2 = 17, the 90. This
  // catches swapped rows or channels.
  EXPECT_EQ(image::toByte(picture.at(2, 1).b), 90);
  EXPECT_EQ(image::toByte(picture.at(1, 0).g), 255);

  std::string png16;
  // Two bytes per sample, high byte first as PNG stores them: 3, 232 is 3 * 256 + 232 = 1000.
  const std::vector<std::uint8_t> grey16 = {0, 0, 255, 255, 128, 0, 3, 232};  // 0, 65535, 32768, 1000
  ASSERT_TRUE(image::encodePng(image::PngFormat{2, 2, 1, 16}, grey16.data(), grey16.size(), 0, png16));
  // The depth follows the 8-byte signature, the header chunk's length and type, and the width and
  // height, four bytes each: 8 + 4 * 4 = 24.
  EXPECT_EQ(png16[24], 16) << "bit depth";
  ASSERT_TRUE(image::readImage(folder.write("h.png", png16), picture, error)) << error;
  EXPECT_EQ(image::toByte(picture.at(1, 0).r), 255);
  EXPECT_EQ(image::toByte(picture.at(0, 0).r), 0);
  // Four by two RGB pixels need 24 bytes and only 18 are given, so the encoder must refuse.
  EXPECT_FALSE(image::encodePng(image::PngFormat{4, 2, 3, 8}, rgb.data(), rgb.size(), 0, png))
      << "a size that does not match the pixels";
}

// Maps taller than one band of rows: the bands' streams must join into one stream whose every
// pixel reads back, the last band short or whole.
TEST(BakeFiles, MapsOfManyBandsReadBackPixelForPixel) {
  // Heights lie around multiples of 64: 128 is exactly two, while 130, 193 and 65 run two, one and
  // one rows past one.
  const struct {
    int width, height, channels;  // channels 0: a 16-bit map
  } cases[] = {{70, 130, 3}, {33, 128, 1}, {5, 193, 0}, {1, 65, 3}};
  korvelin::test::TempFolder folder("korvelin-bake");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.channels));
    const std::size_t n = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    // A repeatable scramble of the index: neighbours differ, so a shifted or repeated row shows,
    // and the check recomputes each value instead of keeping the pixels. Index 1 gives 28403 in
    // its low 16 bits and 243 in its low 8.
    const auto value = [&](std::size_t i) { return static_cast<std::uint32_t>((i * 2654435761u) >> 7); };
    std::string png;
    if (c.channels == 0) {
      std::vector<std::uint8_t> pixels(2 * n);
      for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint16_t>(value(i));
        pixels[2 * i] = static_cast<std::uint8_t>(v >> 8);
        pixels[2 * i + 1] = static_cast<std::uint8_t>(v & 0xFF);
      }
      ASSERT_TRUE(standin::image::encodePng(standin::image::PngFormat{c.width, c.height, 1, 16}, pixels.data(),
                                            pixels.size(), 3, png));
    } else {
      std::vector<std::uint8_t> pixels(n * static_cast<std::size_t>(c.channels));
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(value(i));
      ASSERT_TRUE(standin::image::encodePng(standin::image::PngFormat{c.width, c.height, c.channels, 8}, pixels.data(),
                                            pixels.size(), 3, png));
    }
    standin::image::Image image;
    std::string error;
    ASSERT_TRUE(standin::image::readImage(folder.write("map.png", png), image, error)) << error;
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x);
        const standin::image::Rgb& p = image.at(x, y);
        if (c.channels == 0) {
          // A grey 16-bit value reads back as its nearest 8-bit level.
          const double expected = static_cast<std::uint16_t>(value(i)) / 257.0;
          // 65535 / 255 = 257, so 28403 becomes about 110.52; the tolerance of one level leaves
          // the rounding direction open.
          ASSERT_NEAR(standin::image::toByte(p.r), expected, 1.0) << x << ", " << y;
        } else if (c.channels == 1) {
          ASSERT_EQ(standin::image::toByte(p.r), static_cast<std::uint8_t>(value(i))) << x << ", " << y;
        } else {
          ASSERT_EQ(standin::image::toByte(p.r), static_cast<std::uint8_t>(value(3 * i))) << x << ", " << y;
          ASSERT_EQ(standin::image::toByte(p.g), static_cast<std::uint8_t>(value(3 * i + 1))) << x << ", " << y;
          ASSERT_EQ(standin::image::toByte(p.b), static_cast<std::uint8_t>(value(3 * i + 2))) << x << ", " << y;
        }
      }
    }
  }
}

TEST(BakeObject, APlainColourFillsTheIslandsAndBadUvsAreRefused) {
  standin::plugins::Host host;
  auto material = host.kinds().create(standin::materials::kStandardMaterial);
  ASSERT_TRUE(material);
  material->setName("Plain");
  material->params().setVector(standin::materials::kMaterialColour, {0.5, 0.25, 1.0});
  KhRenderSetup setup{};
  setup.size = sizeof(KhRenderSetup);

  standin::geometry::PlaneSettings plane;
  plane.widthSegments = plane.heightSegments = 2;
  const standin::geometry::Mesh flat = standin::geometry::makePlane(plane);
  // Two triangles sharing an edge and its UVs, the second lying over the first in UV space.
  standin::geometry::Mesh folded;
  folded.points = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {30, 80, 30}};
  folded.polygons = {standin::geometry::triangle(0, 1, 2), standin::geometry::triangle(1, 3, 2)};
  // The shared edge runs from (1, 0) to (0, 1). The second triangle's free corner (0.2, 0.2) has u
  // + v = 0.4, below the edge's 1, so it falls on the first triangle's side. The shared edge holds
  // both in one island, which moving islands apart can't untangle.
  folded.uvw = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0.2, 0.2, 0}, {0, 1, 0}, {0, 1, 0}};
  standin::geometry::Mesh bare = flat;
  bare.uvw.clear();

  struct Case {
    const char* name;
    const standin::geometry::Mesh* mesh;
    const char* says;  // "" for a good bake
  };
  const Case cases[] = {
      {"a plane", &flat, ""},
      {"a UV island folded onto itself", &folded, "polygons 0 and 1"},
      {"no UVs", &bare, "no UVs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bake::BakeInput input;
    input.name = "Tile";
    input.mesh = c.mesh;
    // The input only borrows the mesh and material; both outlive the bake because the test owns
    // them.
    input.material = material.get();
    bake::BakeOptions options;
    options.size = 32;
    options.aoSamples = 0;
    options.threads = 2;
    bake::BakedMaps maps;
    standin::render::PreparedShaders shaders;
    const std::string error = bake::bakeObject(input, shaders, setup, options, maps);
    // A first character of zero marks the empty string, the case expected to succeed. Refusals
    // must name the object and the reason, and leave the colour map empty.
    if (*c.says != 0) {
      EXPECT_NE(error.find("object \"Tile\""), std::string::npos) << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_TRUE(maps.baseColour.empty());
      continue;
    }
    ASSERT_EQ(error, "");
    // The plane covers the whole texture: every texel is the colour in sRGB (0.5 -> 188,
    // 0.25 -> 137), and the normal map is flat.
    for (std::size_t i = 0; i < 32 * 32; ++i) {
      ASSERT_EQ(maps.coverage[i], 1) << i;
      ASSERT_EQ(maps.baseColour[3 * i], 188) << i;
      ASSERT_EQ(maps.baseColour[3 * i + 1], 137) << i;
      ASSERT_EQ(maps.baseColour[3 * i + 2], 255) << i;
      // Blue holds the normal's component out of the surface; 255 is its full length, so nothing
      // is left to lean sideways.
      ASSERT_EQ(maps.normal[3 * i + 2], 255) << i;
    }
    // The plane's own UVs already lie apart inside the square, so they are used as they are,
    // without a new layout.
    EXPECT_FALSE(maps.laidOut);
  }
}

}  // namespace
