#include "core/stereo/cip_ranks.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/stereo/cip_class_lists.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/elements/periodic_table.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::CipRankError;
using model::BondOrder;

// The low byte of a valence row entry, as the signed count it stands for.
std::int32_t low_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

// Marks a bond order without a weight.
constexpr std::uint8_t kNoWeight = 0xff;

// How strongly a bond ties an atom to a neighbour: twice the bond order, so
// that a double bond counts like two single bonds; kNoWeight for an order
// the ranking does not take.
std::uint8_t bond_weight(const model::TopologyBlock& topology, const model::Bond& bond,
                         std::uint64_t neighbor) {
  switch (bond.order) {
    case BondOrder::Single:
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      return 2;
    case BondOrder::Double: {
      // A P=X bond of four- or five-valent phosphorus is mostly a P+-X- bond.
      if (topology.atoms[neighbor].atomic_number != 15) return 4;
      const std::size_t degree = model::adjacency_neighbors(topology.adjacency, neighbor).size();
      return degree == 3 || degree == 4 ? 1 : 4;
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
  return kNoWeight;
}

using Slot = CipSlot;

// From this many atoms refinement runs on class cells: on large molecules
// passes over every tied stretch cost time quadratic in a chain's length,
// while drug-sized molecules refine fastest in packed stretches.
constexpr std::size_t kClassListAtoms = 512;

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
// Stores are made a chunk at a time on first use: small chunks keep a reader
// of a few drug-sized molecules from building stores for ranks it never meets.
constexpr std::uint32_t kRankStoreChunk = 64;

// Lasting stores, one per rank, made on first use a chunk of ranks at a time
// and shared by every thread: looking one up takes no lock, and atoms take
// and drop them without an atomic count. They live as long as the process
// (a few hundred kilobytes at most, a few dozen for drug-sized molecules).
class RankStoreTable {
 public:
  // The store of `rank`, or null past the table or when `make` fails;
  // `make(store, rank)` fills an empty store.
  template <class Make>
  const model::PropertyStore* get(std::uint32_t rank, Make make) {
    if (rank >= kSharedRankStores) return nullptr;
    std::atomic<const model::PropertyStore*>& slot = chunks_[rank / kRankStoreChunk];
    const model::PropertyStore* chunk = slot.load(std::memory_order_acquire);
    if (chunk == nullptr) chunk = fill(slot, rank - rank % kRankStoreChunk, make);
    return chunk == nullptr ? nullptr : chunk + rank % kRankStoreChunk;
  }

  // The store of `rank` when it was made already, else null; makes none.
  const model::PropertyStore* find(std::uint32_t rank) const {
    if (rank >= kSharedRankStores) return nullptr;
    const model::PropertyStore* chunk =
        chunks_[rank / kRankStoreChunk].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : chunk + rank % kRankStoreChunk;
  }

 private:
  template <class Make>
  const model::PropertyStore* fill(std::atomic<const model::PropertyStore*>& slot,
                                   std::uint32_t first, Make make) {
    const std::lock_guard lock(mutex_);
    if (const model::PropertyStore* chunk = slot.load(std::memory_order_acquire)) return chunk;
    auto stores = std::make_unique<model::PropertyStore[]>(kRankStoreChunk);
    for (std::uint32_t i = 0; i < kRankStoreChunk; ++i) {
      if (!make(stores[i], first + i)) return nullptr;
      stores[i].make_lasting();
    }
    slot.store(stores.get(), std::memory_order_release);
    return stores.release();
  }

  std::array<std::atomic<const model::PropertyStore*>, kSharedRankStores / kRankStoreChunk>
      chunks_{};
  std::mutex mutex_;
};

// The store an atom holds when its rank is its only property: the computed
// list naming "_CIPRank" and the rank, then with `possible` the plain flag
// "_ChiralityPossible" (1) that marks a possible centre. Most atoms carry
// nothing else, so one immutable store per rank value is shared by every such
// atom instead of an allocation per atom; a later write to an atom copies it
// first. Null when the rank is past the table.
RankStoreTable& rank_store_table(bool possible) {
  static RankStoreTable tables[2];
  return tables[possible ? 1 : 0];
}

const model::PropertyStore* shared_rank_store(std::uint32_t rank, bool possible = false) {
  return rank_store_table(possible).get(rank, [possible](model::PropertyStore& store,
                                                         std::uint32_t value) {
    return set_computed_atom_property(store, cip_rank_key, model::PropertyValue::uint32(value)) &&
           (!possible ||
            set_atom_property(store, chirality_possible_key, model::PropertyValue::int32(1)));
  });
}

// The rank of a store that is a copy of the shared store of that rank (with
// the possible-centre flag when `possible`), told by the address of its
// entries without a key compared; null for any other store, which may still
// hold the same entries (the checks below tell those).
const std::uint32_t* shared_store_rank(const model::PropertyStore& store, bool possible) {
  if (store.size() != (possible ? 3U : 2U)) return nullptr;
  const auto pairs = store.pairs();
  const std::uint32_t* rank = pairs[1].second.if_uint();
  if (rank == nullptr) return nullptr;
  const model::PropertyStore* shared = rank_store_table(possible).find(*rank);
  return shared != nullptr && shared->pairs().data() == pairs.data() ? rank : nullptr;
}

// The stores of ranks 0 to `top` side by side, from rank 0, or null when
// `top` is past the first chunk of the table.
const model::PropertyStore* shared_rank_stores(std::uint32_t top) {
  return top < kRankStoreChunk ? shared_rank_store(0) : nullptr;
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

// Whether the store holds just what a shared rank store holds: the computed
// list naming "_CIPRank" alone, then the rank.
bool only_rank(const model::PropertyStore& store) {
  if (store.size() != 2) return false;
  const auto pairs = store.pairs();
  if (pairs[0].first != model::computed_props_key || pairs[1].first != cip_rank_key) return false;
  const auto* names = pairs[0].second.if_string_vector();
  return names != nullptr && names->size() == 1 && names->front() == cip_rank_key;
}

// Whether the store holds just what a shared store of a rank and the
// possible-centre flag holds.
bool only_rank_and_possible(const model::PropertyStore& store) {
  if (store.size() != 3) return false;
  const auto pairs = store.pairs();
  if (pairs[0].first != model::computed_props_key || pairs[1].first != cip_rank_key ||
      pairs[2].first != chirality_possible_key) {
    return false;
  }
  const auto* names = pairs[0].second.if_string_vector();
  return names != nullptr && names->size() == 1 && names->front() == cip_rank_key &&
         pairs[1].second.if_uint() != nullptr &&
         pairs[2].second == model::PropertyValue::int32(1);
}

// The shared store of a rank, the possible-centre flag and then the code
// "R" (`s` false) or "S", as inserting the code into the shared store of the
// rank and flag leaves it; null past the table.
RankStoreTable& coded_store_table(bool s) {
  static RankStoreTable tables[2];
  return tables[s ? 1 : 0];
}

const model::PropertyStore* shared_coded_store(std::uint32_t rank, bool s,
                                               std::string_view code_key) {
  return coded_store_table(s).get(rank, [&](model::PropertyStore& store, std::uint32_t value) {
    const model::PropertyStore* base = shared_rank_store(value, true);
    if (base == nullptr) return false;
    store = *base;
    return static_cast<bool>(
        set_atom_property(store, code_key, model::property_value_from_str(s ? "S" : "R")));
  });
}

}  // namespace

std::expected<void, errors::StereoError> store_cip_code(model::PropertyStore& props,
                                                        std::string_view code_key, bool s) {
  if (const std::uint32_t* rank = shared_store_rank(props, true)) {
    if (const model::PropertyStore* shared = shared_coded_store(*rank, s, code_key)) {
      props = *shared;
      return {};
    }
  }
  if (only_rank_and_possible(props)) {
    if (const model::PropertyStore* shared =
            shared_coded_store(*props.pairs()[1].second.if_uint(), s, code_key)) {
      props = *shared;
      return {};
    }
  }
  return set_atom_property(props, code_key, model::property_value_from_str(s ? "S" : "R"));
}

std::expected<void, errors::StereoError> store_cip_rank(model::PropertyStore& props,
                                                        std::uint32_t rank) {
  if (const std::uint32_t* held = shared_store_rank(props, false)) {
    if (*held == rank) return {};
    if (const model::PropertyStore* shared = shared_rank_store(rank)) {
      props = *shared;
      return {};
    }
  }
  if (only_rank(props)) {
    // Setting the rank keeps the store's shape: it ends as the shared store
    // of the new rank, or unchanged when the rank is the same.
    model::PropertyValue value = model::PropertyValue::uint32(rank);
    if (props.pairs()[1].second == value) return {};
    if (const model::PropertyStore* shared = shared_rank_store(rank)) {
      props = *shared;
      return {};
    }
    return set_atom_property(props, cip_rank_key, std::move(value));
  }
  return set_atom_property(props, cip_rank_key, model::PropertyValue::uint32(rank));
}

std::expected<void, errors::StereoError> store_chirality_possible(model::PropertyStore& props) {
  if (const std::uint32_t* rank = shared_store_rank(props, false)) {
    if (const model::PropertyStore* shared = shared_rank_store(*rank, true)) {
      props = *shared;
      return {};
    }
  }
  if (only_rank(props)) {
    if (const std::uint32_t* rank = props.pairs()[1].second.if_uint()) {
      if (const model::PropertyStore* shared = shared_rank_store(*rank, true)) {
        props = *shared;
        return {};
      }
    }
  }
  return set_atom_property(props, chirality_possible_key, model::PropertyValue::int32(1));
}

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
  // One look at every atom finds the usual valid molecule valid; only a
  // molecule that fails a check is walked again, check by check, so that the
  // error is the first in the checks' order.
  const auto& offsets = topology.adjacency.offsets;
  if (offsets.size() == n + 1) {
    bool valid = true;
    for (std::uint64_t i = 0; i < n && valid; ++i) {
      const model::Atom& atom = topology.atoms[i];
      const std::uint64_t id = atom.id.value;
      valid = (atom.body.no_implicit ||
               (id < n && low_byte(valences.implicit_hydrogens[id]) >= 0)) &&
              (!atom.body.atom_map || *atom.body.atom_map < 2147483648U) &&
              offsets[i + 1] - offsets[i] <= max_cip_neighbors;
    }
    if (valid) return {};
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

// The entries of the atoms compared in one pass, in one buffer: atom i's
// entry is values[begins[i], ends[i]). Entries compare as int sequences,
// lexicographically, a proper prefix first.
struct FlatEntries {
  // Entries are made again every pass, in a buffer that starts over.
  static constexpr bool kKeepsEntries = false;
  std::vector<std::int32_t> values;
  std::vector<std::uint32_t> begins;
  std::vector<std::uint32_t> ends;
  std::int32_t* out = nullptr;
  std::int32_t* tail = nullptr;

  void start(std::size_t atoms, std::size_t) {
    begins.resize(atoms);
    ends.resize(atoms);
  }
  // Room for every entry of a pass: a head and a run per neighbour and for
  // the hydrogens, two values each.
  void start_pass(std::size_t atoms, std::size_t slots) {
    values.resize(atoms + 2 * (slots + atoms));
    out = values.data();
  }
  void open(std::uint64_t atom) { begins[atom] = static_cast<std::uint32_t>(out - values.data()); }
  void head(std::int32_t value) { *out++ = value; }
  void open_tail() { tail = out; }
  void run(std::int32_t value, std::int32_t count) {
    if (count <= 0) return;
    if (out > tail && out[-2] == value) {
      out[-1] += count;
      return;
    }
    out[0] = value;
    out[1] = count;
    out += 2;
  }
  void close(std::uint64_t atom) { ends[atom] = static_cast<std::uint32_t>(out - values.data()); }

  // Entries are a few values long: plain loops beat a library call.
  [[nodiscard]] bool less(std::uint64_t a, std::uint64_t b) const {
    const std::int32_t* x = values.data() + begins[a];
    const std::int32_t* y = values.data() + begins[b];
    const std::size_t x_size = ends[a] - begins[a];
    const std::size_t y_size = ends[b] - begins[b];
    const std::size_t common = std::min(x_size, y_size);
    for (std::size_t k = 0; k < common; ++k) {
      if (x[k] != y[k]) return x[k] < y[k];
    }
    return x_size < y_size;
  }
  [[nodiscard]] bool same(std::uint64_t a, std::uint64_t b) const {
    const std::size_t size = ends[a] - begins[a];
    if (ends[b] - begins[b] != size) return false;
    const std::int32_t* x = values.data() + begins[a];
    const std::int32_t* y = values.data() + begins[b];
    for (std::size_t k = 0; k < size; ++k) {
      if (x[k] != y[k]) return false;
    }
    return true;
  }
};

// The same entries packed: with fewer than 2^16 atoms every value fits 16
// bits (class positions plus one, atomic numbers, counts of at most 15 bonds
// of weight 12 or of 382 hydrogens), so a run becomes one 32-bit word, value
// high and count low, and compares as the pair did. Every word after the
// head is at least one (a run has a count), so entries padded with zero
// words compare as the lists do, a proper prefix first. An entry of at most
// 2 * Numbers words is held in `Numbers` numbers, first word highest: a
// comparison reads numbers, not lists. Four numbers hold any entry of an
// atom with at most six neighbours; two hold those of the usual molecule,
// whose atoms have at most four words (a head, runs and hydrogens) each.
//
// With fewer than 256 atoms and fewer than 256 hydrogens on every atom, the
// words of such a molecule halve (`WordBits` 16): a class position plus one
// fits the high byte and a run's count (at most four bonds of weight 12) or
// a hydrogen count the low one, so a neighbour's word still exceeds any
// hydrogens' word, and the four words of an entry fit one number.
template <std::size_t Numbers, unsigned WordBits = 32>
struct PackedKeys {
  // Each atom's entry stays in its own numbers until made again.
  static constexpr bool kKeepsEntries = true;
  static constexpr std::size_t kNumbers = Numbers;
  static constexpr unsigned kWordBits = WordBits;
  static constexpr std::size_t kWords = Numbers * (64 / WordBits);

  std::vector<std::uint64_t> keys;

  void start(std::size_t atoms, std::size_t) { keys.resize(Numbers * atoms); }
  void start_pass(std::size_t, std::size_t) {}
  [[nodiscard]] bool less(std::uint64_t a, std::uint64_t b) const {
    const std::uint64_t* x = keys.data() + Numbers * a;
    const std::uint64_t* y = keys.data() + Numbers * b;
    for (std::size_t k = 0; k < Numbers; ++k) {
      if (x[k] != y[k]) return x[k] < y[k];
    }
    return false;
  }
  [[nodiscard]] bool same(std::uint64_t a, std::uint64_t b) const {
    const std::uint64_t* x = keys.data() + Numbers * a;
    const std::uint64_t* y = keys.data() + Numbers * b;
    bool equal = true;
    for (std::size_t k = 0; k < Numbers; ++k) equal = equal && x[k] == y[k];
    return equal;
  }
};

using PackedEntries = PackedKeys<4>;
using NarrowEntries = PackedKeys<2>;
using SingleEntries = PackedKeys<1, 16>;
// The most neighbours an entry in four numbers allows: a head, a run per
// neighbour and the hydrogens make at most eight words.
constexpr std::size_t kPackedDegree = PackedEntries::kWords - 2;

// Sorts a stretch of the order by entry; short stretches (the usual case) by
// insertion. The order among equal entries is free: it never shows in the
// ranks.
template <class Entries>
void sort_stretch(std::uint64_t* first, std::uint64_t* last, const Entries& entries) {
  if (last - first > 24) {
    std::sort(first, last, [&](std::uint64_t a, std::uint64_t b) { return entries.less(a, b); });
    return;
  }
  if constexpr (std::is_same_v<Entries, SingleEntries>) {
    const std::uint64_t* const keys = entries.keys.data();
    for (std::uint64_t* i = first + 1; i < last; ++i) {
      const std::uint64_t atom = *i;
      const std::uint64_t key = keys[atom];
      std::uint64_t* j = i;
      while (j > first && key < keys[*(j - 1)]) {
        *j = *(j - 1);
        --j;
      }
      *j = atom;
    }
    return;
  } else if constexpr (std::is_same_v<Entries, NarrowEntries>) {
    // The moving atom's two numbers stay in registers while it moves down.
    const std::uint64_t* const keys = entries.keys.data();
    for (std::uint64_t* i = first + 1; i < last; ++i) {
      const std::uint64_t atom = *i;
      const std::uint64_t high = keys[2 * atom];
      const std::uint64_t low = keys[2 * atom + 1];
      std::uint64_t* j = i;
      while (j > first) {
        const std::uint64_t before = *(j - 1);
        const std::uint64_t before_high = keys[2 * before];
        if (high > before_high || (high == before_high && low >= keys[2 * before + 1])) break;
        *j = before;
        --j;
      }
      *j = atom;
    }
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

// The rows one refinement works in, kept with the thread between calls so
// that ranking a drug-sized molecule allocates nothing but its result.
struct RefineRows {
  std::vector<std::uint64_t> order;
  // Per atom, the position in `order` where its class begins: the classes'
  // order as ranks would give it, without renumbering every class above one
  // that splits.
  std::vector<std::uint32_t> start;
  std::vector<std::int32_t> head;
  std::vector<std::uint32_t> slot_offsets;
  std::vector<Slot> slots;
  std::vector<std::int32_t> hydrogens;
  // Per atom, whether its class is one the first classes cut out of
  // settled classes.
  std::vector<std::uint8_t> split;
  // Per atom, kTouched when a neighbour's class began elsewhere after the
  // last pass, and kStale when one did since the atom's entry was made: a
  // moving atom marks a neighbour with one store.
  std::vector<std::uint8_t> marks;
  std::vector<TieStretch> ties;
  std::vector<TieStretch> next_ties;
  std::vector<std::uint8_t> active;
  // Scratch of a refinement that starts from settled ranks.
  std::vector<std::uint32_t> rank_of_class;
  std::vector<std::uint32_t> class_of_rank;
  FlatEntries entries;
  PackedEntries packed;
  NarrowEntries narrow;
  SingleEntries single;
  // Per atom, the index of its invariant among the distinct ones.
  std::vector<std::uint8_t> first_class;

  void release_large_rows() {
    release_if_large(order);
    release_if_large(start);
    release_if_large(head);
    release_if_large(slot_offsets);
    release_if_large(slots);
    release_if_large(hydrogens);
    release_if_large(split);
    release_if_large(marks);
    release_if_large(ties);
    release_if_large(next_ties);
    release_if_large(active);
    release_if_large(rank_of_class);
    release_if_large(class_of_rank);
    release_if_large(entries.values);
    release_if_large(entries.begins);
    release_if_large(entries.ends);
    release_if_large(packed.keys);
    release_if_large(narrow.keys);
    release_if_large(single.keys);
    release_if_large(first_class);
  }
};

constexpr std::uint8_t kTouched = 1;
constexpr std::uint8_t kStale = 2;

// Orders the atoms by invariant, then by index, when there are few distinct
// invariants (a molecule has a handful of elements): each atom is placed by
// counting, in linear time, straight into `order`, with its class start in
// `start` and the classes of several atoms in `ties`, as the walk over a
// sorted order would leave them. Gives false, leaving the sort to the
// caller, when there are more. Kept out of line, where its walks keep
// their counters in registers.
[[gnu::noinline]] bool order_by_few_invariants(std::span<const std::uint64_t> invariants,
                                               std::vector<std::uint8_t>& first_class,
                                               std::vector<std::uint64_t>& order,
                                               std::vector<std::uint32_t>& start,
                                               std::vector<TieStretch>& ties) {
  constexpr std::size_t kFew = 16;
  std::array<std::uint64_t, kFew> keys{};
  std::array<std::uint32_t, kFew> counts{};
  std::size_t distinct = 0;
  const std::size_t n = invariants.size();
  first_class.resize(n);
  // Written through a local pointer: a byte store may alias the vector.
  std::uint8_t* const classes = first_class.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t value = invariants[i];
    std::size_t k = 0;
    while (k < distinct && keys[k] != value) ++k;
    if (k == distinct) {
      if (distinct == kFew) return false;
      keys[distinct++] = value;
    }
    ++counts[k];
    classes[i] = static_cast<std::uint8_t>(k);
  }
  // Where each distinct invariant's atoms begin: after every smaller one's;
  // and the invariants by rising value.
  std::array<std::uint32_t, kFew> begins{};
  std::array<std::uint8_t, kFew> by_value{};
  for (std::size_t k = 0; k < distinct; ++k) {
    std::uint32_t below = 0;
    std::size_t smaller = 0;
    for (std::size_t j = 0; j < distinct; ++j) {
      if (keys[j] < keys[k]) {
        below += counts[j];
        ++smaller;
      }
    }
    begins[k] = below;
    by_value[smaller] = static_cast<std::uint8_t>(k);
  }
  std::array<std::uint32_t, kFew> next = begins;
  std::uint64_t* const placed = order.data();
  std::uint32_t* const starts = start.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t k = classes[i];
    starts[i] = begins[k];
    placed[next[k]++] = i;
  }
  for (std::size_t r = 0; r < distinct; ++r) {
    const std::uint8_t k = by_value[r];
    if (counts[k] > 1) ties.push_back({begins[k], begins[k] + counts[k] - 1});
  }
  return true;
}

// Sorts each tied stretch of `rows.order` in the pass (`active` 1) by entry
// and splits it where its entries differ; a stretch left out of the pass
// keeps its class. Every atom whose class now begins elsewhere marks its
// neighbours: touched (they may split in the next pass) and stale (their
// entries are). Gives whether any class split. The marks of the stretches in
// the pass were cleared as their entries were made, and an atom of no
// stretch is never asked again (classes only split), so no mark is left over
// from the pass before.
template <class Entries>
bool split_stretches(RefineRows& rows, const Entries& entries) {
  bool grew = false;
  rows.next_ties.clear();
  // The rows are read through locals: marks are bytes, and a byte store may
  // alias anything, so rows read through `rows` would be loaded again after
  // every mark.
  const TieStretch* const ties = rows.ties.data();
  const std::size_t tie_count = rows.ties.size();
  const std::uint8_t* const active = rows.active.data();
  std::uint64_t* const order = rows.order.data();
  std::uint32_t* const start = rows.start.data();
  const std::uint32_t* const slot_offsets = rows.slot_offsets.data();
  const Slot* const slots = rows.slots.data();
  std::uint8_t* const marks = rows.marks.data();
  for (std::size_t t = 0; t < tie_count; ++t) {
    const TieStretch tie = ties[t];
    if (active[t] == 0) {
      rows.next_ties.push_back(tie);
      continue;
    }
    // A pair, the usual stretch (two atoms alike by symmetry so far), takes
    // one comparison each way: alike, it stays tied; else the higher atom
    // begins a class of its own one place on.
    if (tie.last == tie.first + 1) {
      const std::uint64_t a = order[tie.first];
      const std::uint64_t b = order[tie.last];
      if (entries.same(a, b)) {
        rows.next_ties.push_back(tie);
        continue;
      }
      const bool swap = entries.less(b, a);
      const std::uint64_t higher = swap ? a : b;
      order[tie.first] = swap ? b : a;
      order[tie.last] = higher;
      grew = true;
      start[higher] = static_cast<std::uint32_t>(tie.last);
      for (std::uint32_t s = slot_offsets[higher]; s < slot_offsets[higher + 1]; ++s) {
        marks[slots[s].neighbor] = kTouched | kStale;
      }
      continue;
    }
    // A stretch whose entries are all alike (one that cannot split, the
    // usual stretch of a last pass) is neither sorted nor walked again.
    {
      std::size_t p = tie.first + 1;
      while (p <= tie.last && entries.same(order[p], order[tie.first])) ++p;
      if (p > tie.last) {
        rows.next_ties.push_back(tie);
        continue;
      }
    }
    // Sorting reads only the entries and splitting writes only the class
    // starts and marks, so each stretch is sorted just before its split.
    sort_stretch(order + tie.first, order + tie.last + 1, entries);
    std::size_t run_start = tie.first;
    for (std::size_t p = tie.first + 1; p <= tie.last + 1; ++p) {
      if (p <= tie.last && entries.same(order[p], order[run_start])) continue;
      if (p - 1 > run_start) rows.next_ties.push_back({run_start, p - 1});
      // The first run keeps the class's start.
      if (run_start != tie.first) {
        grew = true;
        for (std::size_t q = run_start; q < p; ++q) {
          const std::uint64_t atom = order[q];
          start[atom] = static_cast<std::uint32_t>(run_start);
          for (std::uint32_t s = slot_offsets[atom]; s < slot_offsets[atom + 1]; ++s) {
            marks[slots[s].neighbor] = kTouched | kStale;
          }
        }
      }
      run_start = p;
    }
  }
  std::swap(rows.ties, rows.next_ties);
  return grew;
}

// The entry of an atom of at most three weighed neighbours (`degree` slots
// from `slots`) and no head, as the key's four words of `WordBits` each
// (two numbers of 32-bit words, or one of 16-bit words in `high`): the runs
// (a larger class first, the weights of neighbours of one class summed) and
// the hydrogens.
template <unsigned WordBits>
inline void narrow_entry(const Slot* slots, std::uint32_t degree, const std::uint32_t* start,
                         std::uint32_t hydrogens, std::uint64_t& high, std::uint64_t& low) {
  constexpr unsigned kHalf = WordBits / 2;
  constexpr std::uint32_t kCount = (1U << kHalf) - 1;
  const auto words = [&](std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3) {
    if constexpr (WordBits == 32) {
      high = w0 << 32 | w1;
      low = w2 << 32 | w3;
    } else {
      high = w0 << 48 | w1 << 32 | w2 << 16 | w3;
      low = 0;
    }
  };
  if (degree == 0) return words(hydrogens, 0, 0, 0);
  const Slot a = slots[0];
  std::uint32_t x = (start[a.neighbor] + 1) << kHalf | a.weight;
  if (degree == 1) return words(x, hydrogens, 0, 0);
  const Slot b = slots[1];
  std::uint32_t y = (start[b.neighbor] + 1) << kHalf | b.weight;
  if (x < y) std::swap(x, y);
  if (degree == 2) {
    if (x >> kHalf == y >> kHalf) return words(x + (y & kCount), hydrogens, 0, 0);
    return words(x, y, hydrogens, 0);
  }
  const Slot c = slots[2];
  std::uint32_t z = (start[c.neighbor] + 1) << kHalf | c.weight;
  if (y < z) std::swap(y, z);
  if (x < y) std::swap(x, y);
  // x, y, z fall by word, so words of one class sit side by side.
  if (x >> kHalf == y >> kHalf) {
    x += y & kCount;
    if (x >> kHalf == z >> kHalf) return words(x + (z & kCount), hydrogens, 0, 0);
    return words(x, z, hydrogens, 0);
  }
  if (y >> kHalf == z >> kHalf) return words(x, y + (z & kCount), hydrogens, 0);
  return words(x, y, z, hydrogens);
}

// Makes the packed entry of an atom with a head or more than three weighed
// neighbours (few atoms: kept out of line) as open, head, run and close
// would, with the runs of its (at most six) neighbours placed in registers
// rather than sorted in its row of slots: a neighbour whose class already
// has a run adds its weight to it, so the order of neighbours among
// themselves never shows. Word k is kept at index k ^ kFlip, so that the
// words read as the numbers of the key (first word high) straight from
// memory.
template <class Entries>
[[gnu::noinline]] void make_wide_packed_entry(const RefineRows& rows, Entries& entries,
                                               std::uint64_t i, bool with_head) {
  using Word = std::conditional_t<Entries::kWordBits == 32, std::uint32_t, std::uint16_t>;
  constexpr std::size_t kPerNumber = 64 / Entries::kWordBits;
  constexpr std::size_t kFlip = kPerNumber - 1;
  constexpr unsigned kHalf = Entries::kWordBits / 2;
  const std::uint32_t first = rows.slot_offsets[i];
  const std::uint32_t last = rows.slot_offsets[i + 1];
  const Slot* const slots = rows.slots.data();
  const std::uint32_t* const start = rows.start.data();
  Word words[Entries::kWords] = {};
  std::size_t used = 0;
  if (with_head) words[used++ ^ kFlip] = static_cast<Word>(rows.head[i]);
  const std::size_t tail = used;
  for (std::uint32_t s = first; s < last; ++s) {
    const Slot slot = slots[s];
    const std::uint32_t value = start[slot.neighbor] + 1;
    std::size_t b = used;
    while (b > tail && words[(b - 1) ^ kFlip] >> kHalf < value) --b;
    if (b > tail && words[(b - 1) ^ kFlip] >> kHalf == value) {
      words[(b - 1) ^ kFlip] = static_cast<Word>(words[(b - 1) ^ kFlip] + slot.weight);
      continue;
    }
    for (std::size_t k = used; k > b; --k) words[k ^ kFlip] = words[(k - 1) ^ kFlip];
    words[b ^ kFlip] = static_cast<Word>(value << kHalf | slot.weight);
    ++used;
  }
  // Neighbour values are at least one: the hydrogens' zeros start a run.
  if (rows.hydrogens[i] > 0) words[used ^ kFlip] = static_cast<Word>(rows.hydrogens[i]);
  std::uint64_t* const key = entries.keys.data() + Entries::kNumbers * i;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(key, words, sizeof(words));
  } else {
    for (std::size_t k = 0; k < Entries::kNumbers; ++k) {
      std::uint64_t number = 0;
      for (std::size_t w = 0; w < kPerNumber; ++w) {
        number = number << Entries::kWordBits | words[(k * kPerNumber + w) ^ kFlip];
      }
      key[k] = number;
    }
  }
}

// Makes atom i's packed entry: narrow, inline, for the usual atom.
template <class Entries>
void make_packed_entry(const RefineRows& rows, Entries& entries, std::uint64_t i,
                       bool with_head) {
  const std::uint32_t first = rows.slot_offsets[i];
  const std::uint32_t last = rows.slot_offsets[i + 1];
  if (with_head || last - first > 3) {
    make_wide_packed_entry(rows, entries, i, with_head);
    return;
  }
  // At most three neighbours and no head, nearly every atom of a drug.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  narrow_entry<32>(rows.slots.data() + first, last - first, rows.start.data(),
                   static_cast<std::uint32_t>(rows.hydrogens[i]), high, low);
  std::uint64_t* const key = entries.keys.data() + Entries::kNumbers * i;
  key[0] = high;
  key[1] = low;
  for (std::size_t k = 2; k < Entries::kNumbers; ++k) key[k] = 0;
}

// Makes atom i's entry in list form: its slots sorted by the classes of
// the neighbours, highest first, then the runs.
void make_list_entry(RefineRows& rows, FlatEntries& entries, std::uint64_t i, bool with_head) {
  entries.open(i);
  if (with_head) entries.head(rows.head[i]);
  Slot* row = rows.slots.data() + rows.slot_offsets[i];
  const std::size_t degree = rows.slot_offsets[i + 1] - rows.slot_offsets[i];
  for (std::size_t a = 1; a < degree; ++a) {
    const Slot moving = row[a];
    const std::uint32_t moving_start = rows.start[moving.neighbor];
    std::size_t b = a;
    while (b > 0 && rows.start[row[b - 1].neighbor] < moving_start) {
      row[b] = row[b - 1];
      --b;
    }
    row[b] = moving;
  }
  // The tail (each neighbour's class repeated by its bond weight, then a
  // zero per hydrogen) never increases, so it is held as runs of (value,
  // count): two such tails compare run by run, pair by pair, exactly as the
  // repeated values would, at a fraction of the length.
  entries.open_tail();
  for (std::size_t a = 0; a < degree; ++a) {
    entries.run(static_cast<std::int32_t>(rows.start[row[a].neighbor]) + 1, row[a].weight);
  }
  entries.run(0, rows.hydrogens[i]);
  entries.close(i);
}

// The passes of a refinement, on rows whose first classes, slots and
// hydrogen counts are set.
//
// Each pass orders the atoms of a class by the classes of their neighbours,
// highest first, each repeated by its bond weight, then one zero per
// hydrogen, and splits the class where these differ. Classes only split, and
// their order is kept, so two atoms' entries compare the same under any
// numbering of the classes that keeps their order: the position where a
// class begins serves. An entry depends on nothing but these positions, so
// after the first pass a class none of whose atoms has a neighbour whose
// class began elsewhere in the last pass has entries as equal as they were,
// cannot split now, and is not looked at; and where entries are kept from
// pass to pass, only an atom with such a neighbour since its entry was made
// makes it again.
//
// With `from_settled` the first classes refine a partition no pass splits,
// and `rows.split` marks the atoms of its classes that the first classes cut:
// a class with no neighbour among them has entries as equal as before, so
// the first pass, too, looks only at classes next to a marked atom. Gives
// whether the passes ended at such a partition (not stopped by the cap).
template <class Entries>
bool refine_passes(RefineRows& rows, Entries& entries, bool with_head, bool from_settled) {
  const std::size_t n = rows.start.size();
  std::vector<std::uint64_t>& order = rows.order;
  if (rows.ties.empty()) return true;
  entries.start(n, rows.slots.size());
  rows.marks.assign(n, kStale);
  if (from_settled) {
    for (std::size_t i = 0; i < n; ++i) {
      if (rows.split[i] == 0) continue;
      for (std::uint32_t s = rows.slot_offsets[i]; s < rows.slot_offsets[i + 1]; ++s) {
        rows.marks[rows.slots[s].neighbor] |= kTouched;
      }
    }
  }
  // The rows an entry reads keep their place through the passes: they are
  // read through locals made once, not again for every stretch after the
  // marks' byte stores.
  [[maybe_unused]] const std::uint32_t* const slot_offsets = rows.slot_offsets.data();
  [[maybe_unused]] const Slot* const slots = rows.slots.data();
  [[maybe_unused]] const std::uint32_t* const start = rows.start.data();
  [[maybe_unused]] const std::int32_t* const hydrogens = rows.hydrogens.data();
  [[maybe_unused]] std::uint64_t* keys = nullptr;
  if constexpr (Entries::kKeepsEntries) keys = entries.keys.data();
  // An entry is made out of line when it has a head or more than three
  // weighed neighbours: one comparison asks both.
  [[maybe_unused]] const std::uint32_t narrow_degrees = with_head ? 0 : 4;
  const std::size_t max_passes = n / 2 + 1;
  for (std::size_t pass = 0; pass < max_passes; ++pass) {
    if (rows.ties.empty()) return true;
    // Every stretch's flag is written below: no clearing first.
    rows.active.resize(rows.ties.size());
    entries.start_pass(n, rows.slots.size());
    // The rows are read through locals: marks are bytes, and a byte store
    // may alias anything, so rows read through `rows` would be loaded again
    // after every mark.
    const TieStretch* const ties = rows.ties.data();
    const std::size_t tie_count = rows.ties.size();
    std::uint8_t* const active_flags = rows.active.data();
    std::uint8_t* const marks = rows.marks.data();
    const std::uint64_t* const atoms_in_order = order.data();
    const bool all_active = pass == 0 && !from_settled;
    for (std::size_t t = 0; t < tie_count; ++t) {
      const TieStretch tie = ties[t];
      bool active = all_active;
      for (std::size_t p = tie.first; p <= tie.last && !active; ++p) {
        active = (marks[atoms_in_order[p]] & kTouched) != 0;
      }
      active_flags[t] = active ? 1 : 0;
      if (!active) continue;
      if constexpr (std::is_same_v<Entries, NarrowEntries> ||
                    std::is_same_v<Entries, SingleEntries>) {
        for (std::size_t p = tie.first; p <= tie.last; ++p) {
          const std::uint64_t i = atoms_in_order[p];
          // The atom's marks are spent here: the split below sets them anew.
          const std::uint8_t mark = marks[i];
          marks[i] = 0;
          if ((mark & kStale) == 0) continue;
          const std::uint32_t first = slot_offsets[i];
          const std::uint32_t degree = slot_offsets[i + 1] - first;
          if (degree >= narrow_degrees) {
            make_wide_packed_entry(rows, entries, i, with_head);
            continue;
          }
          std::uint64_t high = 0;
          std::uint64_t low = 0;
          narrow_entry<Entries::kWordBits>(slots + first, degree, start,
                                           static_cast<std::uint32_t>(hydrogens[i]), high, low);
          if constexpr (Entries::kNumbers == 1) {
            keys[i] = high;
          } else {
            keys[2 * i] = high;
            keys[2 * i + 1] = low;
          }
        }
        continue;
      }
      for (std::size_t p = tie.first; p <= tie.last; ++p) {
        const std::uint64_t i = atoms_in_order[p];
        // The atom's marks are spent here: the split below sets them anew.
        const std::uint8_t mark = marks[i];
        marks[i] = 0;
        if constexpr (Entries::kKeepsEntries) {
          if ((mark & kStale) == 0) continue;
          make_packed_entry(rows, entries, i, with_head);
        } else {
          make_list_entry(rows, entries, i, with_head);
        }
      }
    }
    if (!split_stretches(rows, entries)) return true;
  }
  return rows.ties.empty();
}

}  // namespace

namespace {

// Whether the invariants (each at most the signed 32-bit maximum) give
// exactly the classes of `settled_ranks` (dense ranks), in the same order:
// one invariant per rank, rising with the rank. `scratch` is any row.
bool invariants_keep_settled_classes(std::span<const std::uint64_t> invariants,
                                     std::span<const std::uint32_t> settled_ranks,
                                     std::vector<std::uint32_t>& scratch) {
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = settled_ranks.size();
  scratch.assign(n, kUnseen);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t rank = settled_ranks[i];
    if (rank >= n) return false;
    const auto invariant = static_cast<std::uint32_t>(invariants[i]);
    if (scratch[rank] == kUnseen) {
      scratch[rank] = invariant;
    } else if (scratch[rank] != invariant) {
      return false;
    }
  }
  std::size_t ranks = 0;
  while (ranks < n && scratch[ranks] != kUnseen) ++ranks;
  for (std::size_t r = ranks; r < n; ++r) {
    if (scratch[r] != kUnseen) return false;
  }
  for (std::size_t r = 1; r < ranks; ++r) {
    if (scratch[r] <= scratch[r - 1]) return false;
  }
  return true;
}

// Refines on class cells rows set up as for refine_passes, giving dense
// ranks (in the room of `reuse` when the caller hands one). Kept out of
// line: the passes of drug-sized molecules stay as they were compiled.
[[gnu::noinline]] std::vector<std::uint32_t> class_list_ranks(RefineRows& rows, bool from_settled,
                                                              bool& settled,
                                                              std::vector<std::uint32_t>* reuse) {
  const std::size_t n = rows.start.size();
  const CipClassListRows class_rows{
      .order = rows.order,
      .start = rows.start,
      .slot_offsets = rows.slot_offsets,
      .slots = rows.slots,
      .hydrogens = rows.hydrogens,
      .head = rows.head,
      .cut = from_settled ? std::span<const std::uint8_t>(rows.split)
                          : std::span<const std::uint8_t>()};
  settled = refine_cip_class_lists(class_rows, n / 2 + 1);
  // Dense ranks: the number of class starts below each atom's.
  std::vector<std::uint32_t>& below = rows.class_of_rank;
  below.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) below[rows.start[i] + 1] = 1;
  for (std::size_t p = 1; p <= n; ++p) below[p] += below[p - 1];
  std::vector<std::uint32_t> ranks =
      reuse != nullptr ? std::move(*reuse) : std::vector<std::uint32_t>();
  ranks.resize(n);
  for (std::size_t i = 0; i < n; ++i) ranks[i] = below[rows.start[i]];
  return ranks;
}

// Writes each atom's hydrogen count to `hydrogens`: its stored hydrogens
// and, unless they are disabled on it, the low byte of its implicit count,
// none for a query atom without concrete rows, and never below zero. Gives
// every count's bits together. Kept out of line, where the walk keeps its
// rows in registers.
[[gnu::noinline]] std::uint32_t count_hydrogens(const model::TopologyBlock& topology,
                                                std::span<const std::int32_t> implicit_hydrogens,
                                                const QueryAtomFlags* query_atoms,
                                                std::int32_t* const hydrogens) {
  const std::size_t n = topology.atoms.size();
  const model::Atom* const atoms = topology.atoms.data();
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const model::Atom& atom = atoms[i];
    std::int32_t h = 0;
    if (query_atoms == nullptr || i >= query_atoms->concrete.size() || query_atoms->concrete[i]) {
      h = atom.body.explicit_hydrogens;
      const std::uint64_t id = atom.id.value;
      if (!atom.body.no_implicit && id < implicit_hydrogens.size()) {
        h += low_byte(implicit_hydrogens[id]);
      }
    }
    hydrogens[i] = std::max(h, 0);
    bits |= static_cast<std::uint32_t>(hydrogens[i]);
  }
  return bits;
}

// Writes each atom's dense rank, the number of classes below its own, to
// `ranks`, from the `n` atoms of `order` (every atom once, atoms of one
// class side by side, classes in rising order) and their class starts.
// Kept out of line, where the walk keeps its rows in registers.
[[gnu::noinline]] void write_dense_ranks(const std::uint64_t* order, const std::uint32_t* start,
                                         std::size_t n, std::uint32_t* ranks) {
  std::uint32_t rank = 0;
  for (std::size_t p = 0; p < n; ++p) {
    if (p > 0 && start[order[p]] != start[order[p - 1]]) ++rank;
    ranks[order[p]] = rank;
  }
}

// Refines as refine_cip_ranks does. With `settled_ranks` (one per atom, the
// ranks of a refinement that ended at classes no pass splits, on the same
// graph and hydrogens) the invariants must only cut those classes, each part
// in the order of its invariants; the first pass then looks only next to
// the cut classes. Sets `settled` to whether these passes, too, ended so.
// `element_classes` says the invariants are the element invariants of
// compute_ranks on atomic numbers below 128: in range by construction, and
// atoms of one invariant share their atomic number.
std::expected<std::vector<std::uint32_t>, CipRankError> refine_ranks(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::span<const std::uint64_t> invariants, bool seeded, const QueryAtomFlags* query_atoms,
    CipEntryForm form, std::span<const std::uint32_t> settled_ranks, bool& settled,
    bool element_classes = false, std::vector<std::uint32_t>* reuse = nullptr) {
  settled = false;
  const std::size_t n = topology.atoms.size();
  if (invariants.size() != n)
    return std::unexpected(CipRankError::InvariantCount{invariants.size(), n});
  if (n == 0) {
    settled = true;
    return std::vector<std::uint32_t>{};
  }

  for (std::size_t i = 0; i < n && !element_classes; ++i) {
    if (invariants[i] > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(CipRankError::InvariantOutOfRange{
          model::AtomId(i), static_cast<std::int64_t>(invariants[i])});
    }
  }
  const ThreadRows<RefineRows> lease;
  RefineRows& rows = *lease;

  if (seeded && settled_ranks.size() == n && invariants_keep_settled_classes(
                                                 invariants, settled_ranks, rows.class_of_rank)) {
    // Nothing to refine: the classes are the settled ones, in their order.
    settled = true;
    return std::vector<std::uint32_t>(settled_ranks.begin(), settled_ranks.end());
  }

  // The first classes: atoms of equal invariant, classes by invariant. The
  // invariants fit 31 bits, so invariant and atom sort as one number.
  std::vector<std::uint64_t>& order = rows.order;
  order.resize(n);
  rows.start.resize(n);
  rows.ties.clear();
  if (!order_by_few_invariants(invariants, rows.first_class, order, rows.start, rows.ties)) {
    for (std::size_t i = 0; i < n; ++i) order[i] = (invariants[i] << 32) | i;
    std::sort(order.begin(), order.end());
    std::size_t run_start = 0;
    std::uint64_t run_invariant = order[0] >> 32;
    for (std::size_t p = 0; p < n; ++p) {
      const std::uint64_t atom = order[p] & 0xffffffffU;
      if ((order[p] >> 32) != run_invariant) {
        if (p - 1 > run_start) rows.ties.push_back({run_start, p - 1});
        run_start = p;
        run_invariant = order[p] >> 32;
      }
      rows.start[atom] = static_cast<std::uint32_t>(run_start);
      order[p] = atom;
    }
    if (n - 1 > run_start) rows.ties.push_back({run_start, n - 1});
  }

  // Each atom's hydrogen count, in a walk of its own: the slot walk below
  // then keeps its running values in registers.
  rows.hydrogens.resize(n);
  std::int32_t* const hydrogens = rows.hydrogens.data();
  // Every hydrogen count's bits together: below 256 when each count is.
  const std::uint32_t hydrogen_bits =
      count_hydrogens(topology, implicit_hydrogens, query_atoms, hydrogens);

  // The slots of the neighbours by weighed bonds in one table, row i in
  // adjacency order.
  rows.slot_offsets.resize(n + 1);
  rows.slot_offsets[0] = 0;
  // Rows are read straight from the offsets when there is one per atom.
  const model::Adjacency& adjacency = topology.adjacency;
  const bool whole = adjacency.offsets.size() == n + 1 &&
                     adjacency.offsets[n] <= adjacency.entries.size();
  // The table is sized once and written through a cursor.
  std::size_t slot_count = whole ? adjacency.offsets[n] : 0;
  if (!whole) {
    for (std::size_t i = 0; i < n; ++i) {
      slot_count += model::adjacency_neighbors(adjacency, i).size();
    }
  }
  rows.slots.resize(slot_count);
  Slot* const slots_begin = rows.slots.data();
  Slot* slot_out = slots_begin;
  // The rows are read through locals: a slot holds a byte, and a byte store
  // may alias anything, so rows read through their owners would be loaded
  // again after every slot.
  const model::Bond* const bonds = topology.bonds.data();
  const std::uint64_t* const offsets = adjacency.offsets.data();
  const model::AdjacencyEntry* const neighbors = adjacency.entries.data();
  std::uint32_t* const slot_offsets = rows.slot_offsets.data();
  const auto row_of = [&](std::size_t i) {
    return whole ? std::span<const model::AdjacencyEntry>(neighbors + offsets[i],
                                                          offsets[i + 1] - offsets[i])
                 : model::adjacency_neighbors(adjacency, i);
  };
  // The most words an entry's tail can take: a run per weighed neighbour
  // and one for the hydrogens.
  std::size_t max_tail_words = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Slot* const row_slots = slot_out;
    for (const model::AdjacencyEntry& entry : row_of(i)) {
      const model::Bond& bond = bonds[entry.bond.index()];
      // Single and aromatic bonds, nearly all of a drug's, are weighed
      // without the table's indirect jump.
      const std::uint8_t weight = bond.order == BondOrder::Single     ? std::uint8_t{2}
                                  : bond.order == BondOrder::Aromatic ? std::uint8_t{3}
                                      : bond_weight(topology, bond, entry.neighbor.value);
      if (weight == kNoWeight) {
        return std::unexpected(CipRankError::UnsupportedBondOrder{bond.id, bond.order});
      }
      // A neighbour by a bond of no weight adds nothing to the entry, and
      // its class moving leaves the entry as it was: it gets no slot.
      if (weight == 0) continue;
      *slot_out++ = {weight, static_cast<std::uint32_t>(entry.neighbor.value)};
    }
    const auto slots_made = static_cast<std::size_t>(slot_out - row_slots);
    max_tail_words = std::max(max_tail_words, (hydrogens[i] > 0 ? 1 : 0) + slots_made);
    slot_offsets[i + 1] = static_cast<std::uint32_t>(slot_out - slots_begin);
  }
  // The largest row, weighed or not, asked only where the packed form
  // needs it.
  const auto max_degree = [&] {
    std::size_t most = 0;
    for (std::size_t i = 0; i < n; ++i) most = std::max(most, row_of(i).size());
    return most;
  };

  // Unseeded entries begin with the atomic number. Entries are compared
  // only within a class, so the head matters only when a first class mixes
  // elements (the invariants need not tell them apart); seeded entries have
  // none, the invariant being the first class.
  bool with_head = false;
  if (!seeded && !element_classes) {
    for (const TieStretch& tie : rows.ties) {
      const std::uint8_t z = topology.atoms[order[tie.first]].atomic_number;
      for (std::size_t p = tie.first + 1; p <= tie.last && !with_head; ++p) {
        with_head = topology.atoms[order[p]].atomic_number != z;
      }
    }
  }
  rows.head.resize(with_head ? n : 0);
  if (with_head) {
    for (std::size_t i = 0; i < n; ++i) {
      rows.head[i] = static_cast<std::int32_t>(topology.atoms[i].atomic_number);
    }
  }

  bool from_settled = false;
  if (!rows.ties.empty()) {
    // The marks of cut classes are read only from settled ranks.
    if (seeded && settled_ranks.size() == n) {
      rows.split.assign(n, 0);
      // Each first class must lie in one settled class; the settled classes
      // split among several first classes are marked.
      constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
      std::vector<std::uint32_t>& rank_of_class = rows.rank_of_class;
      std::vector<std::uint32_t>& class_of_rank = rows.class_of_rank;
      std::vector<std::uint8_t>& cut = rows.active;
      rank_of_class.assign(n, kUnseen);
      class_of_rank.assign(n, kUnseen);
      cut.assign(n, 0);
      from_settled = true;
      for (std::size_t i = 0; i < n && from_settled; ++i) {
        const std::uint32_t rank = settled_ranks[i];
        const std::uint32_t begins = rows.start[i];
        if (rank >= n || (rank_of_class[begins] != kUnseen && rank_of_class[begins] != rank)) {
          from_settled = false;
          break;
        }
        rank_of_class[begins] = rank;
        if (class_of_rank[rank] == kUnseen) {
          class_of_rank[rank] = begins;
        } else if (class_of_rank[rank] != begins) {
          cut[rank] = 1;
        }
      }
      if (from_settled) {
        for (std::size_t i = 0; i < n; ++i) rows.split[i] = cut[settled_ranks[i]];
      }
    }
  }

  // Packed entries need fewer than 65,535 atoms, which every molecule below
  // the class-cell size has.
  static_assert(kClassListAtoms < (1U << 16) - 1);
  const std::size_t max_words = max_tail_words + (with_head ? 1 : 0);
  const bool small = n < kClassListAtoms;
  const bool byte_values = n < 256 && hydrogen_bits < 256;
  if (form == CipEntryForm::PackedWhereFits && byte_values &&
      max_words <= SingleEntries::kWords) {
    settled = refine_passes(rows, rows.single, with_head, from_settled);
  } else if (form == CipEntryForm::PackedWhereFits && small &&
             max_words <= NarrowEntries::kWords) {
    settled = refine_passes(rows, rows.narrow, with_head, from_settled);
  } else if (form == CipEntryForm::PackedWhereFits && small && max_degree() <= kPackedDegree) {
    settled = refine_passes(rows, rows.packed, with_head, from_settled);
  } else if (form == CipEntryForm::Lists || (form == CipEntryForm::PackedWhereFits && small)) {
    settled = refine_passes(rows, rows.entries, with_head, from_settled);
  } else {
    return class_list_ranks(rows, from_settled, settled, reuse);
  }

  // Dense ranks: the number of classes below, in the room of `reuse` when
  // the caller hands one.
  std::vector<std::uint32_t> ranks =
      reuse != nullptr ? std::move(*reuse) : std::vector<std::uint32_t>();
  ranks.resize(n);
  write_dense_ranks(order.data(), rows.start.data(), n, ranks.data());
  return ranks;
}

}  // namespace

std::expected<std::vector<std::uint32_t>, CipRankError> refine_cip_ranks(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::span<const std::uint64_t> invariants, bool seeded, const QueryAtomFlags* query_atoms,
    CipEntryForm form) {
  bool settled = false;
  return refine_ranks(topology, implicit_hydrogens, invariants, seeded, query_atoms, form, {},
                      settled);
}

std::expected<std::vector<std::uint32_t>, CipRankError> refine_settled_cip_ranks(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::span<const std::uint64_t> invariants, const QueryAtomFlags* query_atoms,
    std::span<const std::uint32_t> settled_ranks, bool& settled, CipEntryForm form) {
  return refine_ranks(topology, implicit_hydrogens, invariants, true, query_atoms, form,
                      settled_ranks, settled);
}

namespace {

// The first invariants of a ranking, kept with the thread.
struct InvariantRows {
  std::vector<std::uint64_t> invariants;
  void release_large_rows() { release_if_large(invariants); }
};

// Writes the element invariants of compute_ranks to `out` (one per atom)
// and the atomic numbers' bits to `numbers_seen`. The same walk makes the
// one look of validate_cip_rank_inputs at every atom, giving whether the
// molecule passed it; only one that fails is checked there again, for the
// error. Kept out of line, and the isotopes' mass fields, which read the
// periodic table, are put in by a walk of their own: the walk over every
// atom calls nothing and keeps its rows in registers.
[[gnu::noinline]] bool make_element_invariants(const model::TopologyBlock& topology,
                                               const ValenceRows& valences, std::uint64_t* out,
                                               unsigned& numbers_seen) {
  const std::size_t n = topology.atoms.size();
  const model::Atom* const atoms = topology.atoms.data();
  // The invariant keeps the atomic number modulo 128: below that, atoms of
  // one invariant are of one element. An atom without an isotope has the
  // mass field 512.
  const auto plain_invariant = [](const model::Atom& atom) {
    std::uint64_t map_field = 0;
    if (atom.body.atom_map)
      map_field = (static_cast<std::uint64_t>(*atom.body.atom_map) + 1) % 1024;
    return (static_cast<std::uint64_t>(atom.atomic_number % 128) << 20) | (512U << 10) | map_field;
  };
  unsigned seen = 0;
  bool isotopes = false;
  const bool sized = valences.explicit_valence.size() == n &&
                     valences.implicit_hydrogens.size() == n &&
                     topology.adjacency.offsets.size() == n + 1;
  bool valid = sized;
  if (sized) {
    const std::int32_t* const implicit = valences.implicit_hydrogens.data();
    const std::uint64_t* const offsets = topology.adjacency.offsets.data();
    for (std::size_t i = 0; i < n; ++i) {
      const model::Atom& atom = atoms[i];
      seen |= atom.atomic_number;
      isotopes |= atom.body.isotope.has_value();
      out[i] = plain_invariant(atom);
      const std::uint64_t id = atom.id.value;
      const bool hydrogens_known =
          atom.body.no_implicit || (id < n && low_byte(implicit[id]) >= 0);
      const bool map_in_range = !atom.body.atom_map || *atom.body.atom_map < 2147483648U;
      valid &= hydrogens_known & map_in_range &
               (offsets[i + 1] - offsets[i] <= max_cip_neighbors);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      seen |= atoms[i].atomic_number;
      isotopes |= atoms[i].body.isotope.has_value();
      out[i] = plain_invariant(atoms[i]);
    }
  }
  if (isotopes) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!atoms[i].body.isotope) continue;
      out[i] = (out[i] & ~(std::uint64_t{1023} << 10)) | (mass_field(atoms[i]) << 10);
    }
  }
  numbers_seen = seen;
  return valid;
}

std::expected<std::vector<std::uint32_t>, CipRankError> compute_ranks(
    const model::TopologyBlock& topology, const ValenceRows& valences,
    const QueryAtomFlags* query_atoms, bool& settled,
    std::vector<std::uint32_t>* reuse = nullptr) {
  const std::size_t n = topology.atoms.size();
  const ThreadRows<InvariantRows> lease;
  std::vector<std::uint64_t>& invariants = lease->invariants;
  invariants.resize(n);
  unsigned numbers_seen = 0;
  const bool valid = make_element_invariants(topology, valences, invariants.data(), numbers_seen);
  if (!valid) {
    if (auto checked = validate_cip_rank_inputs(topology, valences); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  return refine_ranks(topology, valences.implicit_hydrogens, invariants, false, query_atoms,
                      CipEntryForm::PackedWhereFits, {}, settled, numbers_seen < 128, reuse);
}

}  // namespace

std::expected<std::vector<std::uint32_t>, CipRankError> compute_cip_ranks(
    const model::TopologyBlock& topology, const ValenceRows& valences,
    const QueryAtomFlags* query_atoms) {
  bool settled = false;
  return compute_ranks(topology, valences, query_atoms, settled);
}

std::expected<std::vector<std::uint32_t>, errors::StereoError> set_cip_rank_properties(
    model::TopologyBlock& topology, const ValenceRows& valences,
    const QueryAtomFlags* query_atoms) {
  auto set = set_settled_cip_rank_properties(topology, valences, query_atoms);
  if (!set) return std::unexpected(std::move(set.error()));
  return std::move(set->ranks);
}

std::expected<SettledCipRanks, errors::StereoError> set_settled_cip_rank_properties(
    model::TopologyBlock& topology, const ValenceRows& valences, const QueryAtomFlags* query_atoms,
    std::vector<std::uint32_t>* reuse) {
  bool settled = false;
  auto ranks = compute_ranks(topology, valences, query_atoms, settled, reuse);
  if (!ranks) return std::unexpected(errors::StereoError::CipRank{std::move(ranks.error())});
  if (auto stored = store_cip_rank_properties(topology, *ranks); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  return SettledCipRanks{std::move(*ranks), settled};
}

std::expected<void, errors::StereoError> store_cip_rank_properties(
    model::TopologyBlock& topology, std::span<const std::uint32_t> ranks) {
  const std::size_t count = std::min(ranks.size(), topology.atoms.size());
  // The table is looked up once for the whole molecule when it reaches the
  // top rank, else per atom.
  // The rows are read through locals: a store taking a shared block is a
  // pointer store, which may alias the rows' owners.
  const std::uint32_t* const rank_of = ranks.data();
  model::Atom* const atoms = topology.atoms.data();
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count; ++i) top = std::max(top, rank_of[i]);
  const model::PropertyStore* table = count > 0 ? shared_rank_stores(top) : nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    model::PropertyStore& props = atoms[i].body.props;
    // A store holding a rank alone (from an earlier perception) ends as
    // the new rank's shared store too: the list already names the key.
    if (props.empty() || only_empty_computed_list(props) || only_rank(props)) {
      const std::uint32_t rank = rank_of[i];
      if (const model::PropertyStore* shared =
              table != nullptr ? table + rank : shared_rank_store(rank)) {
        props = *shared;
        continue;
      }
    }
    if (auto set = set_computed_atom_property(props, cip_rank_key,
                                              model::PropertyValue::uint32(rank_of[i]));
        !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return {};
}

}  // namespace tarvex::core
