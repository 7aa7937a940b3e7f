/*
 * Computes whole-molecule counts: atoms, hydrogen-bond donors and acceptors, stereocentres, ring
 * classes, spiro and bridgehead atoms, plus the sp3 share of the carbons. Counts are gathered in
 * 64 bits and compared with the 32-bit limit before narrowing, so a large input gives an error
 * instead of a wrapped number. Ring classes are judged from rings the caller already has, by
 * summarizing each bond ring and testing the summary. Spiro and bridgehead counts compare rings
 * pair by pair and search for SSSR rings themselves when the given ones are of another type.
 */
#include "descriptors/counts.hpp"

#include <algorithm>
#include <string>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "core/stereo/legacy_stereo.hpp"

namespace tarvex::descriptors {
namespace {

constexpr std::uint64_t kMaxCount = UINT32_MAX;

// Used by the plain atom counts; the ring and stereo counts report the same condition through
// checked() as a count overflow with a field name.
DescriptorError range_failure(std::string_view function, std::string_view what) {
  return DescriptorError::Unsupported{
      function, std::string(what) + " exceeds the unsigned 32-bit result range"};
}

std::expected<std::uint32_t, DescriptorError> checked(std::string_view function,
                                                      std::string_view field,
                                                      std::uint64_t count) {
  if (count > kMaxCount) return std::unexpected(count_overflow(function, field));
  return static_cast<std::uint32_t>(count);
}

bool is_single(const model::Bond& bond) { return bond.order == model::BondOrder::Single; }

// `name` is the function named in errors and by ring_class_name; `field` is the quantity named
// when its count overflows.
struct RingRule {
  std::string_view name;
  std::string_view field;
};

// Looked up by the numeric value of RingClass, so the rows must keep the enum's order; a new class
// needs its row at the matching place.
constexpr RingRule kRingRules[] = {
    {"num_heterocycles", "hetero_ring_rows"},
    {"num_aromatic_rings", "aromatic_ring_rows"},
    {"num_saturated_rings", "saturated_ring_rows"},
    {"num_aliphatic_rings", "aliphatic_ring_rows"},
    {"num_aromatic_heterocycles", "aromatic_heterocycle_rows"},
    {"num_aromatic_carbocycles", "aromatic_carbocycle_rows"},
    {"num_aliphatic_heterocycles", "aliphatic_heterocycle_rows"},
    {"num_aliphatic_carbocycles", "aliphatic_carbocycle_rows"},
    {"num_saturated_heterocycles", "saturated_heterocycle_rows"},
    {"num_saturated_carbocycles", "saturated_carbocycle_rows"},
};

// What one bond ring is made of; an index outside the topology counts as a
// hetero, non-aromatic, non-single bond.
struct RingMakeup {
  bool any_bond = false;
  // The two `all_` flags start true and are cleared by the first bond that breaks them. A ring
  // without bonds therefore keeps both, with `hetero` false, and passes as an aromatic and as a
  // saturated carbocycle.
  bool all_aromatic = true;
  bool all_saturated = true;
  bool hetero = false;
};

RingMakeup ring_makeup(const model::TopologyBlock& topology, core::RingRows::Row bond_ring) {
  RingMakeup makeup;
  const std::size_t atom_count = topology.atoms.size();
  const auto is_carbon = [&](std::uint64_t atom) {
    // An atom index outside the topology is no carbon, so a bond that names one makes its ring
    // hetero.
    return atom < atom_count && topology.atoms[atom].atomic_number == 6;
  };
  for (std::uint64_t index : bond_ring) {
    makeup.any_bond = true;
    if (index >= topology.bonds.size()) {
      makeup.all_aromatic = makeup.all_saturated = false;
      makeup.hetero = true;
      continue;
    }
    const model::Bond& bond = topology.bonds[index];
    if (!bond.is_aromatic) makeup.all_aromatic = false;
    // The order alone does not settle it: a bond may be stored as single and still be flagged
    // aromatic, and such a bond must not make a ring saturated.
    if (!is_single(bond) || bond.is_aromatic) makeup.all_saturated = false;
    if (!is_carbon(bond.begin.value) || !is_carbon(bond.end.value)) makeup.hetero = true;
  }
  return makeup;
}

bool ring_counts(RingClass ring_class, const RingMakeup& m) {
  switch (ring_class) {
    case RingClass::Heterocycles:
      return false;  // decided on atoms
    case RingClass::AromaticRings:
      return m.all_aromatic;
    case RingClass::SaturatedRings:
      return m.all_saturated;
    case RingClass::AliphaticRings:
      // Aliphatic means that at least one bond is not aromatic. A six-membered carbon ring with
      // one double bond is thus aliphatic but not saturated, while a ring of plain single bonds
      // counts in both classes.
      return !m.all_aromatic;
    case RingClass::AromaticHeterocycles:
      return m.any_bond && m.all_aromatic && m.hetero;
    case RingClass::AromaticCarbocycles:
      return m.all_aromatic && !m.hetero;
    case RingClass::AliphaticHeterocycles:
      return !m.all_aromatic && m.hetero;
    case RingClass::AliphaticCarbocycles:
      return !m.all_aromatic && !m.hetero;
    case RingClass::SaturatedHeterocycles:
      return m.any_bond && m.all_saturated && m.hetero;
    case RingClass::SaturatedCarbocycles:
      return m.all_saturated && !m.hetero;
  }
  return false;
}

// The molecule's rings when an SSSR-type search found them, else fresh
// SSSR rings kept in `fresh`.
std::expected<const core::RingInfo*, DescriptorError> sssr_rings(
    std::string_view function, const model::TopologyBlock& topology,
    const core::RingInfo* rings, std::optional<core::RingInfo>& fresh) {
  // Rings from other kinds of search are not used, since a different ring set would change which
  // pairs share atoms or bonds, and with them the spiro and bridgehead counts.
  if (rings != nullptr && rings->initialized &&
      (rings->find_type == core::RingFindType::Sssr ||
       rings->find_type == core::RingFindType::SymmSssr)) {
    return rings;
  }
  auto found = core::new_sssr_ring_info(core::ring_graph_view(topology));
  if (!found) return std::unexpected(ring_failure(function, std::move(found.error())));
  // The caller owns this storage, and the returned pointer may point into it, so `fresh` has to
  // stay alive and unchanged while the rings are read.
  fresh = std::move(*found);
  return &*fresh;
}

}  // namespace

std::expected<std::uint32_t, DescriptorError> count_num_heavy_atoms(
    const model::TopologyBlock& topology) {
  const auto heavy = std::ranges::count_if(
      topology.atoms, [](const model::Atom& atom) { return atom.atomic_number > 1; });
  if (static_cast<std::uint64_t>(heavy) > kMaxCount) {
    return std::unexpected(range_failure("num_heavy_atoms", "the heavy-atom count"));
  }
  return static_cast<std::uint32_t>(heavy);
}

std::expected<std::uint32_t, DescriptorError> count_lipinski_hba(
    const model::TopologyBlock& topology) {
  const auto acceptors = std::ranges::count_if(topology.atoms, [](const model::Atom& atom) {
    // Every nitrogen and oxygen counts once, whatever its charge, bonds or hydrogens.
    return atom.atomic_number == 7 || atom.atomic_number == 8;
  });
  if (static_cast<std::uint64_t>(acceptors) > kMaxCount) {
    return std::unexpected(range_failure("lipinski_hba", "the acceptor count"));
  }
  return static_cast<std::uint32_t>(acceptors);
}

std::expected<std::uint32_t, DescriptorError> count_total_atoms(
    const model::TopologyBlock& topology, const ValenceRowsView& valence) {
  constexpr std::string_view kFunction = "num_atoms";
  const std::uint64_t atoms = topology.atoms.size();
  // The rows are checked against the atom count before atom_hydrogen_count reads them by atom
  // index.
  if (auto ok = check_valence_rows(kFunction, atoms, valence); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (atoms > kMaxCount) {
    return std::unexpected(range_failure(kFunction, "the explicit atom count"));
  }
  // Starts from the atoms of the graph, explicit hydrogens among them, and adds the hydrogens
  // reported for each atom: one carbon with 4 gives 5.
  std::uint64_t total = atoms;
  for (std::size_t i = 0; i < atoms; ++i) {
    auto hydrogens = atom_hydrogen_count(kFunction, topology, valence, i);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    total += *hydrogens;
    // Tested after each addition, so the sum stops just past the limit and cannot wrap its 64
    // bits.
    if (total > kMaxCount) {
      return std::unexpected(range_failure(kFunction, "the total atom count"));
    }
  }
  return static_cast<std::uint32_t>(total);
}

std::expected<std::uint32_t, DescriptorError> count_lipinski_hbd(
    const model::TopologyBlock& topology, const ValenceRowsView& valence) {
  constexpr std::string_view kFunction = "lipinski_hbd";
  const std::uint64_t atoms = topology.atoms.size();
  if (auto ok = check_valence_rows(kFunction, atoms, valence); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < atoms; ++i) {
    const std::uint8_t z = topology.atoms[i].atomic_number;
    // Only nitrogen and oxygen can donate. What is counted is their hydrogens, not the atoms: a
    // nitrogen with two hydrogens adds 2.
    if (z != 7 && z != 8) continue;
    auto hydrogens = atom_hydrogen_count(kFunction, topology, valence, i);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    total += *hydrogens;
    // Hydrogens that are atoms of their own in the graph are found among the neighbours and added
    // to the number reported for the atom.
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, i)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor < atoms && topology.atoms[neighbor].atomic_number == 1) ++total;
    }
    if (total > kMaxCount) {
      return std::unexpected(range_failure(kFunction, "the donor hydrogen count"));
    }
  }
  return static_cast<std::uint32_t>(total);
}

std::expected<double, DescriptorError> compute_fraction_csp3(const model::TopologyBlock& topology,
                                                             const ValenceRowsView& valence) {
  constexpr std::string_view kFunction = "fraction_csp3";
  const std::uint64_t atoms = topology.atoms.size();
  if (auto ok = check_valence_rows(kFunction, atoms, valence); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  std::uint64_t carbons = 0;
  std::uint64_t sp3 = 0;
  for (std::size_t i = 0; i < atoms; ++i) {
    if (topology.atoms[i].atomic_number != 6) continue;
    ++carbons;
    auto hydrogens = atom_hydrogen_count(kFunction, topology, valence, i);
    if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
    const std::uint64_t degree = atom_degree(topology, i);
    if (degree > kMaxCount) {
      return std::unexpected(range_failure(kFunction, "an atom degree"));
    }
    // Judged by the number of partners, not by the atom's stored hybridization. In acetic acid the
    // methyl carbon has 1 + 3 = 4 and counts, the acid carbon has 3 + 0 = 3 and does not, so the
    // result is 0.5.
    if (degree + *hydrogens == 4) ++sp3;
  }
  // Without carbons the quotient would be 0 / 0.
  if (carbons == 0) return 0.0;
  return static_cast<double>(sp3) / static_cast<double>(carbons);
}

std::expected<std::uint32_t, DescriptorError> count_atom_stereo_centers(
    const DescriptorInput& input, StereoCenterKind kind) {
  const std::string_view function = kind == StereoCenterKind::All
                                        ? "num_atom_stereo_centers"
                                        : "num_unspecified_atom_stereo_centers";
  const std::string_view field = kind == StereoCenterKind::All ? "atom_stereo_centers"
                                                               : "unspecified_atom_stereo_centers";
  // Takes the atoms as an argument because the same rule runs either on the input's atoms or on
  // those returned by the stereo perception.
  const auto count_in = [&](std::span<const model::Atom> atoms) {
    std::uint64_t count = 0;
    for (const model::Atom& atom : atoms) {
      // The mere presence of the property marks a possible centre; its value is not read. The
      // unspecified kind then drops atoms that already carry a chiral tag.
      if (!atom.body.props.contains("_ChiralityPossible")) continue;
      if (kind == StereoCenterKind::Unspecified &&
          atom.body.chiral_tag != model::ChiralTag::Unspecified) {
        continue;
      }
      ++count;
    }
    return count;
  };
  // Once stereochemistry has been assigned, the marks on the input's atoms are taken as they are
  // and no perception runs.
  if (input.properties.props.contains("_StereochemDone")) {
    return checked(function, field, count_in(input.topology.atoms));
  }
  // The input holds its valence data as separate rows, which are copied into the structure that
  // the perception call takes.
  core::ValenceRows rows;
  rows.explicit_valence.assign(input.valence.explicit_valence.begin(),
                               input.valence.explicit_valence.end());
  rows.implicit_hydrogens.assign(input.valence.implicit_hydrogens.begin(),
                                 input.valence.implicit_hydrogens.end());
  // `input.ring_info` is dereferenced here, so it must be set whenever the molecule has not been
  // through stereo assignment.
  auto perceived = core::assign_stereochemistry_legacy_topology(input.topology, rows,
                                                                *input.ring_info, true, true);
  if (!perceived) {
    return std::unexpected(DescriptorError::Stereo{function, std::move(perceived.error())});
  }
  // The marks are read from the perceived atoms, not from the input's.
  return checked(function, field, count_in(perceived->atoms));
}

std::string_view ring_class_name(RingClass ring_class) {
  return kRingRules[static_cast<std::size_t>(ring_class)].name;
}

std::expected<std::uint32_t, DescriptorError> count_ring_class(
    const model::TopologyBlock& topology, const core::RingInfo* rings, RingClass ring_class) {
  // Missing or uninitialized rings give 0 and no error. Nothing is searched here, unlike in
  // molecule_spiro_atoms and molecule_bridgehead_atoms.
  if (rings == nullptr || !rings->initialized) return 0u;
  const RingRule& rule = kRingRules[static_cast<std::size_t>(ring_class)];
  std::uint64_t count = 0;
  // The one class judged on atom rings: a single non-carbon atom, or an index outside the
  // topology, is enough. The other classes read the bond rings.
  if (ring_class == RingClass::Heterocycles) {
    for (const auto& ring : rings->atom_rings) {
      const bool hetero = std::ranges::any_of(ring, [&](std::uint64_t atom) {
        return atom >= topology.atoms.size() || topology.atoms[atom].atomic_number != 6;
      });
      if (hetero) ++count;
    }
    return checked(rule.name, rule.field, count);
  }
  for (const auto& ring : rings->bond_rings) {
    if (ring_counts(ring_class, ring_makeup(topology, ring))) ++count;
  }
  return checked(rule.name, rule.field, count);
}

std::expected<std::uint32_t, DescriptorError> count_rings(const core::RingInfo& rings) {
  return checked("num_rings", "ring_rows", rings.atom_rings.size());
}

std::expected<std::uint32_t, DescriptorError> count_spiro_atoms(
    const core::RingRows& atom_rings) {
  std::vector<std::uint64_t> spiro;
  for (std::size_t i = 0; i < atom_rings.size(); ++i) {
    // Starting at i + 1 visits each pair of rings once and never compares a ring with itself.
    for (std::size_t j = i + 1; j < atom_rings.size(); ++j) {
      std::uint64_t shared_atom = 0;
      std::size_t shared = 0;
      for (std::uint64_t atom : atom_rings[i]) {
        if (std::ranges::find(atom_rings[j], atom) == atom_rings[j].end()) continue;
        // Two shared atoms already rule the pair out, so the rest of the ring need not be scanned.
        // Rings 0-1-2 and 2-3-4 share only atom 2, a spiro atom; 0-1-2 and 1-2-3 share two and
        // give none.
        if (++shared > 1) break;
        shared_atom = atom;
      }
      // The search in `spiro` keeps an atom where three or more rings meet from being counted once
      // per pair.
      if (shared == 1 && std::ranges::find(spiro, shared_atom) == spiro.end()) {
        spiro.push_back(shared_atom);
      }
    }
  }
  return checked("num_spiro_atoms", "spiro_atoms", spiro.size());
}

std::expected<std::uint32_t, DescriptorError> count_bridgehead_atoms(
    const core::RingRows& bond_rings, std::span<const model::Bond> bonds,
    std::uint64_t atom_count) {
  std::vector<std::uint64_t> bridgeheads;
  std::vector<std::uint32_t> ends(atom_count, 0);
  std::vector<std::uint64_t> shared;
  for (std::size_t i = 0; i < bond_rings.size(); ++i) {
    for (std::size_t j = i + 1; j < bond_rings.size(); ++j) {
      shared.clear();
      for (std::uint64_t bond : bond_rings[i]) {
        if (std::ranges::find(bond_rings[j], bond) != bond_rings[j].end()) shared.push_back(bond);
      }
      // Rings that share a single bond are merely fused, and the two ends of that bond are not
      // bridgeheads.
      if (shared.size() < 2) continue;
      // The buffer is reused for all pairs, so counts left by the previous pair must be cleared.
      std::ranges::fill(ends, 0u);
      for (std::uint64_t index : shared) {
        if (index >= bonds.size()) continue;
        const model::Bond& bond = bonds[index];
        if (bond.begin.value < atom_count) ++ends[bond.begin.value];
        if (bond.end.value < atom_count) ++ends[bond.end.value];
      }
      for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
        // Inside a run of shared bonds each atom is touched twice, at its two ends once. In
        // norbornane the two five-membered rings share bonds 1-7 and 7-4: atom 7 reaches 2, atoms
        // 1 and 4 reach 1 and are the bridgeheads. An atom found by an earlier pair is not added
        // again.
        if (ends[atom] == 1 && std::ranges::find(bridgeheads, atom) == bridgeheads.end()) {
          bridgeheads.push_back(atom);
        }
      }
    }
  }
  return checked("num_bridgehead_atoms", "bridgehead_atoms", bridgeheads.size());
}

std::expected<std::uint32_t, DescriptorError> molecule_spiro_atoms(
    const model::TopologyBlock& topology, const core::RingInfo* rings) {
  // Declared before `used`, whose pointer may refer to it, and kept until the count is done.
  std::optional<core::RingInfo> fresh;
  auto used = sssr_rings("num_spiro_atoms", topology, rings, fresh);
  if (!used) return std::unexpected(std::move(used.error()));
  return count_spiro_atoms((*used)->atom_rings);
}

std::expected<std::uint32_t, DescriptorError> molecule_bridgehead_atoms(
    const model::TopologyBlock& topology, const core::RingInfo* rings) {
  // Empty unless a search is needed; rings that already fit are read in place without a copy.
  std::optional<core::RingInfo> fresh;
  auto used = sssr_rings("num_bridgehead_atoms", topology, rings, fresh);
  if (!used) return std::unexpected(std::move(used.error()));
  return count_bridgehead_atoms((*used)->bond_rings, topology.bonds, topology.atoms.size());
}

}  // namespace tarvex::descriptors
