/*
 * This test pins the text and variant name of the drawing error for its different causes. A table
 * pairs each payload with the name and message it must produce, and a shared helper checks the
 * rows. Most payloads wrap an error from another part of the library, so the expected text is
 * usually a drawing prefix followed by the wrapped error's own message. A change to a wrapped
 * message can therefore fail this test as well.
 */
#include "draw/draw_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"

namespace tarvex::errors {
namespace {

TEST(DrawErrors, DrawingMessages) {
  // Of the three strings only the last reaches the drawing message: the expected text is the
  // prefix "SVG parse failed: " followed by "unexpected end of stream". The type and variant names
  // do not appear in it, and the PNG error below behaves the same way.
  const SvgParseError svg("SvgParseError", "ParsingFailed", "unexpected end of stream");
  const PngEncodeError png("PngEncodeError", "Format", "invalid image size");
  // Each row holds the payload, its variant name and the full message. Argument order matters in
  // several: the property error takes the expected kind first, so (Int, Bool) reads "has kind
  // Bool, expected Int", and the row count takes the actual count first, so 3, 4 reads "has 3
  // rows, expected 4". An absent append row prints as None and row 4 as Some(4). The coordinate
  // and mapping rows build their text from the wrapped error, so they pin just the prefix.
  expect_cases<DrawingError>(
      "DrawingError",
      {
          {DrawingError::Property{model::PropertyValueError(model::PropertyValueKind::Int,
                                                            model::PropertyValueKind::Bool)},
           "Property", "drawing property: property value has kind Bool, expected Int"},
          {DrawingError::Topology{testing::self_loop()}, "Topology",
           "drawing topology: bond 2 is a self-loop on atom 1"},
          {DrawingError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "drawing coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {DrawingError::Mapping{model::IndexMappingError::Length{"atom", "forward", 1, 2}},
           "Mapping",
           "drawing topology mapping: " +
               model::IndexMappingError(model::IndexMappingError::Length{"atom", "forward", 1, 2})
                   .message()},
          {DrawingError::Kekulize{KekulizeError::NotKekulizable{{atom(1)}}}, "Kekulize",
           "drawing kekulization: could not kekulize molecule; remaining atoms: [AtomId(1)]"},
          {DrawingError::Hydrogen{HydrogenError::OnlyOnAtomOutOfRange{atom(9), 4}}, "Hydrogen",
           "drawing hydrogen addition: add_hydrogens received only_on_atoms id 9 outside 4 atoms"},
          {DrawingError::Wedge{WedgeError::NonSingleBond{testing::bond(2)}}, "Wedge",
           "drawing wedging: bond 2 is not single and cannot be wedged"},
          {DrawingError::Valence{testing::valence_out_of_range()}, "Valence",
           "drawing valence: " + valence},
          {DrawingError::CoordinateGeneration{Coordinate2DError::CoordGenUnavailable{}},
           "CoordinateGeneration",
           "drawing 2D coordinate generation: CoordGen is not available; request the Orvane "
           "depiction route "
           "explicitly"},
          {DrawingError::StateRows{"atom labels", 3, 4}, "StateRows",
           "drawing atom labels has 3 rows, expected 4"},
          {DrawingError::HydrogenAppend{std::nullopt, "row mismatch"}, "HydrogenAppend",
           "drawing AddHs append invariant failed at row None: row mismatch"},
          {DrawingError::HydrogenAppend{4, "row mismatch"}, "HydrogenAppend",
           "drawing AddHs append invariant failed at row Some(4): row mismatch"},
          {DrawingError::InvalidDimensions{0, 300}, "InvalidDimensions",
           "invalid drawing dimensions 0x300"},
          {DrawingError::SvgTextProjection{Utf8Error::InvalidSequence{5, 2}}, "SvgTextProjection",
           "SVG text projection failed: invalid utf-8 sequence of 2 bytes from index 5"},
          {DrawingError::SvgTextProjection{Utf8Error::Incomplete{7}}, "SvgTextProjection",
           "SVG text projection failed: incomplete utf-8 byte sequence from index 7"},
          {DrawingError::SvgParse{svg}, "SvgParse", "SVG parse failed: unexpected end of stream"},
          {DrawingError::PixmapAllocation{100000, 100000}, "PixmapAllocation",
           "PNG pixmap allocation failed for 100000x100000"},
          {DrawingError::PngEncode{png}, "PngEncode", "PNG encoding failed: invalid image size"},
          {DrawingError::PropertyString{UnsupportedKind{{model::PropertyValueKind::Bool}}},
           "PropertyString",
           "drawing string property: property value kind Bool has no verified source string "
           "projection"},
          {DrawingError::VariationArray{UnsignedStreamArrayError::MissingFirstValue{}},
           "VariationArray",
           "drawing variation point array: unsigned stream array first value is unavailable"},
          {DrawingError::VariationIndex{7, 5}, "VariationIndex",
           "Bad variation point index 7 for 5 atoms"},
          {DrawingError::DataFieldDouble{
               1, "FIELDDISP", DoubleLexicalReadError{{DoubleLexicalErrorKind::Syntax, 0, 0, 0}}},
           "DataFieldDouble",
           "drawing SGroup 1 FIELDDISP numeric value: bad lexical cast: source type value could "
           "not be interpreted as "
           "target (Syntax, byte 0)"},
      });
  // A wrapped conversion error must stay reachable as the source, not only as text inside the
  // message, so that callers can walk the chain of causes. This is checked on a temporary, and
  // only for being non-null.
  EXPECT_NE(
      DrawingError(DrawingError::DataFieldDouble{
                       1, "x", DoubleLexicalReadError{{DoubleLexicalErrorKind::Syntax, 0, 0, 0}}})
          .source(),
      nullptr);
}

}  // namespace
}  // namespace tarvex::errors
