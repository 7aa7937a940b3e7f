// What the lowerings of CX records onto molecules and onto query graphs have
// in common: finding the bond a CX bond number names, building the substance
// group of a data record, reading a polymer's connect text, and the texts of
// link nodes and variable attachments. Both lowerings call these; what they
// do with the result (the row types, the errors) stays with each of them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/property_numeric.hpp"
#include "model/groups.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::smiles {

inline constexpr std::string_view kCxBondIndexKey = "_cxsmilesBondIdx";
inline constexpr std::string_view kCxSgroupIndexKey = "_cxsmilesindex";

// The bond row of CX bond number `cx_bond`. Ring-closure bonds are stored
// after all others and carry their CX number in "_cxsmilesBondIdx": the first
// row carrying `cx_bond` is the answer; otherwise the row at `cx_bond` minus
// the number of carried numbers below it, when it exists. `props_at(k)`
// gives row k's property store. Fails only on a carried number that does not
// read as unsigned 32-bit.
template <class PropsAt>
std::expected<std::optional<std::size_t>, errors::PropertyU32ReadError> resolve_cx_bond_row(
    std::size_t bond_count, PropsAt&& props_at, std::uint64_t cx_bond) {
  std::uint64_t below = 0;
  for (std::size_t k = 0; k < bond_count; ++k) {
    const model::PropertyValue* stored = props_at(k).get(kCxBondIndexKey);
    if (stored == nullptr) continue;
    auto value = core::property_value_as_u32(*stored);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == cx_bond) return k;
    if (*value < cx_bond) ++below;
  }
  if (cx_bond <= 0xFFFFFFFFull) {
    const std::uint64_t position = cx_bond - below;
    if (position < bond_count) return static_cast<std::size_t>(position);
  }
  return std::optional<std::size_t>{};
}

// The data group of a "SgD" record over `atoms` (already limited to the
// graph), with its molfile-style properties up to but not including "index":
// TYPE, _cxsmilesindex, FIELDNAME, FIELDDISP, DATAFIELDS, QUERYOP, FIELDINFO,
// FIELDTAG, COORDS.
std::expected<model::SubstanceGroup, model::PropertyStoreError> build_cx_data_sgroup(
    const CxDataSGroupRecord& record, std::vector<model::AtomId> atoms, std::uint32_t cx_number);

// A polymer's connect text: every ",f" removed (setting `flip`), then "hh",
// "ht" or "eu"; an empty text means Either. Any other text is reported by
// `recognised` false and also means Either.
struct CxConnect {
  model::SGroupConnectionCode code = model::SGroupConnectionCode::Either;
  bool flip = false;
  bool recognised = true;
  std::string cleaned;
};
CxConnect read_cx_connect(std::string_view text);
// "HH", "HT" or "EU".
std::string_view cx_connect_code_text(model::SGroupConnectionCode code);
// The warning for an unrecognised connect text.
std::string cx_connect_warning(std::string_view cleaned);

// The crossing-bond correspondence: pairs (head[i], tail[j]) for i below the
// shorter list, j = i, or counted from the end when `flip`.
std::vector<model::BondId> cx_crossing_correspondence(std::span<const std::uint64_t> head,
                                                      std::span<const std::uint64_t> tail,
                                                      bool flip);

// One link-node entry in the molfile's text: "min max 2 a+1 o1+1 a+1 o2+1"
// (atoms 1-based).
std::string cx_link_node_text(std::uint64_t atom, std::uint64_t outer1, std::uint64_t outer2,
                              std::uint64_t min, std::uint64_t max);

// A variable attachment's end points: "(" count, then each kept atom
// 1-based, ")"; "(0)" when none.
std::string cx_endpoint_text(std::span<const std::uint64_t> kept_atoms);

}  // namespace tarvex::smiles
