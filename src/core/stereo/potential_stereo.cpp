/*
 * Turns the local stereo state of each atom and bond into ranking keys, then lets a refinement
 * over canonical ranks decide which candidates stand. One PotentialStereoState carries the keys,
 * flags and ring counts from the seeding loops through one or two refinement calls. The order is
 * fixed: inputs are checked first, flags are filled before rings are counted, and bond symbols are
 * seeded before the canonical records are built. A failing step returns its error at once, so no
 * partial result leaves the search.
 */
#include "core/stereo/potential_stereo.hpp"

#include <algorithm>
#include <string_view>

#include "core/stereo/potential_candidates.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "model/adjacency.hpp"
#include "model/element.hpp"

namespace tarvex::core {

namespace {

using errors::PotentialStereoError;
using Specified = PotentialStereoSpecified;
using Descriptor = PotentialStereoDescriptor;

// The code sits in the upper 32 bits of invariant word 1, which leaves the lower half free for an
// atom index. A possible centre at atom 7 gets (2 << 32) | 7 and so differs from one at atom 9,
// while a code used without an index lets equivalent atoms stay tied.
constexpr std::uint64_t kUnknownCode = std::uint64_t{1} << 32;
constexpr std::uint64_t kPossibleCode = std::uint64_t{2} << 32;
constexpr std::uint64_t kPotentialCounterclockwise = std::uint64_t{3} << 32;
constexpr std::uint64_t kPotentialClockwise = std::uint64_t{4} << 32;
constexpr std::uint64_t kOtherSpecified = std::uint64_t{5} << 32;

// The explicit row is finished before the implicit one is looked at, so the first problem in that
// order is the one reported. Rows are read by atom id, while a bad value is reported by atom
// position.
std::expected<void, PotentialStereoError> check_valence_rows(const model::TopologyBlock& topology,
                                                             const ValenceRows& valences) {
  const std::uint64_t n = topology.atoms.size();
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        PotentialStereoError::InvalidValence{"explicit_valence", valences.explicit_valence.size(), n});
  }
  for (std::uint64_t a = 0; a < n; ++a) {
    const std::uint64_t id = topology.atoms[a].id.value;
    // An id past the end of the row becomes -1 and fails in the same way as a negative value.
    const std::int32_t value =
        id < valences.explicit_valence.size() ? valence_row_byte(valences.explicit_valence[id]) : -1;
    if (value < 0) {
      return std::unexpected(PotentialStereoError::InvalidValenceValue{
          "explicit_valence", model::AtomId(a), value});
    }
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(PotentialStereoError::InvalidValence{
        "implicit_hydrogens", valences.implicit_hydrogens.size(), n});
  }
  for (std::uint64_t a = 0; a < n; ++a) {
    const model::Atom& atom = topology.atoms[a];
    // The entry is not checked for these atoms; is_ring_stereo_candidate does not read it for them
    // either.
    if (atom.body.no_implicit) continue;
    const std::uint64_t id = atom.id.value;
    const std::int32_t value = id < valences.implicit_hydrogens.size()
                                   ? valence_row_byte(valences.implicit_hydrogens[id])
                                   : -1;
    if (value < 0) {
      return std::unexpected(PotentialStereoError::InvalidValenceValue{
          "implicit_hydrogens", model::AtomId(a), value});
    }
  }
  return {};
}

// Ranks of the element symbols present, in byte order of the symbols.
std::vector<std::uint64_t> element_symbol_ranks(const model::TopologyBlock& topology) {
  // Holds each atomic number once. For atoms with numbers 7, 17 and 6 the symbols sort as C, Cl,
  // N, so their ranks are 2, 1 and 0.
  std::vector<std::uint8_t> seen;
  for (const model::Atom& atom : topology.atoms) {
    if (std::ranges::find(seen, atom.atomic_number) == seen.end()) seen.push_back(atom.atomic_number);
  }
  const auto symbol = [](std::uint8_t z) {
    const auto element = model::Element::from_atomic_number(z);
    return element ? element->symbol() : std::string_view("?");
  };
  std::ranges::stable_sort(seen, [&](std::uint8_t a, std::uint8_t b) { return symbol(a) < symbol(b); });
  // One slot for each value of an 8-bit atomic number, so the later lookup stays in range.
  std::vector<std::uint64_t> ranks(256, 0);
  for (std::size_t k = 0; k < seen.size(); ++k) ranks[seen[k]] = k;
  return ranks;
}

// Invariant words 0 and 2 of an atom.
std::expected<void, PotentialStereoError> fill_static_words(const model::TopologyBlock& topology,
                                                            std::uint64_t a,
                                                            std::span<const std::uint64_t> ranks,
                                                            std::array<std::uint64_t, 3>& words) {
  const model::Atom& atom = topology.atoms[a];
  // The charge is shifted by 128 to fit an unsigned byte below the element rank: rank 2 with
  // charge -1 gives (2 << 8) | 127 = 639. The rank is at most 255, so an isotope placed from bit
  // 40 cannot overlap it.
  std::uint64_t word = (ranks[atom.atomic_number] << 8) |
                       static_cast<std::uint8_t>(static_cast<std::int32_t>(atom.body.formal_charge) + 128);
  if (atom.body.isotope) word |= static_cast<std::uint64_t>(*atom.body.isotope) << 40;
  words[0] = word;
  std::uint64_t map = 0;
  if (atom.atomic_number == 0) {
    if (const model::PropertyValue* value = atom.body.props.get(stereo_keys::atom_map_number)) {
      const std::int32_t* number = value->if_int();
      if (number == nullptr) {
        return std::unexpected(PotentialStereoError::InvalidPropertyKind{
            atom.id, stereo_keys::atom_map_number, value->kind()});
      }
      // Going through uint32 stops sign extension: -1 fills the lower half only and leaves the
      // degree above it intact.
      map = static_cast<std::uint32_t>(*number);
    }
  }
  // The caller sets this word once the stereo state is known, so this function must run first. An
  // atom that is no candidate keeps 0.
  words[1] = 0;
  words[2] = (static_cast<std::uint64_t>(model::adjacency_neighbors(topology.adjacency, a).size())
              << 32) |
             map;
  return {};
}

void count_rings(const model::TopologyBlock& topology, const RingInfo& ring_info,
                 PotentialStereoState& state, bool with_possible) {
  // A null possible row makes the count rest on known features alone, which is how the first count
  // runs with the clean option.
  count_ring_stereo_members(topology, ring_info, state.atom_ring_counts, state.bond_ring_counts,
                            state.atoms.known, with_possible ? &state.atoms.possible : nullptr,
                            state.bonds.known, with_possible ? &state.bonds.possible : nullptr);
}

}  // namespace

std::expected<std::vector<RingStereoRelation>, PotentialStereoError> find_ring_stereo_relations(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, std::span<const std::uint32_t> ranks) {
  // The property writes that the search also returns are dropped here; only the relations are
  // kept.
  auto found = find_ring_stereo_special_cases(topology, implicit_hydrogens, ring_info, ranks, true);
  if (!found) return std::unexpected(std::move(found.error()));
  return std::move(found->relations);
}

std::expected<PotentialStereoResult, PotentialStereoError> find_potential_stereo(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    const PotentialStereoParams& params) {
  if (auto checked = check_valence_rows(topology, valences); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!ring_info.initialized || ring_info.find_type != RingFindType::SymmSssr) {
    return std::unexpected(PotentialStereoError::InvalidRingInfo{
        "ring information is not symmetric SSSR", 0,
        static_cast<std::uint64_t>(ring_info.find_type), 0});
  }
  if (auto valid = validate_ring_info_rows(topology, ring_info); !valid) {
    return std::unexpected(std::move(valid.error()));
  }

  // Only the clean option edits the working topology; without it the
  // caller's rows are read directly.
  std::optional<model::TopologyBlock> cleaned;
  if (params.clean) cleaned = topology;
  // Refers to the copy itself, so a tag cleared through cleaned is already gone for later steps
  // that read working.
  const model::TopologyBlock& working = cleaned ? *cleaned : topology;
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  const std::span<const std::int32_t> implicit = valences.implicit_hydrogens;
  PotentialStereoState state;
  state.atom_invariants.assign(n, {0, 0, 0});
  state.bond_symbols.resize(m);
  for (PotentialStereoFlags* flags : {&state.atoms, &state.bonds}) {
    const std::uint64_t count = flags == &state.atoms ? n : m;
    flags->possible.assign(count, 0);
    flags->known.assign(count, 0);
    flags->fixed.assign(count, 0);
  }
  state.atom_ring_counts.assign(n, 0);
  state.bond_ring_counts.assign(m, 0);

  const std::vector<std::uint64_t> symbol_ranks = element_symbol_ranks(topology);
  // Starts as true because validate_ring_info_rows has succeeded by now.
  bool ring_validated = true;
  for (std::uint64_t a = 0; a < n; ++a) {
    auto& words = state.atom_invariants[a];
    if (auto filled = fill_static_words(working, a, symbol_ranks, words); !filled) {
      return std::unexpected(std::move(filled.error()));
    }
    auto candidate = is_potential_chiral_atom(working, valences, &ring_info, ring_validated, a);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (!*candidate && params.allow_nontetrahedral) {
      candidate = is_potential_nontetrahedral_atom(working, implicit, a);
      if (!candidate) return std::unexpected(std::move(candidate.error()));
    }
    if (!*candidate) {
      // Known and possible both stay 0 for this atom, so clean_unconfirmed_stereo, which goes by
      // the known flags, would not remove the tag later.
      if (cleaned) cleaned->atoms[a].body.chiral_tag = model::ChiralTag::Unspecified;
      continue;
    }
    auto info = atom_potential_stereo_info(working, implicit, a, params.allow_nontetrahedral);
    if (!info) return std::unexpected(std::move(info.error()));
    switch (info->specified) {
      case Specified::Unspecified:
        if (params.flag_possible) {
          state.atoms.possible[a] = 1;
          // Without the clean option the index makes each unspecified centre distinct from the
          // start. With it the word stays 0, so unspecified centres cannot split ranks in the
          // first refinement; they get their code only if a second one is needed.
          if (!params.clean) words[1] = kPossibleCode | a;
        }
        break;
      case Specified::Specified:
        state.atoms.known[a] = 1;
        // No index is added, so two clockwise centres carry the same word and can still tie in
        // rank.
        words[1] = info->descriptor == Descriptor::TetrahedralClockwise          ? kPotentialClockwise
                   : info->descriptor == Descriptor::TetrahedralCounterclockwise ? kPotentialCounterclockwise
                                                                                 : kOtherSpecified;
        break;
      case Specified::Unknown:
        state.atoms.known[a] = 1;
        // Unknown centres count as known but must not tie with each other: atoms 3 and 8 get (1 <<
        // 32) | 3 and (1 << 32) | 8.
        words[1] = kUnknownCode | a;
        break;
    }
  }

  // Shared by address across the loop, so each bond test sees what earlier ones left in it.
  RingRowsFit rows_fit = RingRowsFit::NotAsked;
  for (std::uint64_t b = 0; b < m; ++b) {
    const model::Bond& bond = working.bonds[b];
    std::string& symbol = state.bond_symbols[b];
    symbol = potential_bond_symbol(bond);
    auto candidate = is_potential_stereo_double_bond(working, implicit, ring_info, b, &rows_fit);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (!*candidate) {
      // Atropisomer bonds fail the double-bond test yet are kept as known, and this branch comes
      // before the clean one so that their stereo is not reset here.
      if (bond.stereo == model::BondStereo::AtropCw) {
        state.bonds.known[b] = 1;
        symbol += "_atropcw";
      } else if (bond.stereo == model::BondStereo::AtropCcw) {
        state.bonds.known[b] = 1;
        symbol += "_atropccw";
      } else if (cleaned) {
        cleaned->bonds[b].stereo = model::BondStereo::None;
        cleaned->bonds[b].stereo_atoms.clear();
      }
      continue;
    }
    auto info = bond_potential_stereo_info(working, b);
    if (!info) return std::unexpected(std::move(info.error()));
    switch (info->specified) {
      case Specified::Specified:
        state.bonds.known[b] = 1;
        // A double bond marked cis ends up as "=_cis", so equal bonds with different stereo give
        // different ranking keys.
        symbol += info->descriptor == Descriptor::BondCis     ? "_cis"
                  : info->descriptor == Descriptor::BondTrans ? "_trans"
                                                              : "_STEREO";
        break;
      case Specified::Unknown:
        state.bonds.known[b] = 1;
        // The bond index plays the part the atom index has in word 1: unknown bonds 3 and 9 become
        // "=_3" and "=_9".
        symbol += "_" + std::to_string(b);
        break;
      case Specified::Unspecified:
        if (params.flag_possible) {
          state.bonds.possible[b] = 1;
          if (!params.clean) symbol += "_" + std::to_string(b);
        }
        break;
    }
  }

  // Copies are taken before the refinement, which may clear possible flags. They serve both to
  // detect a rejection and to restore the candidates for a second round.
  const std::vector<std::uint8_t> possible_atoms = state.atoms.possible;
  const std::vector<std::uint8_t> possible_bonds = state.bonds.possible;
  count_rings(working, ring_info, state, !params.clean);

  std::optional<CanonRankContext> context;
  std::vector<CanonAtom> canon_atoms;
  // Two slots per bond, one for each end. It is declared outside the block because canon_atoms is
  // used in both refinement calls.
  std::vector<std::uint32_t> neighbor_storage(2 * m, 0);
  if (n > 0) {
    // A molecule without atoms skips this block, leaving context empty and the pointer passed to
    // the refinement null.
    auto built = build_canon_atoms(topology, valences, &ring_info, std::nullopt);
    if (!built) return std::unexpected(PotentialStereoError::Rank{std::move(built.error())});
    context = std::move(*built);
    auto atoms = build_canon_atom_invariants(*context, std::nullopt, false, nullptr,
                                             &state.bond_symbols, neighbor_storage);
    if (!atoms) return std::unexpected(PotentialStereoError::Rank{std::move(atoms.error())});
    canon_atoms = std::move(*atoms);
  }
  const CanonRankContext* context_ptr = context ? &*context : nullptr;

  auto refined = refine_potential_stereo(context_ptr, canon_atoms, working, implicit, ring_info,
                                         params.allow_nontetrahedral, state);
  if (!refined) return std::unexpected(std::move(refined.error()));
  // This has to come before the second round, which turns unconfirmed known flags into possible
  // ones and so erases the record of what to remove.
  if (cleaned) clean_unconfirmed_stereo(*cleaned, state.atoms, state.bonds);

  if (params.flag_possible &&
      (state.atoms.possible != possible_atoms || state.bonds.possible != possible_bonds)) {
    // Some unspecified candidates were symmetric after all: treat the
    // specified features not yet confirmed as unspecified and refine again.
    state.atoms.possible = possible_atoms;
    state.bonds.possible = possible_bonds;
    for (std::uint64_t a = 0; a < n; ++a) {
      // A clockwise centre that was not confirmed loses its known flag here, and the next check
      // replaces its code with the possible one, so it competes like any unspecified centre.
      if (state.atoms.known[a] != 0 && state.atoms.fixed[a] == 0) {
        state.atoms.known[a] = 0;
        state.atoms.possible[a] = 1;
      }
      // This also covers the candidates restored from the snapshot, which with the clean option
      // have had no code of their own so far.
      if (state.atoms.possible[a] != 0) state.atom_invariants[a][1] = kPossibleCode | a;
    }
    for (std::uint64_t b = 0; b < m; ++b) {
      if (state.bonds.known[b] != 0 && state.bonds.fixed[b] == 0) {
        state.bonds.known[b] = 0;
        state.bonds.possible[b] = 1;
      }
      // The suffix goes after whatever the symbol holds, so "=_cis" at bond 4 becomes "=_cis_4".
      if (state.bonds.possible[b] != 0) state.bond_symbols[b] += "_" + std::to_string(b);
    }
    // Possible flags are included even with the clean option, since the features just demoted
    // would otherwise drop out of the ring count.
    count_rings(working, ring_info, state, true);
    refined = refine_potential_stereo(context_ptr, canon_atoms, working, implicit, ring_info,
                                      params.allow_nontetrahedral, state);
    if (!refined) return std::unexpected(std::move(refined.error()));
  }

  // Uses the ranks of the last refinement and the working rows, so atoms whose tags were cleaned
  // away form no relations.
  auto relations = find_ring_stereo_relations(working, implicit, ring_info, refined->ranks);
  if (!relations) return std::unexpected(std::move(relations.error()));

  PotentialStereoResult result;
  result.stereo = std::move(refined->stereo);
  result.atom_ranks = std::move(refined->ranks);
  result.ring_relations = std::move(*relations);
  // Moved out last, because working refers to this object and the relation search above still
  // reads it.
  result.cleaned_molecule = std::move(cleaned);
  return result;
}

}  // namespace tarvex::core
