/*
 * Turns stored valence rows into per-atom facts and works out the explicit valence of a query atom
 * from its bonds. The two paths share no state: atom_valence_facts trusts the rows of an earlier
 * assignment and only validates and combines them, while calc_query_explicit_valence sums bond
 * contributions afresh and hands the sum to the shared valence rule. Both stop at the first error
 * and return no partial result.
 */
#include "core/elements/valence_facts.hpp"

#include <optional>

#include "core/elements/periodic_table.hpp"

namespace tarvex::core {
namespace {

using model::AtomValenceError;

// A row entry read as the signed 8-bit value the assignment wrote; nothing
// when the row is too short.
std::optional<std::int8_t> row_entry(const std::vector<std::int32_t>& row, model::AtomId atom) {
  if (atom.value >= row.size()) return std::nullopt;
  // Only the low byte counts: 255 reads as -1 and so as not initialized, while 300 reads as 44.
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(row[atom.index()] & 0xff));
}

}  // namespace

std::expected<std::vector<AtomValenceFacts>, AtomValenceError> atom_valence_facts(
    const model::TopologyBlock& topology, const ValenceRows* rows) {
  std::vector<AtomValenceFacts> facts;
  // Tested before the null check, so an atomless topology succeeds even without rows; the error
  // below also needs a front atom to name.
  if (topology.atoms.empty()) return facts;
  if (rows == nullptr) {
    return std::unexpected(
        AtomValenceError::ExplicitValenceCacheNotInitialized{.atom = topology.atoms.front().id});
  }
  facts.reserve(topology.atoms.size());
  for (const model::Atom& atom : topology.atoms) {
    const model::AtomId id = atom.id;
    const auto explicit_valence = row_entry(rows->explicit_valence, id);
    if (!explicit_valence || *explicit_valence < 0) {
      return std::unexpected(AtomValenceError::ExplicitValenceCacheNotInitialized{.atom = id});
    }
    // Reached only when the explicit row is longer than the atom list; it keeps the adjacency
    // lookup below within the topology.
    if (id.value >= topology.atoms.size()) {
      return std::unexpected(
          AtomValenceError::AtomOutOfRange{.atom = id, .atom_count = topology.atoms.size()});
    }
    std::int32_t implicit_hydrogens = 0;
    if (!atom.body.no_implicit) {
      const auto entry = row_entry(rows->implicit_hydrogens, id);
      if (!entry || *entry < 0) {
        return std::unexpected(AtomValenceError::ImplicitValenceCacheNotInitialized{.atom = id});
      }
      implicit_hydrogens = *entry;
    }
    facts.push_back(AtomValenceFacts{
        .degree = model::adjacency_neighbors(topology.adjacency, id).size(),
        .explicit_valence = *explicit_valence,
        .implicit_hydrogens = implicit_hydrogens,
        .total_hydrogens = atom.body.explicit_hydrogens + implicit_hydrogens,
        .total_valence = *explicit_valence + implicit_hydrogens,
    });
  }
  return facts;
}

std::expected<std::int32_t, AtomValenceError> calc_query_explicit_valence(
    std::span<const model::QueryAtom> atoms, std::span<const model::QueryBond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom) {
  const auto neighbors = checked_valence_neighbors(atoms.size(), bonds, adjacency, atom);
  if (!neighbors) return std::unexpected(neighbors.error());
  const model::QueryAtom& row = atoms[atom.index()];
  // Counted in halves to stay in integers: one stored hydrogen adds 2, and a contribution of 1.5
  // adds 3.
  std::int64_t half_sum = 2 * std::int64_t{row.body.explicit_hydrogens};
  bool aromatic = row.body.is_aromatic;
  for (const model::AdjacencyEntry& entry : *neighbors) {
    const model::Bond& bond = bonds[entry.bond.index()].bond;
    const std::optional<double> contribution = valence_contribution(bond, atom);
    if (!contribution) {
      return std::unexpected(AtomValenceError::BadBondType{.bond = bond.id, .order = bond.order});
    }
    half_sum += static_cast<std::int64_t>(*contribution * 2);
    aromatic = aromatic || bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
  }
  // The atom's own element must have a row, although the valences used below come from the row of
  // the charge-adjusted number.
  const auto own_row = element_row(row.atomic_number, "valences");
  if (!own_row) return std::unexpected(own_row.error());
  const std::uint8_t effective =
      *effective_atomic_number(row.atomic_number, row.body.formal_charge);
  return explicit_valence_from_half_sum(half_sum, periodic_table().rows[effective].valences,
                                        aromatic);
}

}  // namespace tarvex::core
