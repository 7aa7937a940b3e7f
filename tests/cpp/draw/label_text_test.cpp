/*
 * Lays out short marked-up label texts and checks the resulting character boxes: widths, heights,
 * anchors, row shifts and reading order. The tests climb from the width table through
 * string_rects, which places one run of characters, to label_rects and text_rects, which reorder
 * or align such runs about an anchor. The last tests hold measured_label_rects against label_rects
 * followed by adjust_colon_rect, so that a remembered answer is bit for bit the one a new
 * measurement gives. Expected lengths scale with the font size passed in, and negative y is up.
 */
#include "draw/label_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

namespace tarvex::draw {
namespace {

// Gives the characters in box order, not in text order, so a test can see how a label was
// reordered and that its tags left no boxes behind.
std::string rect_characters(const std::vector<StringRect>& rects) {
  std::string text;
  for (const StringRect& rect : rects) text.push_back(static_cast<char>(rect.ch));
  return text;
}

TEST(LabelText, WidthTableFollowsTheStandardEncoding) {
  // Pairs of character code and width. The zeros pin codes without a width, among them both sides
  // of the printable range (31 and 127) and gaps higher up such as 161 and 177.
  const std::pair<int, std::uint32_t> cases[] = {
      {32, 278}, {39, 222}, {64, 1015}, {77, 833}, {96, 222}, {126, 584}, {127, 0},
      {161, 0},  {162, 333}, {176, 500}, {177, 0}, {225, 0}, {226, 1000}, {234, 778}, {255, 834}, {0, 0}, {31, 0}};
  for (const auto& [code, width] : cases) {
    EXPECT_EQ(character_width(static_cast<std::uint8_t>(code)), width) << code;
  }
}

TEST(LabelText, CharactersAreMeasuredAgainstTheWidestOne) {
  const std::vector<StringRect> rects = string_rects("OH", 1.0);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_DOUBLE_EQ(rects[0].width, 0.6);
  // The widest character of the string gets 0.6 of the font size and the others their share of it:
  // O is 778 wide and H 722, so H gets 0.6 * 722 / 778, about 0.557.
  EXPECT_DOUBLE_EQ(rects[1].width, 0.6 * 722 / 778);
  EXPECT_DOUBLE_EQ(rects[1].trans.x, 0.69);
  EXPECT_DOUBLE_EQ(rects[0].height, 0.8);
  EXPECT_DOUBLE_EQ(rects[0].offset.y, 0.5);
  EXPECT_DOUBLE_EQ(rects[0].g_centre.y, 1.0 - 0.4);
  const std::vector<StringRect> signs = string_rects("+-", 2.0);
  // Signs have heights of their own: at size 2, plus is 0.6 * 2 = 1.2 high and minus 0.4 * 2 =
  // 0.8, where a letter would be 1.6.
  EXPECT_DOUBLE_EQ(signs[0].height, 1.2);
  EXPECT_DOUBLE_EQ(signs[1].height, 0.8);
}

TEST(LabelText, SubscriptsHangOnThePrecedingCharacter) {
  const double s = 2.0;
  const std::vector<StringRect> rects = string_rects("CH<sub>3</sub>", s);
  ASSERT_EQ(rect_characters(rects), "CH3");
  const StringRect& three = rects[2];
  EXPECT_EQ(three.draw_mode, TextDrawMode::Subscript);
  // The share of the widest character is taken first, then the subscript factor 0.66: 556 * 1.2 /
  // 722 * 0.66 is about 0.61. C and H are both 722 wide here.
  EXPECT_DOUBLE_EQ(three.width, 556 * 0.6 * s / 722 * 0.66);
  EXPECT_DOUBLE_EQ(three.height, 0.8 * s * 0.66);
  EXPECT_DOUBLE_EQ(three.rect_corr, -0.8 * s);
  EXPECT_DOUBLE_EQ(three.trans.y, 0.4 * s);
  // A subscript with nothing before it stays where it is.
  const std::vector<StringRect> leading = string_rects("<sub>2</sub>O", s);
  EXPECT_EQ(leading[0].rect_corr, 0.0);
  EXPECT_EQ(leading[0].trans.y, 0.0);
}

TEST(LabelText, LeadingIsotopeSitsLeftOfItsSymbol) {
  const std::vector<StringRect> rects = label_rects("<sup>13</sup>C", LabelOrientation::E, 1.0);
  ASSERT_EQ(rect_characters(rects), "13C");
  // The symbol, not the first character read, must sit on the atom, so both isotope digits get
  // negative x and keep their order.
  EXPECT_EQ(rects[2].trans.x, 0.0);
  EXPECT_EQ(rects[2].trans.y, 0.0);
  EXPECT_LT(rects[0].trans.x, rects[1].trans.x);
  EXPECT_LT(rects[1].trans.x, 0.0);
  // A superscript's correction has the opposite sign to a subscript's, and it rises by 0.4 of the
  // font size where a subscript drops by as much.
  EXPECT_DOUBLE_EQ(rects[0].rect_corr, 0.8);
  EXPECT_DOUBLE_EQ(rects[0].trans.y - rects[2].trans.y, -0.4);
}

TEST(LabelText, ChargeMovesLastAndStacksOverTheCount) {
  const std::vector<StringRect> east = label_rects("N<sup>+</sup>H<sub>4</sub>", LabelOrientation::E, 1.0);
  ASSERT_EQ(rect_characters(east), "NH4+");
  EXPECT_EQ(east[0].trans.x, 0.0);  // N on the atom
  // The charge takes the x of the count 4 instead of a place after it; only the signs of their y
  // keep the two apart.
  EXPECT_DOUBLE_EQ(east[3].trans.x, east[2].trans.x);
  EXPECT_GT(east[2].trans.y, 0.0);
  EXPECT_LT(east[3].trans.y, 0.0);

  // Going up, the charge stays beside N on the atom's row, and the hydrogens with their count form
  // a second row 0.88 of the font size higher.
  const std::vector<StringRect> north = label_rects("N<sup>+</sup>H<sub>4</sub>", LabelOrientation::N, 1.0);
  ASSERT_EQ(rect_characters(north), "N+H4");
  EXPECT_EQ(north[0].y_shift, 0.0);
  EXPECT_EQ(north[1].y_shift, 0.0);
  EXPECT_DOUBLE_EQ(north[2].y_shift, -0.88);
  EXPECT_DOUBLE_EQ(north[3].y_shift, -0.88);
  const std::vector<StringRect> south = label_rects("N<sup>+</sup>H<sub>4</sub>", LabelOrientation::S, 1.0);
  ASSERT_EQ(rect_characters(south), "NH4+");  // the charge moves last going down too
  EXPECT_DOUBLE_EQ(south[1].y_shift, 0.88);
}

// Reversal works on whole groups: the 2 stays behind its H, so OH2 reads H2O and not 2HO. All
// boxes share the offset of the O, the character anchored on the atom.
TEST(LabelText, WestLabelsReadBackwardsAndEndOnTheSymbol) {
  const std::vector<StringRect> rects = label_rects("OH<sub>2</sub>", LabelOrientation::W, 1.0);
  ASSERT_EQ(rect_characters(rects), "H2O");
  EXPECT_EQ(rects[2].trans.x, 0.0);
  EXPECT_LT(rects[0].trans.x, 0.0);
  for (const StringRect& rect : rects) EXPECT_EQ(rect.offset.x, rects[2].offset.x);
}

TEST(LabelText, LiteralLabelsStayOnePiece) {
  // South would put a second group on another row, so zero shifts for all four characters show
  // that the literal tag stops the splitting.
  const std::vector<StringRect> rects = label_rects("<lit>CO<sub>2</sub>H</lit>", LabelOrientation::S, 1.0);
  ASSERT_EQ(rect_characters(rects), "CO2H");
  for (const StringRect& rect : rects) EXPECT_EQ(rect.y_shift, 0.0);
  // A literal tag that is never closed is still dropped from the characters.
  EXPECT_EQ(rect_characters(label_rects("<lit>Ph", LabelOrientation::E, 1.0)), "Ph");
}

TEST(LabelText, AlignmentChoosesTheAnchor) {
  std::vector<StringRect> first = text_rects("AB", 1, 1.0);
  // Alignment 1 anchors on the first character, 2 on the last and 0 on the middle of the text.
  EXPECT_EQ(first[0].trans.x, 0.0);
  std::vector<StringRect> last = text_rects("AB", 2, 1.0);
  EXPECT_EQ(last[1].trans.x, 0.0);
  EXPECT_EQ(last[0].offset, last[1].offset);
  std::vector<StringRect> centred = text_rects("AB", 0, 1.0);
  const std::vector<StringRect> plain = string_rects("AB", 1.0);
  // The span runs from the left edge of A to the right edge of B; since trans.x is a box's centre,
  // half a width is added at each end.
  const double span = plain[1].trans.x + plain[1].width / 2 - (plain[0].trans.x - plain[0].width / 2);
  EXPECT_DOUBLE_EQ(centred[0].trans.x, -span / 2);
  EXPECT_DOUBLE_EQ(centred[0].offset.x, (plain[0].offset.x + plain[1].offset.x) / 2);
  // No normal character: every alignment anchors on the first rect.
  for (const std::uint8_t alignment : {0, 1, 2}) {
    std::vector<StringRect> rects = text_rects("<sup>12</sup>", alignment, 1.0);
    EXPECT_EQ(rects[0].trans.x, 0.0) << int(alignment);
    EXPECT_TRUE(std::isfinite(rects[1].trans.x));
  }
  EXPECT_TRUE(text_rects("", 0, 1.0).empty());
  // Only zero-width characters: finite zero-width boxes.
  for (const StringRect& rect : text_rects("\x01\x02", 0, 1.0)) EXPECT_EQ(rect.width, 0.0);
}

TEST(LabelText, ColonIsNoTallerThanItsNeighbours) {
  std::vector<StringRect> middle = string_rects("N:-", 1.0);
  adjust_colon_rect("N:-", middle);
  // The colon takes the lower neighbour's height, here the 0.4 of the minus and not the 0.8 of the
  // N.
  EXPECT_DOUBLE_EQ(middle[1].height, 0.4);
  std::vector<StringRect> first = string_rects(":N", 1.0);
  adjust_colon_rect(":N", first);
  // A missing neighbour counts as height 0, so a colon at either end of the text gets a box of no
  // height.
  EXPECT_EQ(first[0].height, 0.0);
  std::vector<StringRect> tagged = string_rects("N<sub>2</sub>:", 1.0);
  // Tags make text positions and box indices differ: this colon is character 13 of the text,
  // counted from 0, but box 2.
  adjust_colon_rect("N<sub>2</sub>:", tagged);
  EXPECT_EQ(tagged[2].height, 0.0);
  // With a tag left open at the end, the adjustment must leave the box as it was.
  std::vector<StringRect> unclosed = string_rects("N:<s", 1.0);
  const double before = unclosed[1].height;
  adjust_colon_rect("N:<s", unclosed);
  EXPECT_EQ(unclosed[1].height, before);
}

// Every field, bit for bit: a remembered measurement must write the same
// SVG bytes as a fresh one.
std::vector<std::uint64_t> rect_bits(const std::vector<StringRect>& rects) {
  std::vector<std::uint64_t> bits;
  for (const StringRect& r : rects) {
    bits.push_back(r.ch);
    bits.push_back(static_cast<std::uint64_t>(r.draw_mode));
    for (const double v : {r.trans.x, r.trans.y, r.offset.x, r.offset.y, r.g_centre.x,
                           r.g_centre.y, r.y_shift, r.width, r.height, r.rect_corr}) {
      // Comparing bits tells 0.0 from -0.0, which == does not, and lets a NaN match an identical
      // NaN.
      bits.push_back(std::bit_cast<std::uint64_t>(v));
    }
  }
  return bits;
}

TEST(LabelText, MeasuredLabelsMatchAFreshMeasurement) {
  using enum LabelOrientation;
  const char* texts[] = {"OH", "NH<sub>2</sub>", "N:12", "<sup>13</sup>CH<sub>3</sub>",
                         "NH<sub>3</sub><sup>+</sup>", "<lit>Boc</lit>"};
  std::vector<MeasuredLabel> measured;
  // Twice over: the second round is answered from what the first kept.
  for (int round = 0; round < 2; ++round) {
    for (const char* text : texts) {
      for (const LabelOrientation side : {N, E, S, W}) {
        // 0.0 and -0.0 compare equal but can give boxes whose zeros differ in sign, so an answer
        // kept for one must not be returned for the other.
        for (const double size : {0.6, 7.25, 0.0, -0.0}) {
          std::vector<StringRect> fresh = label_rects(text, side, size);
          // The remembered measurement includes the colon adjustment, so the fresh one needs it
          // too; "N:12" is the text here that depends on it.
          adjust_colon_rect(text, fresh);
          EXPECT_EQ(rect_bits(measured_label_rects(measured, text, side, size)),
                    rect_bits(fresh))
              << text << " " << static_cast<int>(side) << " " << size;
        }
      }
    }
  }
  // The list stops growing where searching it would cost more than measuring.
  EXPECT_EQ(measured.size(), 32u);
}

// Measurements kept from one drawing to the next answer the next drawings
// exactly, also after many other texts have taken their places.
TEST(LabelText, MeasurementsKeptBetweenDrawingsMatchAFreshMeasurement) {
  using enum LabelOrientation;
  std::vector<std::string> texts = {"O", "OH", "N<sup>+</sup>", "Cl", "", "<sub></sub>"};
  // With these there are 406 texts, and three sides and two sizes make 2436 different measurements
  // a round, so later rounds ask again for texts that many others have followed.
  for (int k = 0; k < 400; ++k) texts.push_back("N:" + std::to_string(k));
  for (int round = 0; round < 3; ++round) {
    for (const std::string& text : texts) {
      for (const LabelOrientation side : {N, E, W}) {
        for (const double size : {0.6, 17.5}) {
          // Being empty at each call, this list can't supply the answer; whatever is reused must
          // have been kept outside it.
          std::vector<MeasuredLabel> drawing;  // a new drawing every time
          std::vector<StringRect> fresh = label_rects(text, side, size);
          adjust_colon_rect(text, fresh);
          ASSERT_EQ(rect_bits(measured_label_rects(drawing, text, side, size)), rect_bits(fresh))
              << text << " " << static_cast<int>(side) << " " << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::draw
