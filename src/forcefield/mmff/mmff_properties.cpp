// The typing entry: preparation of the working copy, the typing passes and
// the two charge passes.
#include "forcefield/mmff/mmff_properties.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/aromaticity/aromaticity_mmff.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/mmff/mmff_search.hpp"
#include "forcefield/mmff/mmff_typing.hpp"

namespace tarvex::forcefield {

namespace {

using model::AdjacencyEntry;

// Nests the table's parse error inside MmffParamsError::Table and then Params, so a table failure
// leaves the typing entry through the same error type as a failed typing step.
MmffPropertiesError properties_table_error(const MmffParamParseError& error) {
  return MmffPropertiesError::Params{MmffParamsError::Table{error}};
}

// Borrowed pointers to the three parameter tables. They are null only in a default-constructed
// value; a successful charge_tables() sets all three, and the charge pass dereferences them
// without a test.
struct ChargeTables {
  const MmffPropTable* prop = nullptr;
  const MmffPbciTable* pbci = nullptr;
  const MmffChgTable* chg = nullptr;
};

// Asks for the tables in the order property, PBCI, charge increment and reports the first that
// failed to load. The result holds addresses into the tables the accessors refer to, so those must
// outlive its use.
std::expected<ChargeTables, MmffPropertiesError> charge_tables() {
  const auto& prop = mmff_prop_table();
  if (!prop) return std::unexpected(properties_table_error(prop.error()));
  const auto& pbci = mmff_pbci_table();
  if (!pbci) return std::unexpected(properties_table_error(pbci.error()));
  const auto& chg = mmff_chg_table();
  if (!chg) return std::unexpected(properties_table_error(chg.error()));
  return ChargeTables{&*prop, &*pbci, &*chg};
}

// Formal charge of a type-55, -56 or -81 nitrogen: the model charges of the
// conjugated set joined through CGD+ and CIM+ carbons, averaged.
double conjugated_set_charge(const model::TopologyBlock& topology,
                             std::span<const MmffAtomProperties> atoms, std::uint64_t atom) {
  // Marks atoms already counted. Two nitrogens can be linked through more than one carbon, and a
  // second visit would add a charge twice and skew the average.
  std::vector<std::uint8_t> in_set(topology.atoms.size(), 0);
  std::vector<std::uint64_t> set{atom};
  in_set[atom] = 1;
  double sum = topology.atoms[atom].body.formal_charge;
  const auto is_cation_n = [&](std::uint64_t x) {
    const std::uint8_t t = atoms[x].atom_type;
    return t == 55 || t == 56 || t == 81;
  };
  bool grew = true;
  while (grew) {
    grew = false;
    // The size is read afresh on each step because the body appends to the set. Indexing, unlike
    // an iterator, survives the reallocation push_back may cause. Members added during this pass
    // are scanned in the same pass, and the outer loop ends after a pass that adds none.
    for (std::size_t s = 0; s < set.size(); ++s) {
      for (const AdjacencyEntry& d : model::adjacency_neighbors(topology.adjacency, set[s])) {
        const std::uint64_t dv = d.neighbor.value;
        // Only a carbon of type 57 or 80 links two nitrogens of the set, so charge does not spread
        // across other neighbours.
        if (dv >= atoms.size() || (atoms[dv].atom_type != 57 && atoms[dv].atom_type != 80)) continue;
        for (const AdjacencyEntry& p : model::adjacency_neighbors(topology.adjacency, dv)) {
          const std::uint64_t pv = p.neighbor.value;
          if (pv >= atoms.size() || in_set[pv] || !is_cation_n(pv)) continue;
          in_set[pv] = 1;
          set.push_back(pv);
          sum += topology.atoms[pv].body.formal_charge;
          grew = true;
        }
      }
    }
  }
  // The set holds at least the starting atom, so the divisor is never zero. Three nitrogens around
  // one type-57 carbon with model charges 1, 0 and 0 get 1/3 each, whichever of them the walk
  // starts from.
  return sum / static_cast<double>(set.size());
}

// Formal charge of a terminal O or S of type 32 or 72, shared with the
// other terminal atoms of the group it ends.
double terminal_share_charge(const model::TopologyBlock& topology,
                             std::span<const MmffAtomProperties> atoms, std::uint64_t a) {
  // Takes the first neighbour that matches one of the patterns below as the centre of the group; a
  // neighbour that matches none is passed over, and 0 is returned if no neighbour fits.
  for (const AdjacencyEntry& ce : model::adjacency_neighbors(topology.adjacency, a)) {
    const std::uint64_t c = ce.neighbor.value;
    if (c >= atoms.size()) continue;
    int n_t = 0, n_nc = 0;
    for (const AdjacencyEntry& xe : model::adjacency_neighbors(topology.adjacency, c)) {
      const std::uint64_t x = xe.neighbor.value;
      if (x >= topology.atoms.size()) continue;
      const std::uint8_t z = topology.atoms[x].atomic_number;
      const std::size_t degree = model::adjacency_neighbors(topology.adjacency, x).size();
      // Counts O and S atoms with a single neighbour, the starting atom included. A hydroxyl
      // oxygen whose hydrogen is an explicit atom has two neighbours and takes no share.
      if ((z == 8 || z == 16) && degree == 1) ++n_t;
      if (z == 7 && degree == 2 && !topology.atoms[x].body.is_aromatic) ++n_nc;
    }
    const std::uint8_t zc = topology.atoms[c].atomic_number;
    const std::uint8_t tc = atoms[c].atom_type;
    const double t = n_t;
    // Two terminal atoms on a carbon, as in a carboxylate, get -(2 - 1) / 2 = -0.5 each. A single
    // one needs its own case because the formula would give 0 where the full -1 belongs.
    if (zc == 6 && n_t > 0) return n_t == 1 ? -1.0 : -(t - 1.0) / t;
    // Two-connected non-aromatic nitrogens count as further places for the charge. Three terminal
    // oxygens without such a nitrogen give -(3 - 2) / 3 = -1/3 each, four give -0.5, and two give
    // 0. With two terminal atoms and one such nitrogen on sulfur, the nitrogen is left out, which
    // again gives 0.
    if (tc == 18 && n_t > 0) {
      int s = n_t + n_nc;
      if (n_t == 2 && n_nc == 1 && zc == 16) s = n_t;
      return s != 2 ? -(static_cast<double>(s) - 2.0) / t : 0.0;
    }
    // Here a lone terminal atom is neutral, unlike on carbon. Three terminal atoms get -(3 - 1) /
    // 3 = -2/3 each, and four get -3/4.
    if ((tc == 25 || tc == 73) && n_t > 0) return n_t == 1 ? 0.0 : -(t - 1.0) / t;
    if (tc == 45 && n_t == 3) return -1.0 / 3.0;
    if (tc == 77 && n_t > 0) return -1.0 / t;
  }
  return 0.0;
}

// Shares one negative charge among the type-76 atoms of the first listed ring that contains the
// atom; later rings are not looked at. Four such atoms in the ring get -0.25 each. The test on k
// keeps an empty count from dividing by zero.
double n5m_charge(const core::RingInfo& rings, std::span<const MmffAtomProperties> atoms,
                  std::uint64_t atom) {
  for (std::span<const std::uint32_t> ring : rings.atom_rings) {
    if (std::find(ring.begin(), ring.end(), atom) == ring.end()) continue;
    int k = 0;
    for (std::uint32_t x : ring) k += x < atoms.size() && atoms[x].atom_type == 76;
    return k > 0 ? -1.0 / k : 0.0;
  }
  return 0.0;
}

// Sets the MMFF formal charge from atom types, connectivity and the model charges in the topology.
// It never reads a formal charge written by this same loop, so the order of atoms does not matter,
// but every type must be final before the call.
void assign_formal_charges(const model::TopologyBlock& topology, const core::RingInfo& rings,
                           std::vector<MmffAtomProperties>& atoms) {
  for (std::uint64_t a = 0; a < atoms.size(); ++a) {
    double q = 0.0;
    switch (atoms[a].atom_type) {
      case 34: case 49: case 51: case 54: case 58: case 92: case 93: case 94: case 97: q = 1.0; break;
      case 35: case 62: case 89: case 90: case 91: q = -1.0; break;
      case 87: case 95: case 96: case 98: case 99: q = 2.0; break;
      case 88: q = 3.0; break;
      // Type 61 is charged only when bonded to a type-42 atom; otherwise it stays at 0.
      case 61:
        for (const AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, a)) {
          if (e.neighbor.value < atoms.size() && atoms[e.neighbor.value].atom_type == 42) q = 1.0;
        }
        break;
      case 76: q = n5m_charge(rings, atoms, a); break;
      case 55: case 56: case 81: q = conjugated_set_charge(topology, atoms, a); break;
      case 32: case 72: q = terminal_share_charge(topology, atoms, a); break;
      default: break;
    }
    atoms[a].formal_charge = q;
  }
}

// Computes each partial charge from the atom's own formal charge, those of its neighbours and one
// increment per bond. All formal charges must be set first, since neighbours later in the list are
// read too. An error leaves the earlier atoms already written.
std::expected<void, MmffPropertiesError> assign_partial_charges(
    const model::TopologyBlock& topology, const ChargeTables& tables,
    std::vector<MmffAtomProperties>& atoms) {
  for (std::uint64_t a = 0; a < atoms.size(); ++a) {
    const std::uint8_t t = atoms[a].atom_type;
    const MmffProp* prop = tables.prop->find(t);
    if (prop == nullptr) return std::unexpected(MmffPropertiesError::AtomTypePropertiesMissing{t});
    const auto neighbours = model::adjacency_neighbors(topology.adjacency, a);
    const MmffPbci* own = tables.pbci->find(t);
    if (own == nullptr) {
      // An ion without bonds takes no bond charge increment: its charge is
      // its formal charge, as for every ion whose row has fcadj 0.
      if (!neighbours.empty()) return std::unexpected(MmffPropertiesError::AtomTypePbciMissing{t});
      atoms[a].partial_charge = atoms[a].formal_charge;
      continue;
    }
    double q0 = atoms[a].formal_charge;
    // With fcadj 0 the neighbour terms of the final formula vanish, so a negative neighbour passes
    // on part of its charge here instead: a neighbour at -1 with two bonds adds -1 / (2 * 2) =
    // -0.25.
    if (std::abs(own->fcadj) < 1e-10) {
      for (const AdjacencyEntry& e : neighbours) {
        const std::uint64_t k = e.neighbor.value;
        if (k >= atoms.size()) {
          return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{k, atoms.size()});
        }
        const double qk = atoms[k].formal_charge;
        if (qk < 0.0) {
          q0 += qk / (2.0 * static_cast<double>(model::adjacency_neighbors(topology.adjacency, k).size()));
        }
      }
    }
    // A type-62 atom gives up half of each positive neighbour's charge: starting from -1, one
    // neighbour at +1 brings it to -1.5.
    if (t == 62) {
      for (const AdjacencyEntry& e : neighbours) {
        const std::uint64_t k = e.neighbor.value;
        if (k < atoms.size() && atoms[k].formal_charge > 0.0) q0 -= 0.5 * atoms[k].formal_charge;
      }
    }
    double d = 0.0;
    double q = 0.0;
    for (const AdjacencyEntry& e : neighbours) {
      const std::uint64_t k = e.neighbor.value;
      if (k >= atoms.size()) {
        return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{k, atoms.size()});
      }
      const std::uint8_t tk = atoms[k].atom_type;
      if (e.bond.value >= topology.bonds.size()) {
        return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{e.bond.value, topology.bonds.size()});
      }
      auto bt = mmff_bond_type_of(*tables.prop, topology.bonds[e.bond.value], atoms);
      if (!bt) return std::unexpected(bt.error());
      // The increment table is keyed with the lower type first, so the pair is ordered before the
      // search.
      const std::optional<double> bci = mmff_find_bci(*tables.chg, std::min(t, tk), std::max(t, tk), *bt);
      if (bci) {
        // The tabulated value belongs to the higher type. On a bond between types 1 and 6 with
        // increment b, the type-1 atom gets -b and the type-6 atom +b, so the bond moves charge
        // without creating any.
        d += tk >= t ? -*bci : *bci;
      } else {
        const MmffPbci* other = tables.pbci->find(tk);
        if (other == nullptr) return std::unexpected(MmffPropertiesError::AtomTypePbciMissing{tk});
        // Without a tabulated increment the difference of the two PBCI values serves. It changes
        // sign when the ends are swapped, so again the bond adds no net charge.
        d += own->pbci - other->pbci;
      }
      q += atoms[k].formal_charge;
    }
    const double crd = prop->crd;
    // The atom loses the fraction fcadj of its charge once per coordination place and gains the
    // same fraction of its neighbours' total. With crd 3 and fcadj 0.25 it keeps 0.25 * q0 and
    // adds 0.25 * q plus the increments.
    atoms[a].partial_charge = (1.0 - crd * own->fcadj) * q0 + own->fcadj * q + d;
  }
  return {};
}

}  // namespace

// Checks both atom indices before reading a type and needs a property row for both types, so an
// untyped end can surface here as an error. A bond of any order but single gives 0, whatever the
// flags.
std::expected<std::uint8_t, MmffPropertiesError> mmff_bond_type_of(
    const MmffPropTable& prop, const model::Bond& bond, std::span<const MmffAtomProperties> atoms) {
  const std::uint64_t b = bond.begin.value;
  const std::uint64_t e = bond.end.value;
  if (b >= atoms.size()) return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{b, atoms.size()});
  if (e >= atoms.size()) return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{e, atoms.size()});
  const MmffProp* pb = prop.find(atoms[b].atom_type);
  if (pb == nullptr) {
    return std::unexpected(MmffPropertiesError::AtomTypePropertiesMissing{atoms[b].atom_type});
  }
  const MmffProp* pe = prop.find(atoms[e].atom_type);
  if (pe == nullptr) {
    return std::unexpected(MmffPropertiesError::AtomTypePropertiesMissing{atoms[e].atom_type});
  }
  if (bond.order == model::BondOrder::Single &&
      ((pb->sbmb != 0 && pe->sbmb != 0) || (pb->arom != 0 && pe->arom != 0))) {
    return 1;
  }
  return 0;
}

// The steps build on one another: aromaticity needs rings, valences need the final bond orders,
// hydrogen types need heavy-atom types, and charges need all types. Work is done on one evolving
// copy, which is handed back so that the types and the topology they were derived from stay
// together.
std::expected<MmffMolProperties, MmffPropertiesError> mmff_mol_properties(
    const model::TopologyBlock& topology, bool already_sanitized, std::string_view variant_text,
    const core::RingInfo* ring_info) {
  const std::optional<MmffVariant> variant = mmff_variant_from_text(variant_text);
  if (!variant) return std::unexpected(MmffPropertiesError::UnknownVariant{std::string(variant_text)});
  MmffMolProperties result;
  result.variant = *variant;
  result.atoms.assign(topology.atoms.size(), MmffAtomProperties{});

  model::TopologyBlock work = topology;
  const bool any_aromatic = std::any_of(work.atoms.begin(), work.atoms.end(),
                                        [](const model::Atom& a) { return a.body.is_aromatic; });
  // Kekulization runs only when some atom carries the aromatic flag; a molecule without one is
  // passed on as it came.
  if (!already_sanitized && any_aromatic) {
    core::KekulizeParams params;
    params.mark_atoms_bonds = true;
    params.canonical = true;
    params.max_backtracks = 100;
    auto kekulized = core::kekulize_all_bonds(work, params, nullptr);
    if (!kekulized) return std::unexpected(MmffPropertiesError::Kekulize{std::move(kekulized.error())});
    work = std::move(kekulized->topology);
  }

  const std::uint64_t atom_count = work.atoms.size();
  const std::uint64_t bond_count = work.bonds.size();
  const core::RingInfo* rings = ring_info;
  if (ring_info == nullptr) {
    core::RingInfo fresh;
    core::init_ring_info(fresh, core::RingFindType::NotSearched, atom_count, bond_count);
    if (auto found = core::find_symmetrized_sssr(core::ring_graph_view(work), fresh, true, false);
        !found) {
      return std::unexpected(MmffPropertiesError::RingFinding{std::move(found.error())});
    }
    result.ring_info = std::move(fresh);
    // The pointer is taken after the move, since `fresh` ends with this block. From here on
    // result.ring_info must not be reassigned while `rings` is in use.
    rings = &*result.ring_info;
  } else if (ring_info->initialized && ring_info->atom_members.size() <= atom_count &&
             ring_info->bond_members.size() <= bond_count &&
             (ring_info->atom_members.size() < atom_count ||
              ring_info->bond_members.size() < bond_count)) {
    core::RingInfo padded = *ring_info;
    core::resize_ring_membership_rows(padded, atom_count, bond_count);
    result.ring_info = std::move(padded);
    rings = &*result.ring_info;
  }

  auto aromatic = core::perceive_mmff94_aromaticity(work, *rings, nullptr, true);
  if (!aromatic) return std::unexpected(MmffPropertiesError::Aromaticity{std::move(aromatic.error())});
  work = std::move(aromatic->topology);

  auto valences = core::assign_valences(work.atoms, work.bonds, work.adjacency, true);
  if (!valences) return std::unexpected(MmffPropertiesError::Valence{std::move(valences.error())});

  const MmffTypingGraph graph(work, *rings, *valences);
  // Heavy atoms go first because a hydrogen's type is read from the types already stored in
  // result.atoms.
  for (std::uint64_t a = 0; a < atom_count; ++a) {
    if (work.atoms[a].atomic_number == 1) continue;
    auto type = mmff_heavy_atom_type(graph, work, a);
    if (!type) return std::unexpected(std::move(type.error()));
    result.atoms[a].atom_type = *type;
  }
  for (std::uint64_t a = 0; a < atom_count; ++a) {
    if (work.atoms[a].atomic_number != 1) continue;
    // Neighbour indices are checked ahead of the call, which receives the type array and returns a
    // plain type with no way to report an error.
    for (const AdjacencyEntry& e : model::adjacency_neighbors(work.adjacency, a)) {
      if (e.neighbor.value >= atom_count) {
        return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{e.neighbor.value, atom_count});
      }
    }
    result.atoms[a].atom_type = mmff_hydrogen_type(graph, result.atoms, a);
  }
  // A type still at 0 makes the whole result invalid and skips the charge passes. A molecule
  // without atoms counts as valid.
  result.is_valid = std::none_of(result.atoms.begin(), result.atoms.end(),
                                 [](const MmffAtomProperties& p) { return p.atom_type == 0; });
  if (result.is_valid) {
    auto tables = charge_tables();
    if (!tables) return std::unexpected(std::move(tables.error()));
    // Formal charges must be complete before the partial charges, which read those of neighbouring
    // atoms.
    assign_formal_charges(work, *rings, result.atoms);
    if (auto done = assign_partial_charges(work, *tables, result.atoms); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  result.topology = std::move(work);
  return result;
}

}  // namespace tarvex::forcefield
