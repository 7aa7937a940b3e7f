// Errors of the later readers of structure files: the mmJSON reader (a JSON
// syntax fault, or well-formed JSON that is no mmJSON, or a key or cell with
// no CIF text), the chemical-component reader, and the category readers of
// the mmCIF structure reader that own their error types (helices, sheets,
// connections, assemblies with their operator expressions, SIFTS
// cross-references).
//
// Part of the vocabulary that "bio/bio_errors.hpp" gathers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "bio/json_scanner.hpp"
#include "bio/mmcif_errors.hpp"
#include "bio/structure_errors.hpp"
#include "bio/structure_file_errors.hpp"
#include "errors/error_type.hpp"

namespace tarvex::bio {
// A JSON syntax fault shows its message inside the mmJSON reader's error.
void write_error_display(std::string& out, const JsonError& error);
void write_error_debug(std::string& out, const JsonError& error);
std::string error_field_value(const JsonError& error);
}  // namespace tarvex::bio

namespace tarvex::errors {

// The JSON types a cell or key can hold where CIF text is wanted; they
// print as "<null>", "<false>", "<true>", "<array>", "<object>".
enum class MmjsonValueKind : std::uint8_t { Null, False, True, Array, Object };
std::string_view name(MmjsonValueKind kind);

// A key or cell of an mmJSON document that has no CIF text.
class MmjsonTextError final : public Error {
 public:
  TARVEX_ERROR_WRAP(UnexpectedType, "Unexpected {0} as value in JSON.", MmjsonValueKind);
  TARVEX_ERROR_WRAP(InvalidArrayElement, "array element {0} has no source-defined as_string value",
                    MmjsonValueKind);
  TARVEX_ERROR_VARIANT_NO_SOURCE(MissingArrayFirstElement, "missing first mmJSON array element");
  TARVEX_ERROR_VARIANT(InvalidSpan, "invalid mmJSON byte span {start}..{end}", (std::uint64_t, start),
                       (std::uint64_t, end));
  TARVEX_ERROR_VARIANT(InvalidUtf8, "invalid UTF-8 in mmJSON value at byte {valid_up_to}",
                       (std::uint64_t, valid_up_to));
  using Variant =
      std::variant<UnexpectedType, InvalidArrayElement, MissingArrayFirstElement, InvalidSpan, InvalidUtf8>;
  TARVEX_ERROR_TYPE(MmjsonTextError);
};

// Well-formed JSON that is not an mmJSON document. Indices are 0-based
// positions of blocks, categories and columns.
class MmjsonError final : public Error {
 public:
  TARVEX_ERROR_VARIANT_NO_SOURCE(RootNotObject, "not mmJSON - the root is not of type object");
  TARVEX_ERROR_VARIANT(BlockKeyPrefix, "top-level key {block} should start with data_", (std::uint64_t, block));
  TARVEX_ERROR_VARIANT(BlockNotObject, "block {block} is not an object", (std::uint64_t, block));
  TARVEX_ERROR_VARIANT(InvalidCategory, "invalid category {category} in block {block}", (std::uint64_t, block),
                       (std::uint64_t, category));
  TARVEX_ERROR_VARIANT(ExpectedArray, "column {column}: Expected array, got {kind}", (std::uint64_t, column),
                       (std::string_view, kind));
  TARVEX_ERROR_VARIANT(ArrayLength, "column {column}: Expected array of length {expected} not {actual}",
                       (std::uint64_t, column), (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT_NO_SOURCE(RowCountOverflow, "mmJSON row count overflow");
  TARVEX_ERROR_VARIANT_NO_SOURCE(MissingArenaValue, "missing private mmJSON arena value");
  TARVEX_ERROR_TRANSPARENT(Text, Box<MmjsonTextError>);
  using Variant = std::variant<RootNotObject, BlockKeyPrefix, BlockNotObject, InvalidCategory, ExpectedArray,
                               ArrayLength, RowCountOverflow, MissingArenaValue, Text>;
  TARVEX_ERROR_TYPE(MmjsonError);
};

// The mmJSON reader's one error, naming its source: a JSON syntax fault
// ("{source_name}:{line} error: {message}") or a document that is no mmJSON
// ("{source_name}: {error}").
class MmjsonReadError final : public Error {
 public:
  struct Parse {
    static constexpr std::string_view variant_name = "Parse";
    static constexpr std::string_view message_template = "";
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "";
    static constexpr std::array<std::string_view, 2> field_names{"source_name", "error"};
    std::string source_name;
    bio::JsonError error;
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(source_name, error);
    }
    void write_message(std::string& out) const;
  };
  TARVEX_ERROR_VARIANT_SOURCE(Structure, error, "{source_name}: {error}", (std::string, source_name),
                              (Box<MmjsonError>, error));
  using Variant = std::variant<Parse, Structure>;
  TARVEX_ERROR_TYPE(MmjsonReadError);
};

// One row of a chemical component's atom table.
class ChemCompAtomError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(MissingValue, "chemcomp row {row} is missing column {column}", (std::uint64_t, row),
                       (std::uint64_t, column));
  TARVEX_ERROR_VARIANT(NameOutsideCanonicalBoundary, "chemcomp row {row} atom name is not representable: {value}",
                       (std::uint64_t, row), (std::string, value));
  TARVEX_ERROR_VARIANT(ChargeOutsideSourceDefinedRange, "chemcomp row {row} charge is not representable: {value}",
                       (std::uint64_t, row), (std::string, value));
  using Variant = std::variant<MissingValue, NameOutsideCanonicalBoundary, ChargeOutsideSourceDefinedRange>;
  TARVEX_ERROR_TYPE(ChemCompAtomError);
};

// Reading a chemical-component document as a one-residue structure.
class ChemCompReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT_NO_SOURCE(NotChemComp, "Not a chem_comp format.");
  TARVEX_ERROR_TRANSPARENT(Atom, Box<ChemCompAtomError>);
  TARVEX_ERROR_TRANSPARENT(Hierarchy, Box<BioStructureError>);
  TARVEX_ERROR_WRAP(ResidueName, "chemcomp residue name is not representable: {0}", std::string);
  using Variant = std::variant<NotChemComp, Atom, Hierarchy, ResidueName>;
  TARVEX_ERROR_TYPE(ChemCompReadError);
};

// A helix of `_struct_conf`; `endpoint` is "start" or "end".
class MmcifHelixError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(ChainNameNotRepresentable,
                                 "{endpoint} helix chain name exceeds the approved BIO representation: {value:?}",
                                 (std::string, endpoint), (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ResidueNameNotRepresentable,
                                 "{endpoint} helix residue name exceeds the approved BIO representation: {value:?}",
                                 (std::string, endpoint), (std::string, value));
  TARVEX_ERROR_VARIANT_SOURCE(SequenceId, error, "invalid {endpoint} helix sequence identifier: {error}",
                              (std::string, endpoint), (Box<SequenceIdError>, error));
  TARVEX_ERROR_WRAP(HelixClass, "invalid mmCIF helix class: {0}", Box<CifReadError>);
  TARVEX_ERROR_WRAP(HelixLength, "invalid mmCIF helix length: {0}", Box<CifReadError>);
  using Variant = std::variant<Cif, ChainNameNotRepresentable, ResidueNameNotRepresentable, SequenceId, HelixClass,
                               HelixLength>;
  TARVEX_ERROR_TYPE(MmcifHelixError);
};

// A strand end or hydrogen-bond atom of the sheet categories; `address`
// is "start", "end", "hbond_atom1" or "hbond_atom2".
class MmcifSheetError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(ChainNameNotRepresentable,
                                 "{address} sheet chain name exceeds the approved BIO representation: {value:?}",
                                 (std::string, address), (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ResidueNameNotRepresentable,
                                 "{address} sheet residue name exceeds the approved BIO representation: {value:?}",
                                 (std::string, address), (std::string, value));
  TARVEX_ERROR_VARIANT_SOURCE(SequenceId, error, "invalid {address} sheet sequence identifier: {error}",
                              (std::string, address), (Box<SequenceIdError>, error));
  using Variant = std::variant<Cif, ChainNameNotRepresentable, ResidueNameNotRepresentable, SequenceId>;
  TARVEX_ERROR_TYPE(MmcifSheetError);
};

// A connection partner resolved through the label identifiers of the
// first model.
class MmcifLabelAddressError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(LabelSequenceId, Box<CifReadError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(
      ChainNameNotRepresentable,
      "mmCIF label-resolved chain name exceeds the approved BIO representation: {value:?}", (std::string, value));
  using Variant = std::variant<LabelSequenceId, ChainNameNotRepresentable>;
  TARVEX_ERROR_TYPE(MmcifLabelAddressError);
};

// A connection of `_struct_conn`; `partner` is 1 or 2.
class MmcifStructConnError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(SequenceId, Box<SequenceIdError>);
  TARVEX_ERROR_TRANSPARENT(LabelAddress, Box<MmcifLabelAddressError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(MissingAddressIdentifiers,
                                 "_struct_conn without either _auth_ or _label_ asym_id+seq_id for partner {partner}",
                                 (std::uint64_t, partner));
  TARVEX_ERROR_VARIANT_NO_SOURCE(NoStructuralModels, "no structural models");
  TARVEX_ERROR_VARIANT_NO_SOURCE(
      ChainNameNotRepresentable,
      "_struct_conn partner {partner} chain identifier exceeds the approved BIO representation: {value:?}",
      (std::uint64_t, partner), (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(
      ResidueNameNotRepresentable,
      "_struct_conn partner {partner} residue name exceeds the approved BIO representation: {value:?}",
      (std::uint64_t, partner), (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SymmetryOperatorOutsideSourceDefinedRange,
                                 "_struct_conn symmetry operator is outside the signed 32-bit integer range: "
                                 "{value:?}",
                                 (std::string, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(
      SymmetryOperatorNotRepresentable,
      "_struct_conn symmetry operator {value} is outside the BIO reported-symmetry representation",
      (std::int32_t, value));
  using Variant = std::variant<Cif, SequenceId, LabelAddress, MissingAddressIdentifiers, NoStructuralModels,
                               ChainNameNotRepresentable, ResidueNameNotRepresentable,
                               SymmetryOperatorOutsideSourceDefinedRange, SymmetryOperatorNotRepresentable>;
  TARVEX_ERROR_TYPE(MmcifStructConnError);
};

// An assembly's operator expression ("1-60", "(1,2,5)").
class OperationExprError final : public Error {
 public:
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceUndefinedIntegerOverflow,
                                 "assembly operation range integer overflows the signed 32-bit integer");
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceUndefinedRangeIncrement,
                                 "assembly operation range reaches an undefined signed 32-bit increment");
  // Ranges multiply the operators they name: their copies are bounded.
  TARVEX_ERROR_VARIANT_NO_SOURCE(TooManyOperatorCopies,
                                 "assembly operation ranges name more than a million operator copies");
  using Variant = std::variant<SourceUndefinedIntegerOverflow, SourceUndefinedRangeIncrement, TooManyOperatorCopies>;
  TARVEX_ERROR_TYPE(OperationExprError);
};

// Biological assemblies and their operators.
class MmcifAssemblyError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(Transform, Box<MmcifCrystalStagingError>);
  TARVEX_ERROR_TRANSPARENT(OperationExpr, Box<OperationExprError>);
  using Variant = std::variant<Cif, Transform, OperationExpr>;
  TARVEX_ERROR_TYPE(MmcifAssemblyError);
};

// The residue-level UniProt cross-references of `_pdbx_sifts_xref_db`;
// texts are the raw cells.
class MmcifSiftsError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Cif, Box<CifReadError>);
  TARVEX_ERROR_WRAP(EntityNotFound, "_pdbx_sifts_xref_db: entity_id not found: {0}", std::string);
  TARVEX_ERROR_WRAP(SubchainNotFound, "_pdbx_sifts_xref_db: asym_id not found: {0}", std::string);
  TARVEX_ERROR_WRAP(SequenceNotFound, "_pdbx_sifts_xref_db: seq_id not found: {0}", std::string);
  TARVEX_ERROR_WRAP(NumberOutsideU16, "_pdbx_sifts_xref_db.unp_num: {0}", std::string);
  // An entity with more accessions than its 8-bit index can name.
  TARVEX_ERROR_WRAP(TooManyAccessions, "_pdbx_sifts_xref_db: more than 256 accessions for entity {0}", std::string);
  TARVEX_ERROR_WRAP(StagingInvariant, "internal mmCIF SIFTS staging invariant failed: {0}", std::string_view);
  using Variant = std::variant<Cif, EntityNotFound, SubchainNotFound, SequenceNotFound, NumberOutsideU16,
                               TooManyAccessions, StagingInvariant>;
  TARVEX_ERROR_TYPE(MmcifSiftsError);
};

}  // namespace tarvex::errors
