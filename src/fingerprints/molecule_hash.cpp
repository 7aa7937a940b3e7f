/*
 * Turns a molecule into one 64-bit number that stays the same under renumbering of the atoms, as
 * long as the ranks themselves do. compute_molecular_hash works in two passes: it first builds a
 * value for each atom from its own properties and its sorted neighbours, then folds those values
 * in rank order. The two molecule entry points differ in where the ranks come from: molecular_hash
 * derives them from the cached valences, molecular_hash_with_ranks takes the caller's. Both read
 * ring information from the molecule's cache and do not compute it when it is absent.
 */
#include "fingerprints/molecule_hash.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "fingerprints/generator.hpp"
#include "ops/contract.hpp"

namespace tarvex::fingerprints {

namespace {

// These numbers go into the hash, so changing one changes the hashes of molecules with such a
// centre.
std::uint32_t chiral_value(model::ChiralTag tag) {
  switch (tag) {
    case model::ChiralTag::Unspecified: return 0;
    case model::ChiralTag::TetrahedralCw: return 3;
    case model::ChiralTag::TetrahedralCcw: return 2;
    case model::ChiralTag::Other: return 1;
    default: return static_cast<std::uint32_t>(tag);  // Tetrahedral 4 ... Octahedral 8
  }
}

// Several codes share a value: 16 and 17 both give 9, while 5, 6, 10, 11, 15 and anything from 18
// up give 0, as code 0 does.
std::uint32_t bond_value(model::BondOrder order) {
  static constexpr std::uint32_t kValues[18] = {0, 1, 2, 3, 4, 0, 0, 6, 7, 8, 0, 0, 5, 11, 10, 0, 9, 9};
  const auto code = static_cast<std::uint8_t>(order);
  return code < 18 ? kValues[code] : 0;
}

// A tetrahedral tag names a turn relative to the order the atom stores its
// neighbours in, which depends on the atom numbering; read relative to the
// neighbours' rank order instead, the tag of an atom whose neighbours have
// distinct ranks is the same however the molecule is numbered.
model::ChiralTag rank_relative_tag(model::ChiralTag tag, const model::TopologyBlock& topology,
                                   std::uint32_t atom, std::span<const std::uint32_t> ranks) {
  if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) return tag;
  const auto entries = model::adjacency_neighbors(topology.adjacency, atom);
  // Counts the neighbour pairs stored against rank order. Each swap of two neighbours reverses the
  // turn, so an odd count flips the tag: ranks 5, 2, 9 hold one such pair (5 before 2), and a
  // clockwise tag becomes counterclockwise.
  std::size_t inversions = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      const std::uint32_t ri = ranks[entries[i].neighbor.value];
      const std::uint32_t rj = ranks[entries[j].neighbor.value];
      // Neighbours of equal rank leave the turn undefined in rank order: the
      // centre counts as tetrahedral without a direction.
      if (ri == rj) return model::ChiralTag::Tetrahedral;
      if (ri > rj) ++inversions;
    }
  }
  if (inversions % 2 == 0) return tag;
  return tag == model::ChiralTag::TetrahedralCw ? model::ChiralTag::TetrahedralCcw
                                                : model::ChiralTag::TetrahedralCw;
}

const core::RingInfo* ring_info_of(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  // The pointer alone is not enough: cached rings count only while their validity bit is set.
  if ((derived.validity & ops::derived::ring_info) == 0 || !derived.ring_info) return nullptr;
  return derived.ring_info.get();
}

}  // namespace

std::expected<std::uint64_t, MolecularHashError> compute_molecular_hash(
    const model::TopologyBlock& topology, const core::RingInfo* ring_info,
    std::span<const std::uint32_t> ranks) {
  const std::size_t n = topology.atoms.size();
  if (n == 0) return std::unexpected(MolecularHashError::EmptyMolecule{});
  // Must precede the loops, which index ranks by atom number without a check.
  if (ranks.size() != n) return std::unexpected(MolecularHashError::RankCount{ranks.size(), n});
  // Each atom's value first; the visiting order is by rank, and among atoms
  // of equal rank by value, so that the numbering of tied atoms cannot
  // change the hash. Neighbours of equal rank are taken in the order of the
  // values they add.
  std::vector<std::uint32_t> values(n);
  std::vector<std::array<std::uint32_t, 4>> neighbours;
  for (std::uint32_t atom = 0; atom < n; ++atom) {
    const model::Atom& row = topology.atoms[atom];
    std::uint32_t a = 0;
    a = hash_combine(a, row.atomic_number);
    // The charge is shifted by 8 before it is hashed: -1 enters as 7, +2 as 10.
    a = hash_combine(a, static_cast<std::uint32_t>(static_cast<std::int32_t>(
                            static_cast<std::int8_t>(static_cast<std::uint8_t>(row.body.formal_charge + 8)))));
    a = hash_combine(a, row.body.isotope ? *row.body.isotope : 0u);
    a = hash_combine(a, chiral_value(rank_relative_tag(row.body.chiral_tag, topology, atom, ranks)));
    a = hash_combine(a, row.body.is_aromatic ? 1u : 0u);
    // Without ring information every atom hashes as outside a ring, so hashes are comparable only
    // when both molecules had it or both lacked it.
    const bool in_ring = ring_info != nullptr && atom < ring_info->atom_members.size() &&
                         !ring_info->atom_members[atom].empty();
    a = hash_combine(a, in_ring ? 1u : 0u);
    neighbours.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const model::Bond& bond = topology.bonds[entry.bond.value];
      // The rank leads the array so that it decides the sort, but it is not hashed itself: only
      // the three values after it are.
      neighbours.push_back({ranks[entry.neighbor.value], bond_value(bond.order),
                            topology.atoms[entry.neighbor.value].atomic_number,
                            bond.is_aromatic ? 1u : 0u});
    }
    std::sort(neighbours.begin(), neighbours.end());
    for (const auto& entry : neighbours) {
      a = hash_combine(a, entry[1]);
      a = hash_combine(a, entry[2]);
      a = hash_combine(a, entry[3]);
    }
    values[atom] = a;
  }
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    if (ranks[x] != ranks[y]) return ranks[x] < ranks[y];
    if (values[x] != values[y]) return values[x] < values[y];
    // Reached only for equal values, where either order feeds the same number to the hash.
    return x < y;
  });
  std::uint32_t e = 0;
  std::uint32_t h = 0;
  for (std::uint32_t atom : order) {
    e = hash_combine(e, values[atom]);
    // The multiplier is odd, so distinct atom values stay distinct modulo 2^32 and the lower half
    // folds a different sequence from the upper half.
    h = hash_combine(h, values[atom] * 0x9e3779b9u);
  }
  return (std::uint64_t{e} << 32) | h;
}

std::expected<std::uint64_t, MolecularHashError> molecular_hash(const ops::Molecule& molecule) {
  const model::TopologyBlock& topology = molecule.topology();
  // Tested before the valences, so an empty molecule reports EmptyMolecule even when nothing was
  // prepared.
  if (topology.atoms.empty()) return std::unexpected(MolecularHashError::EmptyMolecule{});
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::valence) == 0 || !derived.valence_cache) {
    return std::unexpected(MolecularHashError::MissingPreparedValence{});
  }
  core::ValenceRows valences;
  valences.explicit_valence.assign(derived.valence_cache->explicit_valence.begin(),
                                   derived.valence_cache->explicit_valence.end());
  valences.implicit_hydrogens.assign(derived.valence_cache->implicit_hydrogens.begin(),
                                     derived.valence_cache->implicit_hydrogens.end());
  auto ranks = core::compute_cip_ranks(topology, valences, nullptr);
  if (!ranks) return std::unexpected(MolecularHashError::CipRanks{std::move(ranks.error())});
  return compute_molecular_hash(topology, ring_info_of(molecule), *ranks);
}

// Needs no prepared valences; an empty molecule or a wrong number of ranks is refused by
// compute_molecular_hash.
std::expected<std::uint64_t, MolecularHashError> molecular_hash_with_ranks(
    const ops::Molecule& molecule, std::span<const std::uint32_t> ranks) {
  return compute_molecular_hash(molecule.topology(), ring_info_of(molecule), ranks);
}

}  // namespace tarvex::fingerprints
