/*
 * Checks the kind names and message texts of errors from reading and writing MOL2, XYZ, MOL/SDF,
 * PDB and mmCIF data, and from pickles and selection strings. Rows run through expect_cases, which
 * compares type name, kind and message. Errors that are single records without kinds are checked
 * by hand next to the tables, along with their sources. A few constants at the top are wrapped by
 * several error types, which shows how the same inner text appears bare under one type and behind
 * a prefix under another.
 */
#include "errors/io_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::Case;
using testing::expect_cases;

using testing::valence;
// The text of an UnsupportedKind that holds Bool. Mol2ReadError shows it as it stands, while
// XyzWriteError and DetachedWriteError put a prefix before it, so a change in wording is made once
// here.
const std::string unsupported_bool =
    "property value kind Bool has no verified source string projection";
// Used by the reader and both structure writers below. Their expected texts hold "Permission
// denied" but not the number 13.
const IoError denied{{"Permission denied", 13}};
// A ForeignError carries its type name, kind and message as three strings. The rows that wrap this
// one show just the third string; the first is what type_name() returns when such an error is met
// as a source.
const ForeignError structure("BioStructureError", "EmptyChain", "chain A has no residues");

// Covers both readers, the XYZ writer and the MOL2 post-processing record, which has no kinds and
// so does not fit the table.
TEST(IoErrors, Mol2AndXyzMessages) {
  // PropertyString passes the inner text on unchanged, whereas the topology, coordinate and
  // property rows add a prefix. A caller therefore can't count on the word MOL2 being in the
  // message and should look at the type name or kind.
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
  // AnyError lets the record hold an error of some other type. The step name "charge assignment"
  // goes into the middle of the sentence, and the inner message follows the colon.
  const Mol2PostError post{
      {"charge assignment", AnyError(Mol2ReadError(Mol2ReadError::Parse{"x"}))}};
  // With no kinds to choose from, a record answers variant_name() with its own type name.
  EXPECT_EQ(post.variant_name(), "Mol2PostError");
  EXPECT_EQ(post.message(), "MOL2 charge assignment failed: MOL2 parse failed: x");
  ASSERT_NE(post.source(), nullptr);
  // The source is the Mol2ReadError itself; the AnyError around it does not appear as a link of
  // its own.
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
  // The parse error is missing from the Coordinate message, so source() is what lets a caller
  // learn why "1.2.3" was refused. The error is built again because the table keeps its rows to
  // itself.
  const XyzReadError coordinate = XyzReadError::Coordinate{"1.2.3", 4, FloatParseError::Invalid{}};
  ASSERT_NE(coordinate.source(), nullptr);
  EXPECT_EQ(coordinate.source()->message(), "invalid float literal");
  // The writer's wording differs from the reader's on purpose of telling them apart in a log:
  // "detached XYZ topology is invalid" here, "invalid detached XYZ topology" above.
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

// MolWriteError gathers failures from many lower layers, so the point of most rows is whether the
// inner text comes through bare or with a prefix.
TEST(IoErrors, MolWriteMessages) {
  // Its three strings differ from one another, so the QuerySmarts row would fail if the type name
  // or kind were printed in place of the message.
  const ForeignError smarts_write("SmartsWriteError", "UnsupportedQuery",
                                  "query cannot be written as SMARTS");
  // Of the rows that wrap an error, Valence alone adds a prefix of its own; the text in front of
  // the first Detached row comes from DetachedWriteError. An empty atom list in NotKekulizable
  // prints as "[]" and not as nothing. PropertyValueError takes the expected kind first, so (Int,
  // String) reads "has kind String, expected Int". The three Detached rows share a kind and differ
  // in the inner error. In the last one the bond prints as a bare 4, but the group keeps its type
  // name, SubstanceGroupId(2).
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
           "query cannot be written as SMARTS"},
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

// The two records differ in whether a line number is known; the table then wraps one of them in
// the broader read error.
TEST(IoErrors, PdbAndStructureFileMessages) {
  const ForeignError reader("PdbReaderError", "BadRecord", "ATOM record is too short");
  // The fields are the underlying error, the stage and an optional line number.
  const BioPdbReadError with_line{{reader, BioPdbReadStage::Record, 12}};
  const BioPdbReadError without_line{{reader, BioPdbReadStage::Finalization, std::nullopt}};
  EXPECT_EQ(with_line.variant_name(), "BioPdbReadError");
  EXPECT_EQ(with_line.message(),
            "PDB input failed at line 12 during Record: ATOM record is too short");
  EXPECT_EQ(without_line.message(),
            "PDB input failed during Finalization: ATOM record is too short");
  // Checked first because the next line follows the pointer.
  ASSERT_NE(with_line.source(), nullptr);
  EXPECT_EQ(with_line.source()->type_name(), "PdbReaderError");

  const ForeignError mmjson("MmjsonReadError", "MissingBlock", "mmJSON has no data block");
  // Io and Utf8 put the path first, while Pdb and Mmjson pass the inner text on alone.
  // InvalidSequence takes the index before the length, so {10, 1} prints "1 bytes from index 10".
  // For the CIF error, the file name and the numbers 4 and 2 form the front of the message, and 88
  // is not printed. Mmcif gets its words "atom sites" from the stage. UnknownFileFormat ends with
  // a full stop, unlike the other rows.
  expect_cases<BioReadError>(
      "BioReadError",
      {
          {BioReadError::Io{"/data/1abc.pdb", denied}, "Io", "/data/1abc.pdb: Permission denied"},
          {BioReadError::Utf8{"/data/1abc.pdb", Utf8Error::InvalidSequence{10, 1}}, "Utf8",
           "/data/1abc.pdb: coordinate text is not UTF-8: invalid utf-8 sequence of 1 bytes from "
           "index 10"},
          {BioReadError::Pdb{without_line}, "Pdb", without_line.message()},
          {BioReadError::Cif{cif_read_error("unterminated loop", 4, 2, 88, "1abc.cif")}, "Cif",
           "1abc.cif:4:2: unterminated loop"},
          {BioReadError::Mmcif{
               mmcif_conversion_error(MmcifStage::AtomSites, "missing _atom_site.Cartn_x")},
           "Mmcif", "mmCIF atom sites failed: missing _atom_site.Cartn_x"},
          {BioReadError::Mmjson{mmjson}, "Mmjson", "mmJSON has no data block"},
          {BioReadError::ChemComp{
               ForeignError("ChemCompReadError", "NoAtoms", "component has no atoms")},
           "ChemComp", "component has no atoms"},
          {BioReadError::WrongFormat{"x.cif", CoordinateFileFormat::Pdb}, "WrongFormat",
           "wrong format of coordinate file x.cif: Pdb"},
          {BioReadError::UnknownFileFormat{"structure.xyz2"}, "UnknownFileFormat",
           "Unknown format of structure.xyz2."},
      });
  // These stage names mix acronyms and lower-case words, as in OrigxTransform and "ORIGX
  // transform", so they don't follow from the enum member's spelling. The text matters because it
  // ends up in messages such as "mmCIF atom sites failed: ...".
  const std::vector<std::pair<MmcifStage, std::string_view>> stages = {
      {MmcifStage::CifDocument, "CIF document"},
      {MmcifStage::OrigxTransform, "ORIGX transform"},
      {MmcifStage::SiftsUnpMapping, "SIFTS UNP mapping"},
      {MmcifStage::BioStructureValidation, "BIO structure validation"}};
  for (const auto& [stage, text] : stages) EXPECT_EQ(name(stage), text);
  // File formats, unlike stages, print the member name as it is, which is also how "Pdb" gets into
  // the WrongFormat message.
  EXPECT_EQ(name(CoordinateFileFormat::ChemComp), "ChemComp");
}

// Four types are checked in the order chemistry, post-processing, PDB writing and mmCIF writing;
// the second wraps the first.
TEST(IoErrors, PdbChemistryAndWriterMessages) {
  // These rows carry their own wording even when they wrap an error, so the text says which step
  // failed. PropertyUInt shows two layers: its prefix, then the sentence that the inner read error
  // builds from -1.
  expect_cases<PdbChemistryError>(
      "PdbChemistryError",
      {
          {PdbChemistryError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "PDB residue atom property operation failed: atom property key cannot be empty"},
          {PdbChemistryError::Unsupported{"alternate locations"}, "Unsupported",
           "detached PDB postprocessing does not support alternate locations"},
          {PdbChemistryError::InvalidState{"no residues"}, "InvalidState",
           "invalid detached PDB postprocess state: no residues"},
          {PdbChemistryError::Topology{testing::self_loop()}, "Topology",
           "invalid detached PDB topology: bond 2 is a self-loop on atom 1"},
          {PdbChemistryError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "invalid detached PDB coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {PdbChemistryError::Valence{testing::valence_out_of_range()}, "Valence",
           "PDB basic cleanup valence calculation failed: " + valence},
          {PdbChemistryError::TopologyEdit{model::TopologyEditError::NullBondAtom{}},
           "TopologyEdit", "PDB proximity source bond edit failed: NULL atom passed in"},
          {PdbChemistryError::PropertyUInt{PropertyU32ReadError::Negative{-1}}, "PropertyUInt",
           "PDB proximity source unsigned property read failed: signed value -1 causes "
           "negative_overflow converting "
           "to unsigned int"},
      });
  // Each kind here is transparent: the expected text is the inner message with nothing added. The
  // kind name is then what tells the phases apart. Compare Valence, which reads "atom 5 is out of
  // range for 3 atoms" here but has a prefix in the chemistry table above.
  expect_cases<PdbPostprocessError>(
      "PdbPostprocessError",
      {
          {PdbPostprocessError::Structure{structure}, "Structure", "chain A has no residues"},
          {PdbPostprocessError::Topology{testing::self_loop()}, "Topology",
           std::string(testing::self_loop_text)},
          {PdbPostprocessError::Chemistry{PdbChemistryError::InvalidState{"x"}}, "Chemistry",
           "invalid detached PDB postprocess state: x"},
          {PdbPostprocessError::Sanitize{SanitizeError::InvalidOperations{0x1000, 0x1000}},
           "Sanitize", "invalid sanitize operation bits 0x00001000; unknown bits 0x00001000"},
          {PdbPostprocessError::Hydrogens{HydrogenError::OnlyOnAtomOutOfRange{atom(9), 4}},
           "Hydrogens", "add_hydrogens received only_on_atoms id 9 outside 4 atoms"},
          {PdbPostprocessError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {PdbPostprocessError::Stereo{StereoGeometryError::DuplicateConformerId{1}}, "Stereo",
           "duplicate 3D conformer id 1"},
      });
  // ChainNameTooLong takes the byte count separately from the name, here 5 for "ABCDE". 2147483647
  // is the largest signed 32-bit number, so adding one can't fit. 2147483000 is 647 below that
  // limit and still valid by itself; what overflows there is the sum with the offset. Io takes the
  // path and the I/O error and prints both.
  expect_cases<BioPdbWriteError>(
      "BioPdbWriteError",
      {
          {BioPdbWriteError::InvalidStructure{structure}, "InvalidStructure",
           "invalid structure: chain A has no residues"},
          {BioPdbWriteError::ChainNameTooLong{5, "ABCDE"}, "ChainNameTooLong",
           "chain name too long for the PDB format (5 bytes): ABCDE"},
          {BioPdbWriteError::NegativeSerial{-3}, "NegativeSerial", "negative atom serial: -3"},
          {BioPdbWriteError::SerialIncrementOverflow{2147483647}, "SerialIncrementOverflow",
           "serial increment overflows i32 from 2147483647"},
          {BioPdbWriteError::SerialOffsetOverflow{2147483000}, "SerialOffsetOverflow",
           "hybrid36 offset overflows i32 at serial 2147483000"},
          {BioPdbWriteError::NegativeBase36Value{-1}, "NegativeBase36Value",
           "base36 requires non-negative value: -1"},
          {BioPdbWriteError::UnrepresentableField{"residue name", "ABCDEF"}, "UnrepresentableField",
           "unrepresentable residue name: ABCDEF"},
          {BioPdbWriteError::Io{"/tmp/out.pdb", denied}, "Io",
           "failed to write /tmp/out.pdb: Permission denied"},
      });
  // Io and FileWrite wrap the same I/O error, but just FileWrite knows the path and prints it.
  // Code that has a path at hand loses it from the message by choosing Io.
  expect_cases<BioMmcifWriteError>(
      "BioMmcifWriteError",
      {
          {BioMmcifWriteError::Structure{structure}, "Structure",
           "BIO structure invalid for mmCIF writing: chain A has no residues"},
          {BioMmcifWriteError::Cif{
               ForeignError("CifDocumentError", "DuplicateBlock", "duplicate block 1ABC")},
           "Cif", "mmCIF document error: duplicate block 1ABC"},
          {BioMmcifWriteError::InvalidText{"entity description"}, "InvalidText",
           "invalid UTF-8 in entity description"},
          {BioMmcifWriteError::Io{denied}, "Io", "mmCIF IO error: Permission denied"},
          {BioMmcifWriteError::FileWrite{"/tmp/out.cif", denied}, "FileWrite",
           "failed to write mmCIF file /tmp/out.cif: Permission denied"},
      });
}

// Most rows turn plain numbers or text into a sentence; StereoGroup wraps an error and shows its
// message unchanged.
TEST(IoErrors, PickleMessages) {
  // The order of the numbers matters: {3, 1} prints as version "3.1", {4, 2} as section 4 with
  // version 2, and DataLengthMismatch takes the expected length before the actual one. 5000000000
  // is above 4294967295, the largest unsigned 32-bit number, so the atom and bond counts must be
  // held in a wider type to print correctly.
  expect_cases<PickleError>(
      "PickleError",
      {
          {PickleError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {PickleError::UnexpectedEof{}, "UnexpectedEof",
           "unexpected end of data while reading pickle"},
          {PickleError::UnsupportedVersion{9}, "UnsupportedVersion",
           "unsupported pickle version: 9"},
          {PickleError::UnsupportedArchiveVersion{3, 1}, "UnsupportedArchiveVersion",
           "unsupported archive version: 3.1"},
          {PickleError::UnsupportedSectionVersion{4, 2}, "UnsupportedSectionVersion",
           "unsupported archive section 4 version: 2"},
          {PickleError::InvalidArchive{"bad magic"}, "InvalidArchive",
           "invalid archive: bad magic"},
          {PickleError::MissingRequiredSection{1}, "MissingRequiredSection",
           "missing required archive section: 1"},
          {PickleError::DuplicateSection{2}, "DuplicateSection", "duplicate archive section: 2"},
          {PickleError::UnknownRequiredSection{99}, "UnknownRequiredSection",
           "unknown required archive section: 99"},
          {PickleError::DataLengthMismatch{16, 12}, "DataLengthMismatch",
           "data length mismatch: expected 16, got 12"},
          {PickleError::InvalidEnumValue{42, "BondOrder"}, "InvalidEnumValue",
           "invalid enum value: 42 for BondOrder"},
          {PickleError::InvalidMolecule{"bond 0 is a self-loop"}, "InvalidMolecule",
           "invalid molecule state after unpickling: bond 0 is a self-loop"},
          {PickleError::TooManyAtoms{5000000000}, "TooManyAtoms", "too many atoms: 5000000000"},
          {PickleError::TooManyBonds{5000000000}, "TooManyBonds", "too many bonds: 5000000000"},
          {PickleError::StringTooLong{70000}, "StringTooLong", "string too long: 70000"},
      });
}

// Syntax errors quote a short piece of the input next to the whole of it, and these rows fix where
// that piece starts and ends.
TEST(IoErrors, SelectionParseMessages) {
  // Syntax takes the input, an optional detail and a position. The detail brings its own leading
  // space and brackets, and nullopt adds nothing. In the first row, at position 0, there is no
  // "near" part. Position 4 in "/1/A!" is the "!", which is quoted alone as the input ends there.
  // From position 2 the third row quotes eight bytes, "A//CA[Xx", and drops the rest. In the
  // fourth row the seven letters A to G leave room for one byte, which splits the two-byte
  // character.
  expect_cases<SelectionParseError>(
      "SelectionParseError",
      {
          {SelectionParseError::Syntax{"/x/A", " (at model number)", 0}, "Syntax",
           "Invalid selection syntax (at model number): /x/A"},
          {SelectionParseError::Syntax{"/1/A!", " ('!' in a list)", 4}, "Syntax",
           "Invalid selection syntax ('!' in a list) near \"!\": /1/A!"},
          {SelectionParseError::Syntax{"//A//CA[Xx]extra", std::nullopt, 2}, "Syntax",
           "Invalid selection syntax near \"A//CA[Xx\": //A//CA[Xx]extra"},
          // A window that cuts a two-byte character prints the replacement character.
          {SelectionParseError::Syntax{"/1/ABCDEFG\xc3\xa9", std::nullopt, 3}, "Syntax",
           "Invalid selection syntax near \"ABCDEFG\xef\xbf\xbd\": /1/ABCDEFG\xc3\xa9"},
          {SelectionParseError::SequenceNumberRange{"99999999999"}, "SequenceNumberRange",
           "CID sequence number out of representable range: 99999999999"},
      });
}

}  // namespace
}  // namespace tarvex::errors
