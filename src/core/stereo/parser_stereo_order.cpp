/*
 * Rewrites a chiral permutation number when the ligands of a centre are listed in another order.
 * parser_chiral_permutation expresses both orders as positions among the incident bonds, turns one
 * into the other by exchanging two entries at a time, and passes the number through the geometry's
 * swap table at each exchange. Readers and writers share this loop and differ in which order is
 * the starting one. grow_stereo_order_slots pads a short slot list, which matters because a probe
 * shorter than the incident list is refused.
 */
#include "core/stereo/parser_stereo_order.hpp"

#include <array>
#include <utility>

namespace tarvex::core {

namespace {

using errors::ProbeOrderError;

// Row p, column (a, b) in the order (0,1), (0,2), ..., (last-1,last): the
// number after exchanging the ligands at a and b. Row 0 maps to 0.
constexpr std::array<std::array<std::uint8_t, 6>, 4> kSquarePlanar{{
    {0, 0, 0, 0, 0, 0},
    {3, 1, 2, 2, 1, 3},
    {2, 3, 1, 1, 3, 2},
    {1, 2, 3, 3, 2, 1},
}};

// Ten columns cover the pairs of five positions. From number 1, exchanging positions 0 and 4 reads
// column 3 and gives 2, and the same exchange on row 2 leads back to 1.
constexpr std::array<std::array<std::uint8_t, 10>, 21> kTrigonalBipyramidal{{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         {9, 20, 17, 2, 2, 2, 7, 2, 6, 3},
    {11, 15, 18, 1, 1, 1, 8, 1, 5, 4},      {10, 19, 4, 18, 4, 8, 4, 5, 4, 1},
    {12, 16, 3, 17, 3, 7, 3, 6, 3, 2},      {13, 6, 16, 20, 7, 6, 6, 3, 2, 6},
    {14, 5, 19, 15, 8, 5, 5, 4, 1, 5},      {8, 14, 10, 11, 5, 4, 1, 8, 8, 8},
    {7, 13, 12, 9, 6, 3, 2, 7, 7, 7},       {1, 11, 11, 8, 15, 18, 11, 11, 14, 10},
    {3, 12, 7, 12, 16, 12, 17, 13, 12, 9},  {2, 9, 9, 7, 20, 17, 9, 9, 13, 12},
    {4, 10, 8, 10, 19, 10, 18, 14, 10, 11}, {5, 8, 14, 14, 14, 19, 15, 10, 11, 14},
    {6, 7, 13, 13, 13, 16, 20, 12, 9, 13},  {20, 2, 20, 6, 9, 20, 13, 17, 20, 16},
    {19, 4, 5, 19, 10, 14, 19, 19, 18, 15}, {18, 18, 1, 4, 18, 11, 10, 15, 19, 18},
    {17, 17, 2, 3, 17, 9, 12, 20, 16, 17},  {16, 3, 6, 16, 12, 13, 16, 16, 17, 20},
    {15, 1, 15, 5, 11, 15, 14, 18, 15, 19},
}};

// Fifteen columns cover the pairs of six positions. Number 1 with positions 0 and 1 exchanged
// gives 17, and row 17 gives 1 again in the same column.
constexpr std::array<std::array<std::uint8_t, 15>, 31> kOctahedral{{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {17, 16, 30, 21, 2, 14, 2, 10, 25, 8, 2, 22, 4, 7, 3},
    {7, 3, 25, 22, 1, 4, 1, 8, 30, 10, 1, 21, 14, 17, 16},
    {18, 2, 29, 16, 22, 15, 16, 26, 11, 9, 21, 16, 6, 5, 1},
    {15, 18, 19, 28, 14, 2, 8, 14, 27, 14, 10, 24, 1, 6, 5},
    {14, 17, 20, 15, 27, 16, 9, 28, 15, 15, 23, 11, 7, 3, 4},
    {16, 14, 18, 26, 24, 17, 29, 18, 13, 19, 12, 18, 3, 4, 7},
    {2, 15, 17, 23, 25, 18, 30, 12, 17, 20, 17, 13, 5, 1, 6},
    {23, 26, 11, 12, 10, 10, 4, 2, 29, 1, 14, 20, 10, 13, 9},
    {24, 25, 10, 11, 13, 11, 5, 30, 16, 3, 19, 15, 12, 11, 8},
    {20, 29, 9, 13, 8, 8, 14, 1, 26, 2, 4, 23, 8, 12, 11},
    {19, 30, 8, 9, 12, 9, 15, 25, 3, 16, 24, 5, 13, 9, 10},
    {22, 27, 13, 8, 11, 13, 28, 7, 18, 21, 6, 17, 9, 10, 13},
    {21, 28, 12, 10, 9, 12, 27, 17, 6, 22, 18, 7, 11, 8, 12},
    {5, 6, 24, 27, 4, 1, 10, 4, 28, 4, 8, 19, 2, 18, 15},
    {4, 7, 23, 5, 28, 3, 11, 27, 5, 5, 20, 9, 17, 16, 14},
    {6, 1, 26, 3, 21, 5, 3, 29, 9, 11, 22, 3, 18, 15, 2},
    {1, 5, 7, 20, 30, 6, 25, 13, 7, 23, 7, 12, 15, 2, 18},
    {3, 4, 6, 29, 19, 7, 26, 6, 12, 24, 13, 6, 16, 14, 17},
    {11, 24, 4, 30, 18, 25, 23, 24, 22, 6, 9, 14, 21, 24, 20},
    {10, 23, 5, 17, 29, 26, 24, 21, 23, 7, 15, 8, 23, 22, 19},
    {13, 22, 28, 1, 16, 27, 22, 20, 24, 12, 3, 2, 19, 23, 22},
    {12, 21, 27, 2, 3, 28, 21, 23, 19, 13, 16, 1, 24, 20, 21},
    {8, 20, 15, 7, 26, 29, 19, 22, 20, 17, 5, 10, 20, 21, 24},
    {9, 19, 14, 25, 6, 30, 20, 19, 21, 18, 11, 4, 22, 19, 23},
    {30, 9, 2, 24, 7, 19, 17, 11, 1, 29, 30, 28, 27, 30, 26},
    {29, 8, 16, 6, 23, 20, 18, 3, 10, 30, 27, 29, 29, 28, 25},
    {28, 12, 22, 14, 5, 21, 13, 15, 4, 28, 26, 30, 25, 29, 28},
    {27, 13, 21, 4, 15, 22, 12, 5, 14, 27, 29, 25, 30, 26, 27},
    {26, 10, 3, 18, 20, 23, 6, 16, 8, 25, 28, 26, 26, 27, 30},
    {25, 11, 1, 19, 17, 24, 7, 9, 2, 26, 25, 27, 28, 25, 29},
}};

// The column of the pair (a, b), a < b < positions, in the table's order.
std::uint64_t pair_column(std::uint64_t a, std::uint64_t b, std::uint64_t positions) {
  // Pairs starting below a: (positions-1) + (positions-2) + ... for each row.
  std::uint64_t column = 0;
  // For the pair (2, 4) of five positions, the rows for 0 and 1 add 4 and 3, and the offset 4 - 2
  // - 1 adds 1, which gives column 8.
  for (std::uint64_t row = 0; row < a; ++row) column += positions - 1 - row;
  return column + (b - a - 1);
}

template <std::size_t Rows, std::size_t Columns>
std::uint32_t after_swap(const std::array<std::array<std::uint8_t, Columns>, Rows>& table,
                         std::uint64_t positions, std::uint32_t permutation, std::uint64_t a,
                         std::uint64_t b) {
  if (a == b) return permutation;
  // Columns exist for a < b, and an exchange is the same in either direction.
  if (a > b) std::swap(a, b);
  // With a below b, checking b covers both positions. A 0 returned here or read from row 0 stays 0
  // through later exchanges, so an unknown arrangement cannot turn into a valid number.
  if (b >= positions || permutation >= Rows) return 0;
  return table[permutation][pair_column(a, b, positions)];
}

using SwapLookup = std::uint32_t (*)(std::uint32_t, std::uint64_t, std::uint64_t);

}  // namespace

std::uint32_t square_planar_permutation_after_swap(std::uint32_t permutation, std::uint64_t a,
                                                   std::uint64_t b) {
  return after_swap(kSquarePlanar, 4, permutation, a, b);
}

std::uint32_t tbp_permutation_after_swap(std::uint32_t permutation, std::uint64_t a,
                                         std::uint64_t b) {
  return after_swap(kTrigonalBipyramidal, 5, permutation, a, b);
}

std::uint32_t octahedral_permutation_after_swap(std::uint32_t permutation, std::uint64_t a,
                                                std::uint64_t b) {
  return after_swap(kOctahedral, 6, permutation, a, b);
}

void grow_stereo_order_slots(std::vector<StereoOrderSlot>& probe, model::ChiralTag tag,
                             bool implicit_first) {
  std::size_t target = 0;
  switch (tag) {
    case model::ChiralTag::SquarePlanar:
      target = 4;
      break;
    case model::ChiralTag::TrigonalBipyramidal:
      target = 5;
      break;
    case model::ChiralTag::Octahedral:
      target = 6;
      break;
    default:
      return;
  }
  // Leaving here also keeps the unsigned subtraction below from wrapping when the list is longer
  // than the geometry.
  if (probe.size() >= target) return;
  const std::size_t missing = target - probe.size();
  // Slots {7, 8, 9} on an octahedral centre become 7, three implicit slots, 8, 9. With
  // implicit_first set, the three implicit slots come before 7.
  const std::size_t at = (!probe.empty() && !implicit_first) ? 1 : 0;
  probe.insert(probe.begin() + static_cast<std::ptrdiff_t>(at), missing, StereoOrderSlot());
}

std::expected<std::uint32_t, ProbeOrderError> parser_chiral_permutation(
    std::uint32_t permutation, model::ChiralTag tag, std::uint64_t bond_count,
    std::span<const std::uint64_t> incident, std::span<const StereoOrderSlot> probe,
    bool swap_roles) {
  if (permutation == 0) return 0u;
  SwapLookup lookup = nullptr;
  std::size_t max_slots = 0;
  switch (tag) {
    case model::ChiralTag::SquarePlanar:
      lookup = &square_planar_permutation_after_swap;
      max_slots = 4;
      break;
    case model::ChiralTag::TrigonalBipyramidal:
      lookup = &tbp_permutation_after_swap;
      max_slots = 5;
      break;
    case model::ChiralTag::Octahedral:
      lookup = &octahedral_permutation_after_swap;
      max_slots = 6;
      break;
    default:
      return 0u;
  }
  if (probe.size() > max_slots) return 0u;

  for (const std::uint64_t bond : incident) {
    if (bond >= bond_count) {
      return std::unexpected(ProbeOrderError::BondIndexOutOfRange{bond, bond_count});
    }
  }
  // A centre has a handful of bonds: a scan beats a table over every bond of
  // the molecule. A bond listed twice takes its last position.
  const auto position_of_bond = [&](std::uint64_t bond) -> std::int64_t {
    for (std::size_t i = incident.size(); i-- > 0;) {
      if (incident[i] == bond) return static_cast<std::int64_t>(i);
    }
    return -1;
  };
  std::vector<std::int64_t> target(incident.size());
  // Both orders are compared as positions in `incident`, so the stored order is simply 0, 1, 2 and
  // so on, and -1 stands for an implicit slot.
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<std::int64_t>(i);
  std::vector<std::int64_t> probe_positions;
  probe_positions.reserve(probe.size());
  for (const StereoOrderSlot& slot : probe) {
    if (!slot) {
      probe_positions.push_back(-1);
      continue;
    }
    if (*slot >= bond_count) {
      return std::unexpected(ProbeOrderError::BondIndexOutOfRange{*slot, bond_count});
    }
    probe_positions.push_back(position_of_bond(*slot));
  }
  // Implicit ligands have no stored bond, so the stored order is filled up with -1 at its end. It
  // is not shortened, which means the check below fails when the probe has fewer slots than the
  // centre has bonds.
  if (probe_positions.size() > target.size()) target.resize(probe_positions.size(), -1);
  if (probe_positions.size() != target.size()) {
    return std::unexpected(
        ProbeOrderError::ProbeLengthMismatch{target.size(), probe_positions.size()});
  }
  // The loop rearranges `target` until it equals `probe_positions`, and the number follows along.
  // Exchanging the two lists therefore turns stored-to-notation into notation-to-stored.
  if (swap_roles) std::swap(target, probe_positions);

  // Slots before k already agree, so the search starts at k + 1 and an exchange cannot disturb
  // them. For stored positions {0, 1, 2, 3}, probe {1, 0, 2, 3} and square-planar number 1, k = 0
  // finds its value in slot 1, the table gives 3, and the remaining slots match.
  for (std::size_t k = 0; k + 1 < target.size(); ++k) {
    if (target[k] == probe_positions[k]) continue;
    std::size_t found = k + 1;
    while (found < target.size() && target[found] != probe_positions[k]) ++found;
    if (found == target.size()) {
      return std::unexpected(ProbeOrderError::ProbeMemberMissing{k});
    }
    permutation = lookup(permutation, k, found);
    std::swap(target[k], target[found]);
  }
  // The exchanges leave the last slot implied; it still has to match, or a
  // bond that is not at the centre would pass unnoticed in that slot.
  if (!target.empty() && target.back() != probe_positions.back()) {
    return std::unexpected(ProbeOrderError::ProbeMemberMissing{target.size() - 1});
  }
  return permutation;
}

}  // namespace tarvex::core
