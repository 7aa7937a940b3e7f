// The three-way atom comparison of canonical ranking and its derived keys.
//
// Partition refinement sorts the atoms of one class with
// `compare_canon_atoms`. Its keys and their order decide which of two
// nonequivalent atoms gets the lower rank, and so decide canonical SMILES.
// Ranks below are always the atoms' current partition indices.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/canon/canon_atoms.hpp"

namespace tarvex::core {

enum class CanonCompareMode : std::uint8_t {
  // The main refinement and tie breaking.
  Basic = 0,
  // Chirality that only shows through the neighbours' configurations.
  Chirality = 1,
  // Highly symmetric ring systems, by breadth-first ring shells.
  RingSymmetry = 2,
};

// -1 when atom i sorts before atom j, +1 after, 0 equal in this mode. Atoms
// that are both outside the ranked fragment are always equal. Only the
// basic mode fails, on an unreadable "_CanonicalRankingNumber". Refreshes
// the two atoms' bond holders.
std::expected<int, CanonRankError> compare_canon_atoms(std::span<CanonAtom> atoms, std::uint64_t i,
                                                       std::uint64_t j, CanonCompareMode mode,
                                                       const CanonCompareFlags& flags);

// The chirality key: stereo group membership and kind, the group's rank set,
// then the neighbour parity code.
int compare_chirality(std::span<const CanonAtom> atoms, std::uint64_t i, std::uint64_t j);

// 0 when the atom is not CW or CCW or two neighbours share a class; else 1
// or 2 from the tag and the parity of the neighbours' rank order.
int chirality_parity_code(std::span<const CanonAtom> atoms, std::uint64_t atom);

// 0 unless a neighbour is a ring-stereo atom; else the wrapping sum over
// those neighbours of (rank x 10000 + 1), each term saturated.
std::int32_t ring_neighbor_code(std::span<const CanonAtom> atoms, std::uint64_t atom);

// The ranks of the atoms marked with stereo group `group`, ascending, unique.
std::vector<std::int32_t> stereo_group_rank_set(std::span<const CanonAtom> atoms,
                                                std::uint64_t group);

// The same for the group of atom `atom`, read from its member list when it
// has one.
std::vector<std::int32_t> stereo_group_rank_set_of(std::span<const CanonAtom> atoms,
                                                   std::uint64_t atom);

// While a scope lives on its thread, compare_chirality keeps the rank set of
// each stereo group of `atoms` it builds and reuses it: atoms of two groups
// compare the ranks of all their members, which a class sort would otherwise
// gather again for every pair it compares. Open one only where no partition
// index changes for its lifetime (one class sort).
class StereoGroupRankSetScope {
 public:
  explicit StereoGroupRankSetScope(std::span<const CanonAtom> atoms);
  ~StereoGroupRankSetScope();
  StereoGroupRankSetScope(const StereoGroupRankSetScope&) = delete;
  StereoGroupRankSetScope& operator=(const StereoGroupRankSetScope&) = delete;

 private:
  const CanonAtom* base_;
  std::size_t size_;
  StereoGroupRankSetScope* outer_;
  std::unordered_map<std::uint64_t, std::vector<std::int32_t>> sets_;
  friend int compare_chirality(std::span<const CanonAtom> atoms, std::uint64_t i, std::uint64_t j);
};

// Per holder (neighbour class, code): the code says how a chiral ring
// neighbour is oriented as seen from the atom; sorted ascending.
std::vector<std::pair<std::uint64_t, int>> neighbor_swap_codes(std::span<const CanonAtom> atoms,
                                                               std::uint64_t atom);

}  // namespace tarvex::core
