// The error of the biomolecular structure value: building and validating its
// tables, the crystal cell and the source-identifier lookups. Readers, the
// selection copy and the protein view wrap it in their own errors.
//
// Its message is its structural form: the kind's name, then its fields as
// "name: value" inside " { ... }" (texts quoted), e.g.
// NonContiguousSpan { table: "models->chains", expected_start: 2, actual_start: 3 }.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "errors/error_type.hpp"

namespace tarvex::errors {

// A new kind needs both its declaration and an entry in `Variant`. In the templates, doubled
// braces print as single ones and `:?` puts a text in quotes.
class BioStructureError final : public Error {
 public:
  // Held in 64 bits, wider than the 32-bit row ids, so a value past 4294967295 still prints whole.
  TARVEX_ERROR_VARIANT(RowIndexTooLarge, "RowIndexTooLarge {{ value: {value} }}",
                       (std::uint64_t, value));
  // Carries the two parts, not their sum, which may not fit a row id: start 4294967295 with len 2
  // ends at 4294967297.
  TARVEX_ERROR_VARIANT(RowSpanOverflow, "RowSpanOverflow {{ start: {start}, len: {len} }}",
                       (std::uint32_t, start), (std::uint32_t, len));
  // Spans are half-open: start 3, len 2 covers rows 3 and 4, so it fits a table of 5 rows but not
  // one of 4.
  TARVEX_ERROR_VARIANT(RowSpanOutOfBounds,
                       "RowSpanOutOfBounds {{ start: {start}, len: {len}, table_len: {table_len} }}",
                       (std::uint32_t, start), (std::uint32_t, len), (std::uint64_t, table_len));
  TARVEX_ERROR_VARIANT(TableTooLarge, "TableTooLarge {{ table: {table:?}, len: {len} }}",
                       (std::string, table), (std::uint64_t, len));
  // Covers gaps and overlaps alike: after a span of rows 0 and 1 the next must start at 2;
  // starting at 3 would leave row 2 without an owner, starting at 1 would give row 1 two.
  TARVEX_ERROR_VARIANT(NonContiguousSpan,
                       "NonContiguousSpan {{ table: {table:?}, expected_start: {expected_start}, "
                       "actual_start: {actual_start} }}",
                       (std::string, table), (std::uint32_t, expected_start),
                       (std::uint32_t, actual_start));
  // Contiguous spans can still stop short of the table's end: {0, 2} then {2, 3} cover 5 rows, so
  // a table of 6 has a last row that no parent owns.
  TARVEX_ERROR_VARIANT(IncompleteCoverage,
                       "IncompleteCoverage {{ table: {table:?}, covered: {covered}, "
                       "table_len: {table_len} }}",
                       (std::string, table), (std::uint32_t, covered), (std::uint64_t, table_len));
  // Ownership is stored twice, as the parent's span and as the child's parent id, so each can be
  // in range while the two disagree.
  TARVEX_ERROR_VARIANT(ParentMismatch, "ParentMismatch {{ table: {table:?}, index: {index} }}",
                       (std::string, table), (std::uint32_t, index));
  TARVEX_ERROR_VARIANT(RowReferenceOutOfBounds,
                       "RowReferenceOutOfBounds {{ table: {table:?}, index: {index}, "
                       "table_len: {table_len} }}",
                       (std::string, table), (std::uint32_t, index), (std::uint64_t, table_len));
  // Positions have no atom id of their own and pair with atom rows by index, so the counts must be
  // equal.
  TARVEX_ERROR_VARIANT(CoordinateCountMismatch,
                       "CoordinateCountMismatch {{ atom_count: {atom_count}, "
                       "coordinate_count: {coordinate_count} }}",
                       (std::uint64_t, atom_count), (std::uint64_t, coordinate_count));
  // The id is a plain integer; the `BioEntityId(...)` around it exists only in the message, as in
  // `BioEntityId(3)`.
  TARVEX_ERROR_VARIANT(EntitySubchainMismatch,
                       "EntitySubchainMismatch {{ entity_id: BioEntityId({entity_id}), "
                       "subchain: {subchain:?} }}",
                       (std::uint32_t, entity_id), (std::string, subchain));
  TARVEX_ERROR_VARIANT(EmptyResidueSpan, "EmptyResidueSpan {{ operation: {operation:?} }}",
                       (std::string, operation));
  // With no fields, the message is the bare name, without braces.
  TARVEX_ERROR_VARIANT(ImpossibleCrystalAngle, "ImpossibleCrystalAngle");
  TARVEX_ERROR_VARIANT(AtomNotFound, "AtomNotFound");
  using Variant = std::variant<RowIndexTooLarge, RowSpanOverflow, RowSpanOutOfBounds,
                               TableTooLarge, NonContiguousSpan, IncompleteCoverage,
                               ParentMismatch, RowReferenceOutOfBounds, CoordinateCountMismatch,
                               EntitySubchainMismatch, EmptyResidueSpan, ImpossibleCrystalAngle,
                               AtomNotFound>;
  TARVEX_ERROR_TYPE(BioStructureError);
};

// A structure that could not be projected to its protein part.
class ProteinProjectionError final : public Error {
 public:
  // Keeps the structure error itself, whose message follows the prefix, as in "protein projection
  // failed: AtomNotFound".
  TARVEX_ERROR_WRAP(Structure, "protein projection failed: {0}", Box<BioStructureError>);
  TARVEX_ERROR_WRAP(MissingEntityMapping, "protein projection lost source entity row {0}",
                    std::uint32_t);
  TARVEX_ERROR_WRAP(NonAminoAcidResidue, "protein contains non-amino-acid residue at row {0}",
                    std::uint64_t);
  using Variant = std::variant<Structure, MissingEntityMapping, NonAminoAcidResidue>;
  TARVEX_ERROR_TYPE(ProteinProjectionError);
};

}  // namespace tarvex::errors
