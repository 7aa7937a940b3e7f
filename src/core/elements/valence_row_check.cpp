#include "core/elements/valence_row_check.hpp"

#include "core/elements/periodic_table.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace tarvex::core {

std::optional<ValenceRowProblem> find_valence_row_problem(const ValenceRows& rows,
                                                          std::uint64_t atom_count) {
  const std::pair<std::string_view, const std::vector<std::int32_t>*> named[] = {
      {"explicit_valence", &rows.explicit_valence},
      {"implicit_hydrogens", &rows.implicit_hydrogens}};
  for (const auto& [field, row] : named) {
    if (row->size() != atom_count) {
      return ValenceRowProblem{
          .field = field, .length = row->size(), .atom_count = atom_count, .atom = std::nullopt};
    }
    for (std::size_t index = 0; index < row->size(); ++index) {
      if ((*row)[index] < 0) {
        return ValenceRowProblem{.field = field,
                                 .length = row->size(),
                                 .atom_count = atom_count,
                                 .atom = index,
                                 .value = (*row)[index]};
      }
    }
  }
  return std::nullopt;
}

namespace {

// One flag per atomic number 0..255: an element of the table with valences.
using ElementsWithValences = std::array<bool, 256>;

ElementsWithValences elements_with_valences() {
  ElementsWithValences out{};
  const PeriodicTable& table = periodic_table();
  for (std::size_t z = 0; z < table.rows.size() && z < out.size(); ++z) {
    out[z] = !table.rows[z].valences.empty();
  }
  return out;
}

}  // namespace

bool is_plain_for_walks(const model::TopologyBlock& topology, const ValenceRows& rows) {
  constexpr std::uint32_t kLargestEntry = 127;
  // Degrees stay far from any overflow.
  constexpr std::size_t kMostEntries = std::size_t{1} << 19U;
  const std::span<const model::Atom> atoms = topology.atoms;
  const std::span<const model::Bond> bonds = topology.bonds;
  const std::span<const std::uint64_t> offsets = topology.adjacency.offsets;
  const std::span<const model::AdjacencyEntry> entries = topology.adjacency.entries;
  const std::size_t atom_count = atoms.size();
  if (rows.explicit_valence.size() != atom_count || rows.implicit_hydrogens.size() != atom_count ||
      offsets.size() != atom_count + 1 || offsets[0] != 0 || offsets[atom_count] > entries.size() ||
      entries.size() > kMostEntries) {
    return false;
  }
  static const ElementsWithValences with_valences = elements_with_valences();
  // Held in spans, so that the walks keep the rows in registers.
  const std::span<const std::int32_t> explicit_row = rows.explicit_valence;
  const std::span<const std::int32_t> implicit_row = rows.implicit_hydrogens;
  // Rows as built list each of the bonds twice, by positions in range, with
  // neighbours in range: when every bond's order counts whatever the atom,
  // so does every entry's, and the entries need no walk of their own.
  if (topology.adjacency.built_as_plain_rows() && entries.size() == 2 * bonds.size() &&
      std::ranges::all_of(bonds, [](const model::Bond& bond) {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(bond.order) - 1U) < 12U;
      })) {
    for (std::size_t i = 0; i < atom_count; ++i) {
      if (atoms[i].id.value != i || !with_valences[atoms[i].atomic_number]) return false;
    }
    // As unsigned values, an entry outside 0..127 sets a bit above the
    // lowest seven, which survives the union of all entries.
    std::uint32_t entry_bits = 0;
    for (std::size_t i = 0; i < atom_count; ++i) {
      entry_bits |= static_cast<std::uint32_t>(explicit_row[i]) |
                    static_cast<std::uint32_t>(implicit_row[i]);
    }
    return entry_bits <= kLargestEntry;
  }
  for (std::size_t i = 0; i < atom_count; ++i) {
    const model::Atom& atom = atoms[i];
    if (atom.id.value != i || !with_valences[atom.atomic_number]) return false;
    // One unsigned comparison each covers both bounds.
    const auto explicit_valence = static_cast<std::uint32_t>(explicit_row[i]);
    const auto implicit = static_cast<std::uint32_t>(implicit_row[i]);
    if (explicit_valence > kLargestEntry || implicit > kLargestEntry ||
        offsets[i] > offsets[i + 1]) {
      return false;
    }
    for (std::uint64_t k = offsets[i]; k < offsets[i + 1]; ++k) {
      const model::AdjacencyEntry& entry = entries[k];
      if (entry.neighbor.value >= atom_count || entry.bond.value >= bonds.size() ||
          !counts_toward_valence(bonds[entry.bond.index()], i)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tarvex::core
