#include "core/elements/hybridization.hpp"

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "core/elements/periodic_table.hpp"
#include "core/elements/valence_row_check.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {
namespace {

using errors::HybridizationError;
using model::BondOrder;
using model::Hybridization;

HybridizationError valence_error(model::AtomValenceError error) {
  return HybridizationError::Valence{std::move(error)};
}

HybridizationError overflow(model::AtomId atom, std::string_view field) {
  return HybridizationError::IntegerOverflow{.atom = atom, .field = field};
}

constexpr std::uint64_t max_int32 = std::numeric_limits<std::int32_t>::max();

// Both rows must cover every atom and hold no negative entry.
std::expected<void, HybridizationError> check_valence_rows(const model::TopologyBlock& topology,
                                                           const ValenceRows& valence_rows) {
  const auto problem = find_valence_row_problem(valence_rows, topology.atoms.size());
  if (!problem) return {};
  if (!problem->atom) {
    return std::unexpected(HybridizationError::ValenceAssignmentLength{
        .field = problem->field, .actual = problem->length, .expected = problem->atom_count});
  }
  return std::unexpected(HybridizationError::InvalidValenceRow{
      .atom = model::AtomId(*problem->atom), .field = problem->field, .value = problem->value});
}

// Neighbours plus explicit and implicit hydrogens.
// `row_length` is the length of the atom's adjacency row.
inline std::expected<std::int32_t, HybridizationError> total_degree(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, std::size_t index,
    std::uint64_t row_length) {
  const model::Atom& atom = topology.atoms[index];
  const model::AtomId atom_id(index);
  if (row_length > max_int32) return std::unexpected(overflow(atom_id, "total degree"));
  std::int32_t implicit = 0;
  if (!atom.body.no_implicit) {
    const std::uint64_t id = atom.id.value;
    const auto& row = valence_rows.implicit_hydrogens;
    const std::int8_t stored =
        id < row.size() ? static_cast<std::int8_t>(row[id]) : std::int8_t{-1};
    if (stored < 0) {
      return std::unexpected(
          valence_error(model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom.id}));
    }
    implicit = stored;
  }
  std::int32_t degree = 0;
  if (__builtin_add_overflow(static_cast<std::int32_t>(row_length),
                             static_cast<std::int32_t>(atom.body.explicit_hydrogens), &degree) ||
      __builtin_add_overflow(degree, implicit, &degree)) {
    return std::unexpected(overflow(atom_id, "total degree"));
  }
  return degree;
}

// The orbital count of an atom in range whose total degree (checked) is
// known.
std::expected<std::int32_t, HybridizationError> orbitals_for_degree(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows,
    const PeriodicTable& table, model::AtomId atom, std::span<const model::AdjacencyEntry> entries,
    std::int32_t degree) {
  const std::size_t index = static_cast<std::size_t>(atom.value);
  std::int32_t n = degree;

  // A donor's lone pair stays its own orbital, already counted below.
  const std::uint64_t bond_count = topology.bonds.size();
  for (const model::AdjacencyEntry& entry : entries) {
    if (entry.bond.value >= bond_count) {
      return std::unexpected(valence_error(model::AtomValenceError::AdjacencyBondOutOfRange{
          .atom = atom, .bond = entry.bond, .bond_count = bond_count}));
    }
    const model::Bond& bond = topology.bonds[entry.bond.value];
    const bool dative = bond.order == BondOrder::DativeOne || bond.order == BondOrder::Dative ||
                        bond.order == BondOrder::DativeLeft || bond.order == BondOrder::DativeRight;
    if ((dative && bond.end != atom) || bond.order == BondOrder::Zero) {
      if (__builtin_sub_overflow(n, 1, &n)) {
        return std::unexpected(overflow(atom, "dative-adjusted degree"));
      }
    }
  }

  const model::Atom& row = topology.atoms[index];
  if (row.atomic_number <= 1) return n;

  if (row.atomic_number >= table.rows.size()) {
    return std::unexpected(
        valence_error(element_row(row.atomic_number, "outer_electrons").error()));
  }
  const std::int32_t outer = table.rows[row.atomic_number].outer_electrons;
  const std::int32_t charge = row.body.formal_charge;
  const std::int32_t radicals = row.body.radical_electrons;
  if (index >= valence_rows.explicit_valence.size()) {
    return std::unexpected(
        valence_error(model::AtomValenceError::ExplicitValenceCacheNotInitialized{atom}));
  }
  if (index >= valence_rows.implicit_hydrogens.size()) {
    return std::unexpected(
        valence_error(model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom}));
  }
  std::int32_t total_valence = 0;
  if (__builtin_add_overflow(valence_rows.explicit_valence[index],
                             valence_rows.implicit_hydrogens[index], &total_valence)) {
    return std::unexpected(overflow(atom, "total valence"));
  }
  std::int32_t used = 0;
  std::int32_t free_electrons = 0;
  if (__builtin_add_overflow(total_valence, charge, &used) ||
      __builtin_sub_overflow(outer, used, &free_electrons)) {
    return std::unexpected(overflow(atom, "free electrons"));
  }
  std::int32_t shell = 0;
  if (__builtin_add_overflow(total_valence, outer, &shell) ||
      __builtin_sub_overflow(shell, charge, &shell)) {
    return std::unexpected(overflow(atom, "octet test"));
  }
  std::int32_t orbitals = 0;
  if (shell < 8) {
    // Below an octet every unpaired electron keeps an orbital of its own.
    std::int32_t paired = 0;
    if (__builtin_sub_overflow(free_electrons, radicals, &paired)) {
      return std::unexpected(overflow(atom, "below-octet lone pairs"));
    }
    if (__builtin_add_overflow(n, paired / 2, &orbitals) ||
        __builtin_add_overflow(orbitals, radicals, &orbitals)) {
      return std::unexpected(overflow(atom, "below-octet orbitals"));
    }
    return orbitals;
  }
  if (__builtin_add_overflow(n, free_electrons / 2, &orbitals)) {
    return std::unexpected(overflow(atom, "octet orbitals"));
  }
  return orbitals;
}

// Row values up to this size cannot make any sum below overflow.
constexpr std::int64_t kSmallValue = std::int64_t{1} << 20;

// orbitals_for_degree when none of its reports can arise: every bond in
// range, the valence rows reaching the atom and every value small. Nothing
// otherwise, and the checked count decides.
inline std::optional<std::int32_t> plain_orbitals(const model::TopologyBlock& topology,
                                                  const ValenceRows& valence_rows,
                                                  const PeriodicTable& table, model::AtomId atom,
                                                  std::span<const model::AdjacencyEntry> entries,
                                                  std::int32_t degree) {
  if (degree > kSmallValue) return std::nullopt;
  const std::size_t index = static_cast<std::size_t>(atom.value);
  const std::span<const model::Bond> bonds = topology.bonds;
  std::int32_t n = degree;
  for (const model::AdjacencyEntry& entry : entries) {
    if (entry.bond.value >= bonds.size()) return std::nullopt;
    const model::Bond& bond = bonds[entry.bond.index()];
    const bool dative = bond.order == BondOrder::DativeOne || bond.order == BondOrder::Dative ||
                        bond.order == BondOrder::DativeLeft || bond.order == BondOrder::DativeRight;
    if ((dative && bond.end != atom) || bond.order == BondOrder::Zero) --n;
  }
  const model::Atom& row = topology.atoms[index];
  if (row.atomic_number <= 1) return n;
  if (row.atomic_number >= table.rows.size() || index >= valence_rows.explicit_valence.size() ||
      index >= valence_rows.implicit_hydrogens.size()) {
    return std::nullopt;
  }
  const std::int64_t explicit_valence = valence_rows.explicit_valence[index];
  const std::int64_t implicit = valence_rows.implicit_hydrogens[index];
  if (explicit_valence > kSmallValue || explicit_valence < -kSmallValue ||
      implicit > kSmallValue || implicit < -kSmallValue) {
    return std::nullopt;
  }
  const std::int32_t outer = table.rows[row.atomic_number].outer_electrons;
  if (outer > kSmallValue || outer < -kSmallValue) return std::nullopt;
  const auto total_valence = static_cast<std::int32_t>(explicit_valence + implicit);
  const std::int32_t charge = row.body.formal_charge;
  const std::int32_t radicals = row.body.radical_electrons;
  const std::int32_t free_electrons = outer - (total_valence + charge);
  if (total_valence + outer - charge < 8) {
    // Below an octet every unpaired electron keeps an orbital of its own.
    return n + (free_electrons - radicals) / 2 + radicals;
  }
  return n + free_electrons / 2;
}

Hybridization from_orbital_count(std::int32_t orbitals, std::int32_t degree,
                                 bool next_to_conjugated_bond) {
  switch (orbitals) {
    case 0:
    case 1:
      return Hybridization::S;
    case 2:
      return Hybridization::Sp;
    case 3:
      return Hybridization::Sp2;
    case 4:
      // A lone pair that joins a conjugated system sits in a p orbital.
      return degree <= 3 && next_to_conjugated_bond ? Hybridization::Sp2 : Hybridization::Sp3;
    case 5:
      return Hybridization::Sp3d;
    case 6:
      return Hybridization::Sp3d2;
    default:
      return Hybridization::Unspecified;
  }
}

// The geometry a chiral tag fixes for the atom's degree, if any.
std::optional<Hybridization> from_chiral_tag(model::ChiralTag tag, std::int32_t degree) {
  using model::ChiralTag;
  switch (tag) {
    case ChiralTag::TetrahedralCw:
    case ChiralTag::TetrahedralCcw:
    case ChiralTag::Tetrahedral:
      if (degree == 4) return Hybridization::Sp3;
      break;
    case ChiralTag::SquarePlanar:
      if (degree >= 2 && degree <= 4) return Hybridization::Sp2d;
      break;
    case ChiralTag::TrigonalBipyramidal:
      if (degree >= 2 && degree <= 5) return Hybridization::Sp3d;
      break;
    case ChiralTag::Octahedral:
      if (degree >= 2 && degree <= 6) return Hybridization::Sp3d2;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// What the walk over a topology that is plain for walks (is_plain_for_walks)
// reads, taken once: the walk writes one byte per atom and moves no row.
// Plain offsets cover every atom and rise along the entries, and both
// valence rows have one entry per atom.
struct PlainWalkRows {
  const model::Atom* atoms;
  const std::uint64_t* offsets;
  const model::AdjacencyEntry* entries;
  const std::int32_t* explicit_valence;
  const std::int32_t* implicit_hydrogens;
  const ElementRow* elements;

  PlainWalkRows(const model::TopologyBlock& topology, const ValenceRows& valence_rows,
                const PeriodicTable& table)
      : atoms(topology.atoms.data()),
        offsets(topology.adjacency.offsets.data()),
        entries(topology.adjacency.entries.data()),
        explicit_valence(valence_rows.explicit_valence.data()),
        implicit_hydrogens(valence_rows.implicit_hydrogens.data()),
        elements(table.rows.data()) {}
};

// The hybridization of one atom of a topology that is plain for walks, where
// none of the reports below can arise: the same rules as the checked loop of
// `assign`.
template <typename Flags>
Hybridization plain_hybridization(const PlainWalkRows& rows, std::size_t index,
                                  const Flags& flags) {
  const model::Atom& atom = rows.atoms[index];
  if (atom.atomic_number == 0) return Hybridization::Unspecified;
  const std::span<const model::AdjacencyEntry> entries(
      rows.entries + rows.offsets[index],
      static_cast<std::size_t>(rows.offsets[index + 1] - rows.offsets[index]));
  // The row is read whatever the flag, so that the choice (which follows
  // the input's brackets) takes no branch.
  const std::int32_t stored_implicit = rows.implicit_hydrogens[index];
  const std::int32_t implicit = atom.body.no_implicit ? 0 : stored_implicit;
  const std::int32_t degree =
      static_cast<std::int32_t>(entries.size()) + atom.body.explicit_hydrogens + implicit;
  // Most atoms carry no chiral tag, which fixes nothing.
  if (atom.body.chiral_tag != model::ChiralTag::Unspecified) {
    if (const auto fixed = from_chiral_tag(atom.body.chiral_tag, degree)) return *fixed;
  }
  std::int32_t orbitals = degree;
  if (atom.atomic_number > 1 && atom.atomic_number <= 88) {
    // orbitals_for_degree on a plain row: no bond is dative at its begin
    // atom or of order zero, so every neighbour keeps its orbital, and the
    // values are small.
    const std::int32_t total_valence =
        rows.explicit_valence[index] + rows.implicit_hydrogens[index];
    const std::int32_t outer = rows.elements[atom.atomic_number].outer_electrons;
    const std::int32_t charge = atom.body.formal_charge;
    const std::int32_t radicals = atom.body.radical_electrons;
    const std::int32_t free_electrons = outer - (total_valence + charge);
    orbitals = total_valence + outer - charge < 8
                   ? degree + (free_electrons - radicals) / 2 + radicals
                   : degree + free_electrons / 2;
  }
  // Only four orbitals on at most three neighbours and hydrogens read the
  // flags. Both tests in one, as which atoms pass follows no pattern: the
  // degree here is never negative, so it is at most three exactly when no
  // bit above the lowest two is set.
  if (((orbitals ^ 4) | (degree >> 2)) == 0) {
    for (const model::AdjacencyEntry& entry : entries) {
      if (flags[entry.bond.value]) return Hybridization::Sp2;
    }
    return Hybridization::Sp3;
  }
  // from_orbital_count without a conjugated neighbour, as one lookup.
  static constexpr std::array<Hybridization, 7> kByOrbitals{
      Hybridization::S,   Hybridization::S,    Hybridization::Sp,   Hybridization::Sp2,
      Hybridization::Sp3, Hybridization::Sp3d, Hybridization::Sp3d2};
  const auto slot = static_cast<std::uint32_t>(orbitals);
  return slot < kByOrbitals.size() ? kByOrbitals[slot] : Hybridization::Unspecified;
}

// The assignment over any indexable flag list with one entry per bond.
template <typename Flags>
std::expected<std::vector<Hybridization>, HybridizationError> assign(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, const Flags& flags,
    std::optional<bool> plain_for_walks = std::nullopt) {
  if (flags.size() != topology.bonds.size()) {
    return std::unexpected(HybridizationError::ConjugatedBondAssignmentLength{
        .actual = flags.size(), .expected = topology.bonds.size()});
  }
  // Plain rows fit the topology and hold no negative entry, so the check
  // is left out when the caller already knows they are plain.
  if (!plain_for_walks.value_or(false)) {
    if (auto checked = check_valence_rows(topology, valence_rows); !checked) {
      return std::unexpected(checked.error());
    }
  }
  std::vector<Hybridization> result;
  result.reserve(topology.atoms.size());
  const PeriodicTable& table = periodic_table();
  if (plain_for_walks ? *plain_for_walks : is_plain_for_walks(topology, valence_rows)) {
    const PlainWalkRows rows(topology, valence_rows, table);
    for (std::size_t index = 0; index < topology.atoms.size(); ++index) {
      result.push_back(plain_hybridization(rows, index, flags));
    }
    return result;
  }
  for (std::size_t index = 0; index < topology.atoms.size(); ++index) {
    const model::Atom& atom = topology.atoms[index];
    if (atom.atomic_number == 0) {
      result.push_back(Hybridization::Unspecified);
      continue;
    }
    const auto entries = model::adjacency_neighbors(topology.adjacency, index);
    const auto degree = total_degree(topology, valence_rows, index, entries.size());
    if (!degree) return std::unexpected(degree.error());
    if (const auto fixed = from_chiral_tag(atom.body.chiral_tag, *degree)) {
      result.push_back(*fixed);
      continue;
    }
    std::int32_t orbitals = *degree;
    if (atom.atomic_number <= 88) {
      if (const auto plain = plain_orbitals(topology, valence_rows, table, model::AtomId(index),
                                            entries, *degree)) {
        orbitals = *plain;
      } else {
        const auto counted = orbitals_for_degree(topology, valence_rows, table,
                                                 model::AtomId(index), entries, *degree);
        if (!counted) return std::unexpected(counted.error());
        orbitals = *counted;
      }
    }
    bool next_to_conjugated_bond = false;
    for (const model::AdjacencyEntry& entry : entries) {
      if (entry.bond.value < flags.size() && flags[entry.bond.value]) {
        next_to_conjugated_bond = true;
        break;
      }
    }
    result.push_back(from_orbital_count(orbitals, *degree, next_to_conjugated_bond));
  }
  return result;
}

// The bonds' own conjugation flags, read in place.
struct BondConjugationFlags {
  std::span<const model::Bond> bonds;
  std::size_t size() const { return bonds.size(); }
  bool operator[](std::size_t bond) const { return bonds[bond].is_conjugated; }
};

}  // namespace

std::expected<std::int32_t, HybridizationError> count_hybrid_orbitals(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, model::AtomId atom) {
  const auto entries = model::adjacency_neighbors(topology.adjacency, atom.value);
  if (entries.size() > max_int32) return std::unexpected(overflow(atom, "total degree"));
  const std::uint64_t atom_count = topology.atoms.size();
  if (atom.value >= atom_count) {
    return std::unexpected(valence_error(
        model::AtomValenceError::AtomOutOfRange{.atom = atom, .atom_count = atom_count}));
  }
  const auto degree =
      total_degree(topology, valence_rows, static_cast<std::size_t>(atom.value), entries.size());
  if (!degree) return std::unexpected(degree.error());
  return orbitals_for_degree(topology, valence_rows, periodic_table(), atom, entries, *degree);
}

std::expected<std::vector<Hybridization>, HybridizationError> hybridization_from_valence_rows(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows,
    const std::vector<bool>& conjugated_bonds) {
  return assign(topology, valence_rows, conjugated_bonds);
}

std::expected<std::vector<Hybridization>, HybridizationError> hybridization_from_bond_flags(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows) {
  return assign(topology, valence_rows, BondConjugationFlags{.bonds = topology.bonds});
}

std::expected<std::vector<Hybridization>, HybridizationError> hybridization_from_bond_flags(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, bool plain_for_walks) {
  return assign(topology, valence_rows, BondConjugationFlags{.bonds = topology.bonds},
                plain_for_walks);
}

std::expected<void, HybridizationError> set_hybridization(model::TopologyBlock& topology,
                                                          const ValenceRows& valence_rows) {
  const auto values = assign(topology, valence_rows, BondConjugationFlags{.bonds = topology.bonds});
  if (!values) return std::unexpected(values.error());
  for (std::size_t index = 0; index < topology.atoms.size(); ++index) {
    topology.atoms[index].body.hybridization = (*values)[index];
  }
  return {};
}

std::expected<void, HybridizationError> set_hybridization(model::TopologyBlock& topology,
                                                          const ValenceRows& valence_rows,
                                                          bool plain_for_walks) {
  if (!plain_for_walks) {
    const auto values = assign(topology, valence_rows,
                               BondConjugationFlags{.bonds = topology.bonds}, false);
    if (!values) return std::unexpected(values.error());
    for (std::size_t index = 0; index < topology.atoms.size(); ++index) {
      topology.atoms[index].body.hybridization = (*values)[index];
    }
    return {};
  }
  // No atom's code reads another's, so each is written as soon as it is found.
  const BondConjugationFlags flags{.bonds = topology.bonds};
  const PlainWalkRows rows(topology, valence_rows, periodic_table());
  const std::span<model::Atom> atoms = topology.atoms;
  for (std::size_t index = 0; index < atoms.size(); ++index) {
    atoms[index].body.hybridization = plain_hybridization(rows, index, flags);
  }
  return {};
}

}  // namespace tarvex::core
