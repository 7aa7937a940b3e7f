#include "core/stereo/cip_ranks.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "core/stereo/legacy_properties.hpp"
#include "core/elements/periodic_table.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::CipRankError;
using model::BondOrder;

constexpr std::uint32_t kMaxRank =
    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

std::int32_t as_rank_value(std::uint32_t rank) {
  return static_cast<std::int32_t>(std::min(rank, kMaxRank));
}

// The low byte of a valence row entry, as the signed count it stands for.
std::int32_t low_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

// How strongly a bond ties an atom to a neighbour: twice the bond order, so
// that a double bond counts like two single bonds.
std::expected<std::uint8_t, CipRankError> bond_weight(const model::TopologyBlock& topology,
                                                      const model::Bond& bond,
                                                      std::uint64_t neighbor) {
  switch (bond.order) {
    case BondOrder::Single:
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      return 2;
    case BondOrder::Double: {
      // A P=X bond of four- or five-valent phosphorus is mostly a P+-X- bond.
      const std::size_t degree = model::adjacency_neighbors(topology.adjacency, neighbor).size();
      if (topology.atoms[neighbor].atomic_number == 15 && (degree == 3 || degree == 4)) return 1;
      return 4;
    }
    case BondOrder::Triple:
      return 6;
    case BondOrder::Quadruple:
      return 8;
    case BondOrder::Quintuple:
      return 10;
    case BondOrder::Hextuple:
      return 12;
    case BondOrder::OneAndHalf:
      return 3;
    case BondOrder::TwoAndHalf:
      return 5;
    case BondOrder::ThreeAndHalf:
      return 7;
    case BondOrder::FourAndHalf:
      return 9;
    case BondOrder::FiveAndHalf:
      return 11;
    case BondOrder::Aromatic:
      return 3;
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero:
      return 0;
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other:
      break;
  }
  return std::unexpected(CipRankError::UnsupportedBondOrder{bond.id, bond.order});
}

struct Slot {
  std::uint8_t weight = 0;
  std::uint64_t neighbor = 0;
};

std::uint64_t mass_field(const model::Atom& atom) {
  if (!atom.body.isotope) return 512;
  const auto& rows = periodic_table().rows;
  const std::int64_t common =
      atom.atomic_number < rows.size() ? rows[atom.atomic_number].common_isotope : 0;
  std::int64_t d = static_cast<std::int64_t>(*atom.body.isotope) - common;
  if (d >= 0) d += 1;
  if (d < -512) return 0;
  return static_cast<std::uint64_t>((d + 512) % 1024);
}

// Ranks below this share their property store; a larger rank gets a store of
// its own (the table stays small on giant molecules).
constexpr std::uint32_t kSharedRankStores = 1U << 14;

// The store an atom holds when its rank is its only property: the computed
// list naming "_CIPRank" and the rank. Most atoms carry nothing else, so one
// immutable store per rank value is shared by every such atom instead of an
// allocation per atom; a later write to an atom copies it first. Null when the
// rank is past the table.
const model::PropertyStore* shared_rank_store(std::uint32_t rank) {
  if (rank >= kSharedRankStores) return nullptr;
  // Per thread, so that no lock is taken; the stores' counts are atomic, so
  // molecules may still move between threads.
  thread_local std::vector<model::PropertyStore> stores;
  while (stores.size() <= rank) {
    model::PropertyStore store;
    const auto value = static_cast<std::uint32_t>(stores.size());
    if (!set_computed_atom_property(store, cip_rank_key, model::PropertyValue::uint32(value))) {
      return nullptr;
    }
    stores.push_back(std::move(store));
  }
  return &stores[rank];
}

// A store holding nothing but an empty computed-property list (what clearing
// computed facts leaves) takes the rank as an empty store does: both end
// holding the list naming "_CIPRank" and the rank.
bool only_empty_computed_list(const model::PropertyStore& store) {
  if (store.size() != 1) return false;
  const model::PropertyStore::Entry& entry = store.pairs().front();
  const auto* names =
      entry.first == model::computed_props_key ? entry.second.if_string_vector() : nullptr;
  return names != nullptr && names->empty();
}

}  // namespace

RankedEntries rank_sorted_entries(const std::vector<std::vector<std::int32_t>>& entries,
                                  std::span<const std::uint64_t> order,
                                  std::vector<std::uint32_t>& ranks) {
  RankedEntries out;
  if (order.empty()) return out;
  std::uint32_t rank = 0;
  std::size_t run_start = 0;
  std::uint64_t continued = 0;
  ranks[order[0]] = 0;
  for (std::size_t p = 1; p < order.size(); ++p) {
    if (entries[order[p]] == entries[order[run_start]]) {
      ++continued;
    } else {
      if (p - 1 > run_start) out.ties.push_back({run_start, p - 1});
      ++rank;
      run_start = p;
    }
    ranks[order[p]] = rank;
  }
  if (order.size() - 1 > run_start) out.ties.push_back({run_start, order.size() - 1});
  out.distinct = order.size() - continued;
  return out;
}

std::expected<void, CipRankError> validate_cip_rank_inputs(const model::TopologyBlock& topology,
                                                           const ValenceRows& valences) {
  const std::uint64_t n = topology.atoms.size();
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        CipRankError::ValenceRowCount{"explicit_valence", valences.explicit_valence.size(), n});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(
        CipRankError::ValenceRowCount{"implicit_hydrogens", valences.implicit_hydrogens.size(), n});
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    const model::Atom& atom = topology.atoms[i];
    if (atom.body.no_implicit) continue;
    const std::uint64_t id = atom.id.value;
    const std::int32_t value = low_byte(valences.implicit_hydrogens[id < n ? id : i]);
    if (id >= n || value < 0) {
      return std::unexpected(CipRankError::NegativeImplicitHydrogen{model::AtomId(i), value});
    }
  }
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.atom_map && *atom.body.atom_map >= 2147483648U) {
      return std::unexpected(CipRankError::AtomMapOutOfRange{atom.id, *atom.body.atom_map});
    }
    const std::size_t degree = model::adjacency_neighbors(topology.adjacency, atom.id).size();
    if (degree > max_cip_neighbors) {
      return std::unexpected(CipRankError::TooManyNeighbors{atom.id, degree, max_cip_neighbors});
    }
  }
  return {};
}

namespace {

// The entries of every atom for one pass, in one buffer: atom i's entry is
// values[offsets[i], offsets[i + 1]). Entries compare as int sequences,
// lexicographically, a proper prefix first.
struct FlatEntries {
  std::vector<std::int32_t> values;
  std::vector<std::uint32_t> offsets;

  [[nodiscard]] std::span<const std::int32_t> of(std::uint64_t atom) const {
    return {values.data() + offsets[atom], values.data() + offsets[atom + 1]};
  }
  [[nodiscard]] bool less(std::uint64_t a, std::uint64_t b) const {
    const auto x = of(a);
    const auto y = of(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
  }
  [[nodiscard]] bool same(std::uint64_t a, std::uint64_t b) const {
    const auto x = of(a);
    const auto y = of(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }
};

// `rank_sorted_entries` over flat entries.
RankedEntries rank_sorted_flat(const FlatEntries& entries, std::span<const std::uint64_t> order,
                               std::vector<std::uint32_t>& ranks) {
  RankedEntries out;
  if (order.empty()) return out;
  std::uint32_t rank = 0;
  std::size_t run_start = 0;
  std::uint64_t continued = 0;
  ranks[order[0]] = 0;
  for (std::size_t p = 1; p < order.size(); ++p) {
    if (entries.same(order[p], order[run_start])) {
      ++continued;
    } else {
      if (p - 1 > run_start) out.ties.push_back({run_start, p - 1});
      ++rank;
      run_start = p;
    }
    ranks[order[p]] = rank;
  }
  if (order.size() - 1 > run_start) out.ties.push_back({run_start, order.size() - 1});
  out.distinct = order.size() - continued;
  return out;
}

// A stable sort of a stretch of the order by entry; short stretches (the
// usual case) by insertion, without allocating.
void sort_stretch(std::uint64_t* first, std::uint64_t* last, const FlatEntries& entries) {
  if (last - first > 24) {
    std::stable_sort(first, last,
                     [&](std::uint64_t a, std::uint64_t b) { return entries.less(a, b); });
    return;
  }
  for (std::uint64_t* i = first + 1; i < last; ++i) {
    const std::uint64_t atom = *i;
    std::uint64_t* j = i;
    while (j > first && entries.less(atom, *(j - 1))) {
      *j = *(j - 1);
      --j;
    }
    *j = atom;
  }
}

// `rank_sorted_flat` for a pass that built entries only for the atoms of
// the tied stretches. An atom alone in its class stays alone (refinement only
// splits classes), and the entries of atoms from different classes always
// differ (they carry the class's rank or invariant), so a new class begins at
// every stretch boundary and entries are compared only within a stretch.
RankedEntries rank_ties(const FlatEntries& entries, std::span<const std::uint64_t> order,
                        std::span<const TieStretch> ties, std::vector<std::uint32_t>& ranks) {
  RankedEntries out;
  if (order.empty()) return out;
  std::uint32_t rank = 0;
  std::size_t run_start = 0;
  std::uint64_t continued = 0;
  std::size_t tie = 0;
  ranks[order[0]] = 0;
  for (std::size_t p = 1; p < order.size(); ++p) {
    while (tie < ties.size() && ties[tie].last < p) ++tie;
    const bool within = tie < ties.size() && ties[tie].first < p;
    if (within && entries.same(order[p], order[run_start])) {
      ++continued;
    } else {
      if (p - 1 > run_start) out.ties.push_back({run_start, p - 1});
      ++rank;
      run_start = p;
    }
    ranks[order[p]] = rank;
  }
  if (order.size() - 1 > run_start) out.ties.push_back({run_start, order.size() - 1});
  out.distinct = order.size() - continued;
  return out;
}

}  // namespace

std::expected<std::vector<std::uint32_t>, CipRankError> refine_cip_ranks(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::span<const std::uint64_t> invariants, bool seeded, const QueryAtomFlags* query_atoms) {
  const std::size_t n = topology.atoms.size();
  if (invariants.size() != n)
    return std::unexpected(CipRankError::InvariantCount{invariants.size(), n});
  if (n == 0) return std::vector<std::uint32_t>{};

  for (std::size_t i = 0; i < n; ++i) {
    if (invariants[i] > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(CipRankError::InvariantOutOfRange{
          model::AtomId(i), static_cast<std::int64_t>(invariants[i])});
    }
  }
  // The first ranking: by invariant, equal invariants in atom order.
  std::vector<std::uint64_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return invariants[a] < invariants[b]; });
  std::vector<std::uint32_t> ranks(n, 0);
  RankedEntries ranked;
  {
    FlatEntries first;
    first.offsets.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
      first.offsets[i] = static_cast<std::uint32_t>(i);
      first.values.push_back(static_cast<std::int32_t>(invariants[i]));
    }
    first.offsets[n] = static_cast<std::uint32_t>(n);
    ranked = rank_sorted_flat(first, order, ranks);
  }

  // Each entry starts with a fixed head: the invariant alone when seeded,
  // else the atomic number and the first rank.
  std::vector<std::int32_t> head(n * 2);
  const std::size_t head_size = seeded ? 1 : 2;
  for (std::size_t i = 0; i < n; ++i) {
    if (seeded) {
      head[i] = static_cast<std::int32_t>(invariants[i]);
    } else {
      head[2 * i] = static_cast<std::int32_t>(topology.atoms[i].atomic_number);
      head[2 * i + 1] = as_rank_value(ranks[i]);
    }
  }

  // Neighbour slots in one table, row i in adjacency order.
  std::vector<std::uint32_t> slot_offsets(n + 1, 0);
  std::vector<Slot> slots;
  slots.reserve(topology.adjacency.entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, i)) {
      auto weight = bond_weight(topology, topology.bonds[entry.bond.index()], entry.neighbor.value);
      if (!weight) return std::unexpected(std::move(weight.error()));
      slots.push_back({*weight, entry.neighbor.value});
    }
    slot_offsets[i + 1] = static_cast<std::uint32_t>(slots.size());
  }
  if (ranked.ties.empty()) return ranks;

  std::vector<std::int32_t> hydrogens(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const model::Atom& atom = topology.atoms[i];
    if (query_atoms != nullptr && i < query_atoms->concrete.size() && !query_atoms->concrete[i]) {
      continue;
    }
    std::int32_t h = atom.body.explicit_hydrogens;
    const std::uint64_t id = atom.id.value;
    if (!atom.body.no_implicit && id < implicit_hydrogens.size()) {
      h += low_byte(implicit_hydrogens[id]);
    }
    hydrogens[i] = std::max(h, 0);
  }

  // Each pass extends every entry with the ranks of the neighbours, highest
  // first, each repeated by its bond weight, then one zero per hydrogen; the
  // entries of later passes carry the previous rank after the head.
  // Only atoms still tied get an entry: the others are settled.
  FlatEntries entries;
  entries.offsets.resize(n + 1);
  std::vector<std::uint8_t> tied(n, 0);
  const std::size_t max_passes = n / 2 + 1;
  for (std::size_t pass = 0; pass < max_passes; ++pass) {
    entries.values.clear();
    std::fill(tied.begin(), tied.end(), 0);
    for (const TieStretch& tie : ranked.ties) {
      for (std::size_t p = tie.first; p <= tie.last; ++p) tied[order[p]] = 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
      entries.offsets[i] = static_cast<std::uint32_t>(entries.values.size());
      if (!tied[i]) continue;
      const std::int32_t* own_head = seeded ? &head[i] : &head[2 * i];
      entries.values.insert(entries.values.end(), own_head, own_head + head_size);
      if (pass > 0) entries.values.push_back(as_rank_value(ranks[i]));
      Slot* row = slots.data() + slot_offsets[i];
      const std::size_t degree = slot_offsets[i + 1] - slot_offsets[i];
      // Stable, by neighbour rank, highest first; the row keeps the order
      // of the previous pass among equal ranks.
      for (std::size_t a = 1; a < degree; ++a) {
        const Slot moving = row[a];
        std::size_t b = a;
        while (b > 0 && ranks[row[b - 1].neighbor] < ranks[moving.neighbor]) {
          row[b] = row[b - 1];
          --b;
        }
        row[b] = moving;
      }
      // The tail (each neighbour's rank repeated by its bond weight, then a
      // zero per hydrogen) never increases, so it is stored as runs of
      // (value, count): two such tails compare run by run, pair by pair,
      // exactly as the repeated values would, at a fraction of the length.
      const std::size_t tail = entries.values.size();
      const auto append_run = [&](std::int32_t value, std::int32_t count) {
        if (count <= 0) return;
        const std::size_t size = entries.values.size();
        if (size > tail && entries.values[size - 2] == value) {
          entries.values[size - 1] += count;
          return;
        }
        entries.values.push_back(value);
        entries.values.push_back(count);
      };
      for (std::size_t a = 0; a < degree; ++a) {
        append_run(as_rank_value(ranks[row[a].neighbor]) + 1, row[a].weight);
      }
      append_run(0, hydrogens[i]);
    }
    entries.offsets[n] = static_cast<std::uint32_t>(entries.values.size());
    for (const TieStretch& tie : ranked.ties) {
      sort_stretch(order.data() + tie.first, order.data() + tie.last + 1, entries);
    }
    RankedEntries next = rank_ties(entries, order, ranked.ties, ranks);
    const bool grew = next.distinct > ranked.distinct;
    ranked = std::move(next);
    if (ranked.ties.empty() || !grew) break;
  }
  return ranks;
}

std::expected<std::vector<std::uint32_t>, CipRankError> compute_cip_ranks(
    const model::TopologyBlock& topology, const ValenceRows& valences,
    const QueryAtomFlags* query_atoms) {
  if (auto valid = validate_cip_rank_inputs(topology, valences); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  std::vector<std::uint64_t> invariants;
  invariants.reserve(topology.atoms.size());
  for (const model::Atom& atom : topology.atoms) {
    std::uint64_t map_field = 0;
    if (atom.body.atom_map)
      map_field = (static_cast<std::uint64_t>(*atom.body.atom_map) + 1) % 1024;
    invariants.push_back((static_cast<std::uint64_t>(atom.atomic_number % 128) << 20) |
                         (mass_field(atom) << 10) | map_field);
  }
  return refine_cip_ranks(topology, valences.implicit_hydrogens, invariants, false, query_atoms);
}

std::expected<std::vector<std::uint32_t>, errors::StereoError> set_cip_rank_properties(
    model::TopologyBlock& topology, const ValenceRows& valences,
    const QueryAtomFlags* query_atoms) {
  auto ranks = compute_cip_ranks(topology, valences, query_atoms);
  if (!ranks) return std::unexpected(errors::StereoError::CipRank{std::move(ranks.error())});
  const std::size_t count = std::min(ranks->size(), topology.atoms.size());
  for (std::size_t i = 0; i < count; ++i) {
    model::PropertyStore& props = topology.atoms[i].body.props;
    if (props.empty() || only_empty_computed_list(props)) {
      if (const model::PropertyStore* shared = shared_rank_store((*ranks)[i])) {
        props = *shared;
        continue;
      }
    }
    if (auto set = set_computed_atom_property(props, cip_rank_key,
                                              model::PropertyValue::uint32((*ranks)[i]));
        !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return std::move(*ranks);
}

}  // namespace tarvex::core
