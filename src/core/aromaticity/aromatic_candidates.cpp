/*
 * Decides whether one atom may take part in an aromatic ring, answering yes, no or an error.
 * Element and donor tests come first, then valence, charge and radicals, and the scans over the
 * atom's bonds come last. The first test that refuses the atom ends the call, so missing valence
 * rows or bad bond indices are reported only for atoms that get that far.
 */
#include "core/aromaticity/aromatic_candidates.hpp"

#include <cstdint>
#include <limits>

#include "core/aromaticity/aromaticity_detail.hpp"
#include "core/elements/periodic_table.hpp"
#include "model/element.hpp"

namespace tarvex::core {

using errors::AromaticityError;
using namespace aromaticity_detail;

std::expected<bool, AromaticityError> is_aromaticity_candidate(
    const model::TopologyBlock& topology, BondRingRows bond_members,
    const ValenceRows& valence_rows, std::uint64_t atom, ElectronDonorType donor,
    const AromaticCandidateOptions& options) {
  using model::BondOrder;
  if (atom >= topology.atoms.size()) {
    return std::unexpected(atom_out_of_range(atom, topology.atoms.size()));
  }
  const model::Atom& row = topology.atoms[atom];
  const std::uint8_t z = row.atomic_number;
  if (options.only_carbon_nitrogen && z != 6 && z != 7) return false;
  // Without the third-row option the limit is neon, with it argon. Selenium (34) and tellurium
  // (52) need both options, because their own is read only in the second branch.
  if (!options.allow_third_row) {
    if (z > 10) return false;
  } else if (z > 18 && !(options.allow_selenium_tellurium && (z == 34 || z == 52))) {
    return false;
  }
  if (donor == ElectronDonorType::NoElectron) return false;

  const PeriodicTable& table = periodic_table();
  if (z >= table.rows.size()) {
    return std::unexpected(valence_error(element_valences(z).error()));
  }
  const std::int32_t own_default = table.rows[z].valences.front();
  if (valence_rows.explicit_valence.size() <= atom) {
    return std::unexpected(
        row_length("explicit_valence", valence_rows.explicit_valence.size(), atom + 1));
  }
  if (valence_rows.implicit_hydrogens.size() <= atom) {
    return std::unexpected(
        row_length("implicit_hydrogens", valence_rows.implicit_hydrogens.size(), atom + 1));
  }
  // Widened before the addition, so two large 32-bit values cannot overflow before the range
  // check.
  const std::int64_t total_valence =
      std::int64_t{valence_rows.explicit_valence[atom]} + valence_rows.implicit_hydrogens[atom];
  if (!fits_int32(total_valence)) return std::unexpected(overflow("total valence"));
  // Checked whatever the default valence: a charge that leaves the element
  // table is an error, not a quiet "no". A difference within the table is
  // the effective atomic number itself, read without the checked call.
  const int difference = int{z} - int{row.body.formal_charge};
  std::uint8_t effective = 0;
  // Subtracting the charge gives the element with the same electron count: N+ is 7 - 1 = 6 and is
  // held to carbon's default valence, O- is 8 + 1 = 9 and is held to fluorine's.
  if (difference >= 0 && difference <= model::Element::max_atomic_number) {
    effective = static_cast<std::uint8_t>(difference);
  } else {
    const auto checked = effective_atomic_number(row);
    if (!checked) return std::unexpected(valence_error(checked.error()));
    effective = *checked;
  }
  if (own_default > 0) {
    // Charged atoms are judged as their isoelectronic element (N+ as C).
    // The effective atomic number lies within the table.
    if (total_valence > table.rows[effective].valences.front()) return false;
  }
  // An unpaired electron is accepted on neutral carbon only.
  if (row.body.radical_electrons > 0 && !(z == 6 && row.body.formal_charge == 0)) return false;

  const auto adjacent = neighbors(topology, atom);
  if (adjacent.size() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(overflow("atom degree"));
  }
  const auto degree = static_cast<std::int64_t>(adjacent.size());
  // The excess of valence over degree shows whether the scan is needed. A carbon with one double
  // and two single bonds has 4 - 3 = 1 and is skipped, while =C= and a triple-bonded carbon with
  // one more neighbour both have 4 - 2 = 2.
  if (valence_rows.explicit_valence[atom] - degree >= 2) {
    int multiple = 0;
    for (const model::AdjacencyEntry& entry : adjacent) {
      if (entry.bond.value >= topology.bonds.size()) {
        return std::unexpected(bond_out_of_range(entry.bond.value, topology.bonds.size()));
      }
      const BondOrder order = topology.bonds[entry.bond.index()].order;
      if (order == BondOrder::Triple && !options.allow_triple_bonds) return false;
      if (order == BondOrder::Double || order == BondOrder::Triple) ++multiple;
      // Two multiple bonds (an allene-like centre) cannot sit in an aromatic ring.
      if (multiple >= 2) return false;
    }
  }
  if (!options.allow_exocyclic_multiple_bonds) {
    for (const model::AdjacencyEntry& entry : adjacent) {
      // Checked again because the loop above runs only for atoms with enough excess valence.
      if (entry.bond.value >= topology.bonds.size()) {
        return std::unexpected(bond_out_of_range(entry.bond.value, topology.bonds.size()));
      }
      const BondOrder order = topology.bonds[entry.bond.index()].order;
      // A ring carbonyl carbon fails here, as its double bond to oxygen lies outside the rings. A
      // double bond that is itself in a ring passes.
      if ((order == BondOrder::Double || order == BondOrder::Triple) &&
          !bond_in_ring(bond_members, entry.bond.value)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tarvex::core
