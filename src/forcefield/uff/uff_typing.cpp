/*
 * Builds a text label for an atom from its element, hybridization, conjugation and valence, and
 * uses that label as the key into a UFF parameter table. assign_uff_atom_types walks the atoms in
 * topology order, asks uff_atom_label for each label and stores what the table finds. The valence
 * and conjugation come from one of two fact sets, supplied per atom or derived from hydrogen
 * counts, and optional overrides replace hybridization and bond conjugation. The helpers index
 * these arrays without testing their lengths, so check_uff_facts has to succeed before they run.
 * uff_term_hybridizations gives the force field terms the same reading of geometry tags that the
 * labels use without overrides.
 */
#include "forcefield/uff/uff_typing.hpp"

#include <algorithm>

#include "core/elements/periodic_table.hpp"
#include "core/values/property_string.hpp"
#include "errors/error_type_impl.hpp"
#include "model/element.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffTypingError);

namespace {

using model::Hybridization;

// Compares the length of each fact array with the topology, and fails at the first mismatch with
// the name of the input and both lengths. The override for hybridization holds one entry per atom,
// while the one for conjugation holds one per bond.
std::expected<void, UffTypingError> check_uff_facts(const model::TopologyBlock& topology,
                                                    const UffTypingFacts& facts,
                                                    const UffTypingOverrides* overrides) {
  const std::size_t atoms = topology.atoms.size();
  const auto check = [](std::string_view input, std::size_t expected,
                        std::size_t actual) -> std::expected<void, UffTypingError> {
    if (expected == actual) return {};
    return std::unexpected(UffTypingError::PreparedStateLength{input, expected, actual});
  };
  if (const auto* supplied = std::get_if<UffSuppliedFacts>(&facts)) {
    if (auto ok = check("TotalValence", atoms, supplied->total_valence.size()); !ok) return ok;
    if (auto ok = check("ConjugatedBondPresence", atoms, supplied->conjugated.size()); !ok) return ok;
  } else {
    const auto& derived = std::get<UffDerivedFacts>(facts);
    // Both derived arrays report under the same name because uff_total_valence adds them into one
    // valence.
    if (auto ok = check("TotalValence", atoms, derived.explicit_valence.size()); !ok) return ok;
    if (auto ok = check("TotalValence", atoms, derived.implicit_hydrogens.size()); !ok) return ok;
  }
  if (overrides != nullptr) {
    if (auto ok = check("Hybridization", atoms, overrides->hybridization.size()); !ok) return ok;
    if (auto ok = check("ConjugatedBonds", topology.bonds.size(), overrides->bond_conjugated.size());
        !ok) {
      return ok;
    }
  }
  return {};
}

std::expected<bool, UffTypingError> atom_has_conjugated_bond(const model::TopologyBlock& topology,
                                                             std::size_t atom,
                                                             const UffTypingFacts& facts,
                                                             const UffTypingOverrides* overrides) {
  // The per-atom answer in supplied facts counts only when there are no overrides. With overrides
  // the bonds are walked, so that the override flags decide even if supplied facts say otherwise.
  if (overrides == nullptr) {
    if (const auto* supplied = std::get_if<UffSuppliedFacts>(&facts)) {
      return supplied->conjugated[atom] != 0;
    }
  }
  for (const model::AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, atom)) {
    const std::uint64_t bond = e.bond.value;
    // The bond id indexes both the topology's bonds and the override flags, which check_uff_facts
    // has shown to be equally long, so one test covers both.
    if (bond >= topology.bonds.size()) {
      return std::unexpected(UffTypingError::BondIdOutOfBounds{bond, topology.bonds.size()});
    }
    const bool conjugated =
        overrides != nullptr ? overrides->bond_conjugated[bond] != 0 : topology.bonds[bond].is_conjugated;
    // The first conjugated bond settles the answer, so a bad bond id later in the neighbour list
    // goes unreported. An atom without bonds ends up as not conjugated.
    if (conjugated) return true;
  }
  return false;
}

std::int32_t uff_total_valence(const model::TopologyBlock& topology, std::size_t atom,
                               const UffTypingFacts& facts) {
  if (const auto* supplied = std::get_if<UffSuppliedFacts>(&facts)) return supplied->total_valence[atom];
  const auto& derived = std::get<UffDerivedFacts>(facts);
  // Derived facts give the explicit valence plus the implicit hydrogens, which are left out when
  // the atom is marked as taking none. An explicit valence of 2 with 2 implicit hydrogens gives 4,
  // or 2 with that mark set.
  std::int32_t total = derived.explicit_valence[atom];
  if (!topology.atoms[atom].body.no_implicit) total += derived.implicit_hydrogens[atom];
  return total;
}

// The suffixes that depend on the element alone.
std::string_view uff_fixed_charge_suffix(std::uint8_t z) {
  // An element not listed gets an empty suffix. That includes 15, 16 and 75, whose suffixes
  // uff_atom_label adds itself after this one; an entry for them here would give their labels two
  // suffixes.
  switch (z) {
    case 2: case 18: case 22: case 36: case 54:
    case 90: case 91: case 92: case 93: case 94: case 95:
      return "+4";
    case 4: case 20: case 25: case 26: case 28: case 46: case 78:
      return "+2";
    case 23: case 41: case 43: case 73:
      return "+5";
    case 29: case 47:
      return "+1";
    case 42:
      return "+6";
    case 21: case 24: case 27: case 79: case 89:
      return "+3";
    case 12: case 30: case 34: case 48: case 52: case 80: case 84:
      return "+2";
    case 31: case 33: case 49: case 51: case 81: case 82: case 83:
      return "+3";
    default:
      break;
  }
  if (z >= 96 && z <= 103) return "+3";
  if (z >= 57 && z <= 71) return "+3";
  return "";
}

// Tells whether the atom carries one of the three tags that make its stored hybridization open to
// a second reading. Atoms without such a tag keep the stored value.
bool uff_geometry_tag(const model::Atom& row) {
  return row.body.chiral_tag == model::ChiralTag::SquarePlanar ||
         row.body.chiral_tag == model::ChiralTag::TrigonalBipyramidal ||
         row.body.chiral_tag == model::ChiralTag::Octahedral;
}

// The orbitals an atom's bonds and lone pairs fill, counted as the
// hybridization perception counts them: neighbours and hydrogens plus lone
// pairs, an atom below an octet keeping one orbital per unpaired electron.
std::int32_t uff_orbital_count(const model::TopologyBlock& topology, std::size_t atom,
                               const UffTypingFacts& facts, const core::ElementRow& element) {
  const model::Atom& row = topology.atoms[atom];
  std::int32_t degree = 0;
  for (const model::AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, atom)) {
    // Zero-order bonds fill no orbital, and a bond id outside the topology is passed over here
    // instead of being an error.
    if (e.bond.value < topology.bonds.size() && topology.bonds[e.bond.value].order != model::BondOrder::Zero) {
      ++degree;
    }
  }
  degree += row.body.explicit_hydrogens;
  // Only derived facts carry an implicit hydrogen count. With supplied facts the degree rests on
  // neighbours and explicit hydrogens.
  if (const auto* derived = std::get_if<UffDerivedFacts>(&facts); derived != nullptr && !row.body.no_implicit) {
    degree += std::max(derived->implicit_hydrogens[atom], std::int32_t{0});
  }
  const std::int32_t valence = uff_total_valence(topology, atom, facts);
  const std::int32_t charge = row.body.formal_charge;
  const std::int32_t radicals = row.body.radical_electrons;
  // Electrons left after bonding and charge. A sulfone sulfur with four neighbours, valence 6 and
  // 6 outer electrons has none left, so the count is 4 + 0 = 4.
  const std::int32_t free_electrons = element.outer_electrons - (valence + charge);
  // Below an octet, unpaired electrons each keep an orbital and the rest pair up. A neutral carbon
  // with three single bonds and one radical electron has 3 + 4 = 7, hence 3 + (1 - 1) / 2 + 1 = 4
  // orbitals. A nitrogen with three single bonds reaches 8 and takes the other path, 3 + 2 / 2 =
  // 4.
  if (valence + element.outer_electrons - charge < 8) return degree + (free_electrons - radicals) / 2 + radicals;
  return degree + free_electrons / 2;
}

// The hybridization the label reads. A geometry tag read off the
// coordinates (trigonal-bipyramidal, square-planar, octahedral) calls an
// atom sp3d, sp2d or sp3d2; on an atom whose bonds and lone pairs fill at
// most four orbitals it only says that the geometry is distorted (a
// sulfone whose O=S=O angle opens past the tag's limit), so the orbitals
// decide, and the label does not change with the angle.
std::expected<Hybridization, UffTypingError> uff_label_hybridization(const model::TopologyBlock& topology,
                                                                     std::size_t atom,
                                                                     const UffTypingFacts& facts,
                                                                     const core::ElementRow& element) {
  const model::Atom& row = topology.atoms[atom];
  const Hybridization stored = row.body.hybridization;
  if (stored != Hybridization::Sp2d && stored != Hybridization::Sp3d && stored != Hybridization::Sp3d2) {
    return stored;
  }
  const std::int32_t orbitals = uff_orbital_count(topology, atom, facts, element);
  if (orbitals == 2) return Hybridization::Sp;
  if (orbitals == 3) return Hybridization::Sp2;
  // More than four orbitals confirm that the expanded hybridization is real. A sulfur with six
  // single bonds counts 6 + 0 / 2 = 6 and keeps its stored value.
  if (orbitals != 4) return stored;
  // No overrides are passed because uff_atom_label takes this path only without them.
  auto conjugated = atom_has_conjugated_bond(topology, atom, facts, nullptr);
  if (!conjugated) return std::unexpected(std::move(conjugated.error()));
  const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom).size();
  // Four orbitals normally mean sp3, but a conjugated atom with at most three neighbours and
  // explicit hydrogens reads as sp2, its lone pair joining the conjugation. A nitrogen with three
  // neighbours and a conjugated bond becomes sp2; a sulfone sulfur with four neighbours stays sp3.
  return *conjugated && neighbours + row.body.explicit_hydrogens <= 3 ? Hybridization::Sp2 : Hybridization::Sp3;
}

// uff_atom_hybridization on facts already checked against the topology.
std::expected<Hybridization, UffTypingError> uff_atom_hybridization_unchecked(
    const model::TopologyBlock& topology, std::size_t atom, const UffTypingFacts& facts) {
  const model::Atom& row = topology.atoms[atom];
  // Atomic number 0 has to leave before the element lookup, as a dummy atom has no outer electrons
  // to count.
  if (row.atomic_number == 0 || !uff_geometry_tag(row)) return row.body.hybridization;
  auto element = core::element_row(row.atomic_number, "outer_electrons");
  if (!element) return std::unexpected(UffTypingError::CoreValence{std::move(element.error())});
  return uff_label_hybridization(topology, atom, facts, **element);
}

}  // namespace

// Checks the atom index and the fact lengths, then reads one atom. A caller that needs the whole
// topology avoids repeating the length check by using uff_term_hybridizations.
std::expected<Hybridization, UffTypingError> uff_atom_hybridization(const model::TopologyBlock& topology,
                                                                    std::size_t atom,
                                                                    const UffTypingFacts& facts) {
  if (atom >= topology.atoms.size()) {
    return std::unexpected(UffTypingError::AtomIndexOutOfBounds{atom, topology.atoms.size()});
  }
  if (auto ok = check_uff_facts(topology, facts, nullptr); !ok) return std::unexpected(ok.error());
  return uff_atom_hybridization_unchecked(topology, atom, facts);
}

// Returns one entry per atom and reports no error. If the facts do not fit the topology, all atoms
// keep their stored hybridization; if a single atom cannot be read, only that atom falls back.
std::vector<Hybridization> uff_term_hybridizations(const model::TopologyBlock& topology,
                                                   const UffTypingFacts& facts) {
  std::vector<Hybridization> out(topology.atoms.size());
  const bool fits = check_uff_facts(topology, facts, nullptr).has_value();
  for (std::size_t atom = 0; atom < out.size(); ++atom) {
    const Hybridization stored = topology.atoms[atom].body.hybridization;
    out[atom] = fits ? uff_atom_hybridization_unchecked(topology, atom, facts).value_or(stored) : stored;
  }
  return out;
}

// Assembles the label from left to right: symbol, padding, hybridization character, charge suffix.
// An aromatic sp2 carbon gives "C_R" and an sp3 sulfur of valence 2 gives "S_3+2". The result has
// to match the table's key character for character, so the order of the steps matters.
std::expected<std::string, UffTypingError> uff_atom_label(const model::TopologyBlock& topology,
                                                           std::size_t atom,
                                                           const UffTypingFacts& facts,
                                                           const UffTypingOverrides* overrides) {
  if (atom >= topology.atoms.size()) {
    return std::unexpected(UffTypingError::AtomIndexOutOfBounds{atom, topology.atoms.size()});
  }
  if (auto ok = check_uff_facts(topology, facts, overrides); !ok) return std::unexpected(ok.error());
  const model::Atom& row = topology.atoms[atom];
  const std::uint8_t z = row.atomic_number;
  const std::int32_t valence = uff_total_valence(topology, atom, facts);
  Hybridization hybridization = row.body.hybridization;
  // An overriding hybridization is taken as it stands, without the orbital count that can correct
  // a geometry tag.
  if (overrides != nullptr) {
    hybridization = overrides->hybridization[atom];
  } else {
    auto read = uff_atom_hybridization_unchecked(topology, atom, facts);
    if (!read) return std::unexpected(std::move(read.error()));
    hybridization = *read;
  }

  std::string label;
  // A dummy atom uses its "dummyLabel" property, or "*" when it has none, and skips the
  // hybridization step.
  if (z == 0) {
    const model::PropertyValue* dummy = row.body.props.get("dummyLabel");
    label = dummy != nullptr ? core::format_property_value(*dummy) : "*";
  } else {
    const auto element = model::Element::from_atomic_number(z);
    if (!element) {
      return std::unexpected(UffTypingError::CoreValence{
          model::AtomValenceError::PeriodicTableLookup{z, "symbol"}});
    }
    label = element->symbol();
  }
  // One-letter symbols are padded so that the hybridization character lands in the third place, as
  // in "C_3" beside "Si3". The fallback "*" becomes "*_" in the same way.
  if (label.size() == 1) label += '_';

  if (z != 0) {
    auto element = core::element_row(z, "valences");
    if (!element) return std::unexpected(UffTypingError::CoreValence{std::move(element.error())});
    const core::ElementRow& facts_row = **element;
    // The list must not be empty, since its first entry is read just below.
    if (facts_row.valences.empty()) {
      return std::unexpected(UffTypingError::CoreValence{
          model::AtomValenceError::PeriodicTableLookup{z, "valences"}});
    }
    // Elements with one or seven outer electrons carry no hybridization character, unless their
    // valence list starts with -1.
    const bool needs_digit = facts_row.valences.front() == -1 ||
                             (facts_row.outer_electrons != 1 && facts_row.outer_electrons != 7);
    if (needs_digit) {
      switch (z) {
        // These elements get a fixed digit whatever their hybridization, so magnesium reads
        // "Mg3+2" even if stored as sp2.
        case 12: case 13: case 14: case 15: case 50: case 51: case 52:
        case 81: case 82: case 83: case 84:
          label += '3';
          break;
        case 80:
          label += '1';
          break;
        default:
          switch (hybridization) {
            case Hybridization::Sp: label += '1'; break;
            case Hybridization::Sp2: {
              bool resonant = false;
              // Only carbon, nitrogen, oxygen and sulfur can take 'R'; other sp2 elements get '2'
              // without a look at their bonds. Aromatic atoms skip the conjugation search.
              if (z == 6 || z == 7 || z == 8 || z == 16) {
                resonant = row.body.is_aromatic;
                if (!resonant) {
                  auto conjugated = atom_has_conjugated_bond(topology, atom, facts, overrides);
                  if (!conjugated) return std::unexpected(std::move(conjugated.error()));
                  resonant = *conjugated;
                }
              }
              label += resonant ? 'R' : '2';
              break;
            }
            case Hybridization::Sp3: label += '3'; break;
            case Hybridization::Sp2d: label += '4'; break;
            case Hybridization::Sp3d: label += '5'; break;
            case Hybridization::Sp3d2: label += '6'; break;
            case Hybridization::S:
            case Hybridization::Unspecified:
            case Hybridization::Other:
              break;
          }
      }
    }
  }

  label += uff_fixed_charge_suffix(z);
  // Phosphorus and sulfur take their suffix from the valence: phosphorus gets "+3" at 3 and "+5"
  // otherwise. An sp2 sulfur gets none and stays "S_R" or "S_2", while a sulfur that is not sp2
  // gets "+6" for valences other than 2 and 4.
  if (z == 15) {
    label += valence == 3 ? "+3" : "+5";
  } else if (z == 16) {
    if (hybridization != Hybridization::Sp2) label += valence == 4 ? "+4" : valence == 2 ? "+2" : "+6";
  } else if (z == 75) {
    // Rhenium's suffix depends on the digit already in the label, so this comparison must come
    // after the hybridization step. Other rhenium labels stay without a suffix.
    if (label == "Re6") label = "Re6+5";
    else if (label == "Re3") label = "Re3+7";
  }
  return label;
}

// Keeps one entry per atom in topology order. A label the table lacks is no error: it leaves a
// null entry and turns all_found false for good, so callers must test for null. A label that
// cannot be built ends the whole assignment.
std::expected<UffAtomTyping, UffTypingError> assign_uff_atom_types(
    const model::TopologyBlock& topology, const UffTypingFacts& facts, const UffParameterTable& table,
    const UffTypingOverrides* overrides) {
  // Checking before the loop also catches a length mismatch on a topology without atoms, where
  // uff_atom_label would not run.
  if (auto ok = check_uff_facts(topology, facts, overrides); !ok) return std::unexpected(ok.error());
  UffAtomTyping typing;
  typing.params.reserve(topology.atoms.size());
  for (std::size_t atom = 0; atom < topology.atoms.size(); ++atom) {
    auto label = uff_atom_label(topology, atom, facts, overrides);
    if (!label) return std::unexpected(std::move(label.error()));
    const UffAtomParams* params = table.find(*label);
    typing.params.push_back(params);
    typing.all_found = typing.all_found && params != nullptr;
  }
  return typing;
}

}  // namespace tarvex::forcefield
