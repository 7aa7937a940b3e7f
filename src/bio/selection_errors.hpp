// Errors of the selection language of biomolecular structures.
//
// Part of the vocabulary that "bio/bio_errors.hpp" gathers; include this
// header for these types alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "bio/structure_errors.hpp"
#include "errors/error_type.hpp"

namespace tarvex::errors {

// A selection-language text that does not parse.
class SelectionParseError final : public Error {
 public:
  // "Invalid selection syntax", the optional info text, then (when the
  // position is not 0) ` near "<at most 8 bytes from the position>"`, then
  // ": " and the whole text.
  struct Syntax {
    static constexpr std::string_view variant_name = "Syntax";
    static constexpr std::string_view message_template = "";
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "source";
    static constexpr std::array<std::string_view, 3> field_names{"text", "info", "position"};
    std::string text;
    std::optional<std::string> info;
    std::uint64_t position = 0;
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(text, info, position);
    }
    void write_message(std::string& out) const;
  };
  // A model or residue number outside the signed 32-bit range, as written.
  TARVEX_ERROR_VARIANT(SequenceNumberRange,
                       "CID sequence number out of representable range: {number}",
                       (std::string, number));
  using Variant = std::variant<Syntax, SequenceNumberRange>;
  TARVEX_ERROR_TYPE(SelectionParseError);
};

// A structure that a selection cannot be matched against: rows without the
// source identity the selection names them by.
class SelectionMatchError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(ModelWithoutNumber,
                       "bio selection match failed: model row has no source model number");
  TARVEX_ERROR_VARIANT(ChainWithoutIdentity,
                       "bio selection match failed: chain row has no source chain identity");
  using Variant = std::variant<ModelWithoutNumber, ChainWithoutIdentity>;
  TARVEX_ERROR_TYPE(SelectionMatchError);
};

// A selection copy that could not be made.
class BioSelectionCopyError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Structure, "selection copy failed: {0}", Box<BioStructureError>);
  TARVEX_ERROR_VARIANT(ModelWithoutNumber,
                       "selection copy failed: model row has no source model number");
  TARVEX_ERROR_VARIANT(ChainWithoutIdentity,
                       "selection copy failed: chain row has no source chain identity");
  using Variant = std::variant<Structure, ModelWithoutNumber, ChainWithoutIdentity>;
  TARVEX_ERROR_TYPE(BioSelectionCopyError);
};

// An operation on a structure from the scripting layer that failed: its
// tables, its protein view or a selection copy. Each kind reads as the
// error it holds.
class StructureOperationError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Structure, "{0}", Box<BioStructureError>);
  TARVEX_ERROR_WRAP(Protein, "{0}", Box<ProteinProjectionError>);
  TARVEX_ERROR_WRAP(Selection, "{0}", Box<BioSelectionCopyError>);
  using Variant = std::variant<Structure, Protein, Selection>;
  TARVEX_ERROR_TYPE(StructureOperationError);
};

}  // namespace tarvex::errors
