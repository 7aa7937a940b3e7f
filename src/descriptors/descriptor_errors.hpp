// The errors of the descriptors.
//
// Kernels fail with a DescriptorError naming the descriptor (its `function`
// field) and, where a lower layer failed, carrying that layer's error as its
// source. The entry points that read a molecule fail with a
// DescriptorReadError: the molecule lacks the derived state the descriptor
// needs (checked in the order valence, rings, cache), or the kernel failed
// (`Algorithm`, whose source is the DescriptorError).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::descriptors {

// A pattern of a SMARTS-defined descriptor that could not be parsed or
// matched, or a molecule that could not be prepared for matching.
class DescriptorSearchError final : public Error {
 public:
  // Each case boxes the error of the layer that failed, and {0} puts that error's own text at the
  // end of the message.
  TARVEX_ERROR_WRAP(Compile, "SMARTS compile failed: {0}", Box<smarts::SmartsParseError>);
  TARVEX_ERROR_WRAP(Match, "substructure match failed: {0}", Box<search::SubstructError>);
  TARVEX_ERROR_WRAP(Context, "prepared query context invalid: {0}",
                    Box<search::MatchTargetError>);
  using Variant = std::variant<Compile, Match, Context>;
  // A new case must also be added to the `Variant` alias above, or the error cannot hold it.
  TARVEX_ERROR_TYPE(DescriptorSearchError);
};

// One error type for the kernels, with a case per kind of failure. Most cases carry the
// descriptor's name in `function`; those that belong to a single descriptor write it into the
// message instead. Fields declared as std::string_view only borrow their text, so pass string
// literals or text that outlives the error. `cell` and `detail` are std::string, so they keep
// their own copy of text that may be gone by the time the error is read.
class DescriptorError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(TopologyEdit, "descriptor `{function}`: topology edit failed: {source}",
                       (std::string_view, function), (Box<model::TopologyEditError>, source));
  // Has no `function` field, as the message already names `qed`; `field` says which part of the
  // final state was absent.
  TARVEX_ERROR_VARIANT(MissingFinalHydrogenState,
                       "descriptor `qed`: default RemoveHs did not supply final {field}",
                       (std::string_view, field));
  // A path is always in atom form here, so `actual_rows` is present whenever
  // this is raised; it stays optional for a path of another form.
  struct InvalidConnectivityPath {
    // This case is written out by hand because its wording depends on whether `actual_rows` is
    // present, which a fixed template with placeholders cannot express.
    static constexpr std::string_view variant_name = "InvalidConnectivityPath";
    // Left empty because write_message produces the whole text.
    static constexpr std::string_view message_template = "";
    // No lower layer's error lies behind this case, so there is no `source` member, although
    // `source_field` still has a name.
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "source";
    // The names stand in the same order as the members tied in refs(), so names and values pair up
    // by position. Add, drop or move a field in both places together.
    static constexpr std::array<std::string_view, 3> field_names{"function", "actual_rows",
                                                                 "expected_rows"};
    std::string_view function;
    std::optional<std::uint64_t> actual_rows;
    std::uint64_t expected_rows = 0;
    template <class = void>
    [[nodiscard]] auto refs() const {
      // std::tie yields references to this object's members, not copies, so the tuple must not
      // outlive the object.
      return std::tie(function, actual_rows, expected_rows);
    }
    void write_message(std::string& out) const;
  };
  TARVEX_ERROR_VARIANT(InvalidTopology, "descriptor `{function}`: invalid topology: {source}",
                       (std::string_view, function), (Box<model::TopologyError>, source));
  TARVEX_ERROR_VARIANT(Path, "descriptor `{function}`: path source error: {source}",
                       (std::string_view, function), (Box<errors::CoreOperationError>, source));
  // `minimum` is a lower bound: a sink with more rows than that does not fit this failure, unlike
  // the cases that ask for an exact count.
  TARVEX_ERROR_VARIANT(
      InvalidHallKierContributionRows,
      "descriptor `hall_kier_alpha`: contribution sink has {actual} rows; requires at least "
      "{minimum}",
      (std::uint64_t, actual), (std::uint64_t, minimum));
  // The contributions and the total of one setting sit in separate cache slots and are only usable
  // as a pair. The flag tells which of the two pairs was found half filled.
  TARVEX_ERROR_VARIANT(MissingComputedScalar,
                       "descriptor `{function}`: cached TPSA contributions exist but the scalar "
                       "total is missing (include_sulfur_phosphorus={include_sulfur_phosphorus})",
                       (std::string_view, function), (bool, include_sulfur_phosphorus));
  // The Labute areas, hydrogen term and total are one set spread over three slots. This case and
  // the next tell which scalar was empty while the vector of areas was present.
  TARVEX_ERROR_VARIANT(
      MissingLabuteHydrogens,
      "descriptor `{function}`: cached Labute contributions exist but the hydrogen term is missing",
      (std::string_view, function));
  TARVEX_ERROR_VARIANT(
      MissingLabuteAsa,
      "descriptor `{function}`: cached Labute contributions exist but the ASA total is missing",
      (std::string_view, function));
  // The result needs one row more than there are bin edges, because n edges cut the number line
  // into n + 1 intervals: with `bins_len` 3 it needs at least 4 rows.
  TARVEX_ERROR_VARIANT(MismatchedBinArrays,
                       "descriptor binning: contribs has {contribs_len} rows, bin_prop has "
                       "{bin_prop_len}, res needs at least {bins_len}+1",
                       (std::uint64_t, contribs_len), (std::uint64_t, bin_prop_len),
                       (std::uint64_t, bins_len));
  // Quotes the offending cell, so that the bad entry can be found in the table text.
  TARVEX_ERROR_VARIANT(CrippenParamNumeric,
                       "descriptor `crippen`: parameter {field} cell {cell} is not a valid number",
                       (std::string_view, field), (std::string, cell));
  // Concerns the two per-atom vectors, which are cached in separate slots. The presence of logP is
  // what marks the pair as filled, so the gap is reported on the MR side.
  TARVEX_ERROR_VARIANT(MissingCrippenMrContributions,
                       "descriptor `{function}`: cached Crippen LogP contributions exist but the "
                       "MR contributions are missing",
                       (std::string_view, function));
  // The same mismatch for the molecule's totals, which are scalars in slots apart from the
  // per-atom vectors.
  TARVEX_ERROR_VARIANT(
      MissingCrippenMr,
      "descriptor `{function}`: cached Crippen LogP total exists but the MR total is missing",
      (std::string_view, function));
  // The count must match exactly, with one sink for each `field` named, so a longer sink is as
  // wrong as a shorter one.
  TARVEX_ERROR_VARIANT(InvalidCrippenOptionalRows,
                       "descriptor `crippen`: optional {field} sink has {actual} rows; expected "
                       "{expected}",
                       (std::string_view, field), (std::uint64_t, actual),
                       (std::uint64_t, expected));
  // `row` has the type of CrippenRow::row and points to the table entry whose compiled pattern is
  // absent.
  TARVEX_ERROR_VARIANT(
      MissingCrippenDefaultPattern,
      "descriptor `crippen`: default pattern for table row {row} is unexpectedly missing",
      (std::uint32_t, row));
  TARVEX_ERROR_VARIANT(Hydrogens, "descriptor `{function}`: hydrogen transform failed: {source}",
                       (std::string_view, function), (Box<errors::HydrogenError>, source));
  // Raised in place of a wrapped sum; `field` names the quantity being added up, and the value
  // itself is not carried.
  TARVEX_ERROR_VARIANT(
      CountOverflow,
      "descriptor `{function}`: {field} accumulation exceeds its source integer domain",
      (std::string_view, function), (std::string_view, field));
  // Adds only the descriptor's name and leaves the rest to the source, as in "descriptor `f`: atom
  // 7 is out of range for 5 atoms".
  TARVEX_ERROR_VARIANT(Valence, "descriptor `{function}`: {source}", (std::string_view, function),
                       (Box<model::AtomValenceError>, source));
  // check_valence_rows raises this with `field` set to the row set that failed; 4 entries for 5
  // atoms give "has 4 rows; expected 5".
  TARVEX_ERROR_VARIANT(InvalidValenceRows,
                       "descriptor `{function}`: {field} has {actual} rows; expected {expected}",
                       (std::string_view, function), (std::string_view, field),
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(Unsupported, "descriptor `{function}` cannot evaluate this topology: {detail}",
                       (std::string_view, function), (std::string, detail));
  TARVEX_ERROR_VARIANT(Ring, "descriptor `{function}`: ring source error: {source}",
                       (std::string_view, function), (Box<errors::RingInfoError>, source));
  // Wraps an error that is itself a wrapper, so the text nests: "descriptor `f`: search source
  // error: SMARTS compile failed: ..." and then the parser's message.
  TARVEX_ERROR_VARIANT(Search, "descriptor `{function}`: search source error: {source}",
                       (std::string_view, function), (Box<DescriptorSearchError>, source));
  TARVEX_ERROR_VARIANT(Stereo, "descriptor `{function}`: stereo source error: {source}",
                       (std::string_view, function), (Box<errors::StereoError>, source));
  using Variant =
      std::variant<TopologyEdit, MissingFinalHydrogenState, InvalidConnectivityPath,
                   InvalidTopology, Path, InvalidHallKierContributionRows, MissingComputedScalar,
                   MissingLabuteHydrogens, MissingLabuteAsa, MismatchedBinArrays,
                   CrippenParamNumeric, MissingCrippenMrContributions, MissingCrippenMr,
                   InvalidCrippenOptionalRows, MissingCrippenDefaultPattern, Hydrogens,
                   CountOverflow, Valence, InvalidValenceRows, Unsupported, Ring, Search, Stereo>;
  TARVEX_ERROR_TYPE(DescriptorError);
};

// What a caller sees when it asks a molecule for a descriptor. The first three cases concern the
// state of the molecule or its cache and carry no fields; only the last one holds a kernel's
// error.
class DescriptorReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(MissingPreparedValence,
                       "descriptor query requires a prepared valence assignment; the molecule has "
                       "no valid cached assignment");
  TARVEX_ERROR_VARIANT(CachePoisoned, "descriptor query cache poisoned");
  TARVEX_ERROR_VARIANT(MissingInitializedRings,
                       "ring query requires initialized ring state; the molecule has no valid "
                       "cached ring assignment");
  // Unlike the other wrappers here, the message does not include the source's text, so the
  // descriptor and the cause are found only by following the source.
  TARVEX_ERROR_WRAP(Algorithm, "descriptor query failed", Box<DescriptorError>);
  using Variant =
      std::variant<MissingPreparedValence, CachePoisoned, MissingInitializedRings, Algorithm>;
  TARVEX_ERROR_TYPE(DescriptorReadError);
};

// Shorthands for the failures most kernels raise.
DescriptorError count_overflow(std::string_view function, std::string_view field);
// `actual` comes before `expected`; both are plain integers, so swapped arguments compile and
// merely give a misleading message.
DescriptorError invalid_valence_rows(std::string_view function, std::string_view field,
                                     std::uint64_t actual, std::uint64_t expected);
DescriptorError valence_failure(std::string_view function, model::AtomValenceError error);
// "atom {atom} is out of range for {count} atoms".
DescriptorError atom_out_of_range(std::string_view function, std::uint64_t atom,
                                  std::uint64_t count);
// "implicit valence is not available for atom {atom}".
DescriptorError implicit_valence_unavailable(std::string_view function, std::uint64_t atom);
// Takes the error by value and moves it into the source, so a caller done with its error should
// pass it with std::move.
DescriptorError search_failure(std::string_view function, DescriptorSearchError error);
DescriptorError ring_failure(std::string_view function, errors::RingInfoError error);

}  // namespace tarvex::descriptors
