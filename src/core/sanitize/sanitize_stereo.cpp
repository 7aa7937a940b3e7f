/*
 * Decides which atropisomer marks and chiral tags a sanitized structure can keep, and drops the
 * others. Axis cleanup takes one hybridization row per atom, the form in which
 * atropisomer_hybridization_rows returns them. It looks for rings only once a marked bond turns
 * up, hands the ring slot back with the topology, and rebuilds the stereo groups if a mark was
 * dropped. Tag cleanup is a separate path: it checks the lengths of the valence rows, walks the
 * atoms once, and prunes the stereo groups at the end.
 */
#include "core/sanitize/sanitize_stereo.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/stereo/atropisomer_groups.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "core/stereo/stereo_groups.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::AtropisomerError;
using errors::SanitizeError;
using errors::StereoGeometryError;
using model::ChiralTag;
using model::Hybridization;

constexpr SanitizeStage kAtropStage = SanitizeStage::CleanupAtropisomers;

// Ties an atropisomer error to the cleanup stage. A failed ring search is reported with the same
// stage but as a Rings error, so that its own cause is kept.
SanitizeError atropisomer_failure(AtropisomerError error) {
  return SanitizeError::Atropisomers{.stage = kAtropStage, .source = std::move(error)};
}

// Relies on RingFindType being ordered, with Sssr and the values after it good enough for the axis
// checks. An empty or uninitialized slot fails whatever its type.
bool sssr_or_better(const std::optional<RingInfo>& slot) {
  return slot.has_value() && slot->initialized && slot->find_type >= RingFindType::Sssr;
}

// Ring information for the axis checks: SSSR or better, matching the
// topology.
std::expected<void, SanitizeError> ensure_axis_rings(const model::TopologyBlock& topology,
                                                     std::optional<RingInfo>& slot) {
  // A good enough slot is reused. The result is stored in the caller's slot, so over a run of
  // marked bonds the search happens at most once.
  if (!sssr_or_better(slot)) {
    auto rings = new_sssr_ring_info(ring_graph_view(topology));
    if (!rings) {
      return std::unexpected(
          SanitizeError::Rings{.stage = kAtropStage, .source = std::move(rings.error())});
    }
    slot = std::move(*rings);
  }
  // Tested again after the fill: a result of a weaker type ends in an error, and the dereference
  // below is sure to find a value.
  if (!sssr_or_better(slot))
    return std::unexpected(atropisomer_failure(AtropisomerError::RingInfoNotSssr{}));
  const RingInfo& info = *slot;
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  // Rows are looked up by atom and bond index, so a slot handed in must have been built for this
  // same topology; a differing row count is reported.
  if (info.atom_members.size() != atom_count) {
    return std::unexpected(atropisomer_failure(AtropisomerError::RingAtomRowCount{
        .actual = info.atom_members.size(), .expected = atom_count}));
  }
  if (info.bond_members.size() != bond_count) {
    return std::unexpected(atropisomer_failure(AtropisomerError::RingBondRowCount{
        .actual = info.bond_members.size(), .expected = bond_count}));
  }
  // Entries inside the rings are checked too: with 12 atoms the last valid index is 11, so a ring
  // naming atom 12 is refused.
  for (const auto& ring : info.atom_rings) {
    for (const std::uint64_t atom : ring) {
      if (atom >= atom_count) {
        return std::unexpected(atropisomer_failure(AtropisomerError::RingAtomOutOfRange{
            .atom = model::AtomId(atom), .atom_count = atom_count}));
      }
    }
  }
  for (const auto& ring : info.bond_rings) {
    for (const std::uint64_t bond : ring) {
      if (bond >= bond_count) {
        return std::unexpected(atropisomer_failure(AtropisomerError::RingBondOutOfRange{
            .bond = model::BondId(bond), .bond_count = bond_count}));
      }
    }
  }
  return {};
}

// An atom with no_implicit counts as zero and its row is not read. A negative row is an error,
// since adding it would lower the ligand count. The index is not checked here, so the row count
// must have been compared with the atom count before the call.
std::expected<std::int32_t, StereoGeometryError> implicit_hydrogens_of(
    const model::Atom& atom, const ValenceRows& valences) {
  if (atom.body.no_implicit) return 0;
  const std::int32_t value = valences.implicit_hydrogens[atom.id.index()];
  if (value < 0) {
    return std::unexpected(StereoGeometryError::InvalidValenceValue{
        .field = "implicit_hydrogens", .atom = atom.id, .value = value});
  }
  return value;
}

// The permutation is held twice, as a number and as a text property. Both are set to zero together
// so that they cannot disagree.
std::expected<void, StereoGeometryError> reset_permutation(model::Atom& atom) {
  atom.body.chiral_permutation = 0;
  if (auto stored = atom.body.props.insert(model::PropertyText(stereo_keys::chiral_permutation),
                                           model::property_value_from_str("0"));
      !stored) {
    return std::unexpected(StereoGeometryError::AtomProperty{model::AtomPropertyError::EmptyKey{}});
  }
  return {};
}

}  // namespace

std::expected<std::vector<Hybridization>, SanitizeError> atropisomer_hybridization_rows(
    const model::TopologyBlock& topology,
    const std::optional<std::vector<Hybridization>>& computed) {
  if (topology.atoms.empty()) return std::vector<Hybridization>{};
  // Only the first atom is tested, so the atoms must be all typed or all untyped. An untyped atom
  // after a typed first one comes back as Unspecified, which the axis cleanup counts as not sp2.
  if (topology.atoms.front().body.hybridization != Hybridization::Unspecified) {
    std::vector<Hybridization> stored;
    stored.reserve(topology.atoms.size());
    for (const model::Atom& atom : topology.atoms) stored.push_back(atom.body.hybridization);
    // Both returns hold equal values; a `computed` that differs in length or in one entry loses to
    // the stored rows.
    if (computed && *computed == stored) return *computed;
    return stored;
  }
  // Hybridization builds on conjugation, so both stages run. They work on a copy, and the caller's
  // atoms stay untyped.
  constexpr SanitizeOperations kTyping{static_cast<std::uint32_t>(SanitizeStage::SetConjugation) |
                                       static_cast<std::uint32_t>(SanitizeStage::SetHybridization)};
  auto typed = sanitize_working_copy(topology, kTyping);
  if (!typed) return std::unexpected(std::move(typed.error()));
  std::vector<Hybridization> rows;
  rows.reserve(typed->topology.atoms.size());
  for (const model::Atom& atom : typed->topology.atoms) rows.push_back(atom.body.hybridization);
  return rows;
}

std::expected<AtropisomerCleanupResult, SanitizeError> cleanup_atropisomers(
    model::TopologyBlock topology, const std::vector<Hybridization>& hybridization,
    std::optional<RingInfo> ring_slot) {
  // Rows are matched to atoms by index, so a wrong count is refused before a bond is changed.
  if (hybridization.size() != topology.atoms.size()) {
    return std::unexpected(atropisomer_failure(AtropisomerError::HybridizationAssignmentLength{
        .actual = hybridization.size(), .expected = topology.atoms.size()}));
  }
  bool changed = false;
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    // Unmarked bonds are passed over before the ring check, so a molecule without marked axes gets
    // its ring slot back as it was given, even if empty.
    if (!is_atropisomer_stereo(topology.bonds[b].stereo)) continue;
    if (auto ready = ensure_axis_rings(topology, ring_slot); !ready) {
      return std::unexpected(std::move(ready.error()));
    }
    model::Bond& bond = topology.bonds[b];
    const auto is_sp2 = [&](model::AtomId atom) {
      return atom.index() < hybridization.size() &&
             hybridization[atom.index()] == Hybridization::Sp2;
    };
    // Rotation about a bond in a small ring is not restricted by the
    // substituents; an sp3 end has no axis at all.
    const std::uint64_t smallest_ring = min_bond_ring_size(*ring_slot, bond.id.value);
    // A smallest ring of 0 means the bond is in no ring and keeps its mark, given two sp2 ends. In
    // a ring of 6 the mark goes; in a ring of 8 it stays.
    if (!is_sp2(bond.begin) || !is_sp2(bond.end) || (smallest_ring != 0 && smallest_ring < 8)) {
      bond.stereo = model::BondStereo::None;
      changed = true;
    }
  }
  // Rebuilding waits until all bonds have been judged, so the groups are formed from the marks
  // that survive.
  if (changed) {
    auto groups = rebuild_atropisomer_stereo_groups(topology);
    if (!groups) return std::unexpected(atropisomer_failure(std::move(groups.error())));
    topology.stereo_groups = std::move(*groups);
  }
  return AtropisomerCleanupResult{std::move(topology), std::move(ring_slot)};
}

// Works on its own topology parameter, so a failure returns only the error and no half cleaned
// topology.
std::expected<model::TopologyBlock, StereoGeometryError> cleanup_chirality(
    model::TopologyBlock topology, const ValenceRows& valences) {
  if (auto done = cleanup_chirality_in_place(topology, valences); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return topology;
}

// Both row lengths are checked before the first atom is touched, so a length error leaves the
// topology unchanged. Later errors can come after some atoms have been cleaned.
std::expected<void, StereoGeometryError> cleanup_chirality_in_place(
    model::TopologyBlock& topology, const ValenceRows& valences) {
  const std::uint64_t atom_count = topology.atoms.size();
  if (valences.explicit_valence.size() != atom_count) {
    return std::unexpected(
        StereoGeometryError::InvalidValence{.field = "explicit_valence",
                                            .actual = valences.explicit_valence.size(),
                                            .atom_count = atom_count});
  }
  if (valences.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(
        StereoGeometryError::InvalidValence{.field = "implicit_hydrogens",
                                            .actual = valences.implicit_hydrogens.size(),
                                            .atom_count = atom_count});
  }
  bool tetrahedral_removed = false;
  for (model::Atom& atom : topology.atoms) {
    const ChiralTag tag = atom.body.chiral_tag;
    switch (tag) {
      case ChiralTag::SquarePlanar:
      case ChiralTag::TrigonalBipyramidal:
      case ChiralTag::Octahedral: {
        const auto implicit = implicit_hydrogens_of(atom, valences);
        if (!implicit) return std::unexpected(std::move(implicit.error()));
        // Ligands are neighbours plus explicit and implicit hydrogens: two neighbours, one
        // explicit and one implicit hydrogen give 4. The sum is signed because the hydrogen counts
        // are signed and the neighbour count is not.
        const std::int64_t degree =
            static_cast<std::int64_t>(
                model::adjacency_neighbors(topology.adjacency, atom.id).size()) +
            atom.body.explicit_hydrogens + *implicit;
        if (degree < 2 || degree > non_tetrahedral_ligand_count(tag)) {
          atom.body.chiral_tag = ChiralTag::Unspecified;
        } else if (atom.body.chiral_permutation &&
                   *atom.body.chiral_permutation > max_chiral_permutation(tag)) {
          if (auto done = reset_permutation(atom); !done) return std::unexpected(done.error());
        }
        break;
      }
      case ChiralTag::TetrahedralCw:
      case ChiralTag::TetrahedralCcw:
      case ChiralTag::Tetrahedral:
        // Reads the hybridization stored on the atom, so typing must have run first: an
        // Unspecified atom loses its tag here.
        if (atom.body.hybridization != Hybridization::Sp3) {
          atom.body.chiral_tag = ChiralTag::Unspecified;
          // Only the plain Tetrahedral tag has its number checked, with 0, 1 and 2 accepted. The
          // Cw and Ccw tags carry the handedness themselves.
          tetrahedral_removed = true;
        } else if (tag == ChiralTag::Tetrahedral && atom.body.chiral_permutation &&
                   *atom.body.chiral_permutation >= 3) {
          if (auto done = reset_permutation(atom); !done) return std::unexpected(done.error());
        }
        break;
      case ChiralTag::Allene: {
        // Only the middle atom of an allene, two double bonds and nothing
        // else, can hold its axis; elsewhere (a hydrogen, a chain atom) the
        // tag describes nothing and goes, as a misplaced tetrahedral one does.
        const auto implicit = implicit_hydrogens_of(atom, valences);
        if (!implicit) return std::unexpected(std::move(implicit.error()));
        const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom.id);
        // The middle carbon of C=C=C has two neighbours, two double bonds and no hydrogens, and
        // keeps the tag. An end carbon has one double bond and loses it.
        const bool centre =
            neighbours.size() == 2 && atom.body.explicit_hydrogens + *implicit == 0 &&
            std::all_of(neighbours.begin(), neighbours.end(), [&](const model::AdjacencyEntry& entry) {
              return entry.bond.index() < topology.bonds.size() &&
                     topology.bonds[entry.bond.index()].order == model::BondOrder::Double;
            });
        if (!centre) atom.body.chiral_tag = ChiralTag::Unspecified;
        break;
      }
      default:
        break;
    }
  }
  // Pruned once after the loop, when all tags are final, rather than after each removal.
  if (tetrahedral_removed) {
    if (auto pruned = prune_stereo_groups(topology); !pruned) {
      return std::unexpected(StereoGeometryError::StereoGroup{std::move(pruned.error())});
    }
  }
  return {};
}

}  // namespace tarvex::core
