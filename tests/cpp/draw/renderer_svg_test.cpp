// The document librsvg rasterises: trimmed elements, and paths of one style
// joined only where no pixel can tell.
#include "draw/renderer_svg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::draw {
namespace {

const std::string kHeader =
    "<?xml version='1.0' encoding='iso-8859-1'?>\n"
    "<svg version='1.1' baseProfile='full'\n"
    "              xmlns='http://www.w3.org/2000/svg'\n"
    "                      xmlns:orvane='http://www.orvane.org/xml'\n"
    "                      xmlns:xlink='http://www.w3.org/1999/xlink'\n"
    "                  xml:space='preserve'\n"
    "width='300px' height='200px' viewBox='0 0 300 200'>\n"
    "<!-- END OF HEADER -->\n";
const std::string kLeanHeader =
    "<svg xmlns='http://www.w3.org/2000/svg' xml:space='preserve' width='300px' height='200px' "
    "viewBox='0 0 300 200'>\n";

std::string line(const std::string& data, const std::string& colour = "#000000") {
  return "<path class='bond-0 atom-0 atom-1' d='" + data +
         "' style='fill:none;fill-rule:evenodd;stroke:" + colour +
         ";stroke-width:2.0px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:1' />";
}
std::string lean(const std::string& data, const std::string& colour = "#000000") {
  return "<path d='" + data + "' fill='none' stroke='" + colour + "' stroke-width='2.0px' />";
}
std::string text(char c) {
  return "<text x='1.0' y='2.0' class='atom-0' style='font-size:20px;font-style:normal;"
         "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;"
         "text-anchor:start;fill:#FF0000' >" +
         std::string(1, c) + "</text>";
}
std::string lean_text(char c) {
  return "<text x='1.0' y='2.0' font-size='20px' font-family='sans-serif' fill='#FF0000' >" +
         std::string(1, c) + "</text>";
}

std::string document(const std::vector<std::string>& lines) {
  std::string out = kHeader;
  for (const std::string& l : lines) out += l + "\n";
  return out + "</svg>\n";
}
std::string lean_document(const std::vector<std::string>& lines) {
  std::string out = kLeanHeader;
  for (const std::string& l : lines) out += l + "\n";
  return out + "</svg>\n";
}

const std::string kA = "M 10.0,10.0 L 20.0,20.0";      // rows 10 to 20
const std::string kB = "M 10.0,100.0 L 20.0,110.0";    // far below kA
const std::string kNear = "M 50.0,12.0 L 60.0,22.0";   // kA's rows, other pixels
const std::string kLevel = "M 10.0,150.5 L 40.0,150.5";  // axis-aligned, apart
const std::string kOver = "M 12.0,102.0 L 22.0,112.0";   // on kB's pixels
const std::string kFar = "M 200.0,100.0 L 210.0,110.0";  // kB's rows, other pixels

struct Case {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> expected;
};

TEST(RendererSvg, JoinsOnlyPathsThatCannotChangeAPixel) {
  const Case cases[] = {
      {"apart rows join", {line(kA), line(kB)}, {lean(kA + " " + kB)}},
      {"shared rows stay apart", {line(kA), line(kNear)}, {lean(kA), lean(kNear)}},
      {"other colours stay apart", {line(kA), line(kB, "#FF0000")},
       {lean(kA), lean(kB, "#FF0000")}},
      {"axis-aligned joins only its kind", {line(kA), line(kLevel)}, {lean(kA), lean(kLevel)}},
      {"no move across pixels painted between",
       {line(kA), line(kB, "#FF0000"), line(kOver)},
       {lean(kA), lean(kB, "#FF0000"), lean(kOver)}},
      {"a move across untouched pixels",
       {line(kA), line(kB, "#FF0000"), line(kFar, "#000000")},
       {lean(kA + " " + kFar), lean(kB, "#FF0000")}},
      {"no move across other elements", {line(kA), text('O'), line(kB)},
       {lean(kA), lean_text('O'), lean(kB)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderer_document(document(c.lines)), lean_document(c.expected)) << c.name;
  }
}

TEST(RendererSvg, KeepsTheEncodingOnlyWhereABytePassesAscii) {
  const std::string latin = document({"<text x='1.0' y='2.0' style='fill:#000000' >\xb5</text>"});
  EXPECT_TRUE(renderer_document(latin).starts_with(
      "<?xml version='1.0' encoding='iso-8859-1'?>\n" + kLeanHeader));
  EXPECT_EQ(renderer_document("<svg>no header</svg>\n"), "<svg>no header</svg>\n");
}

const std::string kBackground =
    "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' width='300.0' height='200.0' x='0.0' "
    "y='0.0'> </rect>";

TEST(RendererSvg, LiftsLabelCharactersAndKeepsThePaintingOrder) {
  const std::string label =
      "<text x='146.9' y='-2.5' class='atom-3' style='font-size:13px;font-style:normal;"
      "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;text-anchor:start;"
      "fill:#33CCCC' >&amp;</text>";
  const RendererLayers layers =
      renderer_layers(document({kBackground, line(kA), label, text('O'), line(kB)}));
  EXPECT_TRUE(layers.white_canvas);
  ASSERT_EQ(layers.layers.size(), 2u);
  EXPECT_EQ(layers.layers[0].document, lean_document({lean(kA)}));
  ASSERT_EQ(layers.layers[0].glyphs.size(), 2u);
  const LabelGlyph& lifted = layers.layers[0].glyphs[0];
  EXPECT_EQ(lifted.x, 146.9F);
  EXPECT_EQ(lifted.y, -2.5F);
  EXPECT_EQ(lifted.font_size, 13u);
  EXPECT_EQ(lifted.rgb, (std::array<std::uint8_t, 3>{0x33, 0xCC, 0xCC}));
  EXPECT_EQ(lifted.text, '&');
  EXPECT_EQ(layers.layers[0].glyphs[1].text, 'O');
  EXPECT_EQ(layers.layers[1].document, lean_document({lean(kB)}));
  EXPECT_TRUE(layers.layers[1].glyphs.empty());
}

TEST(RendererSvg, LeavesOtherTextAndBackgroundsToLibrsvg) {
  const std::string other_size = "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' "
                                 "width='30.0' height='200.0' x='0.0' y='0.0'> </rect>";
  const std::string lean_other_size = "<rect opacity='1.0' fill='#FFFFFF' stroke='none' "
                                      "width='30.0' height='200.0' x='0.0' y='0.0'> </rect>";
  const std::string tiny = "<text x='1.0' y='2.0' style='font-size:0px;font-style:normal;"
                           "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;"
                           "text-anchor:start;fill:#FF0000' >O</text>";
  const std::string lean_tiny =
      "<text x='1.0' y='2.0' font-size='0px' font-family='sans-serif' fill='#FF0000' >O</text>";
  const RendererLayers layers =
      renderer_layers(document({other_size, text(' '), tiny, text('\xb5')}));
  EXPECT_FALSE(layers.white_canvas);
  ASSERT_EQ(layers.layers.size(), 1u);
  EXPECT_TRUE(layers.layers[0].glyphs.empty());
  EXPECT_EQ(layers.layers[0].document,
            "<?xml version='1.0' encoding='iso-8859-1'?>\n" +
                lean_document({lean_other_size, lean_text(' '), lean_tiny, lean_text('\xb5')}));
}

}  // namespace
}  // namespace tarvex::draw
