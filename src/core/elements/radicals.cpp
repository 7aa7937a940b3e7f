#include "core/elements/radicals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "core/elements/periodic_table.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {
namespace {

using errors::RadicalError;

RadicalError radical_valence_error(model::AtomValenceError error) {
  return RadicalError::Valence{std::move(error)};
}

std::int64_t truncate_saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// The unpaired electrons of an atom with valence rules: what its shell
// lacks to close (an octet, a duet for H and He) after its bonds and charge,
// but never more than its outer electrons leave unbonded. A hypervalent
// atom whose octet is already exceeded is measured against its next
// allowed valence.
std::int64_t radicals_with_valence_rules(std::int64_t valence_used, std::int64_t charge,
                                         const ElementRow& element) {
  const std::span<const std::int32_t> valences = element.valences;
  const std::int64_t outer = element.outer_electrons;
  // H and He close a duet, everything else an octet.
  const std::int64_t shell = element.period == 1 ? 2 : 8;
  std::int64_t lacking = shell - outer - valence_used + charge;
  if (lacking < 0) {
    std::int64_t next = 0;
    if (valences.size() > 1) {
      for (const std::int32_t valence : valences) {
        const std::int64_t candidate = valence - valence_used + charge;
        if (candidate >= 0) {
          next = candidate;
          break;
        }
      }
    }
    lacking = next;
  }
  const std::int64_t unbonded = outer - (valence_used + charge);
  return unbonded >= 0 && unbonded < lacking ? unbonded : lacking;
}

// No valence rules: a bonded atom is taken as closed-shell, a bare one keeps
// the parity of its electrons (none when its charge exceeds them).
std::int64_t radicals_without_valence_rules(std::int64_t outer, std::int64_t charge, bool bonded) {
  if (bonded) return 0;
  return std::max<std::int64_t>(outer - charge, 0) % 2;
}

bool has_valence_rules(const ElementRow& element) {
  return !(element.valences.size() == 1 && element.valences.front() == -1);
}

}  // namespace

std::optional<std::int64_t> radicals_without_implicit_hydrogens(std::uint8_t atomic_number,
                                                                std::int8_t formal_charge,
                                                                std::int64_t valence_used,
                                                                bool bonded) {
  const auto row = element_row(atomic_number, "valences");
  if (!row) return std::nullopt;
  if (!has_valence_rules(**row)) {
    return radicals_without_valence_rules((*row)->outer_electrons, formal_charge, bonded);
  }
  return radicals_with_valence_rules(valence_used, formal_charge, **row);
}

namespace {

// The largest bond sum in half units whose valence is read without the
// floating-point sum: far below where truncation saturates.
constexpr std::int64_t kMostPlainHalfSum = std::int64_t{1} << 30U;

// The counts of the atoms that take no implicit hydrogens, in atom order,
// each handed to `write` (with the atom's index) once found; the notices go
// to `notices` when given. The first failing atom's error ends the pass.
// `known_sums` and `changed_atoms` as assign_radicals_in_place takes them.
template <class Write>
std::expected<void, RadicalError> count_radicals(const model::TopologyBlock& topology,
                                                 std::vector<RadicalChargeNotice>* notices,
                                                 Write&& write,
                                                 std::span<const std::int32_t> known_sums = {},
                                                 std::span<const std::uint8_t> changed_atoms = {}) {
  const std::span<const model::Atom> atoms = topology.atoms;
  if (known_sums.size() != atoms.size()) known_sums = {};
  if (changed_atoms.size() != atoms.size()) changed_atoms = {};
  for (std::size_t index = 0; index < atoms.size(); ++index) {
    const model::Atom& atom = atoms[index];
    if (!atom.body.no_implicit || atom.atomic_number == 0) continue;
    const auto row = element_row(atom.atomic_number, "valences");
    if (!row) {
      return std::unexpected(RadicalError::PeriodicTableLookup{.field = "valences",
                                                               .atomic_number = atom.atomic_number});
    }
    const std::int64_t outer = (*row)->outer_electrons;
    const std::int64_t charge = atom.body.formal_charge;

    if (!has_valence_rules(**row)) {
      const bool bonded = !model::adjacency_neighbors(topology.adjacency, atom.id).empty();
      if (notices != nullptr && !bonded && outer - charge < 0) {
        notices->push_back(RadicalChargeNotice{.atom = atom.id,
                                               .atomic_number = atom.atomic_number,
                                               .formal_charge = atom.body.formal_charge});
      }
      write(index,
            static_cast<std::uint8_t>(radicals_without_valence_rules(outer, charge, bonded)));
      continue;
    }

    std::int64_t valence_used = 0;
    const bool sum_known =
        !known_sums.empty() && (changed_atoms.empty() || changed_atoms[index] == 0);
    if (const auto half_sum =
            sum_known ? std::optional<std::int64_t>(known_sums[index])
                      : plain_bond_half_sum(atoms, topology.bonds, topology.adjacency, atom.id);
        half_sum && *half_sum <= kMostPlainHalfSum) {
      // A sum of whole and half bonds is never within 0.1 below a whole
      // number, so the truncation below drops only a half.
      valence_used = atom.body.explicit_hydrogens + *half_sum / 2;
    } else {
      const auto neighbors =
          checked_valence_neighbors(atoms.size(), topology.bonds, topology.adjacency, atom.id);
      if (!neighbors) return std::unexpected(radical_valence_error(neighbors.error()));
      const auto bond_sum = bond_valence_sum(topology.bonds, *neighbors, atom.id);
      if (!bond_sum) return std::unexpected(radical_valence_error(bond_sum.error()));
      valence_used = truncate_saturating(atom.body.explicit_hydrogens + *bond_sum + 0.1);
    }

    const std::int64_t count = radicals_with_valence_rules(valence_used, charge, **row);
    if (count > 255) {
      return std::unexpected(RadicalError::RadicalCountOutOfRange{
          .atom = atom.id, .count = static_cast<std::int32_t>(count)});
    }
    write(index, static_cast<std::uint8_t>(count));
  }
  return {};
}

}  // namespace

std::expected<RadicalAssignment, RadicalError> assign_radicals(
    const model::TopologyBlock& topology) {
  RadicalAssignment result;
  result.radical_electrons.reserve(topology.atoms.size());
  for (const model::Atom& atom : topology.atoms) {
    result.radical_electrons.push_back(atom.body.radical_electrons);
  }
  auto counted = count_radicals(topology, &result.charge_notices,
                                [&](std::size_t index, std::uint8_t count) {
                                  result.radical_electrons[index] = count;
                                });
  if (!counted) return std::unexpected(std::move(counted.error()));
  return result;
}

std::expected<void, RadicalError> assign_radicals_in_place(
    model::TopologyBlock& topology, std::span<const std::int32_t> bond_half_sums,
    std::span<const std::uint8_t> changed_atoms) {
  // A count depends on its own atom's fields other than the radicals and on
  // the bonds, so it is written as soon as it is found.
  return count_radicals(
      topology, nullptr,
      [&](std::size_t index, std::uint8_t count) {
        topology.atoms[index].body.radical_electrons = count;
      },
      bond_half_sums, changed_atoms);
}

}  // namespace tarvex::core
