#include "core/stereo/stereo_order.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::StereoError;
using errors::StereoOrderError;

std::int32_t order_low_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

// The rows an answer reads, held apart from their owners: the pass that
// answers every atom stores each answer as a byte, and a byte store may
// alias anything, so rows read through their owners would be loaded again
// for every atom.
struct CenterRows {
  const model::TopologyBlock& topology;
  const ValenceRows& valences;
  const model::Atom* atoms;
  const model::Bond* bonds;
  std::span<const std::int32_t> implicit_hydrogens;
  const std::uint64_t* offsets;
  const model::AdjacencyEntry* entries;
  // Whether the offsets hold one row per atom within the entries.
  bool whole;

  CenterRows(const model::TopologyBlock& topology, const ValenceRows& valences)
      : topology(topology),
        valences(valences),
        atoms(topology.atoms.data()),
        bonds(topology.bonds.data()),
        implicit_hydrogens(valences.implicit_hydrogens),
        offsets(topology.adjacency.offsets.data()),
        entries(topology.adjacency.entries.data()),
        whole(topology.adjacency.offsets.size() == topology.atoms.size() + 1 &&
              topology.adjacency.offsets.back() <= topology.adjacency.entries.size()) {}

  [[nodiscard]] std::span<const model::AdjacencyEntry> row(std::uint64_t atom) const {
    return whole ? std::span<const model::AdjacencyEntry>(entries + offsets[atom],
                                                          offsets[atom + 1] - offsets[atom])
                 : model::adjacency_neighbors(topology.adjacency, atom);
  }
};

// The answer for an atom known to be in range, 1 for yes and 0 for no, or
// -1 when it fails after handing `fail` a maker of its error; inlined into
// the pass that answers every atom of a molecule, which drops the error and
// so never builds one.
template <class Fail>
[[gnu::always_inline]] inline std::int8_t possible_center_in_range(const CenterRows& rows,
                                                                   const RingInfo& ring_info,
                                                                   std::uint64_t atom_index,
                                                                   Fail&& fail) {
  const model::Atom& atom = rows.atoms[atom_index];
  const auto row = rows.row(atom_index);
  std::int32_t degree = 0;
  for (const model::AdjacencyEntry& entry : row) {
    const model::Bond& bond = rows.bonds[entry.bond.index()];
    if (bond.begin.value != atom_index && bond.end.value != atom_index) {
      fail([&] {
        return StereoError::StereoOrder{
            StereoOrderError::BondNotIncident{entry.bond, model::AtomId(atom_index)}};
      });
      return -1;
    }
    if (is_counted_stereo_bond(bond, atom_index)) ++degree;
  }
  // The hydrogens as stereo_hydrogen_count counts them, without the
  // expected value that would live on the stack.
  std::int32_t h = atom.body.explicit_hydrogens;
  if (!atom.body.no_implicit) {
    const std::int32_t implicit = stereo_implicit_hydrogens(atom, rows.implicit_hydrogens);
    if (implicit < 0) {
      fail([&] {
        return StereoError::Valence{
            model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom.id}};
      });
      return -1;
    }
    h += implicit;
  }
  if (degree + h != 3 && degree + h != 4) return 0;
  const std::uint8_t z = atom.atomic_number;
  if (degree <= 2) return z == 15 || z == 33;
  if (degree >= 4) return 1;
  if (h == 1) {
    // A CH whose hydrogen is also drawn as an atom has two hydrogens.
    for (const model::AdjacencyEntry& entry : row) {
      const model::Atom& neighbor = rows.atoms[entry.neighbor.index()];
      if (neighbor.atomic_number == 1 && (!neighbor.body.isotope || *neighbor.body.isotope == 0)) {
        return 0;
      }
    }
    return 1;
  }
  const model::TopologyBlock& topology = rows.topology;
  const ValenceRows& valences = rows.valences;
  switch (z) {
    case 15:
    case 33:
      return 1;
    case 16:
    case 34: {
      const std::uint64_t id = atom.id.value;
      const std::int32_t valence =
          id < valences.explicit_valence.size() ? order_low_byte(valences.explicit_valence[id]) : -1;
      if (valence < 0) {
        fail([&] {
          return StereoError::Valence{
              model::AtomValenceError::ExplicitValenceCacheNotInitialized{atom.id}};
        });
        return -1;
      }
      if (valence == 4) return 1;
      return valence == 3 && atom.body.formal_charge == 1;
    }
    case 7:
      // Nitrogen inverts too fast unless a small ring or a bridge holds it.
      return atom.body.hybridization == model::Hybridization::Sp3 &&
             !atom_has_conjugated_bond(topology, atom_index) &&
             (is_atom_in_ring_size(ring_info, atom_index, 3) ||
              is_bridgehead_atom(topology, atom_index, ring_info));
    default:
      return 0;
  }
}

}  // namespace

std::expected<bool, StereoError> is_possible_stereo_center(const model::TopologyBlock& topology,
                                                           const ValenceRows& valences,
                                                           const RingInfo& ring_info,
                                                           std::uint64_t atom_index) {
  if (atom_index >= topology.atoms.size()) {
    return std::unexpected(StereoError::Valence{
        model::AtomValenceError::AtomOutOfRange{model::AtomId(atom_index), topology.atoms.size()}});
  }
  std::optional<StereoError> error;
  const std::int8_t answer = possible_center_in_range(
      CenterRows(topology, valences), ring_info, atom_index,
      [&error](auto make) { error.emplace(make()); });
  if (answer < 0) return std::unexpected(std::move(*error));
  return answer != 0;
}

bool answer_possible_stereo_centers(const model::TopologyBlock& topology,
                                    const ValenceRows& valences, const RingInfo& ring_info,
                                    std::span<std::int8_t> answers) {
  const std::size_t n = std::min(answers.size(), topology.atoms.size());
  const CenterRows rows(topology, valences);
  for (std::size_t index = 0; index < n; ++index) {
    if (answers[index] >= 0) continue;
    const std::int8_t answer = possible_center_in_range(rows, ring_info, index, [](auto) {});
    if (answer < 0) return false;
    answers[index] = answer;
  }
  return true;
}

std::expected<std::uint32_t, StereoOrderError> count_swaps_to_interconvert(
    std::span<const std::uint64_t> reference, std::span<const std::uint64_t> probe) {
  if (reference.size() != probe.size()) {
    return std::unexpected(StereoOrderError::PermutationLength{reference.size(), probe.size()});
  }
  // Centres have a handful of neighbours: their copy lives on the stack.
  constexpr std::size_t kOnStack = 8;
  std::uint64_t local[kOnStack];
  std::vector<std::uint64_t> heap;
  std::span<std::uint64_t> work;
  if (probe.size() <= kOnStack) {
    std::ranges::copy(probe, local);
    work = std::span<std::uint64_t>(local, probe.size());
  } else {
    heap.assign(probe.begin(), probe.end());
    work = heap;
  }
  std::uint32_t swaps = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] == reference[i]) continue;
    std::size_t found = i + 1;
    while (found < work.size() && work[found] != reference[i]) ++found;
    if (found == work.size()) return std::unexpected(StereoOrderError::MissingProbeValue{i});
    std::swap(work[i], work[found]);
    ++swaps;
  }
  return swaps;
}

void sort_ranked_neighbors(std::span<RankedNeighbor> neighbors) {
  for (std::size_t i = 1; i < neighbors.size(); ++i) {
    const RankedNeighbor item = neighbors[i];
    std::size_t j = i;
    while (j > 0 && (neighbors[j - 1].rank > item.rank ||
                     (neighbors[j - 1].rank == item.rank && neighbors[j - 1].bond > item.bond))) {
      neighbors[j] = neighbors[j - 1];
      --j;
    }
    neighbors[j] = item;
  }
}

}  // namespace tarvex::core
