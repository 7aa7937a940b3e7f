/*
 * Packs branch count, pi electrons, element type and, on request, a CIP label into one number for
 * each atom. atom_pair_atom_code handles a single atom and returns an error when its bonds or
 * valence cannot be used. The compute_atom_pair_codes overloads run it over the atoms in index
 * order and stop at the first error; the one returning a vector delegates to the one that fills
 * the caller's. The topology is borrowed from the view, so it must stay alive during the call.
 */
#include "fingerprints/atom_code.hpp"


namespace tarvex::fingerprints {

namespace {

using model::AtomId;
using model::AtomValenceError;
using model::BondOrder;

// The search stops before entry 15, so unlisted elements, and atomic number 0 too, get 15. Carbon
// (6) gives 1 and iron (26) gives 15; the result fits four bits.
std::uint32_t atom_type_index(std::uint8_t atomic_number) {
  for (std::uint32_t i = 0; i < 15; ++i) {
    if (AtomPairsParameters::atom_types[i] == atomic_number) return i;
  }
  return 15;
}

// How a bond counts among the physical bonds of one of its atoms: 1, 0, or
// refused (-1).
int physical_bond_share(const model::Bond& bond, std::uint64_t atom) {
  const auto code = static_cast<std::uint8_t>(bond.order);
  if (code >= 1 && code <= 12) return 1;
  switch (bond.order) {
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      // A dative bond counts only at its end atom: from atom 3 to atom 7 it adds 1 for atom 7 and
      // 0 for atom 3.
      return bond.end.value == atom ? 1 : 0;
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other:
      return -1;
    default:
      return 0;
  }
}

}  // namespace

std::expected<std::uint32_t, AtomCodeError> atom_pair_atom_code(AtomCodeState& state,
                                                                std::uint64_t atom,
                                                                std::optional<std::int8_t> explicit_valence,
                                                                const AtomCodeOptions& options) {
  const model::TopologyBlock& topology = *state.topology;
  const std::uint64_t atom_count = topology.atoms.size();
  if (atom >= atom_count) {
    return std::unexpected(AtomCodeError::Valence{AtomValenceError::AtomOutOfRange{AtomId(atom), atom_count}});
  }
  const model::Atom& row = topology.atoms[atom];
  const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom);
  const std::uint64_t degree = neighbours.size();
  // The comparison keeps the unsigned subtraction from wrapping. With nothing subtracted, degree 3
  // gives 3 and degree 8 gives 1.
  const std::uint32_t branches =
      degree > options.branch_subtract
          ? static_cast<std::uint32_t>((degree - options.branch_subtract) % 7)
          : 0;
  std::uint32_t pi = 0;
  if (row.body.is_aromatic) {
    pi = 1;
  } else if (row.body.hybridization != model::Hybridization::Sp3) {
    // Aromatic and SP3 atoms never get here, so they need no computed valence.
    if (!explicit_valence || *explicit_valence < 0) {
      return std::unexpected(AtomCodeError::Valence{
          AtomValenceError::PiElectronExplicitValenceCacheNotInitialized{AtomId(atom)}});
    }
    std::uint64_t physical = row.body.explicit_hydrogens;
    for (const model::AdjacencyEntry& entry : neighbours) {
      if (entry.bond.value >= topology.bonds.size()) {
        return std::unexpected(AtomCodeError::Valence{AtomValenceError::AdjacencyBondOutOfRange{
            AtomId(atom), entry.bond, topology.bonds.size()}});
      }
      const model::Bond& bond = topology.bonds[entry.bond.value];
      const int share = physical_bond_share(bond, atom);
      if (share < 0) {
        return std::unexpected(
            AtomCodeError::Valence{AtomValenceError::BadBondType{bond.id, bond.order}});
      }
      physical += static_cast<std::uint64_t>(share);
    }
    const std::int32_t valence = *explicit_valence;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge number.
    if (static_cast<std::uint64_t>(valence) < physical) {
      return std::unexpected(AtomCodeError::Valence{
          AtomValenceError::PiElectronInvariant{AtomId(atom), valence, physical}});
    }
    // With valence 4, two explicit hydrogens and one double bond, physical is 2 + 1 = 3 and pi is
    // 1.
    pi = static_cast<std::uint32_t>((static_cast<std::uint64_t>(valence) - physical) % 3);
  }
  // Three branches, one pi electron and carbon give 3 | 8 | 32 = 43.
  std::uint32_t code = branches | (pi << 3) | (atom_type_index(row.atomic_number) << 5);
  if (options.include_chirality) {
    // The labels are read as the molecule carries them (legacy perception
    // writes them); a molecule labelled by the newer CIP rules carries those.
    const model::PropertyValue* cip = state.topology->atoms[atom].body.props.get("_CIPCode");
    if (cip != nullptr) {
      if (const model::PropertyText* text = cip->if_string()) {
        if (*text == std::string_view("R")) code |= 1u << 9;
        if (*text == std::string_view("S")) code |= 2u << 9;
      }
    }
  }
  // The largest parts give 6 + 16 + 480 = 502, below 512; label "S" adds 1024, making 1526, below
  // 2048.
  if ((code >> (options.include_chirality ? 11 : 9)) != 0) {
    return std::unexpected(AtomCodeError::Postcondition{"code exceeds number of bits", code});
  }
  return code;
}

std::expected<std::vector<std::uint32_t>, AtomPairError> compute_atom_pair_codes(
    const MoleculeView& view, bool include_chirality, bool topological_torsion_correction) {
  std::vector<std::uint32_t> codes;
  if (auto done = compute_atom_pair_codes(view, include_chirality, topological_torsion_correction, codes); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return codes;
}

std::expected<void, AtomPairError> compute_atom_pair_codes(const MoleculeView& view, bool include_chirality,
                                                           bool topological_torsion_correction,
                                                           std::vector<std::uint32_t>& codes) {
  const std::uint64_t n = view.atom_count();
  // Clears old contents; after an error, the codes before the failing atom are filled in and the
  // rest are 0.
  codes.assign(n, 0);
  AtomCodeState state{view.topology, view.properties, nullptr, nullptr};
  const AtomCodeOptions options{0, include_chirality, view.use_legacy_stereo_perception};
  for (std::uint64_t i = 0; i < n; ++i) {
    std::optional<std::int8_t> valence;
    if (view.valences != nullptr && i < view.valences->explicit_valence.size()) {
      // Keeps the low byte as a signed value, so 255 becomes -1, which counts as not computed.
      valence = static_cast<std::int8_t>(view.valences->explicit_valence[i] & 0xffu);
    }
    auto code = atom_pair_atom_code(state, i, valence, options);
    if (!code) return std::unexpected(AtomPairError::AtomCode{std::move(code.error())});
    // Unsigned arithmetic wraps: code 1 becomes 4294967295.
    codes[i] = topological_torsion_correction ? *code - 2u : *code;
  }
  return {};
}

}  // namespace tarvex::fingerprints
