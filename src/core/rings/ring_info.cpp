/*
 * Keeps a ring record's tables in step as rings are added, dropped or loaded, and answers
 * questions from them. Rings enter one at a time with their memberships, or as bare rows followed
 * by one rebuild; until that rebuild the queries miss the new rings. Most queries go from an atom
 * or bond through its membership row to the ring rows, using the entries as ring indices without a
 * further test. Loading derives memberships from the stored rings first; persisted rows and a
 * decomposition are then installed only if they agree with that result.
 */
#include "core/rings/ring_info.hpp"
#include "core/rings/ring_table_checks.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::RingInfoError;

// The row of `index`, or nothing past the table.
std::optional<RingRows::Row> member_row(const RingRows& rows, std::uint64_t index) {
  // A reset record has no rows, so every index ends here and the queries answer as for an atom or
  // bond in no ring.
  if (index >= rows.size()) return std::nullopt;
  return rows[index];
}

// Appends `ring` to the row of each index, growing the table to reach it.
void add_memberships(RingRows& members, const std::vector<std::uint64_t>& indices,
                     std::uint64_t ring) {
  for (const std::uint64_t index : indices) {
    // Index 7 on a table of 5 rows grows it to 8, leaving rows 5 and 6 empty.
    if (index >= members.size()) members.resize(index + 1);
    // New rings get the highest index so far, so appending at the end keeps the row ascending.
    members.append_to_row(index, ring);
  }
}

// Counts the entries of `a` that occur in `b`: {3, 4, 5, 6} against {9, 5, 4} gives 2. The scan is
// quadratic, which suits short ring rows.
std::uint64_t shared_count(RingRows::Row a, RingRows::Row b) {
  return static_cast<std::uint64_t>(
      std::ranges::count_if(a, [&](std::uint32_t x) { return std::ranges::find(b, x) != b.end(); }));
}

// Row-by-row equality of two membership tables, each row taken as a multiset.
bool same_rows_as_multisets(const IndexRows& a, const RingRows& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const RingRows::Row row = b[i];
    if (a[i].size() != row.size()) return false;
    // Rows are short and almost always in the same order: sort copies only
    // when they differ as they stand.
    if (std::ranges::equal(a[i], row)) continue;
    // Copies leave both tables in their own order. Sorting keeps repeats, so {1, 1, 2} and {1, 2,
    // 2} still differ.
    std::vector<std::uint64_t> left = a[i];
    std::vector<std::uint64_t> right(row.begin(), row.end());
    std::ranges::sort(left);
    std::ranges::sort(right);
    if (left != right) return false;
  }
  return true;
}

// The decomposition's floating count as a stored count, when it is a finite
// non-negative integer that fits 32 bits.
std::optional<std::uint64_t> storable_cycle_count(double count) {
  // The range is tested before the cast because converting an out-of-range double to an integer is
  // undefined. 6.0 passes as 6; 2.5, -1.0 and 4294967296.0 give nothing.
  if (!std::isfinite(count) || count < 0.0 || count != std::trunc(count) || count > 4294967295.0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(count);
}

}  // namespace

// ---- life cycle ---------------------------------------------------------------

void init_ring_info(RingInfo& info, RingFindType find_type, std::uint64_t atom_count,
                    std::uint64_t bond_count) {
  // Assigning a fresh record drops all earlier rings, families and decomposition, so the resizes
  // below start from empty tables.
  info = RingInfo{};
  info.initialized = true;
  info.find_type = find_type;
  info.atom_members.resize(atom_count);
  info.bond_members.resize(bond_count);
}

void reset_ring_info(RingInfo& info, bool clear_families) {
  // After a call that keeps the families, the record counts as uninitialised while its family
  // tables are still filled; a further call returns here and leaves them in place.
  if (!info.initialized) return;
  info.initialized = false;
  info.find_type = RingFindType::NotSearched;
  info.atom_members.clear();
  info.bond_members.clear();
  info.atom_rings.clear();
  info.bond_rings.clear();
  if (clear_families) {
    info.atom_ring_families.clear();
    info.bond_ring_families.clear();
    info.relevant_cycle_count.reset();
    info.decomposition.reset();
  }
  // Fused data is indexed by ring, so it means nothing once the ring rows are gone.
  info.fused_rings.clear();
  info.num_fused_bonds.clear();
}

void resize_ring_membership_rows(RingInfo& info, std::uint64_t atom_count,
                                 std::uint64_t bond_count) {
  // The ring rows are not touched: after a cut, a ring may still name an atom that has no
  // membership row, and the queries then treat that atom as in no ring.
  info.atom_members.resize(atom_count);
  info.bond_members.resize(bond_count);
}

std::expected<std::uint64_t, RingInfoError> add_ring(RingInfo& info,
                                                     const std::vector<std::uint64_t>& atoms,
                                                     const std::vector<std::uint64_t>& bonds) {
  // Tested before anything is written, so a refused ring leaves no trace in the tables.
  if (atoms.size() != bonds.size()) {
    return std::unexpected(RingInfoError::Value{"length mismatch"});
  }
  // Both fused tables are sized by the ring count, so one more ring would leave them too small;
  // empty is their other valid form.
  info.fused_rings.clear();
  info.num_fused_bonds.clear();
  // Taken before the push, so it is the row the new ring will occupy. The third ring gets index 2
  // and the call returns 3.
  const std::uint64_t ring = info.atom_rings.size();
  add_memberships(info.atom_members, atoms, ring);
  add_memberships(info.bond_members, bonds, ring);
  info.atom_rings.push_back(atoms);
  info.bond_rings.push_back(bonds);
  return ring + 1;
}

void append_ring_rows(RingInfo& info, std::span<const std::uint64_t> atoms,
                      std::span<const std::uint64_t> bonds) {
  // The caller must pass lists of equal length, since nothing here compares them.
  info.fused_rings.clear();
  info.num_fused_bonds.clear();
  info.atom_rings.push_back(atoms);
  info.bond_rings.push_back(bonds);
}

void rebuild_ring_memberships(RingInfo& info) {
  // The current row count is passed on as the least size, so atoms in no ring keep their empty
  // rows: ten rows stay ten when the only ring covers atoms 0 to 5.
  info.atom_members = memberships_of(info.atom_rings, info.atom_members.size());
  info.bond_members = memberships_of(info.bond_rings, info.bond_members.size());
}

void shrink_ring_info(RingInfo& info) {
  for (RingRows* rows : {&info.atom_members, &info.bond_members, &info.atom_rings,
                         &info.bond_rings, &info.atom_ring_families, &info.bond_ring_families}) {
    rows->shrink_to_fit();
  }
}

// ---- queries ------------------------------------------------------------------

bool is_atom_in_ring_size(const RingInfo& info, std::uint64_t atom, std::uint64_t size) {
  const auto row = member_row(info.atom_members, atom);
  return row && std::ranges::any_of(*row, [&](std::uint32_t ring) { return info.atom_rings[ring].size() == size; });
}

bool is_bond_in_ring_size(const RingInfo& info, std::uint64_t bond, std::uint64_t size) {
  const auto row = member_row(info.bond_members, bond);
  return row && std::ranges::any_of(*row, [&](std::uint32_t ring) { return info.bond_rings[ring].size() == size; });
}

std::uint64_t min_atom_ring_size(const RingInfo& info, std::uint64_t atom) {
  const auto row = member_row(info.atom_members, atom);
  // Without the test for an empty row, the starting value UINT64_MAX would be returned as a size.
  if (!row || row->empty()) return 0;
  std::uint64_t smallest = UINT64_MAX;
  for (const std::uint64_t ring : *row) smallest = std::min<std::uint64_t>(smallest, info.atom_rings[ring].size());
  return smallest;
}

std::uint64_t min_bond_ring_size(const RingInfo& info, std::uint64_t bond) {
  const auto row = member_row(info.bond_members, bond);
  if (!row || row->empty()) return 0;
  std::uint64_t smallest = UINT64_MAX;
  for (const std::uint64_t ring : *row) smallest = std::min<std::uint64_t>(smallest, info.bond_rings[ring].size());
  return smallest;
}

std::vector<std::uint64_t> bond_ring_sizes(const RingInfo& info, std::uint64_t bond) {
  std::vector<std::uint64_t> sizes;
  const auto row = member_row(info.bond_members, bond);
  if (!row) return sizes;
  sizes.reserve(row->size());
  // Sizes are not merged: a bond shared by two six-membered rings gives {6, 6}.
  for (const std::uint64_t ring : *row) sizes.push_back(info.bond_rings[ring].size());
  return sizes;
}

bool atoms_share_five_ring(const RingInfo& info, std::uint64_t a, std::uint64_t b) {
  const auto row_a = member_row(info.atom_members, a);
  const auto row_b = member_row(info.atom_members, b);
  if (!row_a || !row_b) return false;
  std::size_t i = 0;
  std::size_t j = 0;
  // Walks both rows in step, which relies on them being ascending. For {0, 2, 5} and {1, 2} it
  // skips 0, then 1, and meets at ring 2.
  while (i < row_a->size() && j < row_b->size()) {
    const std::uint64_t ring_a = (*row_a)[i];
    const std::uint64_t ring_b = (*row_b)[j];
    if (ring_a < ring_b) {
      ++i;
    } else if (ring_b < ring_a) {
      ++j;
    } else {
      // A shared ring of another size does not settle the answer, so the walk goes on to later
      // shared rings.
      if (info.atom_rings[ring_a].size() == 5) return true;
      ++i;
      ++j;
    }
  }
  return false;
}

bool is_bridgehead_atom(const model::TopologyBlock& topology, std::uint64_t atom,
                        const RingInfo& info) {
  // The entry at `atom + 1` must exist: with 5 offsets, atoms 0 to 3 pass and atom 4 does not.
  const bool outside_adjacency = atom + 1 >= topology.adjacency.offsets.size();
  if (!info.initialized || outside_adjacency) return false;
  const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom);
  if (neighbours.size() <= 2) return false;

  std::vector<std::uint64_t> marked;
  for (const model::AdjacencyEntry& entry : neighbours) {
    const auto row = member_row(info.bond_members, entry.bond.value);
    if (row && !row->empty()) marked.push_back(entry.bond.value);
  }
  if (marked.size() < 3) return false;

  // The rings through a marked bond, ascending.
  std::vector<std::uint64_t> rings;
  for (const std::uint64_t bond : marked) {
    const RingRows::Row row = info.bond_members[bond];
    rings.insert(rings.end(), row.begin(), row.end());
  }
  // A ring through the atom normally uses two of its bonds and is therefore collected twice. Left
  // in, the repeat would be compared with itself, share all its bonds and be flagged wrongly.
  std::ranges::sort(rings);
  rings.erase(std::ranges::unique(rings).begin(), rings.end());

  std::vector<bool> flagged(rings.size(), false);
  for (std::size_t j = 0; j < rings.size(); ++j) {
    const RingRows::Row ring_j = info.bond_rings[rings[j]];
    for (std::size_t l = j + 1; l < rings.size(); ++l) {
      // In norbornane the two five-membered rings share the two bonds of the one-carbon bridge, so
      // both are flagged. Ortho-fused rings share one bond and spiro rings none.
      if (shared_count(ring_j, info.bond_rings[rings[l]]) >= 2) {
        flagged[j] = true;
        flagged[l] = true;
      }
    }
    // Pairs with earlier rings were tried in earlier rounds, which set the flag ahead through
    // `flagged[l]`, so a ring still unflagged here has no partner.
    if (!flagged[j]) return false;
  }
  return true;
}

bool atom_has_conjugated_bond(const model::TopologyBlock& topology, std::uint64_t atom) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const std::uint64_t bond = entry.bond.value;
    // A bond index past the bond table is passed over rather than read.
    if (bond < topology.bonds.size() && topology.bonds[bond].is_conjugated) return true;
  }
  return false;
}

// ---- conversion and reconstruction ----------------------------------------------

std::expected<RingInfo, RingInfoError> ring_info_from_source(const SourceRingInfo& source) {
  RingFindType find_type;
  // The codes cannot be cast to the enum because the numbering differs: code 0 is Fast, whose enum
  // value is 1, and code 3 is NotSearched, whose value is 0.
  switch (source.find_type) {
    case 0: find_type = RingFindType::Fast; break;
    case 1: find_type = RingFindType::Sssr; break;
    case 2: find_type = RingFindType::SymmSssr; break;
    case 3: find_type = RingFindType::NotSearched; break;
    default:
      // A negative code is reported wrapped to unsigned, so -1 appears as 4294967295.
      return std::unexpected(RingInfoError::SourceRingFindType{static_cast<std::uint32_t>(source.find_type)});
  }
  RingInfo info;
  // Tables are taken over as given; this function does not compare memberships with rings, unlike
  // `restore_ring_info`.
  info.initialized = source.initialized;
  info.find_type = find_type;
  info.atom_members = RingRows(source.atom_members);
  info.bond_members = RingRows(source.bond_members);
  info.atom_rings = RingRows(source.atom_rings);
  info.bond_rings = RingRows(source.bond_rings);
  info.atom_ring_families = RingRows(source.atom_ring_families);
  info.bond_ring_families = RingRows(source.bond_ring_families);
  info.relevant_cycle_count = source.relevant_cycle_count;
  info.decomposition = source.decomposition;
  info.fused_rings = source.fused_rings;
  info.num_fused_bonds = source.num_fused_bonds;
  return info;
}

std::expected<RingInfo, std::string_view> restore_ring_info(StoredRingInfo stored) {
  if (auto refused = check_ring_tables(stored, stored.atom_count, stored.bond_count)) {
    return std::unexpected(*refused);
  }
  // The stored atom and bond counts are not carried over, so the result has no membership rows.
  if (!stored.initialized) return RingInfo{};

  RingInfo info;
  info.initialized = true;
  info.find_type = stored.find_type;
  info.atom_rings = RingRows(stored.atom_rings);
  info.bond_rings = RingRows(stored.bond_rings);
  // Needs the ring rows set just above. The stored count adds empty rows for atoms in no ring.
  info.atom_members = memberships_of(info.atom_rings, stored.atom_count);
  info.bond_members = memberships_of(info.bond_rings, stored.bond_count);
  info.atom_ring_families = RingRows(stored.atom_ring_families);
  info.bond_ring_families = RingRows(stored.bond_ring_families);
  info.relevant_cycle_count = stored.relevant_cycle_count;
  info.fused_rings = std::move(stored.fused_rings);
  info.num_fused_bonds = std::move(stored.num_fused_bonds);
  return info;
}

std::expected<void, std::string_view> apply_persisted_ring_state(
    RingInfo& info, std::optional<ringdecomposer::RingDecomposition> decomposition,
    std::optional<IndexRows> atom_rows, std::optional<IndexRows> bond_rows) {
  constexpr std::string_view membership_mismatch = "persisted ring memberships do not match ring rows";
  // Order within a row may differ from the derived rows, but the entries and their repeats may
  // not.
  if (atom_rows && !same_rows_as_multisets(*atom_rows, info.atom_members)) {
    return std::unexpected(membership_mismatch);
  }
  if (bond_rows && !same_rows_as_multisets(*bond_rows, info.bond_members)) {
    return std::unexpected(membership_mismatch);
  }

  if (decomposition) {
    constexpr std::string_view decomposition_mismatch = "persisted RDL state does not match ring-family results";
    // The graph may have more nodes than the record has atoms, and even a record without atoms
    // requires one node.
    const std::uint64_t needed_nodes = std::max<std::uint64_t>(info.atom_members.size(), 1);
    if (!info.initialized || decomposition->graph.node_count() < needed_nodes) {
      return std::unexpected(decomposition_mismatch);
    }
    // A count that cannot be stored becomes empty, so it matches only a record that has no count.
    if (storable_cycle_count(decomposition->relevant_cycle_count) != info.relevant_cycle_count) {
      return std::unexpected(decomposition_mismatch);
    }
    if (decomposition->urfs.size() != info.atom_ring_families.size()) {
      return std::unexpected(decomposition_mismatch);
    }
    for (std::size_t family = 0; family < decomposition->urfs.size(); ++family) {
      // Unlike memberships, family atoms are compared in order, so the same atoms listed
      // differently are refused.
      if (!std::ranges::equal(decomposition->urfs[family].nodes, info.atom_ring_families[family])) {
        return std::unexpected(decomposition_mismatch);
      }
    }
  }

  // All checks are done before this first write, which is what leaves the record unchanged on
  // failure. Installing rows that already match keeps their persisted order.
  if (atom_rows) info.atom_members = RingRows(*atom_rows);
  if (bond_rows) info.bond_members = RingRows(*bond_rows);
  if (decomposition) {
    // A new shared object replaces the old pointer, so copies of the record keep the decomposition
    // they had.
    info.decomposition = std::make_shared<const ringdecomposer::RingDecomposition>(std::move(*decomposition));
  }
  return {};
}

}  // namespace tarvex::core
