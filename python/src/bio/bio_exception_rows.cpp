// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/bio/bio_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Declares, as constant data, how the library errors of this folder turn into Python exceptions.
// The rows of kBioExceptionRows tie error type names to an exception class and a domain, and
// either point at a variant table such as this one, name a maker function, or pass kNoRules alone.
// Callers reach the rows through bio_exception_rows(). In a variant table the second string lists
// attribute names separated by spaces, so RowSpanOutOfBounds carries three: start, len and
// table_len.
constexpr VariantRule kBioStructure[] = {
    {"RowIndexTooLarge", "value"},
    {"RowSpanOverflow", "start len"},
    {"RowSpanOutOfBounds", "start len table_len"},
    {"TableTooLarge", "table len"},
    {"NonContiguousSpan", "table expected_start actual_start"},
    {"IncompleteCoverage", "table covered table_len"},
    {"ParentMismatch", "table index"},
    {"RowReferenceOutOfBounds", "table index table_len"},
    {"CoordinateCountMismatch", "atom_count coordinate_count"},
    {"EntitySubchainMismatch", "entity_id subchain"},
    {"EmptyResidueSpan", "operation"},
};

// These variants only wrap another error, so the attribute list is empty and the cause rule
// kDirect is the one thing each entry adds.
constexpr VariantRule kProteinRead[] = {
    {"Structure", "", kDirect},
    {"Pdb", "", kDirect},
    {"Mmcif", "", kDirect},
};

constexpr VariantRule kBioOperation[] = {
    {"Structure", "", kDirect},
    {"Protein", "", kDirect},
    {"Selection", "", kDirect},
};

// Where the first string holds two names, the second repeats the exception class. Rows with the
// domain "bio" use kAttributesFirst or kSharedFirst; the kMessageAndCause rows leave the domain
// empty and have no variant rules. Both writer errors share make_bio_write_error, so a change
// there affects PDB and mmCIF output alike.
constexpr ConverterSpec kBioExceptionRows[] = {
    {"StructureTableError BioStructureError", "BioStructureError", "bio", kAttributesFirst, true,
     kBioStructure},
    {"BioSelectionMatchError", "BioSelectionMatchError", "", kMessageAndCause, true, kNoRules},
    {"BioSelectionCopyError", "BioSelectionCopyError", "", kMessageAndCause, true, kNoRules},
    {"BioSelectionCopyCause", "BioSelectionCopyCause", "", kMessageAndCause, true, kNoRules},
    {"BioRowTraverseError", "BioRowTraverseError", "", kMessageAndCause, true, kNoRules},
    {"BioRowModelError", "BioRowModelError", "", kMessageAndCause, true, kNoRules},
    {"BioRowChainError", "BioRowChainError", "", kMessageAndCause, true, kNoRules},
    {"ResidueSequenceError", "ResidueSequenceError", "", kMessageAndCause, true, kNoRules},
    {"ProteinProjectionError", "ProteinProjectionError", "", kMessageAndCause, true, kNoRules},
    {"StructureFileError BioReadError", "BioReadError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_read_error},
    {"PdbReadError BioPdbReadError", "BioPdbReadError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_pdb_read_error},
    {"MmcifReadError BioMmcifReadError", "BioMmcifReadError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_mmcif_read_error},
    {"ProteinReadError", "ProteinReadError", "bio", kSharedFirst, false, kProteinRead},
    {"MmcifWriteError BioMmcifWriteError", "BioMmcifWriteError", "bio", kSharedFirst, false,
     kNoRules, &convert::make_bio_write_error},
    {"PdbWriteError BioPdbWriteError", "BioPdbWriteError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_write_error},
    {"StructureToMoleculeError BioMoleculeError", "BioMoleculeError", "bio", kSharedFirst, false,
     kNoRules, &convert::make_bio_molecule_error},
    {"StructureOperationError BioOperationError", "BioOperationError", "bio", kSharedFirst, false,
     kBioOperation},
};

}  // namespace

// The table has static storage, so a result that refers to its rows stays valid after the call.
ConverterRows bio_exception_rows() { return kBioExceptionRows; }

}  // namespace tarvex::py
