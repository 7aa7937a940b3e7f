/*
 * Compares two atoms and returns -1, 0 or 1, in one of three modes chosen in compare_canon_atoms,
 * and derives the orientation codes and rank sets those comparisons read. Each mode runs a chain
 * of tests in which the first difference decides, so the order of the tests is part of the
 * ranking. Most stereo codes are built from the partition indices of neighbours, so a result holds
 * only for the partition as it stands at the call. Comparing also writes: the bond holders of both
 * atoms are refreshed before they are read. Stereo group rank sets can be shared between calls
 * through a thread-local scope.
 */
#include "core/canon/canon_compare.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/values/property_i32.hpp"

namespace tarvex::core {
namespace {

using errors::CanonicalRankError;
using errors::PropertyI32ReadError;
using model::ChiralTag;

constexpr std::string_view kCanonicalRankingNumber = "_CanonicalRankingNumber";

int canon_three_way(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Collapses the result of compare, whose magnitude is unspecified, to -1, 0 or 1. The order is by
// bytes, independent of locale.
int compare_canon_text(const std::string& a, const std::string& b) {
  const int c = std::string_view(a).compare(std::string_view(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Lexicographic, element by element, a proper prefix first.
template <class T>
int compare_lists(std::span<const T> a, std::span<const T> b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    if (const int c = canon_three_way(a[k], b[k]); c != 0) return c;
  }
  // With equal common parts the length decides: {1, 2} sorts before {1, 2, 0}.
  return canon_three_way(a.size(), b.size());
}

// For broken internal invariants, not for bad input, which travels back as a CanonRankError: this
// ends the process.
[[noreturn]] void internal_fault(const char* what) {
  std::fprintf(stderr, "canonical ranking: %s\n", what);
  std::abort();
}

// Swaps that turn `sorted` into `target` (same values), walking from the
// start and swapping each misplaced value into place.
int count_swaps(std::vector<std::int64_t> sorted, std::span<const std::int64_t> target) {
  // The callers use only whether the count is odd. Turning {1, 2, 3} into {2, 3, 1} goes through
  // {2, 1, 3} and takes 2 swaps, so it is even. The target must be at least as long as the list.
  int swaps = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (sorted[k] == target[k]) continue;
    // Everything before k already matches the target, so the wanted value can only lie further on.
    std::size_t found = k + 1;
    while (found < sorted.size() && sorted[found] != target[k]) ++found;
    if (found == sorted.size()) internal_fault("could not find probe element");
    std::swap(sorted[k], sorted[found]);
    ++swaps;
  }
  return swaps;
}

// An atom without the property gets 0 and so ties with one that stores 0. A value that cannot be
// read as a 32-bit integer is an error naming atom i, not a rank.
std::expected<std::int32_t, CanonRankError> non_stereo_rank(std::span<const CanonAtom> atoms,
                                                            std::uint64_t i) {
  const model::PropertyValue* value = atoms[i].atom->body.props.get(kCanonicalRankingNumber);
  if (value == nullptr) return 0;
  auto read = property_value_as_i32(*value);
  if (read) return *read;
  // Only an unsigned value too large for the target type is reported with its value; other read
  // failures report the kind of the stored property.
  if (const auto* overflow = read.error().get_if<PropertyI32ReadError::UnsignedOverflow>()) {
    return std::unexpected(
        CanonicalRankError::UnsignedRankOverflow{i, kCanonicalRankingNumber, overflow->value});
  }
  return std::unexpected(
      CanonicalRankError::InvalidPropertyKind{i, kCanonicalRankingNumber, value->kind()});
}

// Compares the holders pairwise in their stored order, so both lists must be refreshed and sorted
// beforehand. With counts_decide false, a list that is a prefix of the other ties with it.
int compare_holder_lists(std::span<CanonAtom> atoms, std::uint64_t i, std::uint64_t j,
                         const std::vector<std::string>* bond_symbols, bool counts_decide) {
  const auto& hi = atoms[i].bonds;
  const auto& hj = atoms[j].bonds;
  const std::size_t common = std::min(hi.size(), hj.size());
  for (std::size_t k = 0; k < common; ++k) {
    const BondHolder& x = hi[k];
    const BondHolder& y = hj[k];
    // Holders without symbols compare by type, stereo and neighbour class,
    // as compare_bond_holders does, which then only has the orientation of
    // equal cis/trans holders left to read.
    if (bond_symbols == nullptr && (x.symbol == nullptr || y.symbol == nullptr)) {
      if (const int c = canon_three_way(model::code(x.bond_type), model::code(y.bond_type)); c != 0) {
        return c;
      }
      if (const int c = canon_three_way(model::code(x.stereo), model::code(y.stereo)); c != 0) return c;
      if (const int c = canon_three_way(x.neighbor_class, y.neighbor_class); c != 0) return c;
      if (x.stereo != model::BondStereo::Cis && x.stereo != model::BondStereo::Trans) continue;
    }
    // Reached by holders compared through symbols and by equal cis or trans holders. The stereo
    // codes were found equal above, so testing x alone was enough to get here.
    if (const int c = compare_bond_holders(x, y, atoms, bond_symbols); c != 0) return c;
  }
  return counts_decide ? canon_three_way(hi.size(), hj.size()) : 0;
}

// Brings the neighbour classes in the holders up to the current partition; without this the
// comparison would read classes from an earlier step. An atom out of play keeps its holders as
// they are.
void refresh_holders(std::span<CanonAtom> atoms, std::uint64_t i, std::uint64_t j,
                     const std::vector<std::string>* bond_symbols) {
  if (atoms[i].in_play) update_neighbor_classes(atoms, i, bond_symbols);
  if (atoms[j].in_play) update_neighbor_classes(atoms, j, bond_symbols);
}

// Last stage of the basic and ring symmetry comparisons: it rewrites holders, so it runs only once
// the atoms' own values tie. Here a differing number of bonds does decide.
int neighbor_stage(std::span<CanonAtom> atoms, std::uint64_t i, std::uint64_t j,
                   const CanonCompareFlags& flags) {
  refresh_holders(atoms, i, j, flags.bond_symbols);
  return compare_holder_lists(atoms, i, j, flags.bond_symbols, /*counts_decide=*/true);
}

// The existing partition comes first, so a comparison can split a class but never reorder atoms of
// different classes. The only errors come from reading the non-stereo ranks.
std::expected<int, CanonRankError> compare_basic(std::span<CanonAtom> atoms, std::uint64_t i,
                                                 std::uint64_t j, const CanonCompareFlags& flags) {
  const CanonAtom& a = atoms[i];
  const CanonAtom& b = atoms[j];
  if (const int c = canon_three_way(partition_index(a), partition_index(b)); c != 0) return c;
  // Override keys replace all atom properties below. The fields are compared in the order k3, k4,
  // k1, k2, and swapping them would change the ranks.
  if (flags.override_keys != nullptr) {
    const CanonAtomKey& ka = (*flags.override_keys)[i];
    const CanonAtomKey& kb = (*flags.override_keys)[j];
    if (const int c = canon_three_way(ka.k3, kb.k3); c != 0) return c;
    if (const int c = canon_three_way(ka.k4, kb.k4); c != 0) return c;
    if (const int c = canon_three_way(ka.k1, kb.k1); c != 0) return c;
    if (const int c = canon_three_way(ka.k2, kb.k2); c != 0) return c;
    return neighbor_stage(atoms, i, j, flags);
  }
  if (flags.use_non_stereo_ranks) {
    auto ra = non_stereo_rank(atoms, i);
    if (!ra) return std::unexpected(std::move(ra.error()));
    auto rb = non_stereo_rank(atoms, j);
    if (!rb) return std::unexpected(std::move(rb.error()));
    if (const int c = canon_three_way(*ra, *rb); c != 0) return c;
  }
  if (flags.use_atom_maps) {
    if (const int c = canon_three_way(a.atom_map, b.atom_map); c != 0) return c;
  } else if (flags.use_dummy_atom_maps) {
    // Only atoms with atomic number 0 keep their map number. Two atoms of atomic number 6 mapped 5
    // and 7 both count as 0 and are not told apart here.
    const std::uint32_t ma = a.atomic_number == 0 ? a.atom_map : 0;
    const std::uint32_t mb = b.atomic_number == 0 ? b.atom_map : 0;
    if (const int c = canon_three_way(ma, mb); c != 0) return c;
  }
  if (const int c = canon_three_way(a.degree, b.degree); c != 0) return c;
  // When both atoms carry a symbol, it stands in for element, isotope, hydrogens, charge,
  // chirality and ring stereo, none of which is then compared. If just one has a symbol, the
  // properties below decide.
  if (a.symbol != nullptr && b.symbol != nullptr) {
    if (const int c = compare_canon_text(*a.symbol, *b.symbol); c != 0) return c;
    return neighbor_stage(atoms, i, j, flags);
  }
  if (const int c = canon_three_way(a.atomic_number, b.atomic_number); c != 0) return c;
  if (flags.use_isotopes) {
    if (const int c = canon_three_way(a.isotope, b.isotope); c != 0) return c;
  }
  if (const int c = canon_three_way(a.total_hs, b.total_hs); c != 0) return c;
  // Widened with its sign, compared unsigned: 0, +1, +2, ... then -N ... -1.
  const auto charge_a = static_cast<std::uint32_t>(static_cast<std::int32_t>(a.formal_charge));
  // A charge of -1 becomes 4294967295 and so sorts after every positive charge, and after -2.
  const auto charge_b = static_cast<std::uint32_t>(static_cast<std::int32_t>(b.formal_charge));
  if (const int c = canon_three_way(charge_a, charge_b); c != 0) return c;
  if (flags.use_chiral_presence) {
    // Only the presence of a tag counts here, not its sense, so opposite centres still tie.
    const bool ta = a.chiral_tag != ChiralTag::Unspecified;
    const bool tb = b.chiral_tag != ChiralTag::Unspecified;
    if (const int c = canon_three_way(ta, tb); c != 0) return c;
  }
  if (flags.use_chirality) {
    if (const int c = compare_chirality(atoms, i, j); c != 0) return c;
  }
  if (flags.use_ring_stereo) {
    if (const int c = canon_three_way(ring_neighbor_code(atoms, i), ring_neighbor_code(atoms, j));
        c != 0) {
      return c;
    }
  }
  return neighbor_stage(atoms, i, j, flags);
}

// Whether a swap code of the atom can be nonzero: it lies in a ring and a
// neighbour has a chiral tag.
bool has_chiral_ring_neighbor(std::span<const CanonAtom> atoms, std::uint64_t atom) {
  const CanonAtom& a = atoms[atom];
  if (!a.in_play || !a.in_ring) return false;
  for (const BondHolder& holder : a.bonds) {
    if (atoms[holder.neighbor].chiral_tag != ChiralTag::Unspecified) return true;
  }
  return false;
}

// Looks at neighbours only: neither the partition index nor the atoms' own tags are compared, so
// the caller has to separate classes itself.
int compare_chirality_mode(std::span<CanonAtom> atoms, std::uint64_t i, std::uint64_t j) {
  refresh_holders(atoms, i, j, nullptr);
  if (const int c = compare_holder_lists(atoms, i, j, nullptr, /*counts_decide=*/false); c != 0) {
    return c;
  }
  // Without a chiral ring neighbour every swap code is 0: nothing to build.
  if (!has_chiral_ring_neighbor(atoms, i) && !has_chiral_ring_neighbor(atoms, j)) return 0;
  // An atom out of play contributes an empty list, which leaves no common part and ends in a tie.
  const auto codes_i = atoms[i].in_play ? neighbor_swap_codes(atoms, i)
                                        : std::vector<std::pair<std::uint64_t, int>>{};
  const auto codes_j = atoms[j].in_play ? neighbor_swap_codes(atoms, j)
                                        : std::vector<std::pair<std::uint64_t, int>>{};
  const std::size_t common = std::min(codes_i.size(), codes_j.size());
  for (std::size_t k = 0; k < common; ++k) {
    // The lists are sorted by neighbour class, then code. Only the codes are compared, since the
    // holders have already been compared by class.
    if (const int c = canon_three_way(codes_i[k].second, codes_j[k].second); c != 0) return c;
  }
  return 0;
}

// The ring counts decide before the neighbours do. As in the chirality mode, the partition index
// is not compared.
int compare_ring_symmetry(std::span<CanonAtom> atoms, std::uint64_t i, std::uint64_t j,
                          const CanonCompareFlags& flags) {
  if (const int c =
          compare_lists<std::int32_t>(atoms[i].ring_level_counts, atoms[j].ring_level_counts);
      c != 0) {
    return c;
  }
  if (const int c =
          compare_lists<std::int32_t>(atoms[i].ring_revisit_counts, atoms[j].ring_revisit_counts);
      c != 0) {
    return c;
  }
  return neighbor_stage(atoms, i, j, flags);
}

// Ranks are never negative: the one neighbour outside a fragment takes its
// place in the full neighbour order as the lowest rank of all.
constexpr std::int64_t kOutsideNeighbor = -1;

// A negative position inserts nothing, and one past the end appends: {4, 7} with position 1
// becomes {4, -1, 7}, with position 5 {4, 7, -1}.
void with_cut_neighbor(std::vector<std::int64_t>& list, std::int32_t position) {
  if (position < 0) return;
  const auto at = std::min<std::size_t>(static_cast<std::size_t>(position), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), kOutsideNeighbor);
}

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::expected<int, CanonRankError> compare_canon_atoms(std::span<CanonAtom> atoms, std::uint64_t i,
                                                       std::uint64_t j, CanonCompareMode mode,
                                                       const CanonCompareFlags& flags) {
  // Two atoms out of play tie. If only one is, the comparison still runs, and the modes take care
  // not to refresh that atom's holders.
  if (!atoms[i].in_play && !atoms[j].in_play) return 0;
  switch (mode) {
    case CanonCompareMode::Basic:
      return compare_basic(atoms, i, j, flags);
    case CanonCompareMode::Chirality:
      return compare_chirality_mode(atoms, i, j);
    case CanonCompareMode::RingSymmetry:
      return compare_ring_symmetry(atoms, i, j, flags);
  }
  return 0;
}

namespace {

// Innermost open scope of this thread, or null. Being thread-local, a scope is never seen by
// comparisons on another thread.
thread_local StereoGroupRankSetScope* open_rank_set_scope = nullptr;

}  // namespace

// Scopes nest: each remembers the one it covers and its destructor puts that one back, so they
// must end in reverse order of opening, on the thread that opened them.
StereoGroupRankSetScope::StereoGroupRankSetScope(std::span<const CanonAtom> atoms)
    : base_(atoms.data()), size_(atoms.size()), outer_(open_rank_set_scope) {
  open_rank_set_scope = this;
}

StereoGroupRankSetScope::~StereoGroupRankSetScope() { open_rank_set_scope = outer_; }

// Ungrouped atoms sort before grouped ones, then the group kind decides, then the groups
// themselves. Only atoms that share a group, or have none, can get as far as their own parity
// codes.
int compare_chirality(std::span<const CanonAtom> atoms, std::uint64_t i, std::uint64_t j) {
  const CanonAtom& a = atoms[i];
  const CanonAtom& b = atoms[j];
  const std::uint64_t gi = a.stereo_group;
  const std::uint64_t gj = b.stereo_group;
  if (gi != 0 || gj != 0) {
    if (gi == 0) return -1;
    if (gj == 0) return 1;
    if (const int c = canon_three_way(a.stereo_group_kind, b.stereo_group_kind); c != 0) return c;
    if (gi != gj) {
      const std::int64_t place_i = stereo_group_place(a);
      const std::int64_t place_j = stereo_group_place(b);
      // Places decide only if both groups have one, and equal places are a final tie. Otherwise
      // the sets of partition indices are compared.
      if (place_i >= 0 && place_j >= 0) return canon_three_way(place_i, place_j);
    }
    if (gi != gj) {
      StereoGroupRankSetScope* scope = open_rank_set_scope;
      // The cache applies only to the very atom array it was opened for, checked by address and
      // length. For another array the sets are built afresh, since the same group number could
      // mean other atoms there.
      if (scope == nullptr || scope->base_ != atoms.data() || scope->size_ != atoms.size()) {
        const auto set_i = stereo_group_rank_set_of(atoms, i);
        const auto set_j = stereo_group_rank_set_of(atoms, j);
        return compare_lists<std::int32_t>(set_i, set_j);
      }
      const auto set_of = [&](std::uint64_t group, std::uint64_t atom) -> const std::vector<std::int32_t>& {
        auto found = scope->sets_.find(group);
        // A set is built at the first request for its group and reused after that, without a check
        // that the ranks still hold. Partition indices therefore must not change between
        // comparisons that share a scope.
        if (found == scope->sets_.end()) {
          found = scope->sets_.emplace(group, stereo_group_rank_set_of(atoms, atom)).first;
        }
        return found->second;
      };
      const std::vector<std::int32_t>& set_i = set_of(gi, i);
      // This call may insert into sets_ while set_i still refers to an entry, so the container
      // must keep references to its elements valid on insertion.
      const std::vector<std::int32_t>& set_j = set_of(gj, j);
      return compare_lists<std::int32_t>(set_i, set_j);
    }
    // Different groups have returned by now, so both atoms belong to one group. Members of a group
    // of nonzero kind tie; those of kind 0 go on to their own parity.
    if (a.stereo_group_kind != 0) return 0;
  } else {
    const bool ta = a.chiral_tag != ChiralTag::Unspecified;
    const bool tb = b.chiral_tag != ChiralTag::Unspecified;
    if (const int c = canon_three_way(ta, tb); c != 0) return c;
    if (!ta) return 0;
  }
  return canon_three_way(chirality_parity_code(atoms, i), chirality_parity_code(atoms, j));
}

// Returns 0 if no orientation can be read, else 1 or 2. Neighbour ranks 5, 2, 9 in stored order
// are one swap away from 2, 5, 9, so a clockwise centre gives 1 and a counterclockwise one 2.
int chirality_parity_code(std::span<const CanonAtom> atoms, std::uint64_t atom) {
  const CanonAtom& a = atoms[atom];
  // Two neighbours outside a fragment cannot be told apart.
  if (a.cut_neighbor_position == -2) return 0;
  std::vector<std::int64_t> kept;
  kept.reserve(a.neighbor_ids.size() + 1);
  for (const std::uint32_t neighbor : a.neighbor_ids) {
    const std::int64_t rank = partition_index(atoms[neighbor]);
    if (std::find(kept.begin(), kept.end(), rank) == kept.end()) kept.push_back(rank);
  }
  // A rank was dropped as a duplicate: two neighbours share a class, and their order, hence the
  // parity, would be arbitrary.
  if (kept.size() < a.neighbor_ids.size()) return 0;
  // Inserted after the duplicate test, which compares kept with the neighbour list alone and would
  // miss a duplicate if this entry made up the count.
  with_cut_neighbor(kept, a.cut_neighbor_position);
  if (a.chiral_tag != ChiralTag::TetrahedralCw && a.chiral_tag != ChiralTag::TetrahedralCcw) {
    return 0;
  }
  std::vector<std::int64_t> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  const bool odd = count_swaps(std::move(sorted), kept) % 2 == 1;
  if (a.chiral_tag == ChiralTag::TetrahedralCw) return odd ? 1 : 2;
  return odd ? 2 : 1;
}

// Sums rank times 10000 plus 1 over the neighbours that are ring stereo atoms: ranks 3 and 7 give
// 30001 + 70001 = 100002. The added 1 lets a neighbour of rank 0 still count.
std::int32_t ring_neighbor_code(std::span<const CanonAtom> atoms, std::uint64_t atom) {
  const CanonAtom& a = atoms[atom];
  if (!a.has_ring_nbr) return 0;
  std::uint32_t sum = 0;
  for (const std::uint32_t neighbor : a.neighbor_ids) {
    if (!atoms[neighbor].is_ring_stereo_atom) continue;
    // Ranks from 214749 up exceed the 32-bit range once scaled and are held at its maximum; the
    // second clamp keeps the added 1 from overflowing.
    const std::int32_t scaled =
        saturate(static_cast<std::int64_t>(partition_index(atoms[neighbor])) * 10000);
    const std::int32_t term = saturate(static_cast<std::int64_t>(scaled) + 1);
    // Added unsigned, so that a large sum wraps around instead of being undefined signed overflow.
    sum += static_cast<std::uint32_t>(term);
  }
  return static_cast<std::int32_t>(sum);
}

// Sorted and without duplicates, so the set depends neither on atom order nor on how many members
// share a class. This scans all atoms.
std::vector<std::int32_t> stereo_group_rank_set(std::span<const CanonAtom> atoms,
                                                std::uint64_t group) {
  std::vector<std::int32_t> ranks;
  for (const CanonAtom& atom : atoms) {
    if (atom.stereo_group == group) ranks.push_back(partition_index(atom));
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  return ranks;
}

std::vector<std::int32_t> stereo_group_rank_set_of(std::span<const CanonAtom> atoms,
                                                   std::uint64_t atom) {
  const std::span<const std::uint32_t> members = atoms[atom].stereo_group_members;
  // Without a member list the whole array is scanned for the group number; with one, the cost
  // follows the size of the group.
  if (members.empty()) return stereo_group_rank_set(atoms, atoms[atom].stereo_group);
  std::vector<std::int32_t> ranks;
  ranks.reserve(members.size());
  for (const std::uint32_t member : members) ranks.push_back(partition_index(atoms[member]));
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  return ranks;
}

// For each bond, tells in which sense the atom sees the chiral centre at the other end: 0 for
// none, else 1 or 2. A neighbour whose tag is set but not tetrahedral adds no entry, so the list
// can be shorter than the bonds.
std::vector<std::pair<std::uint64_t, int>> neighbor_swap_codes(std::span<const CanonAtom> atoms,
                                                               std::uint64_t atom) {
  const CanonAtom& a = atoms[atom];
  std::vector<std::pair<std::uint64_t, int>> codes;
  codes.reserve(a.bonds.size());
  for (const BondHolder& holder : a.bonds) {
    if (!a.in_ring) {
      codes.emplace_back(holder.neighbor_class, 0);
      continue;
    }
    const CanonAtom& b = atoms[holder.neighbor];
    // A member of a group the writer may turn over can be drawn either way:
    // reading its drawn sense would let the ranks follow the form the group
    // was written in.
    if (b.chiral_tag == ChiralTag::Unspecified || b.free_orientation) {
      codes.emplace_back(holder.neighbor_class, 0);
      continue;
    }
    // Two of b's other neighbours in one class: no orientation to read.
    std::vector<std::int32_t> other_ranks;
    bool shared = false;
    for (const std::uint32_t neighbor : b.neighbor_ids) {
      // The atom itself is left out: it has a fixed first place in the probe, so sharing its class
      // with another neighbour does no harm.
      if (neighbor == atom) continue;
      const std::int32_t rank = partition_index(atoms[neighbor]);
      if (std::find(other_ranks.begin(), other_ranks.end(), rank) != other_ranks.end()) {
        shared = true;
        break;
      }
      other_ranks.push_back(rank);
    }
    if (shared || b.cut_neighbor_position == -2) {
      codes.emplace_back(holder.neighbor_class, 0);
      continue;
    }
    // Holds atom indices, not ranks, so every entry is distinct and -1 cannot collide with a
    // neighbour.
    std::vector<std::int64_t> reference(b.neighbor_ids.begin(), b.neighbor_ids.end());
    with_cut_neighbor(reference, b.cut_neighbor_position);
    std::vector<std::int64_t> probe;
    probe.reserve(reference.size());
    probe.push_back(static_cast<std::int64_t>(atom));
    // b's holders in the order of the current classes: b itself may not have
    // been compared since its neighbours' classes changed, and a stale order
    // would make the orientation depend on the atom numbering.
    std::vector<BondHolder> current = b.bonds;
    for (BondHolder& far : current) {
      // Passing through the unsigned 32-bit type keeps a negative index from being sign-extended
      // to 64 bits. Only the copy is changed; b's stored holders stay as they are.
      const std::int32_t rank = partition_index(atoms[far.neighbor]);
      far.neighbor_class = static_cast<std::uint64_t>(static_cast<std::uint32_t>(rank));
    }
    sort_bond_holders(current, atoms, nullptr);
    for (const BondHolder& far : current) {
      if (far.neighbor != atom) probe.push_back(static_cast<std::int64_t>(far.neighbor));
    }
    // Holders come in descending order, so the lowest-ranked outside
    // neighbour goes last.
    if (b.cut_neighbor_position >= 0) probe.push_back(kOutsideNeighbor);
    // Each neighbour id of b needs exactly one bond holder; otherwise the two lists are no
    // permutations of each other and have no parity.
    if (probe.size() != reference.size()) internal_fault("size mismatch");
    // With stored neighbours 4, 9, 6, 2, seen from atom 4, and the others ranked in the order 6,
    // 9, 2, the probe 4, 6, 9, 2 needs one swap: a clockwise centre gives 2, a counterclockwise
    // one 1.
    const bool odd = count_swaps(std::move(probe), reference) % 2 == 1;
    if (b.chiral_tag == ChiralTag::TetrahedralCw) {
      codes.emplace_back(holder.neighbor_class, odd ? 2 : 1);
    } else if (b.chiral_tag == ChiralTag::TetrahedralCcw) {
      codes.emplace_back(holder.neighbor_class, odd ? 1 : 2);
    }
  }
  // Sorting by class and code removes the order of the bonds, so that two atoms can be compared
  // entry by entry.
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace tarvex::core
