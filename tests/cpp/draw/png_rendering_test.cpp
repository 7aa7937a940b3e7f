// PNG images of molecules: the bytes depend on the molecule and the size
// alone, not on the thread that draws them nor on what it drew before; the
// paths and characters painted without librsvg paint the pixels it paints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "draw/png_rendering.hpp"
#include "draw/renderer_svg.hpp"
#include "ops/draw_op.hpp"
#include "ops/smiles_op.hpp"
#include "test_paths.hpp"

namespace tarvex::draw {
namespace {

struct PngCanvas {
  std::uint32_t width;
  std::uint32_t height;
};

// Sizes in an order that makes every image follow one of another size.
constexpr PngCanvas kPngCanvases[] = {{300, 300}, {97, 61}, {300, 300}, {2100, 2100}, {300, 300}};

// PNG stores its integers with the highest byte first. Each byte is widened to 32 bits before the
// shift, so a top byte of 0x80 or more never lands in the sign bit of an int. The bytes 00 00 08
// 34 give 0x834, which is 2100. There is no bounds check: at + 3 must lie inside the vector.
std::uint32_t big_endian_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

TEST(PngRendering, DrugImagesAreTheSameBytesOnEveryThreadAfterAnySize) {
  std::ifstream in(tarvex::testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "the drug set is not available";
  std::vector<ops::Molecule> molecules;
  std::string line;
  // Rows 0, 509, 1018 and so on are tried until four molecules parse; a row that fails to parse is
  // passed over and the next multiple of 509 takes its place.
  for (std::size_t row = 0; std::getline(in, line) && molecules.size() < 4; ++row) {
    if (row % 509 != 0) continue;
    // The SMILES ends at the first space or tab. A line with neither gives npos, and substr then
    // takes the whole line.
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
    if (molecule) molecules.push_back(std::move(*molecule));
  }
  // A tiny image tells whether this build can draw PNGs at all. One particular message skips the
  // test; another error goes on and fails at the assertion in the loop below.
  auto probe = ops::molecule_png(molecules.front(), 10, 10);
  if (!probe && probe.error().message().find("not part of this build") != std::string::npos) {
    GTEST_SKIP() << probe.error().message();
  }

  // One thread draws each molecule at every size in turn.
  std::vector<std::vector<std::uint8_t>> serial;
  for (const ops::Molecule& molecule : molecules) {
    for (const PngCanvas& canvas : kPngCanvases) {
      auto png = ops::molecule_png(molecule, canvas.width, canvas.height);
      ASSERT_TRUE(png.has_value()) << png.error().message();
      // The 8-byte signature, a 25-byte IHDR chunk and a 12-byte IEND chunk already make 45 bytes,
      // so a longer file holds something more. The check also keeps the reads at 16 and 20 and
      // near the end inside the vector, hence ASSERT.
      ASSERT_GT(png->size(), 45u);
      // The signature takes 8 bytes, the length and type of the IHDR chunk 8 more, so the width
      // starts at byte 16 and the height at byte 20.
      EXPECT_EQ(big_endian_at(*png, 16), canvas.width);
      EXPECT_EQ(big_endian_at(*png, 20), canvas.height);
      // A PNG ends with an empty IEND chunk, whose last 8 bytes are the type and then the
      // checksum.
      EXPECT_EQ(std::string(png->end() - 8, png->end() - 4), "IEND");
      // Image i belongs to molecule i / 5 and canvas i % 5. The checks and threads below rely on
      // this order and on there being five canvases.
      serial.push_back(std::move(*png));
    }
  }
  for (std::size_t k = 0; k < molecules.size(); ++k) {
    // Canvases 0, 2 and 4 are all 300 by 300. Number 2 is drawn just after the 97 by 61 image and
    // number 4 just after the 2100 by 2100 one, so state left by a smaller or a larger image would
    // show here.
    EXPECT_EQ(serial[5 * k], serial[5 * k + 2]) << "molecule " << k;
    EXPECT_EQ(serial[5 * k], serial[5 * k + 4]) << "molecule " << k;
  }

  // Three threads draw the same images at once, each starting elsewhere.
  std::vector<std::vector<std::vector<std::uint8_t>>> drawn(3);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < drawn.size(); ++t) {
    // The index t is captured by value because the loop changes it while threads run. The outer
    // vector already has its three entries, and a thread writes to its own entry alone, so no lock
    // is needed.
    threads.emplace_back([&, t] {
      drawn[t].resize(serial.size());
      for (std::size_t step = 0; step < serial.size(); ++step) {
        // With 20 images the threads start at 0, 7 and 14 and wrap around, so each draws every
        // image once, but after different predecessors.
        const std::size_t image = (step + 7 * t) % serial.size();
        const PngCanvas& canvas = kPngCanvases[image % 5];
        auto png = ops::molecule_png(molecules[image / 5], canvas.width, canvas.height);
        // A failed drawing leaves an empty vector, which cannot equal the serial image, so the
        // comparison after the join reports it.
        if (png) drawn[t][image] = std::move(*png);
      }
    });
  }
  // The results may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < drawn.size(); ++t) {
    for (std::size_t image = 0; image < serial.size(); ++image) {
      EXPECT_EQ(drawn[t][image], serial[image]) << "thread " << t << ", image " << image;
    }
  }
}

// A document of the drawing's form with random lines, polylines, filled
// polygons (either fill rule, self-crossing ones too), label characters and
// now and then an element only librsvg paints, all in between one another.
std::string random_document(std::mt19937& random, std::uint32_t width, std::uint32_t height) {
  // Drawing whole tenths gives exactly one decimal. The sign is written apart because -5 / 10 is 0
  // and would lose it: -5 becomes "-0.5" and -205 becomes "-20.5".
  const auto tenths = [&](int low, int high) {
    const int value = std::uniform_int_distribution<int>(low * 10, high * 10)(random);
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(std::abs(value) / 10) + "." + std::to_string(std::abs(value) % 10);
    return text;
  };
  const auto colour = [&] {
    static constexpr const char* kColours[] = {"#000000", "#FF0000", "#0000FF", "#CCCC00",
                                               "#33CCCC", "#7F7F7F", "#B2B2B2"};
    return std::string(kColours[std::uniform_int_distribution<int>(0, 6)(random)]);
  };
  // Coordinates reach 20 pixels past every edge, so some shapes are cut by the border of the
  // canvas.
  const auto points = [&](int count) {
    std::string data;
    for (int k = 0; k < count; ++k) {
      data += (k == 0 ? "M " : " L ") + tenths(-20, static_cast<int>(width) + 20) + "," +
              tenths(-20, static_cast<int>(height) + 20);
    }
    return data;
  };
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  std::string out = "<?xml version='1.0' encoding='iso-8859-1'?>\n<svg version='1.1' "
                    "xmlns='http://www.w3.org/2000/svg' xml:space='preserve'\nwidth='" +
                    w + "px' height='" + h + "px' viewBox='0 0 " + w + " " + h +
                    "'>\n<!-- END OF HEADER -->\n"
                    "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' width='" +
                    w + ".0' height='" + h + ".0' x='0.0' y='0.0'> </rect>\n";
  for (int element = 0; element < 60; ++element) {
    const std::string stroke = ";stroke:" + colour() + ";stroke-width:" + tenths(0, 6) + "px";
    // Repeated labels set the odds: of ten draws, three are single lines, two polylines, two
    // polygons, two characters and one a translucent path.
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
      case 0:
      case 1:
      case 2:
        out += "<path class='bond-0 atom-0 atom-1' d='" + points(2) +
               "' style='fill:none;fill-rule:evenodd" + stroke +
               ";stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:1' />\n";
        break;
      case 3:
      case 4:
        // Limits from 1 to 12 let some sharp corners keep their miter while others are cut off.
        out += "<path d='" + points(std::uniform_int_distribution<int>(3, 5)(random)) +
               "' style='fill:none" + stroke +
               ";stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:" + tenths(1, 12) +
               ";stroke-opacity:1;' />\n";
        break;
      case 5:
      case 6:
        // Without the fill-rule the SVG default, nonzero, applies. The two rules can differ where
        // a polygon crosses itself, so both are drawn.
        out += "<path class='bond-1 atom-1 atom-2' d='" +
               points(std::uniform_int_distribution<int>(3, 8)(random)) + " Z' style='fill:" +
               colour() + (random() % 2 == 0 ? ";fill-rule:evenodd" : "") + ";fill-opacity:1" +
               stroke + ";stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;"
               "stroke-opacity:1;' />\n";
        break;
      case 7:
      case 8:
        // The nine characters contain no & or <, so none needs escaping in the XML.
        out += "<text x='" + tenths(0, static_cast<int>(width)) + "' y='" +
               tenths(0, static_cast<int>(height)) + "' class='atom-0' style='font-size:" +
               std::to_string(std::uniform_int_distribution<int>(5, 30)(random)) +
               "px;font-style:normal;font-weight:normal;fill-opacity:1;stroke:none;"
               "font-family:sans-serif;text-anchor:start;fill:" + colour() + "' >" +
               std::string(1, "NOSHCl+-2"[random() % 9]) + "</text>\n";
        break;
      default:  // translucent, so librsvg's
        out += "<path d='" + points(3) + "' style='fill:none" + stroke +
               ";stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:0.5' />\n";
        break;
    }
  }
  return out + "</svg>\n";
}

// Paints one document both ways and counts the unequal entries. A fatal assertion cannot be used
// in a function that returns a value, so a painting error is recorded with ADD_FAILURE; the 0
// returned then does not make the test pass.
std::size_t differing_pixels(const std::string& svg, std::uint32_t width, std::uint32_t height) {
  auto layered = svg_canvas_pixels(svg, width, height, SvgPainting::layered);
  auto whole = svg_canvas_pixels(svg, width, height, SvgPainting::librsvg);
  if (!layered || !whole) {
    ADD_FAILURE() << (layered ? whole : layered).error().message();
    return 0;
  }
  std::size_t differing = 0;
  for (std::size_t k = 0; k < layered->size(); ++k) differing += (*layered)[k] != (*whole)[k];
  return differing;
}

// Guards the pixel comparison against proving nothing: with no path lifted, librsvg would have
// painted the paths on both sides.
std::size_t lifted_paths(const std::string& svg) {
  std::size_t paths = 0;
  for (const RendererLayer& layer : renderer_layers(svg).layers) paths += layer.paths.size();
  return paths;
}

TEST(PngRendering, PathsAndCharactersPaintedWithoutLibrsvgPaintItsPixels) {
  if (!svg_canvas_pixels("<svg/>", 1, 1, SvgPainting::librsvg)) {
    GTEST_SKIP() << "PNG rendering is not part of this build";
  }
  // The seed repeats the documents with one standard library, but uniform_int_distribution may
  // give other values with another.
  std::mt19937 random(47);
  for (int round = 0; round < 12; ++round) {
    const std::uint32_t width = round % 3 == 0 ? 97 : 300;
    const std::uint32_t height = round % 3 == 0 ? 61 : 300;
    const std::string svg = random_document(random, width, height);
    // Seven kinds in ten are opaque paths, about 42 of the 60 elements, so the floor of 10 leaves
    // ample room for chance.
    EXPECT_GT(lifted_paths(svg), 10u) << "round " << round;
    EXPECT_EQ(differing_pixels(svg, width, height), 0u) << "round " << round;
  }

  std::ifstream in(tarvex::testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "the drug set is not available";
  std::string line;
  // Rows 0, 601, 1202, 1803 and 2404 are taken, five at most, since a row that does not parse is
  // skipped.
  for (std::size_t row = 0; std::getline(in, line) && row < 3000; ++row) {
    if (row % 601 != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
    if (!molecule) continue;
    for (const PngCanvas& canvas : {PngCanvas{300, 300}, PngCanvas{1000, 700}}) {
      auto svg = ops::molecule_svg_text(*molecule, canvas.width, canvas.height);
      ASSERT_TRUE(svg.has_value()) << svg.error().message();
      // One lifted path is enough here, because a real molecule may have few bonds.
      EXPECT_GT(lifted_paths(*svg), 0u) << "row " << row;
      EXPECT_EQ(differing_pixels(*svg, canvas.width, canvas.height), 0u) << "row " << row;
    }
  }
}

}  // namespace
}  // namespace tarvex::draw
