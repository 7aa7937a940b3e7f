// The central bonds of torsions, shared by the MMFF and UFF builders: the
// bonds between two atoms that each have more than one neighbour and take
// part in no triple bond, found by the substructure query
// "[!$(*#*)&!D1]~[!$(*#*)&!D1]" (compiled once per process): unique
// matches, each as its two atoms in query order. Neither the search nor its
// triple-bond test stops at a count: every such bond of a molecule of any
// size is a central bond.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/error_type.hpp"
#include "model/topology.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::forcefield {

class TorsionBondQueryError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Parse, Box<smarts::SmartsParseError>);
  TARVEX_ERROR_TRANSPARENT(Unsupported, Box<search::SubstructError>);
  TARVEX_ERROR_TRANSPARENT(Target, Box<search::MatchTargetError>);
  TARVEX_ERROR_TRANSPARENT(Match, Box<search::SubstructError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(MatchArity,
                                 "torsion-bond query match holds {actual} atoms; expected 2",
                                 (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT_NO_SOURCE(MissingMatchedBond,
                                 "torsion-bond query matched atoms {begin_atom_index} and "
                                 "{end_atom_index}, which no bond joins",
                                 (std::uint64_t, begin_atom_index), (std::uint64_t, end_atom_index));
  using Variant = std::variant<Parse, Unsupported, Target, Match, MatchArity, MissingMatchedBond>;
  TARVEX_ERROR_TYPE(TorsionBondQueryError);
};

// The matches in the order the search accepts them. `valences` are the
// explicit valences and implicit hydrogen counts of the atoms.
std::expected<std::vector<std::pair<std::uint64_t, std::uint64_t>>, TorsionBondQueryError>
torsion_bond_matches(const model::TopologyBlock& topology, const core::RingInfo& ring_info,
                     const core::ValenceRows& valences);

}  // namespace tarvex::forcefield
