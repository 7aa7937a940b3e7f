/*
 * Decides from local bond, hydrogen and valence counts whether an atom or a double bond could
 * carry stereo. The atom tests start from counted_bonds and potential_hydrogen_count and then
 * branch on the element; the double bond test checks both ends and afterwards the rings. Faulty
 * input comes back as an error, so a caller can tell it from a plain no. Implicit hydrogen counts
 * must be filled in beforehand for atoms that allow them. Results of ring checks are kept in state
 * owned by the caller: a validated flag for nitrogen and a RingRowsFit for double bonds.
 */
#include "core/stereo/potential_candidates.hpp"

#include <algorithm>

#include "core/elements/periodic_table.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/stereo_order.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::PotentialStereoError;
using errors::StereoOrderError;

std::unexpected<PotentialStereoError> ring_fault(std::string_view reason, std::uint64_t row,
                                                 std::uint64_t value, std::uint64_t limit) {
  return std::unexpected(PotentialStereoError(PotentialStereoError::InvalidRingInfo{reason, row, value, limit}));
}

std::unexpected<PotentialStereoError> valence_fault(model::AtomValenceError error) {
  return std::unexpected(PotentialStereoError(PotentialStereoError::Valence{std::move(error)}));
}

// The middle atom of a cumulated pair of double bonds (the central carbon of
// an allene, the central nitrogen of an azide): two double bonds and no lone
// pair make it linear, so neither bond has sides for cis and trans. A middle
// atom that keeps a lone pair (the sulfur of a sulfine) is bent and does not
// count.
bool is_linear_cumulated_centre(const model::TopologyBlock& topology, model::AtomId atom) {
  const auto neighbors = model::adjacency_neighbors(topology.adjacency, atom);
  if (neighbors.size() != 2) return false;
  for (const model::AdjacencyEntry& entry : neighbors) {
    if (topology.bonds[entry.bond.index()].order != model::BondOrder::Double) return false;
  }
  const model::Atom& centre = topology.atoms[atom.value];
  const auto row = element_row(centre.atomic_number, "outer_electrons");
  if (!row || centre.atomic_number == 0) return false;
  // Two double bonds use four electrons of the atom, so no lone pair is left when exactly four are
  // available. Allene carbon has 4 - 0 = 4 and the central azide nitrogen 5 - 1 = 4, while sulfine
  // sulfur has 6 - 0 = 6 and fails.
  return (*row)->outer_electrons - centre.body.formal_charge == 4;
}

// The counted bonds of a centre; every incident bond must touch it.
std::expected<std::uint32_t, PotentialStereoError> counted_bonds(
    const model::TopologyBlock& topology, std::uint64_t atom) {
  std::uint32_t counted = 0;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (bond.begin.value != atom && bond.end.value != atom) {
      return std::unexpected(PotentialStereoError::StereoOrder{
          StereoOrderError::BondNotIncident{entry.bond, model::AtomId(atom)}});
    }
    if (is_counted_stereo_bond(bond, atom)) ++counted;
  }
  return counted;
}

}  // namespace

std::expected<void, PotentialStereoError> validate_ring_info_rows(
    const model::TopologyBlock& topology, const RingInfo& ring_info) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  if (!ring_info.initialized) return ring_fault("ring information is not initialized", 0, 0, 0);
  const std::uint64_t atom_rows = ring_info.atom_members.size();
  const std::uint64_t bond_rows = ring_info.bond_members.size();
  if (atom_rows != atom_count || bond_rows != bond_count) {
    // Terminal hydrogens added after the rings were found enlarge the topology without changing a
    // ring, so shorter tables may still be usable. The question is asked when a count differs, and
    // its answer covers both tables.
    const bool fits = ring_info_fits_added_hydrogens(topology, ring_info);
    if (atom_rows != atom_count && !fits) {
      return ring_fault("atom membership row count mismatch", 0, atom_rows, atom_count);
    }
    if (atom_rows == atom_count && bond_rows != bond_count && !fits) {
      return ring_fault("bond membership row count mismatch", 0, bond_rows, bond_count);
    }
  }
  const RingRows& atom_rings = ring_info.atom_rings;
  const RingRows& bond_rings = ring_info.bond_rings;
  if (atom_rings.size() != bond_rings.size()) {
    return ring_fault("atom/bond ring table length mismatch", 0, atom_rings.size(),
                      bond_rings.size());
  }
  for (std::uint64_t r = 0; r < atom_rings.size(); ++r) {
    if (atom_rings[r].size() != bond_rings[r].size()) {
      return ring_fault("ring atom/bond size mismatch", r, atom_rings[r].size(),
                        bond_rings[r].size());
    }
  }
  for (std::uint64_t r = 0; r < atom_rings.size(); ++r) {
    for (const std::uint64_t atom : atom_rings[r]) {
      if (atom >= atom_count) return ring_fault("ring atom out of range", r, atom, atom_count);
    }
  }
  for (std::uint64_t r = 0; r < bond_rings.size(); ++r) {
    for (const std::uint64_t bond : bond_rings[r]) {
      if (bond >= bond_count) return ring_fault("ring bond out of range", r, bond, bond_count);
    }
  }
  // The ring-size queries index the ring tables through the membership rows.
  const std::uint64_t rings = atom_rings.size();
  for (const RingRows* members : {&ring_info.atom_members, &ring_info.bond_members}) {
    // The reported row is an atom or bond index here, and the limit is the number of rings. In the
    // two range checks above, the row is a ring.
    for (std::uint64_t row = 0; row < members->size(); ++row) {
      for (const std::uint64_t ring : (*members)[row]) {
        if (ring >= rings) return ring_fault("ring membership out of range", row, ring, rings);
      }
    }
  }
  return {};
}

std::expected<std::int32_t, PotentialStereoError> potential_hydrogen_count(
    const model::Atom& atom, std::span<const std::int32_t> implicit_hydrogens) {
  std::int32_t count = atom.body.explicit_hydrogens;
  // With implicit hydrogens forbidden, the stored count is the whole answer and the implicit row
  // need not exist.
  if (atom.body.no_implicit) return count;
  const std::uint64_t id = atom.id.value;
  // An atom outside the row and an entry whose low byte is negative both end in the error below.
  // An entry of 255, for example, reads as -1.
  const std::int32_t implicit =
      id < implicit_hydrogens.size() ? valence_row_byte(implicit_hydrogens[id]) : -1;
  if (implicit < 0) {
    return valence_fault(model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom.id});
  }
  return count + implicit;
}

bool has_plain_hydrogen_neighbor(const model::TopologyBlock& topology, std::uint64_t atom) {
  // An atom's neighbours lie between two consecutive offsets, so entry atom + 1 must exist before
  // the row can be read. Without it the answer is no.
  if (atom + 1 >= topology.adjacency.offsets.size()) return false;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Atom& neighbor = topology.atoms[entry.neighbor.index()];
    if (neighbor.atomic_number == 1 && !neighbor.body.isotope) return true;
  }
  return false;
}

bool has_conjugated_bond(const model::TopologyBlock& topology, std::uint64_t atom) {
  if (atom + 1 >= topology.adjacency.offsets.size()) return false;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (topology.bonds[entry.bond.index()].is_conjugated) return true;
  }
  return false;
}

std::expected<bool, PotentialStereoError> is_potential_chiral_atom(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo* ring_info,
    bool& ring_info_validated, std::uint64_t atom_index) {
  const model::Atom& atom = topology.atoms[atom_index];
  auto counted = counted_bonds(topology, atom_index);
  if (!counted) return std::unexpected(std::move(counted.error()));
  auto hydrogens = potential_hydrogen_count(atom, valences.implicit_hydrogens);
  if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
  const std::int64_t n = *counted;
  const std::int64_t h = *hydrogens;
  const std::uint8_t z = atom.atomic_number;
  const bool pnictogen = z == 15 || z == 33;
  // Five or more ligands do not fit a tetrahedron. Taking them out first means that four counted
  // bonds leave no room for a hydrogen, and three leave room for one at most.
  if (n + h >= 5) return false;
  if (n == 4) return true;
  if (n < 2) return false;
  // Phosphorus and arsenic keep their pyramidal shape, with the lone pair as one ligand, so they
  // pass with two or three counted bonds.
  if (n == 2) return pnictogen;
  if (pnictogen) return true;
  // Three counted bonds from here on.
  if (h == 1) return !has_plain_hydrogen_neighbor(topology, atom_index);
  if (h != 0) return false;
  switch (z) {
    case 7: {
      // Pyramidal nitrogen inverts quickly unless a small ring or a bridge
      // holds it; conjugation flattens it.
      if (atom.body.hybridization != model::Hybridization::Sp3 ||
          has_conjugated_bond(topology, atom_index)) {
        return false;
      }
      // Ring information is demanded for a nitrogen that got this far, so a null pointer is
      // acceptable for other atoms.
      if (ring_info == nullptr) {
        return ring_fault("ring information is unavailable for nitrogen potential-stereo branch",
                          0, 0, 0);
      }
      if (!ring_info->initialized) return ring_fault("ring information is not initialized", 0, 0, 0);
      if (!ring_info_validated) {
        // The flag is set after a successful check, so one pass over the ring tables can serve a
        // whole run of atoms, and a failed check is not remembered as passed.
        if (auto valid = validate_ring_info_rows(topology, *ring_info); !valid) {
          return std::unexpected(std::move(valid.error()));
        }
        ring_info_validated = true;
      }
      return is_atom_in_ring_size(*ring_info, atom_index, 3) ||
             is_bridgehead_atom(topology, atom_index, *ring_info);
    }
    case 16:
    case 34: {
      const std::uint64_t id = atom.id.value;
      const std::int32_t valence = id < valences.explicit_valence.size()
                                       ? valence_row_byte(valences.explicit_valence[id])
                                       : -1;
      if (valence < 0) {
        return valence_fault(model::AtomValenceError::ExplicitValenceCacheNotInitialized{atom.id});
      }
      // A sulfoxide drawn with S=O has valence 2 + 1 + 1 = 4. A sulfonium ion, or a sulfoxide
      // drawn with separated charges, has three single bonds and charge +1. Neutral sulfur with
      // valence 3 fails.
      return valence == 4 || (valence == 3 && atom.body.formal_charge == 1);
    }
    default:
      return false;
  }
}

std::expected<bool, PotentialStereoError> is_potential_nontetrahedral_atom(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::uint64_t atom_index) {
  const model::Atom& atom = topology.atoms[atom_index];
  // The counts are taken before the element is looked at, so an unfilled implicit hydrogen row is
  // an error even for an atom such as carbon, which the element test would reject.
  auto counted = counted_bonds(topology, atom_index);
  if (!counted) return std::unexpected(std::move(counted.error()));
  auto hydrogens = potential_hydrogen_count(atom, implicit_hydrogens);
  if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
  const std::int64_t ligands = static_cast<std::int64_t>(*counted) + *hydrogens;
  if (ligands < 2 || ligands > 6) return false;
  if (atom.atomic_number != 4 && atom.atomic_number < 12) return false;
  const auto tag = model::code(atom.body.chiral_tag);
  // Codes above 5 are the non-tetrahedral tags, the same boundary trans_ligand uses. A tagged atom
  // passes with two or three ligands, an untagged one needs four, and a tetrahedral tag fails both
  // tests.
  if (tag > 5) return true;
  return atom.body.chiral_tag == model::ChiralTag::Unspecified && ligands >= 4;
}

std::expected<std::uint32_t, PotentialStereoError> total_hydrogen_count(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::uint64_t atom_index) {
  if (atom_index >= topology.atoms.size()) {
    return valence_fault(model::AtomValenceError::AtomOutOfRange{model::AtomId(atom_index),
                                                                 topology.atoms.size()});
  }
  auto hydrogens = potential_hydrogen_count(topology.atoms[atom_index], implicit_hydrogens);
  if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
  std::uint32_t total = static_cast<std::uint32_t>(*hydrogens);
  if (atom_index + 1 < topology.adjacency.offsets.size()) {
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, atom_index)) {
      // Hydrogen isotopes count here, unlike in has_plain_hydrogen_neighbor.
      if (topology.atoms[entry.neighbor.index()].atomic_number == 1) ++total;
    }
  }
  return total;
}

std::expected<bool, PotentialStereoError> is_potential_stereo_double_bond(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, std::uint64_t bond_index, RingRowsFit* rows_fit) {
  const model::Bond& bond = topology.bonds[bond_index];
  if (bond.order != model::BondOrder::Double) return false;
  const std::uint64_t atom_count = topology.atoms.size();
  // The verdict is held back until both ends are examined, so a bad atom index or an unfilled
  // hydrogen count at the second end is reported even if the first end already rules the bond out.
  bool ends_fit = true;
  for (const model::AtomId end : {bond.begin, bond.end}) {
    if (end.value >= atom_count) {
      return valence_fault(model::AtomValenceError::AtomOutOfRange{end, atom_count});
    }
    auto hydrogens = potential_hydrogen_count(topology.atoms[end.value], implicit_hydrogens);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    const std::int64_t ligands =
        static_cast<std::int64_t>(model::adjacency_neighbors(topology.adjacency, end).size()) +
        *hydrogens;
    // The other end of the double bond is one of these ligands. An ethene carbon has 1 neighbour +
    // 2 hydrogens = 3 and passes here, then drops out below because its hydrogen total is above 1.
    if (ligands != 2 && ligands != 3) ends_fit = false;
  }
  if (!ends_fit) return false;
  for (const model::AtomId end : {bond.begin, bond.end}) {
    if (is_linear_cumulated_centre(topology, end)) return false;
  }
  for (const model::AtomId end : {bond.begin, bond.end}) {
    auto total = total_hydrogen_count(topology, implicit_hydrogens, end.value);
    if (!total) return std::unexpected(std::move(total.error()));
    if (*total > 1) return false;
  }
  // A double bond in a ring of seven atoms or fewer cannot be trans.
  if (rows_fit == nullptr) {
    for (const auto& ring : ring_info.bond_rings) {
      if (ring.empty() || ring.size() > 7) continue;
      if (std::ranges::find(ring, bond.id.value) != ring.end()) return false;
    }
    return true;
  }
  if (!ring_info.initialized) return ring_fault("ring information is not initialized", 0, 0, 0);
  const std::uint64_t bond_rows = ring_info.bond_members.size();
  if (bond_rows != topology.bonds.size()) {
    // The fit is worked out once and kept in `rows_fit`, so later bonds of the same call reuse it.
    // Equal row counts skip the question.
    if (*rows_fit == RingRowsFit::NotAsked) {
      *rows_fit = ring_info_fits_added_hydrogens(topology, ring_info) ? RingRowsFit::Yes
                                                                      : RingRowsFit::No;
    }
    if (*rows_fit == RingRowsFit::No) {
      return ring_fault("bond membership row count mismatch", 0, bond_rows, topology.bonds.size());
    }
  }
  const std::uint64_t id = bond.id.value;
  // A bond past the last membership row has no ring entries and is treated as lying in no ring,
  // which suits bonds to hydrogens added later.
  if (id < bond_rows) {
    for (const std::uint64_t ring : ring_info.bond_members[id]) {
      // This path does not run validate_ring_info_rows, so a ring number is checked before it is
      // used as an index. A bond whose smallest ring has eight atoms remains a candidate.
      if (ring < ring_info.bond_rings.size() && ring_info.bond_rings[ring].size() <= 7) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tarvex::core
