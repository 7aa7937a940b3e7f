#include "core/sanitize/cleanup.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/elements/periodic_table.hpp"
#include "core/canon/ranking.hpp"
#include "core/elements/valence.hpp"
#include "model/adjacency.hpp"
#include "model/enums.hpp"

namespace tarvex::core {

namespace {

using model::AtomId;
using model::BondOrder;

constexpr std::uint8_t kHydrogen = 1;
constexpr std::uint8_t kHelium = 2;
constexpr std::uint8_t kCarbon = 6;
constexpr std::uint8_t kNitrogen = 7;
constexpr std::uint8_t kOxygen = 8;
constexpr std::uint8_t kFluorine = 9;
constexpr std::uint8_t kNeon = 10;
constexpr std::uint8_t kPhosphorus = 15;
constexpr std::uint8_t kChlorine = 17;
constexpr std::uint8_t kBromine = 35;
constexpr std::uint8_t kIodine = 53;

std::span<const model::AdjacencyEntry> neighbors(const model::TopologyBlock& topology,
                                                 std::size_t atom) {
  return model::adjacency_neighbors(topology.adjacency, static_cast<std::uint64_t>(atom));
}

std::expected<std::int32_t, model::AtomValenceError> lenient_explicit_valence(
    const model::TopologyBlock& topology, AtomId atom) {
  return calc_explicit_valence(topology.atoms, topology.bonds, topology.adjacency, atom,
                               /*strict=*/false, /*check_violations=*/false);
}

// The lenient explicit valence of the atom at `index`, read from the sums
// when there are any (every atom then has its index as id).
std::expected<std::int32_t, model::AtomValenceError> lenient_explicit_valence(
    const model::TopologyBlock& topology, std::size_t index, const CleanupValenceSums* sums) {
  if (sums != nullptr) {
    return lenient_explicit_valence_from_plain_sum(topology.atoms[index], sums->half_sums[index],
                                                   sums->aromatic[index] != 0);
  }
  return lenient_explicit_valence(topology, topology.atoms[index].id);
}

// Gives the bond `order`, moving the sums of its ends by the change of its
// contribution. The rules only lower double and triple bonds, so both
// orders contribute at either end and no aromatic mark changes.
void set_bond_order(model::TopologyBlock& topology, std::size_t bond_index, BondOrder order,
                    CleanupValenceSums* sums) {
  model::Bond& bond = topology.bonds[bond_index];
  if (sums != nullptr) {
    sums->half_sums[bond.begin.index()] += half_valence_contribution(order, false).value_or(0) -
                                           half_valence_contribution(bond.order, false).value_or(0);
    sums->half_sums[bond.end.index()] += half_valence_contribution(order, true).value_or(0) -
                                         half_valence_contribution(bond.order, true).value_or(0);
  }
  bond.order = order;
}

CleanupError valence_failure(model::AtomValenceError error) {
  return CleanupError::Valence{std::move(error)};
}

bool is_dative(BondOrder order) {
  return order == BondOrder::DativeOne || order == BondOrder::Dative ||
         order == BondOrder::DativeLeft || order == BondOrder::DativeRight;
}

// The first neighbour of `atom` with element `element`, charge 0 and a bond
// of `order`, in adjacency order.
const model::AdjacencyEntry* first_neutral_neighbor(const model::TopologyBlock& topology,
                                                    std::size_t atom, std::uint8_t element,
                                                    BondOrder order) {
  for (const model::AdjacencyEntry& entry : neighbors(topology, atom)) {
    const model::Atom& other = topology.atoms[entry.neighbor.index()];
    if (other.atomic_number == element && other.body.formal_charge == 0 &&
        topology.bonds[entry.bond.index()].order == order) {
      return &entry;
    }
  }
  return nullptr;
}

// Pass 1: one N=O of a five-valent neutral nitrogen becomes N+-O-. Returns
// every five-valent neutral nitrogen for the azide pass.
std::expected<std::vector<std::size_t>, CleanupError> nitro_pass(model::TopologyBlock& topology,
                                                                  CleanupValenceSums* sums) {
  std::vector<std::size_t> remembered;
  // The rules change charges and orders, never the rows' lengths: a span
  // keeps the atom count out of the loop.
  const std::span<const model::Atom> atoms = topology.atoms;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    if (atom.atomic_number != kNitrogen || atom.body.formal_charge != 0) continue;
    const auto valence = lenient_explicit_valence(topology, i, sums);
    if (!valence) return std::unexpected(valence_failure(valence.error()));
    if (*valence != 5) continue;
    remembered.push_back(i);
    if (const auto* entry = first_neutral_neighbor(topology, i, kOxygen, BondOrder::Double)) {
      set_bond_order(topology, entry->bond.index(), BondOrder::Single, sums);
      topology.atoms[i].body.formal_charge = 1;
      topology.atoms[entry->neighbor.index()].body.formal_charge = -1;
    }
  }
  return remembered;
}

// Pass 2: N#N on a remembered nitrogen becomes [N+]=[N-].
void azide_pass(model::TopologyBlock& topology, std::span<const std::size_t> remembered,
                CleanupValenceSums* sums) {
  for (const std::size_t i : remembered) {
    if (const auto* entry = first_neutral_neighbor(topology, i, kNitrogen, BondOrder::Triple)) {
      set_bond_order(topology, entry->bond.index(), BondOrder::Double, sums);
      topology.atoms[i].body.formal_charge = 1;
      topology.atoms[entry->neighbor.index()].body.formal_charge = -1;
    }
  }
}

// A five-valent neutral P with three neighbours, a P=O and a P=C or P=N to a
// non-terminal atom: the P=O becomes P+-O-.
std::expected<void, CleanupError> clean_phosphorus(model::TopologyBlock& topology, std::size_t p,
                                                   CleanupValenceSums* sums) {
  if (topology.atoms[p].body.formal_charge != 0) return {};
  const auto valence = lenient_explicit_valence(topology, p, sums);
  if (!valence) return std::unexpected(valence_failure(valence.error()));
  const auto row = neighbors(topology, p);
  if (*valence != 5 || row.size() != 3) return {};
  const model::AdjacencyEntry* oxygen = nullptr;
  bool double_to_carbon_or_nitrogen = false;
  for (const model::AdjacencyEntry& entry : row) {
    const model::Atom& other = topology.atoms[entry.neighbor.index()];
    const bool is_double = topology.bonds[entry.bond.index()].order == BondOrder::Double;
    if (!is_double) continue;
    if (other.atomic_number == kOxygen && other.body.formal_charge == 0) {
      oxygen = &entry;
    } else if ((other.atomic_number == kCarbon || other.atomic_number == kNitrogen) &&
               neighbors(topology, entry.neighbor.index()).size() >= 2) {
      double_to_carbon_or_nitrogen = true;
    }
  }
  if (oxygen == nullptr || !double_to_carbon_or_nitrogen) return {};
  topology.atoms[oxygen->neighbor.index()].body.formal_charge = -1;
  set_bond_order(topology, oxygen->bond.index(), BondOrder::Single, sums);
  topology.atoms[p].body.formal_charge = 1;
  return {};
}

// Chlorate-type halogens bonded only to oxygens: every X=O becomes X-[O-],
// and the halogen carries one positive charge per changed bond. Only a
// neutral oxygen is drawn that way: one that carries a charge already keeps
// its double bond, since making it -1 would change the molecule's charge.
std::expected<void, CleanupError> clean_halogen(model::TopologyBlock& topology, std::size_t x,
                                                CleanupValenceSums* sums) {
  const auto valence = lenient_explicit_valence(topology, x, sums);
  if (!valence) return std::unexpected(valence_failure(valence.error()));
  if (topology.atoms[x].body.formal_charge != 0) return {};
  if (*valence != 3 && *valence != 5 && *valence != 7) return {};
  const auto row = neighbors(topology, x);
  const bool only_oxygens = std::ranges::all_of(row, [&](const model::AdjacencyEntry& entry) {
    return topology.atoms[entry.neighbor.index()].atomic_number == kOxygen;
  });
  if (!only_oxygens) return {};
  std::int8_t changed = 0;
  for (const model::AdjacencyEntry& entry : row) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    model::AtomProperties& oxygen = topology.atoms[entry.neighbor.index()].body;
    if (bond.order != BondOrder::Double || oxygen.formal_charge != 0) continue;
    set_bond_order(topology, entry.bond.index(), BondOrder::Single, sums);
    oxygen.formal_charge = -1;
    ++changed;
  }
  topology.atoms[x].body.formal_charge = changed;
  return {};
}

std::expected<void, CleanupError> standard_cleanup(model::TopologyBlock& topology,
                                                   CleanupValenceSums* sums) {
  auto remembered = nitro_pass(topology, sums);
  if (!remembered) return std::unexpected(std::move(remembered.error()));
  azide_pass(topology, *remembered, sums);
  const std::span<const model::Atom> atoms = topology.atoms;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    switch (atoms[i].atomic_number) {
      case kPhosphorus:
        if (auto done = clean_phosphorus(topology, i, sums); !done) return done;
        break;
      case kChlorine:
      case kBromine:
      case kIodine:
        if (auto done = clean_halogen(topology, i, sums); !done) return done;
        break;
      default:
        break;
    }
  }
  return {};
}

bool excluded_from_organometallic(std::uint8_t atomic_number) {
  return atomic_number == kHydrogen || atomic_number == kHelium || atomic_number == kFluorine ||
         atomic_number == kNeon;
}

// is_hypervalent_nonmetal, with both valences read from the sums when
// there are any (every atom then has its index as id).
std::expected<bool, model::AtomValenceError> hypervalent_nonmetal(
    const model::TopologyBlock& topology, AtomId atom, const CleanupValenceSums* sums) {
  const model::Atom& row = topology.atoms[atom.index()];
  if (!is_cleanup_nonmetal(row.atomic_number)) return false;
  std::optional<LenientAtomValence> summed;
  if (sums != nullptr) {
    bool strict_holds = false;
    summed = lenient_valence_from_plain_sum(row, sums->half_sums[atom.index()],
                                            sums->aromatic[atom.index()] != 0, strict_holds);
  }
  std::int32_t explicit_valence = 0;
  if (summed) {
    explicit_valence = summed->explicit_valence;
  } else {
    const auto computed = lenient_explicit_valence(topology, atom);
    if (!computed) return std::unexpected(computed.error());
    explicit_valence = *computed;
  }
  const int effective = static_cast<int>(row.atomic_number) - row.body.formal_charge;
  if (effective <= 0) return false;
  const auto missing_valences = [&] {
    return model::AtomValenceError(model::AtomValenceError::PeriodicTableLookup{
        .atomic_number = static_cast<std::uint8_t>(std::min(effective, 255)), .field = "valences"});
  };
  if (effective > 118) return std::unexpected(missing_valences());
  const auto valences = element_valences(static_cast<std::uint8_t>(effective));
  if (!valences || valences->empty()) return std::unexpected(missing_valences());
  const std::int32_t max_valence = valences->back();
  std::int32_t implicit = 0;
  if (summed) {
    implicit = summed->implicit_hydrogens;
  } else {
    const auto computed = calc_implicit_valence(topology.atoms, topology.bonds,
                                                topology.adjacency, atom, explicit_valence,
                                                /*strict=*/false, /*check_violations=*/false);
    if (!computed) return std::unexpected(computed.error());
    implicit = *computed;
  }
  if (max_valence <= 0) return false;
  if (explicit_valence > max_valence) return true;
  if (implicit < 0) return false;
  const std::int64_t total_degree =
      static_cast<std::int64_t>(model::adjacency_neighbors(topology.adjacency, atom).size()) +
      row.body.explicit_hydrogens + implicit;
  return explicit_valence == max_valence && total_degree == 4 && row.body.is_aromatic;
}

// Whether the atom should donate to a metal: over-valent, not H/He/F/Ne.
std::expected<bool, CleanupError> is_donor_candidate(const model::TopologyBlock& topology,
                                                     std::size_t atom,
                                                     const CleanupValenceSums* sums = nullptr) {
  const auto hypervalent = hypervalent_nonmetal(topology, topology.atoms[atom].id, sums);
  if (!hypervalent) return std::unexpected(valence_failure(hypervalent.error()));
  return *hypervalent && !excluded_from_organometallic(topology.atoms[atom].atomic_number);
}

bool has_single_bond_to_metal(const model::TopologyBlock& topology, std::size_t atom) {
  return std::ranges::any_of(neighbors(topology, atom), [&](const model::AdjacencyEntry& entry) {
    return topology.bonds[entry.bond.index()].order == BondOrder::Single &&
           !is_cleanup_nonmetal(topology.atoms[entry.neighbor.index()].atomic_number);
  });
}

std::size_t dative_bond_count(const model::TopologyBlock& topology, std::size_t atom) {
  return static_cast<std::size_t>(
      std::ranges::count_if(neighbors(topology, atom), [&](const model::AdjacencyEntry& entry) {
        return is_dative(topology.bonds[entry.bond.index()].order);
      }));
}

// The fixed option set of the clean-up's ranking: ties broken, chirality,
// isotopes, atom maps and stereo groups included, with the chirality pass
// and the ring-stereo gate.
CanonRankOptions cleanup_rank_options() {
  return CanonRankOptions{.break_ties = true,
                          .include_chirality = true,
                          .include_isotopes = true,
                          .include_atom_maps = true,
                          .include_chiral_presence = false,
                          .include_stereo_groups = true,
                          .use_non_stereo_ranks = false,
                          .chirality_pass = true,
                          .ring_stereo_gate = true};
}

// Whether the donor scan below can neither fire nor fail: no atom is a metal
// (so no atom has a single bond to one), the lenient valence calculations of
// the scan cannot fail, and every effective atomic number has valences. Most
// molecules pass, and the scan, two valence calculations per atom, is skipped.
// `valences_cannot_fail`: the caller already knows the valence part holds.
// Per element: a non-metal whose own row has valences (or a dummy), so that
// an uncharged atom of it passes the element checks of the test below.
using NeutralIdleElements = std::array<bool, 256>;

NeutralIdleElements neutral_idle_elements() {
  NeutralIdleElements out{};
  const PeriodicTable& table = periodic_table();
  for (std::size_t z = 0; z < out.size(); ++z) {
    const auto element = static_cast<std::uint8_t>(z);
    out[z] = is_cleanup_nonmetal(element) &&
             (z == 0 || (z < table.rows.size() && !table.rows[z].valences.empty()));
  }
  return out;
}

bool donor_scan_is_idle(const model::TopologyBlock& topology, bool valences_cannot_fail) {
  // The table read directly: its checked lookup fails only past its end.
  const PeriodicTable& table = periodic_table();
  static const NeutralIdleElements neutral_idle = neutral_idle_elements();
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.formal_charge == 0) {
      if (!neutral_idle[atom.atomic_number]) return false;
      continue;
    }
    if (!is_cleanup_nonmetal(atom.atomic_number)) return false;
    const int effective = static_cast<int>(atom.atomic_number) - atom.body.formal_charge;
    if (effective > 118) return false;
    if (effective > 0) {
      const auto index = static_cast<std::size_t>(effective);
      if (index >= table.rows.size() || table.rows[index].valences.empty()) return false;
    }
  }
  return valences_cannot_fail || lenient_valences_cannot_fail(topology);
}

// `sums` serves the scan, which changes no bond.
std::expected<void, CleanupError> organometallic_cleanup(model::TopologyBlock& topology,
                                                         bool valences_cannot_fail,
                                                         bool& rewrote,
                                                         const CleanupValenceSums* sums) {
  if (donor_scan_is_idle(topology, valences_cannot_fail)) return {};
  bool triggered = false;
  for (std::size_t i = 0; i < topology.atoms.size() && !triggered; ++i) {
    auto candidate = is_donor_candidate(topology, i, sums);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    triggered = *candidate && has_single_bond_to_metal(topology, i);
  }
  if (!triggered) return {};
  rewrote = true;

  auto ranks = rank_topology_atoms(topology, cleanup_rank_options());
  if (!ranks) return std::unexpected(CleanupError::CanonicalRank{std::move(ranks.error())});
  std::vector<std::size_t> order(topology.atoms.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto rank_of = [&](std::size_t atom) {
    return atom < ranks->size() ? (*ranks)[atom] : std::numeric_limits<std::uint64_t>::max();
  };
  std::ranges::stable_sort(order, {}, rank_of);

  for (const std::size_t atom : order) {
    auto candidate = is_donor_candidate(topology, atom);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (!*candidate) continue;
    std::vector<std::size_t> metals;
    for (const model::AdjacencyEntry& entry : neighbors(topology, atom)) {
      const std::size_t other = entry.neighbor.index();
      if (topology.bonds[entry.bond.index()].order == BondOrder::Single &&
          !is_cleanup_nonmetal(topology.atoms[other].atomic_number)) {
        metals.push_back(other);
      }
    }
    if (metals.empty()) continue;
    // The least engaged metal receives the bond; among equals the one ranked
    // highest, so the choice does not depend on atom order.
    std::ranges::stable_sort(metals, [&](std::size_t a, std::size_t b) {
      const std::size_t da = dative_bond_count(topology, a);
      const std::size_t db = dative_bond_count(topology, b);
      if (da != db) return da < db;
      return rank_of(a) > rank_of(b);
    });
    const std::size_t metal = metals.front();
    for (const model::AdjacencyEntry& entry : neighbors(topology, atom)) {
      if (entry.neighbor.index() != metal) continue;
      model::Bond& bond = topology.bonds[entry.bond.index()];
      bond.order = BondOrder::Dative;
      bond.begin = topology.atoms[atom].id;
      bond.end = topology.atoms[metal].id;
      break;
    }
  }
  return {};
}

}  // namespace

bool is_cleanup_nonmetal(std::uint8_t z) {
  return z == 0 || z == 1 || z == 2 || (z >= 5 && z <= 10) || (z >= 14 && z <= 18) ||
         (z >= 33 && z <= 36) || (z >= 52 && z <= 54) || z == 85 || z == 86;
}

std::expected<bool, model::AtomValenceError> is_hypervalent_nonmetal(
    const model::TopologyBlock& topology, AtomId atom) {
  return hypervalent_nonmetal(topology, atom, nullptr);
}

std::expected<void, CleanupError> sanitize_cleanup_step(model::TopologyBlock& topology,
                                                        bool standard, bool organometallic,
                                                        bool valences_cannot_fail,
                                                        bool* organometallic_rewrote,
                                                        CleanupValenceSums* sums) {
  if (standard) {
    if (auto done = standard_cleanup(topology, sums); !done) return done;
  }
  bool rewrote = false;
  if (organometallic) {
    auto done = organometallic_cleanup(topology, valences_cannot_fail, rewrote, sums);
    if (organometallic_rewrote != nullptr) *organometallic_rewrote = rewrote;
    return done;
  }
  return {};
}

}  // namespace tarvex::core
