/*
 * Pins the variant names and message texts of the errors that the MOL2, XYZ and MOL/SDF readers
 * and writers give. Each row builds one error and pairs it with its variant name and full message,
 * and expect_cases takes the rows together with the name of the error type. Many rows wrap an
 * error from a lower layer, built by the shared helpers in the testing namespace, and show whether
 * the outer type puts words before the inner text or passes it on as it is. Two errors are also
 * followed through source() to the cause they carry.
 */
#include "molfile/file_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::Case;
using testing::expect_cases;

using testing::valence;
// Shared by the rows that wrap an unsupported Bool property. It stands alone as the MOL2 reader's
// message and follows a prefix in the XYZ and MOL writer rows. It has to be a std::string, since
// two string literals cannot be joined with +.
const std::string unsupported_bool =
    "property value kind Bool has no verified source string projection";

// Expected texts are written in two ways. Where the inner message is spelled out, as for the
// self-loop, a change of wording in the lower layer breaks the row. Where the text is built from
// the inner error's own message(), as for the missing conformer, only the prefix is pinned here
// and the inner wording may change freely.
TEST(FileErrors, Mol2AndXyzMessages) {
  expect_cases<Mol2ReadError>(
      "Mol2ReadError",
      {
          {Mol2ReadError::Parse{"no @<TRIPOS>ATOM block"}, "Parse",
           "MOL2 parse failed: no @<TRIPOS>ATOM block"},
          {Mol2ReadError::Unsupported{"substructure records"}, "Unsupported",
           "detached MOL2 reader does not support substructure records"},
          {Mol2ReadError::Topology{testing::self_loop()}, "Topology",
           "invalid detached MOL2 topology: bond 2 is a self-loop on atom 1"},
          {Mol2ReadError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "invalid detached MOL2 coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {Mol2ReadError::PropertyString{UnsupportedKind{{model::PropertyValueKind::Bool}}},
           "PropertyString", unsupported_bool},
          {Mol2ReadError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "invalid atom property: atom property key cannot be empty"},
          {Mol2ReadError::MoleculeProperty{model::PropertyStoreError::EmptyKey{}},
           "MoleculeProperty",
           "invalid molecule property: " +
               model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
      });
  // This error holds a step name and any error type as its cause. The message nests both: "MOL2 "
  // and the step, then " failed: " and the cause's whole message, which brings its own "MOL2 parse
  // failed: " prefix.
  const Mol2PostError post{
      {"charge assignment", AnyError(Mol2ReadError(Mol2ReadError::Parse{"x"}))}};
  // There are no alternatives to tell apart here, so the variant name is the type's own name.
  EXPECT_EQ(post.variant_name(), "Mol2PostError");
  EXPECT_EQ(post.message(), "MOL2 charge assignment failed: MOL2 parse failed: x");
  // The check must stop the test on null, because the next line reads through the pointer.
  ASSERT_NE(post.source(), nullptr);
  // The concrete type is still known after the cause has been stored as an AnyError.
  EXPECT_EQ(post.source()->type_name(), "Mol2ReadError");

  expect_cases<XyzReadError>(
      "XyzReadError",
      {
          {XyzReadError::EmptyBlock{}, "EmptyBlock", "empty XYZ block"},
          {XyzReadError::AtomCount{"abc"}, "AtomCount",
           "unable to recognize the number of atoms: cannot convert 'abc' to unsigned int on line "
           "0"},
          {XyzReadError::UnexpectedEof{}, "UnexpectedEof", "EOF hit while reading atoms"},
          {XyzReadError::MissingCoordinates{3}, "MissingCoordinates",
           "missing coordinates on line 3"},
          {XyzReadError::Coordinate{"1.2.3", 4, FloatParseError::Invalid{}}, "Coordinate",
           "cannot convert '1.2.3' to double on line 4"},
          {XyzReadError::AtomSymbol{"unknown element symbol Xx on line 2"}, "AtomSymbol",
           "unknown element symbol Xx on line 2"},
          {XyzReadError::Topology{testing::self_loop()}, "Topology",
           "invalid detached XYZ topology: bond 2 is a self-loop on atom 1"},
          {XyzReadError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "invalid detached XYZ coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {XyzReadError::MoleculeProperty{model::PropertyStoreError::EmptyKey{}},
           "MoleculeProperty",
           "invalid molecule property: " +
               model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
      });
  // The message of this error gives the text and the line but not why the conversion failed. That
  // reason, here "invalid float literal", can be reached only through source(), so it is checked
  // apart from the row above.
  const XyzReadError coordinate = XyzReadError::Coordinate{"1.2.3", 4, FloatParseError::Invalid{}};
  ASSERT_NE(coordinate.source(), nullptr);
  EXPECT_EQ(coordinate.source()->message(), "invalid float literal");
  // The writer words its wrapped errors differently from the reader: "detached XYZ topology is
  // invalid" here, "invalid detached XYZ topology" there. The two sets of rows cannot share their
  // expected texts.
  expect_cases<XyzWriteError>(
      "XyzWriteError",
      {
          {XyzWriteError::Topology{testing::self_loop()}, "Topology",
           "detached XYZ topology is invalid: bond 2 is a self-loop on atom 1"},
          {XyzWriteError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "detached XYZ coordinates are invalid: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {XyzWriteError::ConformerNotFound{2}, "ConformerNotFound",
           "XYZ conformer id 2 was not found"},
          {XyzWriteError::Property{UnsupportedKind{{model::PropertyValueKind::Bool}}}, "Property",
           "XYZ name property conversion failed: " + unsupported_bool},
      });
}

// Among the rows that wrap a lower error, only Valence adds a prefix of its own; the others hand
// on the inner text unchanged. The words "invalid source string property" in the first Detached
// row therefore belong to the inner error, as the other two Detached rows carry no such prefix.
// All three share one variant name, so only the message tells them apart.
TEST(FileErrors, MolWriteMessages) {
  const smarts::SmartsWriteError& smarts_write = testing::smarts_write_failure;
  // The order of the arguments matters in several rows. AmbiguousCoordinates{1, 2} means one 2D
  // layout and two 3D conformers, and PropertyValueError takes the expected kind first and the
  // found kind second, so (Int, String) reads "has kind String, expected Int".
  expect_cases<MolWriteError>(
      "MolWriteError",
      {
          {MolWriteError::MissingCapability{"V3000"}, "MissingCapability",
           "MOL/SDF writing requires the disabled V3000 capability"},
          {MolWriteError::UnsupportedSubset{"enhanced stereo"}, "UnsupportedSubset",
           "MolBlock writing subset is not supported: enhanced stereo"},
          {MolWriteError::Value{"too many atoms for V2000"}, "Value",
           "MolBlock writing failed: too many atoms for V2000"},
          {MolWriteError::AmbiguousCoordinates{1, 2}, "AmbiguousCoordinates",
           "MOL/SDF coordinate selection is ambiguous: 1 2D layouts and 2 3D conformers"},
          {MolWriteError::MissingCoordinate{"3D", 5}, "MissingCoordinate",
           "MOL/SDF selected 3D coordinate ID 5 is missing"},
          {MolWriteError::CoordinateDimensionMismatch{}, "CoordinateDimensionMismatch",
           "MOL/SDF coordinate selection conflicts with the requested output dimension"},
          {MolWriteError::QueryGraph{model::QueryGraphError::AdjacencyMismatch{}}, "QueryGraph",
           "query graph adjacency does not match its atom and bond rows"},
          {MolWriteError::QueryAtom{model::NonElementAtomicNumber(atom(2), 201)}, "QueryAtom",
           "query atom 2 has non-Element atomic number 201"},
          {MolWriteError::QueryState{testing::query_rows()}, "QueryState",
           model::QueryStateError(testing::query_rows()).message()},
          {MolWriteError::QuerySmarts{smarts_write}, "QuerySmarts",
           "No conformations available on the molecule"},
          {MolWriteError::Valence{testing::valence_out_of_range()}, "Valence",
           "MolBlock valence assignment failed: " + valence},
          {MolWriteError::Kekulize{KekulizeError::NotKekulizable{{}}}, "Kekulize",
           "could not kekulize molecule; remaining atoms: []"},
          {MolWriteError::Atropisomer{AtropisomerError::RingInfoNotSssr{}}, "Atropisomer",
           "ring information must be SSSR or better"},
          {MolWriteError::Wedge{WedgeError::NonSingleBond{testing::bond(2)}}, "Wedge",
           "bond 2 is not single and cannot be wedged"},
          {MolWriteError::Depict{Coordinate2DError::CoordGenUnavailable{}}, "Depict",
           "CoordGen is not available; request the Orvane depiction route explicitly"},
          {MolWriteError::Topology{testing::self_loop()}, "Topology",
           std::string(testing::self_loop_text)},
          {MolWriteError::Coordinates{testing::missing_conformer()}, "Coordinates",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {MolWriteError::Property{model::PropertyValueError(model::PropertyValueKind::Int,
                                                             model::PropertyValueKind::String)},
           "Property", "property value has kind String, expected Int"},
          {MolWriteError::UnsignedProperty{PropertyU32ReadError::Negative{-1}}, "UnsignedProperty",
           "signed value -1 causes negative_overflow converting to unsigned int"},
          {MolWriteError::Detached{DetachedWriteError::Property{
               UnsupportedKind{{model::PropertyValueKind::Bool}}}},
           "Detached", "invalid source string property: " + unsupported_bool},
          {MolWriteError::Detached{DetachedWriteError::CountLimit{}}, "Detached",
           "V2000 mol block supports at most 999 atoms, bonds, and substance groups"},
          {MolWriteError::Detached{
               DetachedWriteError::SGroupBondMembership{testing::bond(4), model::SubstanceGroupId(2)}},
           "Detached", "neither endpoint of bond 4 is in substance group SubstanceGroupId(2)"},
      });
}

}  // namespace
}  // namespace tarvex::errors
