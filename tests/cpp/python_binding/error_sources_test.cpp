/*
 * Checks which inner error wrapped_error_source selects for the reader, writer and post-processing
 * errors of the binding. Every outer error is built as a local, a table pairs its address with the
 * message expected from the inner one, and a single loop compares them. Kinds that carry another
 * error must yield it, while kinds that hold only paths, numbers or text must yield null. An error
 * type without such kinds is tried last and must give the source it was constructed with.
 */
#include "python/src/exceptions/error_sources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex::py {
namespace {

using errors::BioMmcifWriteError;
using errors::BioPdbWriteError;
using errors::BioReadError;
using tarvex::TextError;
using errors::IoError;

IoError io(const char* message) { return IoError(IoError::Record{message, 2}); }
TextError foreign(const char* message) { return TextError("Inner", "Inner", message); }

struct Case {
  std::string name;
  // Not owned: it points at a local of the test, which has to stay alive until the loop over the
  // table has finished.
  const tarvex::Error* outer;
  const char* expected;  // the message of the selected inner error, or null for none
};

TEST(ErrorSources, SelectTheWrappedErrorOfEachKind) {
  const BioReadError read_io(BioReadError::Io{"in.pdb", io("no such file")});
  const BioReadError read_cif(
      BioReadError::Cif{errors::CifReadError(errors::CifErrorKind::Syntax, "in.cif", 3, 1, "bad loop")});
  // A transparent kind yields the error it carries, not that error's own source.
  const BioReadError read_mmjson(BioReadError::Mmjson{
      errors::MmjsonReadError(errors::MmjsonReadError::Structure{"in.json", errors::MmjsonError::RootNotObject{}})});
  // The format recorded here is plain data and not an error, so this kind has no source although
  // it carries more than a path.
  const BioReadError read_wrong(
      BioReadError::WrongFormat{"in.xyz", errors::CoordinateFileFormat::Pdb});
  const BioReadError read_unknown(BioReadError::UnknownFileFormat{"in.xyz"});
  const BioPdbWriteError pdb_structure(
      BioPdbWriteError::InvalidStructure{errors::BioStructureError::AtomNotFound{}});
  const BioPdbWriteError pdb_io(BioPdbWriteError::Io{"out.pdb", io("disk full")});
  const BioPdbWriteError pdb_chain(BioPdbWriteError::ChainNameTooLong{5, "ABCDE"});
  const BioPdbWriteError pdb_serial(BioPdbWriteError::NegativeSerial{-1});
  // A zero line and column are still printed, which gives the "cif:0:0: " prefix in the table.
  const BioMmcifWriteError cif_document(BioMmcifWriteError::Cif{
      errors::CifReadError(errors::CifErrorKind::InvalidLoop, "cif", 0, 0, "add_row(): wrong row length.")});
  const BioMmcifWriteError cif_io(BioMmcifWriteError::Io{io("closed")});
  const BioMmcifWriteError cif_file(BioMmcifWriteError::FileWrite{"out.cif", io("denied")});
  const BioMmcifWriteError cif_text(BioMmcifWriteError::InvalidText{"label"});
  // The inner error is held as an AnyError, so the lookup has to work for an error type from
  // outside the errors namespace too.
  const errors::Mol2PostError mol2(
      errors::Mol2PostError::Record{"sanitize", errors::AnyError(foreign("valence"))});

  const std::vector<Case> cases = {
      {"read Io", &read_io, "no such file"},     {"read Cif", &read_cif, "in.cif:3:1: bad loop"},
      {"read Mmjson", &read_mmjson, "in.json: not mmJSON - the root is not of type object"}, {"read WrongFormat", &read_wrong, nullptr},
      {"read Unknown", &read_unknown, nullptr},  {"pdb structure", &pdb_structure, "AtomNotFound"},
      {"pdb Io", &pdb_io, "disk full"},          {"pdb chain", &pdb_chain, nullptr},
      {"pdb serial", &pdb_serial, nullptr},      {"mmcif Cif", &cif_document, "cif:0:0: add_row(): wrong row length."},
      {"mmcif Io", &cif_io, "closed"},           {"mmcif FileWrite", &cif_file, "denied"},
      {"mmcif InvalidText", &cif_text, nullptr}, {"mol2 post", &mol2, "valence"},
  };
  for (const Case& c : cases) {
    const tarvex::Error* source = wrapped_error_source(*c.outer);
    if (c.expected == nullptr) {
      EXPECT_EQ(source, nullptr) << c.name;
    } else {
      // ASSERT leaves the test at this point, so a null source is reported instead of being
      // dereferenced on the next line.
      ASSERT_NE(source, nullptr) << c.name;
      EXPECT_EQ(source->message(), c.expected) << c.name;
    }
  }
  // Other types keep their own source.
  const TextError plain("Outer", "Outer", "outer", errors::AnyError(io("inner")));
  // The fourth constructor argument is the source, and it is returned as it stands.
  ASSERT_NE(wrapped_error_source(plain), nullptr);
  EXPECT_EQ(wrapped_error_source(plain)->message(), "inner");
}

}  // namespace
}  // namespace tarvex::py
