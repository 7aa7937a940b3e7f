// The model driver and the checks around perception: the ring information
// and valence rows every model is first checked against, the rows perception
// derives from what it is given (valence rows when none are given, ring
// bonds from ring atoms), which perception each model runs, and the check
// that a model changed nothing but aromaticity.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/aromaticity/aromaticity.hpp"
#include "core/aromaticity/aromaticity_detail.hpp"
#include "core/aromaticity/aromaticity_mmff.hpp"

namespace tarvex::core {

namespace {

using errors::AromaticityError;
using namespace aromaticity_detail;

constexpr std::string_view kCustomModelDetail =
    "custom aromaticity requires a human-approved cross-language callback contract";

// The flat rows ring bonds are gathered in before they become a table.
struct RingBondRows {
  std::vector<std::uint32_t> ends;
  std::vector<std::uint32_t> values;

  void release_large_rows() { release_if_large(ends, values); }
};

// The result must be the input's rows with only aromaticity changed, and no
// more aromatic rings than the model could have found.
std::expected<void, AromaticityError> check_model_result(const model::TopologyBlock& input,
                                                         const RingInfo& ring_info,
                                                         AromaticityModel model,
                                                         const AromaticityResult& result) {
  const model::TopologyBlock& output = result.topology;
  if (output.atoms.size() != input.atoms.size() || output.bonds.size() != input.bonds.size()) {
    return std::unexpected(
        AromaticityError::UnexpectedTopologyShape{.input_atoms = input.atoms.size(),
                                                  .input_bonds = input.bonds.size(),
                                                  .output_atoms = output.atoms.size(),
                                                  .output_bonds = output.bonds.size()});
  }
  for (std::uint64_t row = 0; row < input.atoms.size(); ++row) {
    if (output.atoms[row].id != input.atoms[row].id) {
      return std::unexpected(AromaticityError::AtomIdentityChanged{
          .row = row, .expected = input.atoms[row].id, .actual = output.atoms[row].id});
    }
  }
  for (std::uint64_t row = 0; row < input.bonds.size(); ++row) {
    if (output.bonds[row].id != input.bonds[row].id) {
      return std::unexpected(AromaticityError::BondIdentityChanged{
          .row = row, .expected = input.bonds[row].id, .actual = output.bonds[row].id});
    }
  }
  std::uint64_t maximum = ring_info.atom_rings.size();
  if (model == AromaticityModel::Mmff94) {
    if (maximum == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(overflow("MMFF94 aromatic ring count upper bound"));
    }
    ++maximum;
  }
  if (result.aromatic_ring_count > maximum) {
    return std::unexpected(AromaticityError::AromaticRingCountOutOfRange{
        .model = model, .actual = result.aromatic_ring_count, .maximum = maximum});
  }
  return {};
}

// Whether every value of the table lies below `limit`. A plain loop: the
// tables of a molecule hold a few dozen values, too few for wide compares
// to repay their code.
bool values_below(const RingRows& rows, std::uint64_t limit) {
  return std::ranges::all_of(rows.values(), [&](std::uint32_t value) { return value < limit; });
}

// The first ragged row or out-of-range value of ring tables that hold some
// value out of range, in ring order. Kept out of line: valid input never
// comes here.
[[gnu::cold, gnu::noinline]] std::expected<void, AromaticityError> first_ring_row_problem(
    const RingInfo& ring_info, std::uint64_t atom_count, std::uint64_t bond_count) {
  for (std::uint64_t ring = 0; ring < ring_info.atom_rings.size(); ++ring) {
    const auto& atoms = ring_info.atom_rings[ring];
    const auto& bonds = ring_info.bond_rings[ring];
    if (atoms.size() != bonds.size()) {
      return std::unexpected(AromaticityError::RingRowLengthMismatch{
          .ring_index = ring, .atom_count = atoms.size(), .bond_count = bonds.size()});
    }
    for (const std::uint64_t atom : atoms) {
      if (atom >= atom_count) {
        return std::unexpected(AromaticityError::RingAtomOutOfRange{
            .ring_index = ring, .atom = model::AtomId(atom), .atom_count = atom_count});
      }
    }
    for (const std::uint64_t bond : bonds) {
      if (bond >= bond_count) {
        return std::unexpected(AromaticityError::RingBondOutOfRange{
            .ring_index = ring, .bond = model::BondId(bond), .bond_count = bond_count});
      }
    }
  }
  return {};
}

// The first negative entry of valence rows that hold one (each covering
// `atom_count` atoms). Kept out of line: computed rows never come here.
[[gnu::cold, gnu::noinline]] std::expected<void, AromaticityError> first_negative_valence(
    const ValenceRows& rows, std::uint64_t atom_count) {
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    if (rows.explicit_valence[atom] < 0) {
      return std::unexpected(
          AromaticityError::InvalidValenceRow{.atom = model::AtomId(atom),
                                              .field = "explicit_valence",
                                              .value = rows.explicit_valence[atom]});
    }
    if (rows.implicit_hydrogens[atom] < 0) {
      return std::unexpected(
          AromaticityError::InvalidValenceRow{.atom = model::AtomId(atom),
                                              .field = "implicit_hydrogens",
                                              .value = rows.implicit_hydrogens[atom]});
    }
  }
  return {};
}

}  // namespace

// ---- checks ------------------------------------------------------------------------

std::expected<void, AromaticityError> check_aromaticity_ring_info(
    const model::TopologyBlock& topology, const RingInfo& ring_info) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  if (!ring_info.initialized) return std::unexpected(AromaticityError::RingInfoNotInitialized{});
  if (ring_info.atom_members.size() > atom_count || ring_info.bond_members.size() > bond_count) {
    return std::unexpected(AromaticityError::RingInfoDimensionMismatch{
        .ring_atom_count = ring_info.atom_members.size(),
        .ring_bond_count = ring_info.bond_members.size(),
        .topology_atom_count = atom_count,
        .topology_bond_count = bond_count});
  }
  if (ring_info.atom_rings.size() != ring_info.bond_rings.size()) {
    return std::unexpected(AromaticityError::RingTableLengthMismatch{
        .atom_rows = ring_info.atom_rings.size(), .bond_rows = ring_info.bond_rings.size()});
  }
  // Ring information built from the topology names only its atoms and bonds:
  // one pass over each table's values shows it, and only the row lengths are
  // then compared ring by ring. A table with a value out of range is walked
  // ring by ring to report the first problem in ring order.
  if (values_below(ring_info.atom_rings, atom_count) &&
      values_below(ring_info.bond_rings, bond_count)) {
    for (std::uint64_t ring = 0; ring < ring_info.atom_rings.size(); ++ring) {
      const std::uint64_t atoms = ring_info.atom_rings[ring].size();
      const std::uint64_t bonds = ring_info.bond_rings[ring].size();
      if (atoms != bonds) {
        return std::unexpected(AromaticityError::RingRowLengthMismatch{
            .ring_index = ring, .atom_count = atoms, .bond_count = bonds});
      }
    }
    return {};
  }
  return first_ring_row_problem(ring_info, atom_count, bond_count);
}

std::expected<void, AromaticityError> check_aromaticity_valence_rows(const ValenceRows& rows,
                                                                     std::uint64_t atom_count) {
  if (rows.explicit_valence.size() != atom_count) {
    return std::unexpected(
        row_length("explicit_valence", rows.explicit_valence.size(), atom_count));
  }
  if (rows.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(
        row_length("implicit_hydrogens", rows.implicit_hydrogens.size(), atom_count));
  }
  // Computed rows are never negative: the entries' sign bits, gathered in one
  // pass, show it, and only rows with a negative entry are walked again to
  // name the first.
  std::int32_t signs = 0;
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    signs |= rows.explicit_valence[atom] | rows.implicit_hydrogens[atom];
  }
  if (signs >= 0) return {};
  return first_negative_valence(rows, atom_count);
}

std::expected<const ValenceRows*, AromaticityError> aromaticity_detail::checked_valence_rows(
    const model::TopologyBlock& topology, const ValenceRows* supplied, ValenceRows& storage) {
  const ValenceRows* rows = supplied;
  if (rows == nullptr) {
    auto computed = assign_valences_strict(topology);
    if (!computed) return std::unexpected(valence_error(std::move(computed.error())));
    storage = std::move(*computed);
    rows = &storage;
  }
  if (auto ok = check_aromaticity_valence_rows(*rows, topology.atoms.size()); !ok) {
    return std::unexpected(ok.error());
  }
  return rows;
}

// ---- the driver ----------------------------------------------------------------------

std::expected<AromaticityResult, AromaticityError> assign_aromaticity_model(
    const model::TopologyBlock& topology, const RingInfo& ring_info, AromaticityModel model,
    const model::QueryState* query_state, const ValenceRows* valence_rows) {
  // Checked before the model is looked at, so Custom reports missing rings too.
  if (auto ok = check_aromaticity_ring_info(topology, ring_info); !ok) {
    return std::unexpected(ok.error());
  }
  const auto run = [&]() -> std::expected<AromaticityResult, AromaticityError> {
    switch (model) {
      case AromaticityModel::Orvane:
        return perceive_aromaticity(topology, ring_info, 0, 0, /*fused=*/true, query_state,
                                    valence_rows);
      case AromaticityModel::Simple:
        return perceive_aromaticity(topology, ring_info, 5, 6, /*fused=*/false, query_state,
                                    valence_rows);
      case AromaticityModel::Mdl:
        return perceive_mdl(topology, ring_info, query_state);
      case AromaticityModel::Mmff94:
        return perceive_mmff94_aromaticity(topology, ring_info, query_state,
                                           /*already_kekulized=*/false);
      case AromaticityModel::Custom:
        break;
    }
    return std::unexpected(
        AromaticityError::UnsupportedModel{.model = model, .detail = kCustomModelDetail});
  };
  auto result = run();
  if (!result) return result;
  if (auto ok = check_model_result(topology, ring_info, model, *result); !ok) {
    return std::unexpected(ok.error());
  }
  return result;
}

// ---- ring bonds -----------------------------------------------------------------------

std::expected<RingRows, AromaticityError> ring_bonds_from_atoms(
    const model::TopologyBlock& topology, const RingRows& rings) {
  // Gathered flat with the thread's rows and made into a table at once.
  const ThreadRows<RingBondRows> lease;
  std::vector<std::uint32_t>& ends = lease->ends;
  std::vector<std::uint32_t>& values = lease->values;
  ends.clear();
  values.clear();
  ends.reserve(rings.size());
  values.reserve(rings.value_count());
  for (const RingRows::Row ring : rings) {
    for (std::size_t j = 0; j < ring.size(); ++j) {
      const std::uint64_t begin = ring[j];
      const std::uint64_t end = j + 1 < ring.size() ? ring[j + 1] : ring[0];
      const auto row = neighbors(topology, begin);
      const auto entry = std::ranges::find_if(
          row, [&](const model::AdjacencyEntry& e) { return e.neighbor.value == end; });
      if (entry == row.end()) {
        return std::unexpected(AromaticityError::ExpectedRingBondNotFound{
            .begin = model::AtomId(begin), .end = model::AtomId(end)});
      }
      if (entry->bond.value > UINT32_MAX) {
        throw std::length_error("ring table index beyond 32 bits");
      }
      values.push_back(static_cast<std::uint32_t>(entry->bond.value));
    }
    ends.push_back(static_cast<std::uint32_t>(values.size()));
  }
  return RingRows::from_row_ends(ends, values);
}

}  // namespace tarvex::core
