/*
 * Builds each error of the structure readers, writers and selection parser by hand and checks its
 * wording, with no input read. Most checks go through expect_cases, which takes the type's name
 * and rows of an error, its expected variant name and its expected message. Errors nest: a cause
 * is wrapped in an outer error that either passes the cause's message on unchanged or puts its own
 * context before it, and the tables record which of the two applies. The constants at the top are
 * causes that several tables share, so a change in their wording shows up in many rows at once.
 */
#include "bio/bio_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::Case;
using testing::expect_cases;
using testing::atom;
using testing::valence;

// Only the text of this cause is expected in the messages that wrap it. The number beside it
// appears in none of them.
const IoError read_denied{{"Permission denied", 13}};
// A table of 3 rows of which only 2 are covered. The crystal staging, postprocess and both writer
// tables wrap this same value, so they can be compared for the prefix each one adds.
const BioStructureError short_chains{BioStructureError::IncompleteCoverage{"chains->residues", 2, 3}};
// Spelled out by hand rather than taken from message(), so the rows that use it also pin the inner
// wording, including the quotes around the table name.
constexpr std::string_view short_chains_text =
    "IncompleteCoverage { table: \"chains->residues\", covered: 2, table_len: 3 }";

// Covers the PDB read error and then the error for reading a structure file of any format, which
// has one variant per format and per early failure.
TEST(BioErrors, PdbAndStructureFileMessages) {
  // The three arguments are the type name, the variant and the text. The messages below show only
  // the text, while the type name is what source() reports.
  const PdbReaderError reader("PdbReaderError", "BadRecord", "ATOM record is too short");
  const BioPdbReadError with_line{{reader, BioPdbReadStage::Record, 12}};
  // Without a line number the words "at line N" drop out and the rest of the sentence stays the
  // same, so no placeholder is printed.
  const BioPdbReadError without_line{{reader, BioPdbReadStage::Finalization, std::nullopt}};
  EXPECT_EQ(with_line.variant_name(), "BioPdbReadError");
  EXPECT_EQ(with_line.message(),
            "PDB input failed at line 12 during Record: ATOM record is too short");
  EXPECT_EQ(without_line.message(),
            "PDB input failed during Finalization: ATOM record is too short");
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(with_line.source(), nullptr);
  EXPECT_EQ(with_line.source()->type_name(), "PdbReaderError");

  // This cause already names its file, so the outer error must not add the path again: the
  // expected text has "x.json" once.
  const MmjsonReadError mmjson(MmjsonReadError::Structure{"x.json", MmjsonError::RootNotObject{}});
  // Io and Utf8 put the path before the cause, since those causes know nothing of the file. Pdb,
  // Cif, Mmcif, Mmjson and ChemComp pass the inner message on as it is. The Pdb row compares with
  // without_line.message(), so it checks the passing on and leaves the wording to the checks
  // above.
  expect_cases<BioReadError>(
      "BioReadError",
      {
          {BioReadError::Io{"/data/1abc.pdb", read_denied}, "Io", "/data/1abc.pdb: Permission denied"},
          {BioReadError::Utf8{"/data/1abc.pdb", Utf8Error::InvalidSequence{10, 1}}, "Utf8",
           "/data/1abc.pdb: coordinate text is not UTF-8: invalid utf-8 sequence of 1 bytes from "
           "index 10"},
          {BioReadError::Pdb{without_line}, "Pdb", without_line.message()},
          {BioReadError::Cif{cif_read_error("unterminated loop", 4, 2, 88, "1abc.cif")}, "Cif",
           "1abc.cif:4:2: unterminated loop"},
          {BioReadError::Mmcif{BioMmcifReadError(BioMmcifReadError::CoordinateBlock{
               MmcifStage::CoordinateBlockSelection, MmcifCoordinateBlockError::EmptyDocument{"1abc.cif"}})},
           "Mmcif", "mmCIF coordinate block selection failed: coordinate mmCIF document has no first block: 1abc.cif"},
          {BioReadError::Mmjson{mmjson}, "Mmjson", "x.json: not mmJSON - the root is not of type object"},
          {BioReadError::ChemComp{ChemCompReadError(ChemCompReadError::NotChemComp{})}, "ChemComp",
           "Not a chem_comp format."},
          {BioReadError::WrongFormat{"x.cif", CoordinateFileFormat::Pdb}, "WrongFormat",
           "wrong format of coordinate file x.cif: Pdb"},
          {BioReadError::UnknownFileFormat{"structure.xyz2"}, "UnknownFileFormat",
           "Unknown format of structure.xyz2."},
      });
  // A sample of stages whose display text can't be had by just splitting the enumerator's name:
  // the acronyms stay in capitals while ordinary words are lower case.
  const std::vector<std::pair<MmcifStage, std::string_view>> stages = {
      {MmcifStage::CifDocument, "CIF document"},
      {MmcifStage::OrigxTransform, "ORIGX transform"},
      {MmcifStage::SiftsUnpMapping, "SIFTS UNP mapping"},
      {MmcifStage::BioStructureValidation, "BIO structure validation"}};
  for (const auto& [stage, text] : stages) EXPECT_EQ(name(stage), text);
  // File formats, unlike the stages, are shown exactly as the enumerator is spelled.
  EXPECT_EQ(name(CoordinateFileFormat::ChemComp), "ChemComp");
}

// The mmCIF reader's error: the stage's display text, then the cause,
// which is the source, through every cause type the reader's stages raise.
TEST(BioErrors, MmcifReadMessagesNameTheStageAndCause) {
  // A failed value conversion, which prints as "cif-value:1:1: not an integer: x". The tables
  // below wrap it to show which variants add words before it.
  const CifReadError lookup(CifErrorKind::InvalidValue, "cif-value", 1, 1, "not an integer: x");
  // Two wrappers deep: the missing field is held by an identity error, which is held by the
  // atom-site error. The message names both tags that could have supplied the value.
  const MmcifAtomSiteError no_comp{
      MmcifAtomSiteError::IdentityField{MissingAtomSiteIdentityField(AtomSiteIdentityField::CompId)}};
  const BioMmcifReadError atoms{BioMmcifReadError::AtomSite{MmcifStage::AtomSites, no_comp}};
  EXPECT_EQ(atoms.message(), "mmCIF atom sites failed: Neither _atom_site.label_comp_id nor auth_comp_id found");
  // The stage can be asked for without knowing which variant is held. It is checked here on an
  // AtomSite error and below on a CoordinateBlock error.
  EXPECT_EQ(stage_of(atoms), MmcifStage::AtomSites);
  ASSERT_NE(atoms.source(), nullptr);
  // The source is the direct cause, the atom-site error, and not the identity error nested inside
  // it.
  EXPECT_EQ(atoms.source()->type_name(), "MmcifAtomSiteError");
  // The name "<string>" takes the place of a path and is printed as given at the end of the
  // message.
  const BioMmcifReadError empty{BioMmcifReadError::CoordinateBlock{
      MmcifStage::CoordinateBlockSelection, MmcifCoordinateBlockError::EmptyDocument{"<string>"}}};
  EXPECT_EQ(empty.message(),
            "mmCIF coordinate block selection failed: coordinate mmCIF document has no first block: <string>");
  EXPECT_EQ(stage_of(empty), MmcifStage::CoordinateBlockSelection);
  // Row 7 of a table with 5 rows: the first number is the row asked for, the second the number of
  // rows there are, and the message keeps that order.
  const BioMmcifReadError grouping{
      BioMmcifReadError::RowOutOfBounds{MmcifStage::BioHierarchyMaterialization, MmcifAtomSiteRowOutOfBounds(7, 5)}};
  EXPECT_EQ(grouping.message(),
            "mmCIF BIO hierarchy materialization failed: atom-site grouping references row 7 but only 5 rows "
            "were parsed");

  // The number is that of the offending block and shows up as "#2". The message spans two lines,
  // so the line break is part of what is compared.
  expect_cases<MmcifCoordinateBlockError>(
      "MmcifCoordinateBlockError",
      {{MmcifCoordinateBlockError::LaterCoordinateBlock{"two.cif", 2}, "LaterCoordinateBlock",
        "2+ blocks are ok if only the first one has coordinates;\n_atom_site in block #2: two.cif"}});
  // Cif and Bio hand on the cause's message unchanged. Only the invariant variant, which has no
  // cause of its own, adds a prefix.
  expect_cases<MmcifCrystalStagingError>(
      "MmcifCrystalStagingError",
      {{MmcifCrystalStagingError::Cif{lookup}, "Cif", "cif-value:1:1: not an integer: x"},
       {MmcifCrystalStagingError::Bio{short_chains}, "Bio", short_chains.message()},
       {MmcifCrystalStagingError::StagingInvariant{"cell twice"}, "StagingInvariant",
        "internal mmCIF crystal staging invariant failed: cell twice"}});
  // Text taken from the input is printed in quotes with inner quotes escaped: the three characters
  // 9"9 come out as "9\"9". The sequence error is passed on without quotes or prefix.
  expect_cases<MmcifTlsError>(
      "MmcifTlsError",
      {{MmcifTlsError::SequenceId{SequenceIdError::InconsistentInsertionCode{"12A"}}, "SequenceId",
        "Inconsistent insertion code in 12A"},
       {MmcifTlsError::NumericIdOutsideSourceDefinedRange{"9\"9"}, "NumericIdOutsideSourceDefinedRange",
        "TLS group ID is outside the source-defined signed-int range: \"9\\\"9\""},
       {MmcifTlsError::SelectionChainNotRepresentable{"ABCDE"}, "SelectionChainNotRepresentable",
        "TLS selection chain is outside the approved BIO identifier representation: \"ABCDE\""}});
  // The model and label sequence numbers wrap the same lookup failure as AtomScalar does, but they
  // say which number was bad, whereas AtomScalar passes the cause through bare.
  expect_cases<MmcifAtomSiteError>(
      "MmcifAtomSiteError",
      {{MmcifAtomSiteError::AtomNameNotRepresentable{"CALPHA"}, "AtomNameNotRepresentable",
        "atom name is outside the approved BIO representation: \"CALPHA\""},
       {MmcifAtomSiteError::ModelNumber{lookup}, "ModelNumber",
        "invalid atom-site model number: cif-value:1:1: not an integer: x"},
       {MmcifAtomSiteError::LabelSequenceNumber{lookup}, "LabelSequenceNumber",
        "invalid atom-site label sequence number: cif-value:1:1: not an integer: x"},
       {MmcifAtomSiteError::AtomScalar{AtomSiteScalarError::CifInteger{lookup}}, "AtomScalar",
        "cif-value:1:1: not an integer: x"},
       {MmcifAtomSiteError::ResidueSourceIdsNotRepresentable{}, "ResidueSourceIdsNotRepresentable",
        "mmCIF residue source identifiers are not representable"},
       {MmcifAtomSiteError::MissingActiveModel{3}, "MissingActiveModel",
        "atom-site row 3 did not select a source model"}});
  // Bytes print as two lower-case hex digits, so decimal 233 becomes 0xe9 (14 * 16 + 9). Widths
  // print in decimal.
  expect_cases<ResidueSourceIdError>(
      "ResidueSourceIdError",
      {{ResidueSourceIdError::ResidueNameNotAscii{233}, "ResidueNameNotAscii",
        "residue name contains non-ASCII byte 0xe9"},
       {ResidueSourceIdError::SegmentNotAscii{0x7f}, "SegmentNotAscii", "residue segment contains non-ASCII byte 0x7f"},
       {ResidueSourceIdError::ResidueNameTooWide{6}, "ResidueNameTooWide",
        "residue name width 6 exceeds the BIO representation"},
       {ResidueSourceIdError::SequenceIdNotRepresentable{}, "SequenceIdNotRepresentable",
        "PDB residue sequence identifier is not representable"}});
  // The sequence variant explains what was being restored before giving the decoding fault. The
  // residue variant relies on its cause to say enough.
  expect_cases<MmcifCcdRestorationError>(
      "MmcifCcdRestorationError",
      {{MmcifCcdRestorationError::SequenceUtf8{Utf8Error::Incomplete{4}}, "SequenceUtf8",
        "restored entity sequence is not UTF-8: incomplete utf-8 byte sequence from index 4"},
       {MmcifCcdRestorationError::Residue{ResidueSourceIdError::SegmentTooWide{5}}, "Residue",
        "residue segment width 5 exceeds the BIO representation"}});
}

// Goes from chemistry, through postprocessing, to the two writers. The errors of the first table
// are themselves causes in the second.
TEST(BioErrors, PdbChemistryAndWriterMessages) {
  // Every variant here puts the failed operation before the cause, because the same causes can
  // come up in other steps. The Coordinates row takes the cause's text from a CoordinateBlockError
  // built from the same value, so it pins only the prefix. The self-loop cause is bond 2 joining
  // atom 1 to itself.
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
  // In contrast to the table above, all these variants pass the cause on unchanged: the same
  // self-loop and valence failures appear here without a prefix. Sanitize bits print as eight hex
  // digits, so 0x1000 reads 0x00001000. The hydrogen row has id 9 against 4 atoms, where the valid
  // ids would be 0 to 3.
  expect_cases<PdbPostprocessError>(
      "PdbPostprocessError",
      {
          {PdbPostprocessError::Structure{short_chains}, "Structure", std::string(short_chains_text)},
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
  // The serial cases sit at the edge of a signed 32-bit integer. 2147483647 is the largest value,
  // so adding one can't be represented, and 2147483000 leaves room for an offset of at most 647. A
  // chain name's length is given in bytes, ahead of the name itself.
  expect_cases<BioPdbWriteError>(
      "BioPdbWriteError",
      {
          {BioPdbWriteError::InvalidStructure{short_chains}, "InvalidStructure",
           "invalid structure: " + std::string(short_chains_text)},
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
          {BioPdbWriteError::Io{"/tmp/out.pdb", read_denied}, "Io",
           "failed to write /tmp/out.pdb: Permission denied"},
      });
  expect_cases<BioMmcifWriteError>(
      "BioMmcifWriteError",
      {
          {BioMmcifWriteError::Structure{short_chains}, "Structure",
           "BIO structure invalid for mmCIF writing: " + std::string(short_chains_text)},
          {BioMmcifWriteError::Cif{CifReadError(CifErrorKind::InvalidLoop, "cif", 0, 0,
                                                "add_row(): wrong row length.")},
           "Cif", "mmCIF document error: cif:0:0: add_row(): wrong row length."},
          {BioMmcifWriteError::InvalidText{"entity description"}, "InvalidText",
           "invalid UTF-8 in entity description"},
          {BioMmcifWriteError::Io{read_denied}, "Io", "mmCIF IO error: Permission denied"},
          {BioMmcifWriteError::FileWrite{"/tmp/out.cif", read_denied}, "FileWrite",
           "failed to write mmCIF file /tmp/out.cif: Permission denied"},
      });
}

// A syntax error holds the whole selection, an optional detail and a byte offset. Offset 0 prints
// no "near" part. Otherwise up to 8 bytes from the offset are quoted: offset 4 of "/1/A!" leaves
// just "!", and offset 2 of "//A//CA[Xx]extra" gives "A//CA[Xx". In the row with the accented
// letter, seven letters and the first of its two bytes fill the window, so that half character is
// replaced. The full selection at the end stays uncut.
TEST(BioErrors, SelectionParseMessages) {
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
