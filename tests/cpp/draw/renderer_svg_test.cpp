// The document librsvg rasterises: trimmed elements, and paths of one style
// joined only where no pixel can tell.
#include "draw/renderer_svg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::draw {
namespace {

// Input header shared by the tests. Its size, 300 by 200, is what a background rectangle must
// match to count as the white canvas.
const std::string kHeader =
    "<?xml version='1.0' encoding='iso-8859-1'?>\n"
    "<svg version='1.1' baseProfile='full'\n"
    "              xmlns='http://www.w3.org/2000/svg'\n"
    "                      xmlns:orvane='http://www.orvane.org/xml'\n"
    "                      xmlns:xlink='http://www.w3.org/1999/xlink'\n"
    "                  xml:space='preserve'\n"
    "width='300px' height='200px' viewBox='0 0 300 200'>\n"
    "<!-- END OF HEADER -->\n";
// What must remain of kHeader: the default namespace, the whitespace rule, the size and the
// viewBox. The XML declaration, the version, the profile, the two prefixed namespaces and the
// closing comment go.
const std::string kLeanHeader =
    "<svg xmlns='http://www.w3.org/2000/svg' xml:space='preserve' width='300px' height='200px' "
    "viewBox='0 0 300 200'>\n";

// Butt caps, miter joins and full opacity are the SVG initial values, and a fill rule has no
// effect with fill:none. That is why lean() can leave them out without changing the picture.
std::string line(const std::string& data, const std::string& colour = "#000000") {
  return "<path class='bond-0 atom-0 atom-1' d='" + data +
         "' style='fill:none;fill-rule:evenodd;stroke:" + colour +
         ";stroke-width:2.0px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:1' />";
}
// The expected form of line(): no class, and the remaining style properties turned into
// attributes. Joined paths are expected as a single call with both data strings, separated by a
// space.
std::string lean(const std::string& data, const std::string& colour = "#000000") {
  return "<path d='" + data + "' fill='none' stroke='" + colour + "' stroke-width='2.0px' />";
}
std::string text(char c) {
  return "<text x='1.0' y='2.0' class='atom-0' style='font-size:20px;font-style:normal;"
         "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;"
         "text-anchor:start;fill:#FF0000' >" +
         std::string(1, c) + "</text>";
}
// The space before the closing bracket is carried over from text(), and the comparison is of exact
// strings, so it must stay.
std::string lean_text(char c) {
  return "<text x='1.0' y='2.0' font-size='20px' font-family='sans-serif' fill='#FF0000' >" +
         std::string(1, c) + "</text>";
}

// Puts each element on a line of its own, as lean_document() does for the expected result, so the
// two can be compared as whole strings.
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
  // kFar may join kA across the red kB: it shares rows 100 to 110 with kB but lies at x 200 to
  // 210, not 10 to 20. kOver starts at 12,102 on kB's pixels, and painting it earlier would put
  // black under red. kNear has rows 12 to 22 in common with kA's 10 to 20, which alone keeps those
  // two apart.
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
  // XML without a declaration is read as UTF-8, where a lone 0xB5 byte is invalid, so this
  // document has to go on naming its encoding.
  const std::string latin = document({"<text x='1.0' y='2.0' style='fill:#000000' >\xb5</text>"});
  EXPECT_TRUE(renderer_document(latin).starts_with(
      "<?xml version='1.0' encoding='iso-8859-1'?>\n" + kLeanHeader));
  // Text without the expected header comes back unchanged.
  EXPECT_EQ(renderer_document("<svg>no header</svg>\n"), "<svg>no header</svg>\n");
}

// An opaque white rectangle over the whole 300 by 200 canvas. It is reported through white_canvas
// and appears in no layer.
const std::string kBackground =
    "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' width='300.0' height='200.0' x='0.0' "
    "y='0.0'> </rect>";

TEST(RendererSvg, LiftsLabelCharactersAndKeepsThePaintingOrder) {
  // The character is written as an XML entity and y is negative, so the lift has to decode the one
  // and accept the other.
  const std::string label =
      "<text x='146.9' y='-2.5' class='atom-3' style='font-size:13px;font-style:normal;"
      "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;text-anchor:start;"
      "fill:#33CCCC' >&amp;</text>";
  // Half opacity keeps this path in the document part of a layer instead of among the lifted
  // paths.
  const std::string translucent = "<path d='M 1.0,2.0 L 3.0,4.0' style='fill:none;"
                                  "stroke:#000000;stroke-width:2.0px;stroke-opacity:0.5' />";
  // The translucent path goes to the document of layer 0, kA to its paths, and the two characters
  // to its glyphs. kB comes after those characters, so it opens layer 1 rather than joining kA,
  // although their rows are apart.
  const RendererLayers layers = renderer_layers(
      document({kBackground, translucent, line(kA), label, text('O'), line(kB)}));
  EXPECT_TRUE(layers.white_canvas);
  ASSERT_EQ(layers.layers.size(), 2u);
  EXPECT_EQ(layers.layers[0].document,
            lean_document({"<path d='M 1.0,2.0 L 3.0,4.0' fill='none' stroke='#000000' "
                           "stroke-width='2.0px' stroke-opacity='0.5' />"}));
  ASSERT_EQ(layers.layers[0].paths.size(), 1u);
  // Points are stored flat, x and y in turn, so one line gives four numbers.
  EXPECT_EQ(layers.layers[0].paths[0].points, (std::vector<double>{10.0, 10.0, 20.0, 20.0}));
  ASSERT_EQ(layers.layers[0].glyphs.size(), 2u);
  const LabelGlyph& lifted = layers.layers[0].glyphs[0];
  // The suffix matters: 146.9 has no exact binary form, and the nearest float differs from the
  // nearest double, so an exact comparison needs the float.
  EXPECT_EQ(lifted.x, 146.9F);
  EXPECT_EQ(lifted.y, -2.5F);
  EXPECT_EQ(lifted.font_size, 13u);
  EXPECT_EQ(lifted.rgb, (std::array<std::uint8_t, 3>{0x33, 0xCC, 0xCC}));
  EXPECT_EQ(lifted.text, '&');
  EXPECT_EQ(layers.layers[0].glyphs[1].text, 'O');
  EXPECT_TRUE(layers.layers[1].document.empty());
  ASSERT_EQ(layers.layers[1].paths.size(), 1u);
  EXPECT_EQ(layers.layers[1].paths[0].points, (std::vector<double>{10.0, 100.0, 20.0, 110.0}));
  EXPECT_TRUE(layers.layers[1].glyphs.empty());
}

// The one path of a one-element document, or nothing when it is left to
// librsvg.
std::optional<LiftedPath> lifted(const std::string& element) {
  const RendererLayers layers = renderer_layers(document({element}));
  // Demands exactly one layer with one path, so an element that was split or only partly lifted
  // also counts as not lifted.
  if (layers.layers.size() != 1 || layers.layers[0].paths.size() != 1) return std::nullopt;
  // Anything in the document would mean librsvg still has something to paint.
  if (!layers.layers[0].document.empty()) return std::nullopt;
  return layers.layers[0].paths[0];
}

// Data and style are inserted as they are between single quotes, so neither may contain one.
std::string path(const std::string& data, const std::string& style) {
  return "<path d='" + data + "' style='" + style + "' />";
}

TEST(RendererSvg, LiftsPathsOfTheDrawingsShapes) {
  using Step = LiftedPath::Step;
  // One path tries several forms at once: two subpaths, a negative coordinate, whole numbers
  // beside decimals, and hex colours in either case.
  const auto wedge = lifted(path(
      "M 129.8,160.2 L -120.9,162.1 L 122.2,160.7 Z M 1.0,2.0 L 3,4",
      "fill:#33CCCC;fill-rule:evenodd;fill-opacity:1;stroke:#0000ff;stroke-width:1.3px;"
      "stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:1;"));
  ASSERT_TRUE(wedge.has_value());
  // A close takes a step but no point: six steps here go with five points, that is ten numbers.
  EXPECT_EQ(wedge->steps,
            (std::vector<Step>{Step::move, Step::line, Step::line, Step::close, Step::move,
                               Step::line}));
  EXPECT_EQ(wedge->points,
            (std::vector<double>{129.8, 160.2, -120.9, 162.1, 122.2, 160.7, 1.0, 2.0, 3.0, 4.0}));
  EXPECT_TRUE(wedge->filled);
  EXPECT_TRUE(wedge->even_odd);
  EXPECT_EQ(wedge->fill, (std::array<std::uint8_t, 3>{0x33, 0xCC, 0xCC}));
  EXPECT_EQ(wedge->stroke, (std::array<std::uint8_t, 3>{0x00, 0x00, 0xFF}));
  EXPECT_EQ(wedge->line_width, 1.3F);
  EXPECT_EQ(wedge->miter_limit, 10.0F);

  // The style names evenodd but fills nothing, so filled must come from the fill alone.
  const auto bond = lifted(line(kA, "#FF0000"));
  ASSERT_TRUE(bond.has_value());
  EXPECT_FALSE(bond->filled);
  EXPECT_EQ(bond->stroke, (std::array<std::uint8_t, 3>{0xFF, 0x00, 0x00}));
  EXPECT_EQ(bond->line_width, 2.0F);
  EXPECT_EQ(bond->miter_limit, 4.0F);  // librsvg's initial value
  // A stroke of width zero is still lifted, and without a fill-rule the path takes the SVG
  // default, nonzero.
  const auto nonzero = lifted(path(kA + " Z", "fill:#000000;stroke:#000000;stroke-width:0.0px"));
  ASSERT_TRUE(nonzero.has_value());
  EXPECT_TRUE(nonzero->filled);
  EXPECT_FALSE(nonzero->even_odd);
}

TEST(RendererSvg, LeavesPathsOfOtherShapesToLibrsvg) {
  // Starts with a semicolon so that it can follow a fill; the case that names no fill cuts that
  // character off with substr(1).
  const std::string stroke = ";stroke:#000000;stroke-width:2.0px";
  // Each element departs from a liftable path in one respect. Many are valid SVG with a meaning of
  // their own: a missing fill means black, and a line after a close starts from the subpath's
  // first point. Others probe the number format: 10.0 is accepted above, while 10.25, 1e1 and a
  // ten-digit number are not.
  const struct {
    const char* name;
    std::string element;
  } cases[] = {
      {"translucent stroke", path(kA, "fill:none" + stroke + ";stroke-opacity:0.5")},
      {"translucent fill", path(kA + " Z", "fill:#000000;fill-opacity:0.5" + stroke)},
      {"round caps", path(kA, "fill:none" + stroke + ";stroke-linecap:round")},
      {"bevel joins", path(kA, "fill:none" + stroke + ";stroke-linejoin:bevel")},
      {"dashes", path(kA, "fill:none" + stroke + ";stroke-dasharray:2,2")},
      {"no fill named", path(kA, stroke.substr(1))},
      {"no stroke", path(kA, "fill:#000000")},
      {"no stroke colour", path(kA, "fill:none;stroke:none;stroke-width:2.0px")},
      {"named colour", path(kA, "fill:none;stroke:black;stroke-width:2.0px")},
      {"a fill named twice", path(kA, "fill:none;fill:#000000" + stroke)},
      {"two decimals", path("M 10.25,10.0 L 20.0,20.0", "fill:none" + stroke)},
      {"an exponent", path("M 1e1,10.0 L 20.0,20.0", "fill:none" + stroke)},
      {"ten digits", path("M 1234567890,10.0 L 20.0,20.0", "fill:none" + stroke)},
      {"a curve", path("M 10.0,10.0 C 1.0,1.0 2.0,2.0 3.0,3.0", "fill:none" + stroke)},
      {"relative moves", path("m 10.0,10.0 l 20.0,20.0", "fill:none" + stroke)},
      {"a line after a close", path(kA + " Z L 1.0,1.0", "fill:none" + stroke)},
      {"a wide stroke", path(kA, "fill:none;stroke:#000000;stroke-width:2000.1px")},
      {"an em width", path(kA, "fill:none;stroke:#000000;stroke-width:2.0em")},
      {"a small miter limit", path(kA, "fill:none" + stroke + ";stroke-miterlimit:0.5")},
      {"a transform", "<path d='" + kA + "' style='fill:none" + stroke +
                          "' transform='scale(2)' />"},
  };
  for (const auto& c : cases) {
    const RendererLayers layers = renderer_layers(document({c.element}));
    // The layer is indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(layers.layers.size(), 1u) << c.name;
    EXPECT_TRUE(layers.layers[0].paths.empty()) << c.name;
    // Not lifting is half of the rule; the element must also remain in the document, or it would
    // vanish from the picture.
    EXPECT_FALSE(layers.layers[0].document.empty()) << c.name;
  }
}

TEST(RendererSvg, LeavesOtherTextAndBackgroundsToLibrsvg) {
  // White and opaque like kBackground but 30 wide instead of 300, so it covers only part of the
  // canvas and has to be painted as an ordinary element.
  const std::string other_size = "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' "
                                 "width='30.0' height='200.0' x='0.0' y='0.0'> </rect>";
  const std::string lean_other_size = "<rect opacity='1.0' fill='#FFFFFF' stroke='none' "
                                      "width='30.0' height='200.0' x='0.0' y='0.0'> </rect>";
  // A font size of 0px, where the lifted label earlier had 13px. Such text must stay with librsvg.
  const std::string tiny = "<text x='1.0' y='2.0' style='font-size:0px;font-style:normal;"
                           "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;"
                           "text-anchor:start;fill:#FF0000' >O</text>";
  const std::string lean_tiny =
      "<text x='1.0' y='2.0' font-size='0px' font-family='sans-serif' fill='#FF0000' >O</text>";
  // None of the three characters may be lifted: a space, an O of size zero and a byte beyond
  // ASCII. With nothing lifted between them, all four elements share one layer.
  const RendererLayers layers =
      renderer_layers(document({other_size, text(' '), tiny, text('\xb5')}));
  EXPECT_FALSE(layers.white_canvas);
  ASSERT_EQ(layers.layers.size(), 1u);
  EXPECT_TRUE(layers.layers[0].glyphs.empty());
  // The 0xB5 byte brings the declaration back in front of the lean header, just as in
  // renderer_document(), and the elements keep their order.
  EXPECT_EQ(layers.layers[0].document,
            "<?xml version='1.0' encoding='iso-8859-1'?>\n" +
                lean_document({lean_other_size, lean_text(' '), lean_tiny, lean_text('\xb5')}));
}

}  // namespace
}  // namespace tarvex::draw
