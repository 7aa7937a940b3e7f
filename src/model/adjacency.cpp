#include "model/adjacency.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

#include "base/thread_rows.hpp"
#include "model/invariant.hpp"
#include "model/topology.hpp"

namespace tarvex::model {
namespace {

constexpr std::uint64_t no_position = std::numeric_limits<std::uint64_t>::max();

// The position of the first bond whose id repeats an earlier bond's id, with
// that earlier position; only called when some id is out of position.
std::pair<std::uint64_t, std::uint64_t> first_repeated_id(std::span<const Bond> bonds,
                                                          std::uint64_t checked) {
  std::unordered_map<std::uint64_t, std::uint64_t> first_seen;
  first_seen.reserve(static_cast<std::size_t>(checked));
  for (std::uint64_t p = 0; p < checked; ++p) {
    auto [it, inserted] = first_seen.emplace(bonds[p].id.value, p);
    if (!inserted) return {p, it->second};
  }
  return {no_position, no_position};
}

struct RepeatedEdge {
  std::uint64_t second_position = no_position;
  BondId first_bond;
  BondId second_bond;
  AtomId begin;
  AtomId end;
};

// The earliest bond, in bond order, that joins the same two atoms as an
// earlier bond; `position(e)` is the bond position of entry e. Each row
// lists its bonds in bond order, so in each row the first entry towards a
// neighbour is the earliest bond to it, and every later one repeats that
// edge. A short row is searched pair by pair; a longer one with a
// per-neighbour marker, so the whole walk stays linear in atoms plus bonds
// whatever the degrees.
template <class Position>
RepeatedEdge first_repeated_edge(const Adjacency& adjacency, std::span<const Bond> bonds,
                                 Position position) {
  constexpr std::uint64_t kShortRow = 8;
  const std::size_t atom_count = adjacency.offsets.size() - 1;
  // Made when a long row first needs them.
  std::vector<std::uint64_t> row_of_mark;
  std::vector<std::uint64_t> entry_of_mark;
  RepeatedEdge found;
  const auto repeat = [&](std::size_t atom, std::uint64_t first, std::uint64_t e) {
    const std::uint64_t first_position = position(first);
    const std::uint64_t at = position(e);
    // A self-loop writes two entries of one bond into the same row.
    if (first_position == at || at >= found.second_position) return;
    const AtomId a(atom);
    const AtomId b(adjacency.entries[e].neighbor);
    found = {at, bonds[first_position].id, bonds[at].id, std::min(a, b), std::max(a, b)};
  };
  for (std::size_t atom = 0; atom < atom_count; ++atom) {
    const std::uint64_t begin = adjacency.offsets[atom];
    const std::uint64_t end = adjacency.offsets[atom + 1];
    if (end - begin <= kShortRow) {
      for (std::uint64_t e = begin + 1; e < end; ++e) {
        const AtomId neighbor = adjacency.entries[e].neighbor;
        for (std::uint64_t first = begin; first < e; ++first) {
          if (adjacency.entries[first].neighbor == neighbor) {
            repeat(atom, first, e);
            break;
          }
        }
      }
      continue;
    }
    if (row_of_mark.empty()) {
      row_of_mark.assign(atom_count, no_position);
      entry_of_mark.assign(atom_count, 0);
    }
    for (std::uint64_t e = begin; e < end; ++e) {
      const std::size_t neighbor = adjacency.entries[e].neighbor.index();
      if (row_of_mark[neighbor] != atom) {
        row_of_mark[neighbor] = atom;
        entry_of_mark[neighbor] = e;
        continue;
      }
      repeat(atom, entry_of_mark[neighbor], e);
    }
  }
  return found;
}

// The working rows of `any_repeated_neighbor`, kept with the thread.
struct NeighborMarks {
  // Per atom, the stamp of the last row that listed it: a row's stamp is
  // new to every call, so the rows need no clearing between calls.
  std::vector<std::uint64_t> marks;
  std::uint64_t next_stamp = 1;
  void release_large_rows() {
    if (marks.capacity() > kKeptRowEntries) {
      std::vector<std::uint64_t>().swap(marks);
      next_stamp = 1;
    }
  }
};

// Whether some row lists one neighbour twice: one mark per atom met, so the
// test stays linear in the entries whatever the degrees. Nearly every bond
// list has no repeated edge, and this answers it with a read and a write per
// entry; the search for the first repeat runs only when there is one.
bool any_repeated_neighbor(const Adjacency& adjacency) {
  const std::size_t atom_count = adjacency.offsets.size() - 1;
  const ThreadRows<NeighborMarks> lease;
  std::vector<std::uint64_t>& marks = lease->marks;
  if (marks.size() < atom_count) marks.resize(atom_count, 0);
  const std::uint64_t first_stamp = lease->next_stamp;
  lease->next_stamp += atom_count;
  const std::uint64_t* offsets = adjacency.offsets.data();
  const AdjacencyEntry* entries = adjacency.entries.data();
  std::uint64_t* mark = marks.data();
  for (std::size_t atom = 0; atom < atom_count; ++atom) {
    const std::uint64_t stamp = first_stamp + atom;
    for (std::uint64_t e = offsets[atom]; e < offsets[atom + 1]; ++e) {
      std::uint64_t& seen = mark[entries[e].neighbor.index()];
      if (seen == stamp) return true;
      seen = stamp;
    }
  }
  return false;
}

// Fills the rows of `bonds` once each row's degree is counted at
// offsets[i + 1]: each offset is put at the end of its row and the rows are
// filled from their ends, last bond first, which leaves every offset at the
// start of its row and every row in bond order (a self-loop's entry at its
// begin before the one at its end, as the bond lists them). Gives the
// entries.
AdjacencyEntry* fill_counted_rows(Adjacency& adjacency, std::uint64_t atom_count,
                                  std::span<const Bond> bonds) {
  std::uint64_t* offsets = adjacency.offsets.data();
  // One pass: row i's end is the running sum through its degree, read at
  // offsets[i + 1] before the next step writes there.
  std::uint64_t end = offsets[0];
  for (std::size_t i = 0; i < atom_count; ++i) {
    end += offsets[i + 1];
    offsets[i] = end;
  }
  offsets[atom_count] = end;
  adjacency.entries.resize_for_overwrite(static_cast<std::size_t>(offsets[atom_count]));
  AdjacencyEntry* entries = adjacency.entries.data();
  for (std::size_t p = bonds.size(); p-- > 0;) {
    const Bond& bond = bonds[p];
    entries[--offsets[bond.end.index()]] = {bond.begin, bond.id};
    entries[--offsets[bond.begin.index()]] = {bond.end, bond.id};
  }
  return entries;
}

}  // namespace

Adjacency::Adjacency(const Adjacency& other) {
  if (other.block_ == nullptr) {
    use_lone_offset(other.lone_offset_);
    offsets.size_ = other.offsets.size_;
    built_as_plain_rows_ = other.built_as_plain_rows_;
    return;
  }
  allocate(other.offsets.size_, other.entries.size_);
  offsets.size_ = other.offsets.size_;
  entries.size_ = other.entries.size_;
  std::copy(other.offsets.begin(), other.offsets.end(), offsets.data_);
  std::copy(other.entries.begin(), other.entries.end(), entries.data_);
  built_as_plain_rows_ = other.built_as_plain_rows_;
}

Adjacency& Adjacency::operator=(const Adjacency& other) {
  if (this == &other) return *this;
  // Rows that fit the block held are copied into it: a working copy
  // refilled molecule after molecule then allocates only while it grows.
  if (block_ != nullptr && other.block_ != nullptr && other.offsets.size_ <= offsets.capacity_ &&
      other.entries.size_ <= entries.capacity_) {
    offsets.size_ = other.offsets.size_;
    entries.size_ = other.entries.size_;
    std::copy(other.offsets.begin(), other.offsets.end(), offsets.data_);
    std::copy(other.entries.begin(), other.entries.end(), entries.data_);
    built_as_plain_rows_ = other.built_as_plain_rows_;
    return *this;
  }
  *this = Adjacency(other);
  return *this;
}

Adjacency Adjacency::with_capacity(std::size_t offset_capacity, std::size_t entry_capacity) {
  Adjacency adjacency;
  if (offset_capacity > 1 || entry_capacity > 0) {
    adjacency.allocate(offset_capacity, entry_capacity);
  }
  adjacency.offsets.size_ = 0;
  return adjacency;
}

void Adjacency::allocate(std::size_t offset_capacity, std::size_t entry_capacity) {
  // Offsets first, then the entries: both need only 8-byte alignment.
  static_assert(alignof(AdjacencyEntry) <= alignof(std::uint64_t) &&
                sizeof(AdjacencyEntry) % sizeof(std::uint64_t) == 0);
  const std::size_t offset_bytes = offset_capacity * sizeof(std::uint64_t);
  auto* block = static_cast<std::byte*>(
      ::operator new(offset_bytes + entry_capacity * sizeof(AdjacencyEntry)));
  block_ = block;
  offsets.data_ = reinterpret_cast<std::uint64_t*>(block);
  offsets.capacity_ = offset_capacity;
  entries.data_ = reinterpret_cast<AdjacencyEntry*>(block + offset_bytes);
  entries.capacity_ = entry_capacity;
}

void Adjacency::regrow(std::size_t offset_capacity, std::size_t entry_capacity) {
  Adjacency grown;
  grown.allocate(offset_capacity, entry_capacity);
  grown.offsets.size_ = offsets.size_;
  grown.entries.size_ = entries.size_;
  std::copy(offsets.begin(), offsets.end(), grown.offsets.data_);
  std::copy(entries.begin(), entries.end(), grown.entries.data_);
  *this = std::move(grown);
}

std::expected<Adjacency, BondListError> build_adjacency(std::uint64_t atom_count,
                                                        std::span<const Bond> bonds) {
  // Degree pass, stopping at the first bond with an end out of range: row
  // i's degree is counted at offsets[i + 1]. One block holds the offsets and
  // room for an entry pair per bond, so the build allocates once.
  Adjacency adjacency =
      Adjacency::with_capacity(static_cast<std::size_t>(atom_count) + 1, 2 * bonds.size());
  adjacency.offsets.assign(static_cast<std::size_t>(atom_count) + 1, 0);
  std::uint64_t* offsets = adjacency.offsets.data();
  std::uint64_t in_range = 0;
  bool ids_in_position = true;
  for (const Bond& bond : bonds) {
    if (bond.begin.value >= atom_count || bond.end.value >= atom_count) break;
    ids_in_position = ids_in_position && bond.id.value == in_range;
    ++offsets[bond.begin.index() + 1];
    ++offsets[bond.end.index() + 1];
    ++in_range;
  }
  AdjacencyEntry* entries = fill_counted_rows(adjacency, atom_count, bonds.first(in_range));

  // The first failing bond in bond order decides; within one bond the range
  // test comes first, then the repeated id, then the repeated edge.
  auto [id_position, id_first] =
      ids_in_position ? std::pair{no_position, no_position} : first_repeated_id(bonds, in_range);
  RepeatedEdge edge;
  // A self-loop lists its atom twice in the atom's own row.
  const bool repeated_neighbor = any_repeated_neighbor(adjacency);
  if (!repeated_neighbor) {
    // No edge repeats: `edge` stays at no position.
  } else if (ids_in_position) {
    // An entry's bond id is the bond's position.
    edge = first_repeated_edge(adjacency, bonds,
                               [&](std::uint64_t e) { return entries[e].bond.value; });
  } else {
    std::vector<std::uint64_t> position_of_entry(adjacency.entries.size());
    std::vector<std::uint64_t> cursor(adjacency.offsets.begin(), adjacency.offsets.end() - 1);
    for (std::uint64_t p = 0; p < in_range; ++p) {
      position_of_entry[cursor[bonds[p].begin.index()]++] = p;
      position_of_entry[cursor[bonds[p].end.index()]++] = p;
    }
    edge = first_repeated_edge(adjacency, bonds,
                               [&](std::uint64_t e) { return position_of_entry[e]; });
  }
  const std::uint64_t range_position = in_range < bonds.size() ? in_range : no_position;

  if (range_position != no_position && range_position <= id_position &&
      range_position <= edge.second_position) {
    const Bond& bond = bonds[range_position];
    if (bond.begin.value >= atom_count) {
      return std::unexpected(
          BondListError::BondAtomOutOfRange{bond.id, "begin", bond.begin, atom_count});
    }
    return std::unexpected(BondListError::BondAtomOutOfRange{bond.id, "end", bond.end, atom_count});
  }
  if (id_position != no_position && id_position <= edge.second_position) {
    return std::unexpected(
        BondListError::DuplicateBondId{bonds[id_position].id, id_first, id_position});
  }
  if (edge.second_position != no_position) {
    return std::unexpected(
        BondListError::DuplicateEdge{edge.first_bond, edge.second_bond, edge.begin, edge.end});
  }
  // Written above through raw pointers: the rows are as built.
  adjacency.built_as_plain_rows_ = ids_in_position && !repeated_neighbor;
  return adjacency;
}

Adjacency adjacency_of_plain_rows(std::uint64_t atom_count, std::span<const Bond> bonds) {
  Adjacency adjacency =
      Adjacency::with_capacity(static_cast<std::size_t>(atom_count) + 1, 2 * bonds.size());
  adjacency.offsets.assign(static_cast<std::size_t>(atom_count) + 1, 0);
  std::uint64_t* offsets = adjacency.offsets.data();
  for (const Bond& bond : bonds) {
    ++offsets[bond.begin.index() + 1];
    ++offsets[bond.end.index() + 1];
  }
  fill_counted_rows(adjacency, atom_count, bonds);
  adjacency.built_as_plain_rows_ = true;
  return adjacency;
}

Adjacency adjacency_of_valid_topology(std::uint64_t atom_count, std::span<const Bond> bonds) {
  auto adjacency = build_adjacency(atom_count, bonds);
  if (!adjacency) broken_invariant("topology must be valid before building adjacency");
  return std::move(*adjacency);
}

Adjacency build_adjacency_checked(const TopologyBlock& topology) {
  return adjacency_of_valid_topology(topology.atoms.size(), topology.bonds);
}

// Rows as built list each bond position once in the rows of two distinct
// atoms, each entry naming the other as neighbour, so a bond whose ends
// include the neighbour of each of its two entries joins exactly that pair.
bool bonds_match_plain_rows(const TopologyBlock& block) {
  const Adjacency& adjacency = block.adjacency;
  if (!adjacency.built_as_plain_rows() || adjacency.offsets.size() != block.atoms.size() + 1 ||
      adjacency.entries.size() != 2 * block.bonds.size()) {
    return false;
  }
  const Bond* bonds = block.bonds.data();
  for (const AdjacencyEntry& entry : adjacency.entries) {
    const Bond& bond = bonds[entry.bond.index()];
    if (bond.begin != entry.neighbor && bond.end != entry.neighbor) return false;
  }
  return true;
}

}  // namespace tarvex::model
