/*
 * Holds two constant tables for alignment: the rows that register its exception and classes in the
 * Python module, and the rows that turn its library errors into Python exceptions. Each table
 * leaves through one accessor function and has static storage, so it stays valid for the whole
 * run.
 */
#include "python/src/align/align_registration.hpp"

#include "python/src/align/align_binding.hpp"

namespace tarvex::py {
namespace {

// A class row carries the address of a cell accessor, not a cell, which lets the table be a
// compile-time constant.
constexpr RegistrationItem kAlignmentRows[] = {
    exception_item("AlignmentError"),
    class_item("AlignmentAtomMap", &alignment_atom_map_cell),
    class_item("AlignmentParameters", &alignment_parameters_cell),
    class_item("BestAlignmentParameters", &best_alignment_parameters_cell),
    class_item("AllConformerRmsdParameters", &all_conformer_rmsd_parameters_cell),
    class_item("CoordinateRmsdParameters", &coordinate_rmsd_parameters_cell),
    class_item("ConformerAlignmentParameters", &conformer_alignment_parameters_cell),
    class_item("AlignmentTransform", &alignment_transform_cell),
    class_item("AlignmentResult", &alignment_result_cell),
    class_item("ConformerRmsd", &conformer_rmsd_cell),
    class_item("ConformerAlignmentReport", &conformer_alignment_report_cell),
};

}  // namespace

RegistrationRows alignment_rows() { return kAlignmentRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// The second string lists attribute names separated by spaces, so WeightCountMismatch sets two
// attributes, map_len and weight_len.
constexpr VariantRule kAlignment[] = {
    {"ConformerNotFound", "id"},
    {"ProbeAtomOutOfRange", "index atom_count"},
    {"ReferenceAtomOutOfRange", "index atom_count"},
    {"WeightCountMismatch", "map_len weight_len"},
    {"NonPositiveWeight", "index"},
    {"TerminalGroupSymmetrization", "message"},
    {"NumericalPrecondition", "message"},
};

// One row can serve several library types: GeometryTransformError and TransformError share the
// first, which has an empty domain and no variant rules.
constexpr ConverterSpec kAlignExceptionRows[] = {
    {"GeometryTransformError TransformError", "TransformError", "", kMessageAndCause, true,
     kNoRules},
    {"AlignmentError", "AlignmentError", "alignment", kCauseLast, false, kAlignment},
};

}  // namespace

ConverterRows align_exception_rows() { return kAlignExceptionRows; }

}  // namespace tarvex::py
