/*
 * Decides aromaticity ring by ring on a private copy of the topology, in a fixed order of stages.
 * Aromatic input may first be turned into a Kekule form, whose explicit valences are saved.
 * Repeated passes then set the atom flags while the ring bonds keep their Single and Double
 * orders, because the electron count reads those orders. Ring bonds are rewritten to Aromatic once
 * the passes have ended. The heteroatom hydrogens come next, worked out from the saved valences,
 * and the aromatic rings are counted last from the atom flags.
 */
#include "core/aromaticity/aromaticity_mmff.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/aromaticity/aromaticity_detail.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {

namespace {

using errors::AromaticityError;
using namespace aromaticity_detail;

// The bond joining two ring atoms, found through the first one's row.
std::expected<std::uint64_t, AromaticityError> ring_bond(const model::TopologyBlock& topology,
                                                         std::uint64_t begin, std::uint64_t end) {
  const auto row = neighbors(topology, begin);
  const auto entry = std::ranges::find_if(
      row, [&](const model::AdjacencyEntry& e) { return e.neighbor.value == end; });
  if (entry == row.end()) {
    return std::unexpected(AromaticityError::ExpectedRingBondNotFound{.begin = model::AtomId(begin),
                                                                      .end = model::AtomId(end)});
  }
  // With the index checked here, callers can subscript the bond table with the result directly.
  // The caller must have range-checked the begin atom already.
  if (entry->bond.value >= topology.bonds.size()) {
    return std::unexpected(bond_out_of_range(entry->bond.value, topology.bonds.size()));
  }
  return entry->bond.value;
}

std::expected<ValenceRows, AromaticityError> strict_valences(const model::TopologyBlock& topology) {
  auto rows = assign_valences_strict(topology);
  if (!rows) return std::unexpected(valence_error(std::move(rows.error())));
  return std::move(*rows);
}

// Declared ahead of its use and defined at the end; both unnamed namespace blocks are one
// namespace within this source.
std::expected<model::TopologyBlock, AromaticityError> kekulized(
    const model::TopologyBlock& topology, const model::QueryState* query_state);

// What one pass learns about one ring.
struct RingScan {
  // When set, the other fields hold only what was gathered before the scan stopped, and the caller
  // must ignore them.
  bool abandoned = false;
  std::uint64_t pi = 0;
  // Nitrogen, oxygen or two-connected sulphur: a lone pair for odd rings.
  bool has_nos = false;
  // Blocks the lone pair. A seven-membered ring with two double bonds, one NH and two carbonyl
  // carbons stays at 4 electrons instead of reaching 6.
  bool exo_double_to_nonaromatic = false;
};

// The limit is tested by subtraction before adding, so the sum cannot wrap and the count is
// unchanged on failure.
std::expected<void, AromaticityError> add_pi(std::uint64_t& pi, std::uint64_t electrons) {
  if (pi > std::numeric_limits<std::uint64_t>::max() - electrons) {
    return std::unexpected(overflow("MMFF94 pi electron count"));
  }
  pi += electrons;
  return {};
}

// Walks the ring once, pairing each atom with its successor so that each ring bond is looked at
// once. It changes neither the topology nor the perceived flags; the caller acts on the result.
std::expected<RingScan, AromaticityError> scan_ring(const model::TopologyBlock& w,
                                                    const RingInfo& ring_info,
                                                    const ValenceRows& rows,
                                                    RingRows::Row ring,
                                                    const std::vector<char>& perceived) {
  RingScan scan;
  const std::uint64_t atom_count = w.atoms.size();
  const std::uint64_t size = ring.size();
  for (std::uint64_t j = 0; j < size; ++j) {
    const std::uint64_t atom = ring[j];
    if (atom >= atom_count) return std::unexpected(atom_out_of_range(atom, atom_count));
    const std::uint8_t z = w.atoms[atom].atomic_number;
    // Tested ahead of the double bond shortcut below, so a heteroatom that begins a ring double
    // bond is still noticed.
    if (z == 7 || z == 8 || (z == 16 && neighbors(w, atom).size() == 2)) scan.has_nos = true;
    // The modulo wraps the last atom back to the first and so covers the closing bond.
    const auto bond = ring_bond(w, atom, ring[(j + 1) % size]);
    if (!bond) return std::unexpected(bond.error());
    if (w.bonds[*bond].order == model::BondOrder::Double) {
      if (auto ok = add_pi(scan.pi, 2); !ok) return std::unexpected(ok.error());
      continue;
    }
    if (rows.explicit_valence.size() <= atom) {
      return std::unexpected(
          row_length("explicit_valence", rows.explicit_valence.size(), atom + 1));
    }
    if (rows.implicit_hydrogens.size() <= atom) {
      return std::unexpected(
          row_length("implicit_hydrogens", rows.implicit_hydrogens.size(), atom + 1));
    }
    if (z == 7) {
      const std::int64_t total =
          std::int64_t{rows.explicit_valence[atom]} + rows.implicit_hydrogens[atom];
      if (!fits_int32(total)) return std::unexpected(overflow("MMFF94 nitrogen total valence"));
      // Only a four-valent (cationic) nitrogen can take an exocyclic share.
      if (total != 4) continue;
    } else if (z != 6) {
      // Elements other than carbon and nitrogen take no exocyclic share, so a ring sulphur's
      // double bond to an outside oxygen neither adds electrons nor blocks the lone pair.
      continue;
    }
    for (const model::AdjacencyEntry& entry : neighbors(w, atom)) {
      const std::uint64_t other = entry.neighbor.value;
      // Only neighbours outside this ring matter. For an atom shared by fused rings, that includes
      // its neighbours in the other ring.
      if (std::ranges::find(ring, other) != ring.end()) continue;
      if (entry.bond.value >= w.bonds.size()) {
        return std::unexpected(bond_out_of_range(entry.bond.value, w.bonds.size()));
      }
      const model::BondOrder order = w.bonds[entry.bond.index()].order;
      // Dismissed before the ring test below, so two rings joined by a single bond, as in
      // biphenyl, never wait for each other.
      if (order == model::BondOrder::Single) continue;
      const bool other_in_ring =
          other < ring_info.atom_members.size() && !ring_info.atom_members[other].empty();
      // Its ring must be decided first: wait for a later pass.
      if (other_in_ring && (other >= perceived.size() || !perceived[other])) {
        scan.abandoned = true;
        return scan;
      }
      if (order != model::BondOrder::Double) continue;
      if (other >= atom_count) return std::unexpected(atom_out_of_range(other, atom_count));
      if (w.atoms[other].body.is_aromatic) {
        if (auto ok = add_pi(scan.pi, 1); !ok) return std::unexpected(ok.error());
      } else {
        scan.exo_double_to_nonaromatic = true;
      }
    }
  }
  return scan;
}

// Oxygen, sulphur and other elements pass untested. Atoms are indexed unchecked, so the ring must
// have gone through scan_ring first.
bool ring_is_sp2(const model::TopologyBlock& w, RingRows::Row ring) {
  return std::ranges::all_of(ring, [&](std::uint64_t atom) {
    const model::Atom& row = w.atoms[atom];
    if (row.atomic_number != 6 && row.atomic_number != 7) return true;
    return row.body.hybridization == model::Hybridization::Sp2;
  });
}

// The iterations of ring scanning until no new ring is decided.
std::expected<std::vector<char>, AromaticityError> find_aromatic_rings(model::TopologyBlock& w,
                                                                       const RingInfo& ring_info) {
  const RingRows& rings = ring_info.atom_rings;
  std::vector<char> perceived(w.atoms.size(), 0);
  std::vector<char> ring_aromatic(rings.size(), 0);
  std::uint64_t entries = 0;
  for (const auto& ring : rings) entries += ring.size();
  std::int64_t previous = 0;
  while (true) {
    const auto rows = strict_valences(w);
    if (!rows) return std::unexpected(rows.error());
    if (auto ok = check_aromaticity_valence_rows(*rows, w.atoms.size()); !ok) {
      return std::unexpected(ok.error());
    }
    for (std::uint64_t r = 0; r < rings.size(); ++r) {
      const auto& ring = rings[r];
      if (ring.empty()) continue;
      auto scan = scan_ring(w, ring_info, *rows, ring, perceived);
      if (!scan) return std::unexpected(scan.error());
      if (scan->abandoned) continue;
      // Set before the tests below, so a ring that turns out not to be aromatic also counts as
      // decided and its neighbours stop waiting for it.
      for (const std::uint64_t atom : ring) perceived[atom] = 1;
      if (!ring_is_sp2(w, ring)) continue;
      // One pair is added however many heteroatoms there are: furan and imidazole both get 4 + 2 =
      // 6.
      if (scan->has_nos && !scan->exo_double_to_nonaromatic && ring.size() % 2 == 1) {
        if (auto ok = add_pi(scan->pi, 2); !ok) return std::unexpected(ok.error());
      }
      // 6 and 10 pass, 4 and 8 fail on the remainder, and 2 is kept out by the lower bound.
      if (scan->pi >= 3 && scan->pi % 4 == 2) {
        ring_aromatic[r] = 1;
        // Flagged at once, so rings later in the same pass already see these atoms as aromatic.
        for (const std::uint64_t atom : ring) w.atoms[atom].body.is_aromatic = true;
      }
    }
    std::int64_t count = 0;
    // An atom is counted once for each ring holding it, to match the total in entries. In the
    // naphthalene case with A listed first, pass one gives 6 + 2 = 8 of 12 and pass two gives 12.
    for (const auto& ring : rings) {
      for (const std::uint64_t atom : ring) {
        if (!perceived[atom]) continue;
        if (++count > std::numeric_limits<std::int32_t>::max()) {
          return std::unexpected(overflow("MMFF94 perceived aromatic atom row count"));
        }
      }
    }
    // Stops when every ring entry is decided or a pass added nothing, which also ends the loop
    // when rings wait on each other.
    if (static_cast<std::uint64_t>(count) == entries || count <= previous) break;
    previous = count;
  }
  return ring_aromatic;
}

// Aromatic heteroatoms keep their hydrogens as explicit ones, so that the
// typing sees the pyrrole N-H whatever the aromatic bond orders imply.
std::expected<void, AromaticityError> fix_heteroatom_hydrogens(
    model::TopologyBlock& w, const RingInfo& ring_info, const std::vector<char>& ring_aromatic,
    std::vector<std::int32_t>& kekule_valence) {
  for (std::uint64_t r = 0; r < ring_info.atom_rings.size(); ++r) {
    if (!ring_aromatic[r]) continue;
    for (const std::uint64_t atom : ring_info.atom_rings[r]) {
      if (w.atoms[atom].atomic_number == 6) continue;
      // Must use the saved Kekule valence, before it is replaced below. Pyrrole nitrogen has two
      // single ring bonds there, which leaves room for one hydrogen.
      const auto hydrogens = implicit_valence_for_explicit(w, atom, kekule_valence[atom]);
      if (!hydrogens) return std::unexpected(valence_error(hydrogens.error()));
      const auto explicit_valence =
          calc_explicit_valence(w.atoms, w.bonds, w.adjacency, model::AtomId(atom), false, false);
      if (!explicit_valence) return std::unexpected(valence_error(explicit_valence.error()));
      // The new valence reflects the Aromatic bonds. A heteroatom shared by two aromatic rings
      // comes up twice, and its second visit starts from this value.
      kekule_valence[atom] = *explicit_valence;
      if (*hydrogens == 0) continue;
      // A negative count cannot be stored either; it is as invalid as a large one.
      if (*hydrogens < 0 || *hydrogens > std::numeric_limits<std::uint8_t>::max()) {
        return std::unexpected(AromaticityError::InvalidValenceRow{
            .atom = model::AtomId(atom), .field = "MMFF94 implicit valence", .value = *hydrogens});
      }
      w.atoms[atom].body.explicit_hydrogens = static_cast<std::uint8_t>(*hydrogens);
      // Called only for its possible failure with the hydrogens now stored; the count it gives is
      // dropped.
      const auto check = implicit_valence_for_explicit(w, atom, kekule_valence[atom]);
      if (!check) return std::unexpected(valence_error(check.error()));
    }
  }
  return {};
}

}  // namespace

std::expected<std::int32_t, model::AtomValenceError> implicit_valence_for_explicit(
    const model::TopologyBlock& topology, std::uint64_t atom, std::int32_t explicit_valence) {
  return calc_implicit_valence(topology.atoms, topology.bonds, topology.adjacency,
                               model::AtomId(atom), explicit_valence, false, false);
}

std::expected<AromaticityResult, AromaticityError> perceive_mmff94_aromaticity(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const model::QueryState* query_state, bool already_kekulized) {
  if (auto ok = check_aromaticity_ring_info(topology, ring_info); !ok) {
    return std::unexpected(ok.error());
  }
  AromaticityResult result{.topology = topology, .aromatic_ring_count = 0};
  model::TopologyBlock& w = result.topology;
  // Only atom flags are consulted; aromatic bonds without a flagged atom do not trigger
  // kekulization.
  const bool aromatic_input =
      std::ranges::any_of(w.atoms, [](const model::Atom& atom) { return atom.body.is_aromatic; });
  if (!already_kekulized && aromatic_input) {
    auto kekule = kekulized(w, query_state);
    if (!kekule) return std::unexpected(kekule.error());
    // The reference is bound to the result's own topology, so this assignment replaces what will
    // be returned.
    w = std::move(*kekule);
  }
  auto kekule_rows = strict_valences(w);
  if (!kekule_rows) return std::unexpected(kekule_rows.error());
  // Taken now because the Kekule orders are overwritten further down.
  std::vector<std::int32_t> kekule_valence = std::move(kekule_rows->explicit_valence);

  const auto ring_aromatic = find_aromatic_rings(w, ring_info);
  if (!ring_aromatic) return std::unexpected(ring_aromatic.error());

  for (std::uint64_t r = 0; r < ring_info.atom_rings.size(); ++r) {
    if (!(*ring_aromatic)[r]) continue;
    const auto& ring = ring_info.atom_rings[r];
    for (std::uint64_t j = 0; j < ring.size(); ++j) {
      const auto bond = ring_bond(w, ring[j], ring[(j + 1) % ring.size()]);
      if (!bond) return std::unexpected(bond.error());
      // A bond shared by two aromatic rings is written twice with the same values.
      w.bonds[*bond].order = model::BondOrder::Aromatic;
      w.bonds[*bond].is_aromatic = true;
    }
  }
  if (kekule_valence.size() < w.atoms.size()) {
    return std::unexpected(row_length("explicit_valence", kekule_valence.size(), w.atoms.size()));
  }
  if (auto ok = fix_heteroatom_hydrogens(w, ring_info, *ring_aromatic, kekule_valence); !ok) {
    return std::unexpected(ok.error());
  }

  std::uint64_t count = 1;
  for (const auto& ring : ring_info.atom_rings) {
    if (ring.empty()) continue;
    // Judged by atom flags, not by the per-ring verdicts, so a ring that failed its own test still
    // counts if other rings made all its atoms aromatic. Benzene alone gives 2, one above the
    // starting value.
    const bool all_aromatic = std::ranges::all_of(
        ring, [&](std::uint64_t atom) { return w.atoms[atom].body.is_aromatic; });
    if (!all_aromatic) continue;
    if (count == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(overflow("MMFF94 aromatic ring count"));
    }
    ++count;
  }
  result.aromatic_ring_count = count;
  return result;
}

namespace {

std::expected<model::TopologyBlock, AromaticityError> kekulized(
    const model::TopologyBlock& topology, const model::QueryState* query_state) {
  const KekulizeParams params{.mark_atoms_bonds = true, .canonical = true, .max_backtracks = 100};
  auto state = kekulize_all_bonds(topology, params, query_state);
  if (!state) return std::unexpected(AromaticityError::Kekulize{std::move(state.error())});
  return std::move(state->topology);
}

}  // namespace

}  // namespace tarvex::core
