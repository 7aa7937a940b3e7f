/*
 * Lists, as constant tables, the Python classes and exceptions this folder registers and the
 * Python exception each of its library errors becomes. Small accessors outside the anonymous
 * namespaces hand the tables out, one per registration step plus one for the exception table.
 * Nothing is registered or converted here: the tables only describe the work for the code that
 * reads them.
 */
#include "python/src/molfile/molfile_registration.hpp"

#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/molfile/sdf_binding.hpp"

namespace tarvex::py {
namespace {

// Class rows hold the address of a cell function, not a cell, so the table stays a compile-time
// constant and no cell is made by building it.
constexpr RegistrationItem kSdfReadRows[] = {
    enum_like_class(EnumLike::CoordinateDimension),
    enum_like_class(EnumLike::SdfCoordinateMode),
    class_item("SdfReadParams", &sdf_read_params_cell),
};

constexpr RegistrationItem kSdfRecordRows[] = {
    class_item("SdfRecord", &sdf_record_cell),
    exception_item("SdfError"),
};

constexpr RegistrationItem kSdfRecordMetadataRows[] = {
    class_item("SdfRecordMetadata", &sdf_record_metadata_cell),
};

// SdfReaderBatchIterator serves two classes: SdfReader.batches and SdfRecordStream.batches both
// create it.
constexpr RegistrationItem kSdfDatasetRows[] = {
    class_item("SdfDataset", &sdf_dataset_cell),
    class_item("SdfDatasetIterator", &sdf_dataset_iterator_cell),
    class_item("SdfBatchIterator", &sdf_batch_iterator_cell),
    class_item("SdfReader", &sdf_reader_cell),
    class_item("SdfReaderBatchIterator", &sdf_reader_batch_iterator_cell),
};

constexpr RegistrationItem kMolfileIoRows[] = {
    exception_item("MolecularIoError"),
    class_item("XyzWriteParams", &xyz_write_params_cell),
    enum_like_class(EnumLike::Mol2Type),
    class_item("Mol2ReadParams", &mol2_read_params_cell),
    enum_like_class(EnumLike::SdfFormat),
    class_item("MolCoordinateSelection", &mol_coordinate_selection_cell),
    class_item("MolBlockWriteParams", &mol_block_write_params_cell),
};

constexpr RegistrationItem kSdfRecordStreamRows[] = {
    class_item("SdfRecordStream", &sdf_record_stream_cell),
};

}  // namespace

// The tables have static storage, so what these accessors return may refer to them for the life of
// the process.
RegistrationRows sdf_read_rows() { return kSdfReadRows; }
RegistrationRows sdf_record_rows() { return kSdfRecordRows; }
RegistrationRows sdf_record_metadata_rows() { return kSdfRecordMetadataRows; }
RegistrationRows sdf_dataset_rows() { return kSdfDatasetRows; }
RegistrationRows molfile_io_rows() { return kMolfileIoRows; }
RegistrationRows sdf_record_stream_rows() { return kSdfRecordStreamRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Names the two values of the WrongGraphKind variant; sdf_record_molecule fills them with
// "molecule" and "query_graph" when a record holds a query graph.
constexpr VariantRule kSdf[] = {
    {"WrongGraphKind", "expected actual"},
};

// The first string may list several library error names separated by a space: MolfileReadError and
// SdfReadError both become SdfReadError.
constexpr ConverterSpec kMolfileExceptionRows[] = {
    {"MolfileReadError SdfReadError", "SdfReadError", "", kMessageAndCause, true, kNoRules},
    {"Mol2ReadError", "Mol2ReadError", "", kMessageAndCause, true, kNoRules},
    {"Mol2PostError", "Mol2PostError", "", kMessageAndCause, true, kNoRules},
    {"XyzReadError", "XyzReadError", "", kMessageAndCause, true, kNoRules},
    {"XyzWriteError", "XyzWriteError", "", kMessageAndCause, true, kNoRules},
    {"MolWriteError", "MolWriteError", "", kMessageAndCause, true, kNoRules},
    {"SdfError SdfFileError", "SdfError", "io", kSharedFirst, false, kSdf},
    {"MolecularFileError MolecularIoError", "MolecularIoError", "io", kSharedFirst, false, kNoRules,
     &convert::make_molecular_io_error},
};

}  // namespace

ConverterRows molfile_exception_rows() { return kMolfileExceptionRows; }

}  // namespace tarvex::py
