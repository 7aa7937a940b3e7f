#include "smiles/traversal.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "core/values/property_numeric.hpp"
#include "model/property_value.hpp"

namespace tarvex::smiles {
namespace {

constexpr std::string_view ring_closure_key = "_TraversalRingClosureBond";
constexpr std::string_view bond_index_order_key = "_TraversalBondIndexOrder";

// Out of line and cold: the walks test their indices inline, and the error
// value is only built for broken rows.
[[gnu::noinline, gnu::cold]] WriterError index_error(std::string_view array, std::size_t index,
                                                      std::size_t size) {
  return traversal_state_index_error(array, index, size);
}

// Inlined, so that a passing check costs one comparison.
template <class T>
[[gnu::always_inline]] inline std::expected<void, WriterError> check_index(
    std::string_view array, std::size_t index, const std::vector<T>& values) {
  if (index < values.size()) [[likely]] return {};
  return std::unexpected(index_error(array, index, values.size()));
}

template <class T>
[[gnu::always_inline]] inline std::expected<void, WriterError> check_index(
    std::string_view array, std::size_t index, std::span<const T> values) {
  if (index < values.size()) [[likely]] return {};
  return std::unexpected(index_error(array, index, values.size()));
}

// Hash of a caller-given bond symbol, so that equal symbols weigh equally.
std::uint32_t symbol_hash(const std::string& symbol) {
  std::uint32_t hash = 0;
  for (const char c : symbol) {
    const auto byte = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
    hash ^= byte + 0x9E3779B9U + (hash << 6) + (hash >> 2);
  }
  return hash;
}

std::expected<std::uint32_t, WriterError> bond_weight(const TraversalInputs& inputs,
                                                      std::size_t bond) {
  if (inputs.bond_symbols != nullptr) {
    const auto symbol = bond_symbol_at(*inputs.bond_symbols, bond);
    if (!symbol) return std::unexpected(symbol.error());
    return symbol_hash(**symbol) % 5000U;
  }
  // A bond of the rows is read in place; only one beyond them goes through
  // the checked lookup for its error.
  const std::vector<model::Bond>& bonds = inputs.topology->bonds;
  if (bond < bonds.size()) return 32U - static_cast<std::uint32_t>(model::code(bonds[bond].order));
  const auto row = bond_row_at(*inputs.topology, bond);
  if (!row) return std::unexpected(row.error());
  return 32U - static_cast<std::uint32_t>(model::code((*row)->order));
}

enum class KeyRule { RingClosurePass, StackPass };

// The working lists of the two walks, kept per thread so that a walk
// allocates nothing once the thread has written a molecule of the size.
// Frames are last in, first out, so each frame's candidates are one range
// at the top of the open frames' candidates while the frame is open.
struct ClosureFrame {
  std::size_t atom;
  // This frame's candidates: candidates[begin, end), read from `position`.
  std::size_t begin;
  std::size_t end;
  std::size_t position;
};

struct StackFrame {
  std::size_t atom;
  // This frame's candidates: candidates[begin, end), read from `position`.
  std::size_t begin;
  std::size_t end;
  std::size_t position;
  // The candidate position whose branch is being written, until it closes.
  std::optional<std::size_t> open_child;
  // Whether the atom's bond order is written (it has a chiral tag).
  bool records_order;
};

struct WalkScratch {
  std::vector<TraversalCandidate> candidates;
  std::vector<std::size_t> partners;
  std::vector<std::size_t> freed;
  std::vector<ClosureFrame> closure_frames;
  std::vector<StackFrame> stack_frames;
};

// Not inlined: the walks then hold the thread's lists through one plain
// reference instead of looking the thread's storage up at every use.
[[gnu::noinline]] WalkScratch& walk_scratch() {
  thread_local WalkScratch scratch;
  return scratch;
}

// Lists that grew past this many entries for a very large molecule are given
// back when the walk ends, so that a thread does not hold them for good.
constexpr std::size_t kKeptEntries = std::size_t{1} << 16;

template <class... Lists>
struct TrimOnExit {
  std::tuple<Lists&...> lists;
  explicit TrimOnExit(Lists&... held) : lists(held...) {}
  ~TrimOnExit() {
    std::apply([](auto&... list) { (trim(list), ...); }, lists);
  }
  template <class List>
  static void trim(List& list) {
    if (list.capacity() > kKeptEntries) {
      list.clear();
      list.shrink_to_fit();
    }
  }
};

// The inputs the candidate collection reads, taken into one record once per
// walk: read through `inputs` at every atom, each would be loaded again (and
// its length recomputed) for every atom the walk enters. None of them
// changes during a walk (the colours change in value, not in place).
struct CandidateSource {
  explicit CandidateSource(const TraversalInputs& inputs)
      : inputs(inputs),
        offsets(inputs.topology->adjacency.offsets.data()),
        offset_count(inputs.topology->adjacency.offsets.size()),
        entries(inputs.topology->adjacency.entries.data()),
        in_play(inputs.bonds_in_play),
        colors(inputs.colors->data()),
        color_count(inputs.colors->size()),
        ranks(inputs.ranks),
        ring_info(inputs.ring_info),
        bonds(inputs.topology->bonds.data()),
        bond_count(inputs.topology->bonds.size()),
        weigh_rows(inputs.bond_symbols == nullptr),
        random_state(inputs.random_state) {}

  // The atom's adjacency row, as model::adjacency_neighbors gives it (empty
  // for an atom without a row), read from the rows taken here.
  [[gnu::always_inline]] std::span<const model::AdjacencyEntry> neighbors(std::size_t atom) const {
    if (offset_count == 0 || atom >= offset_count - 1) return {};
    return {entries + offsets[atom], static_cast<std::size_t>(offsets[atom + 1] - offsets[atom])};
  }

  const TraversalInputs& inputs;
  const std::uint64_t* offsets;
  std::size_t offset_count;
  const model::AdjacencyEntry* entries;
  const std::vector<std::uint8_t>* in_play;
  const std::uint8_t* colors;
  std::size_t color_count;
  std::span<const std::int32_t> ranks;
  std::span<const std::uint8_t> ring_info;
  const model::Bond* bonds;
  std::size_t bond_count;
  bool weigh_rows;
  std::uint32_t* random_state;
};

// Writes the candidates of `atom` in adjacency order with their keys to
// rows[first, end) and sorts them; returns `end`. `skip` tells which further
// neighbours are no candidates. The rows grow here only when the open
// frames' candidates outgrow them, so that each candidate is a store rather
// than a push.
template <KeyRule rule, class Skip>
[[gnu::always_inline]] inline std::expected<std::size_t, WriterError> collect_candidates(
    const CandidateSource& source, std::size_t atom, std::optional<std::size_t> incoming_bond,
    Skip skip, std::vector<TraversalCandidate>& rows, std::size_t first) {
  const std::span<const model::AdjacencyEntry> row = source.neighbors(atom);
  if (row.size() > rows.size() - first) [[unlikely]] rows.resize(first + row.size());
  TraversalCandidate* const out = rows.data() + first;
  std::size_t count = 0;
  // Read in place from the record: copies made here for every atom would
  // only be stored to the stack again.
  const std::vector<std::uint8_t>* const in_play = source.in_play;
  const std::uint8_t* const colors = source.colors;
  const std::size_t color_count = source.color_count;
  const std::span<const std::int32_t>& ranks = source.ranks;
  const std::span<const std::uint8_t>& ring_info = source.ring_info;
  const model::Bond* const bonds = source.bonds;
  const std::size_t bond_count = source.bond_count;
  const bool weigh_rows = source.weigh_rows;
  std::uint32_t* const random_state = source.random_state;
  const bool has_incoming = incoming_bond.has_value();
  const std::size_t incoming = incoming_bond.value_or(0);
  for (const auto& entry : row) {
    const std::size_t neighbor = entry.neighbor.index();
    const std::size_t bond = entry.bond.index();
    // The index checks are plain comparisons; an error value is only built
    // for broken rows, which no valid molecule has.
    if (in_play != nullptr) {
      if (bond >= in_play->size()) {
        return std::unexpected(index_error("bondsInPlay", bond, in_play->size()));
      }
      if ((*in_play)[bond] != 1) continue;
    }
    if (has_incoming && incoming == bond) continue;
    if (neighbor >= color_count) {
      return std::unexpected(index_error("colors", neighbor, color_count));
    }
    if (skip(neighbor)) continue;
    std::int64_t key = 0;
    if (random_state != nullptr) {
      key = advance_random_state(*random_state);
    } else {
      if (neighbor >= ranks.size()) {
        return std::unexpected(index_error("ranks", neighbor, ranks.size()));
      }
      if (bond >= ring_info.size()) {
        return std::unexpected(index_error("ringInfo", bond, ring_info.size()));
      }
      std::uint32_t weight = 0;
      if (weigh_rows && bond < bond_count) {
        weight = 32U - static_cast<std::uint32_t>(model::code(bonds[bond].order));
      } else {
        const auto weighed = bond_weight(source.inputs, bond);
        if (!weighed) return std::unexpected(weighed.error());
        weight = *weighed;
      }
      auto value = static_cast<std::uint32_t>(ranks[neighbor]);
      if (rule == KeyRule::RingClosurePass && colors[neighbor] == 1) {
        value = value - 825000000U + weight * 5000U;
      } else if (ring_info[bond] == 1) {
        value = value + weight * 25000000U;
      }
      key = static_cast<std::int32_t>(value);
    }
    out[count++] = {key, neighbor, bond};
  }
  // Most atoms leave one candidate or none, already in order.
  if (count > 1) sort_traversal_candidates(std::span<TraversalCandidate>(out, count));
  return first + count;
}

// Appends to the traversal stack through room made ahead, so that each push
// of the walk is a store rather than a call: a component writes at most its
// atoms plus three elements a bond (a ring closure's bond and both of its
// numbers, or a branch's bond and both marks). The stack is cut back to the
// elements written when the writer goes, on every return of the walk.
class StackWriter {
 public:
  StackWriter(TraversalStack& stack, std::size_t room)
      : stack_(stack), used_(stack.size()) {
    stack_.resize(used_ + room);
    take_room();
  }
  StackWriter(const StackWriter&) = delete;
  StackWriter& operator=(const StackWriter&) = delete;
  ~StackWriter() { stack_.resize(used_); }

  [[gnu::always_inline]] void push(StackElementKind kind, std::uint32_t number, std::size_t index,
                                   std::size_t from_atom) {
    if (used_ == end_) [[unlikely]] grow();
    StackElement& element = data_[used_++];
    element.kind = kind;
    element.number = number;
    element.index = index;
    element.from_atom = from_atom;
  }

 private:
  // Only rows that break the bound above (none a valid molecule has) get here.
  [[gnu::noinline, gnu::cold]] void grow() {
    stack_.resize(2 * stack_.size() + 16);
    take_room();
  }
  // The stack's place and length, held here: a push then stores through a
  // plain pointer instead of reading the vector's bounds after every store.
  void take_room() {
    data_ = stack_.data();
    end_ = stack_.size();
  }

  TraversalStack& stack_;
  std::size_t used_;
  StackElement* data_ = nullptr;
  std::size_t end_ = 0;
};

// The error of an atom beyond one of the stack pass's per-atom rows, in the
// order the rows are read: the atoms and colours, the bond orders, the
// ring closures.
[[gnu::noinline, gnu::cold]] WriterError stack_atom_error(std::size_t at, std::size_t atom_count,
                                                          std::size_t color_count, std::size_t order_rows,
                                                          std::size_t closure_rows) {
  if (at >= atom_count || at >= color_count) return traversal_state_index_error("atom", at, atom_count);
  if (at >= order_rows) return index_error("atomTraversalBondOrder", at, order_rows);
  return index_error("atomRingClosures", at, closure_rows);
}

std::size_t other_end(const model::Bond& bond, std::size_t atom) {
  return bond.begin.index() == atom ? bond.end.index() : bond.begin.index();
}

}  // namespace

std::uint32_t advance_random_state(std::uint32_t& state) {
  state = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * 48271U) % 2147483647U);
  return state;
}

void sort_traversal_candidates(std::vector<TraversalCandidate>& candidates) {
  sort_traversal_candidates(std::span<TraversalCandidate>(candidates));
}

void sort_traversal_candidates(std::span<TraversalCandidate> candidates) {
  // An atom has a handful of neighbours: insertion sort, which keeps equal
  // keys in their order as a stable sort does, without a merge buffer.
  if (candidates.size() > 16) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TraversalCandidate& a, const TraversalCandidate& b) { return a.key < b.key; });
    return;
  }
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const TraversalCandidate moving = candidates[i];
    std::size_t j = i;
    while (j > 0 && moving.key < candidates[j - 1].key) {
      candidates[j] = candidates[j - 1];
      --j;
    }
    candidates[j] = moving;
  }
}

std::expected<const std::string*, WriterError> bond_symbol_at(
    const std::vector<std::string>& symbols, std::size_t bond) {
  if (bond >= symbols.size()) {
    return std::unexpected(traversal_state_index_error("bondSymbols", bond, symbols.size()));
  }
  return &symbols[bond];
}

// Depth-first with an explicit frame stack, so that a long chain cannot
// exhaust the call stack. Each atom is entered at one place in the loop,
// which then finds the next atom to enter past the frames it finishes.
std::expected<void, WriterError> find_ring_closure_bonds(const TraversalInputs& inputs,
                                                         std::size_t atom,
                                                         std::optional<std::size_t> incoming_bond) {
  // Through a plain pointer: the row keeps its place through the walk, and
  // stores to the other rows then do not make the walk read it again.
  std::vector<std::uint8_t>& color_row = *inputs.colors;
  std::uint8_t* const colors = color_row.data();
  auto& closures = *inputs.atom_ring_closures;
  WalkScratch& scratch = walk_scratch();
  // Grown by the walk as its open frames need (collect_candidates): sized
  // for the whole molecule ahead, the rows would be zeroed again for every
  // component of a molecule too large for the thread to keep them.
  std::vector<TraversalCandidate>& candidates = scratch.candidates;
  std::vector<ClosureFrame>& frames = scratch.closure_frames;
  frames.clear();
  const TrimOnExit trim(frames, candidates);
  const CandidateSource source(inputs);
  std::size_t at = atom;
  std::optional<std::size_t> incoming = incoming_bond;
  // The end of the open frames' candidates.
  std::size_t top = 0;
  const std::size_t atom_count = inputs.topology->atoms.size();
  const std::size_t atom_bound = std::min(atom_count, color_row.size());
  for (;;) {
    if (at >= atom_bound) [[unlikely]] {
      return std::unexpected(traversal_state_index_error("atom", at, atom_count));
    }
    colors[at] = 1;
    const auto end = collect_candidates<KeyRule::RingClosurePass>(
        source, at, incoming, [](std::size_t) { return false; }, candidates, top);
    if (!end) return std::unexpected(end.error());
    frames.push_back({at, top, *end, top});
    top = *end;
    bool descend = false;
    while (!descend && !frames.empty()) {
      auto& frame = frames.back();
      if (frame.position == frame.end) {
        colors[frame.atom] = 2;
        top = frame.begin;
        frames.pop_back();
        continue;
      }
      const TraversalCandidate candidate = candidates[frame.position++];
      const std::size_t current = frame.atom;
      const std::uint8_t color = colors[candidate.neighbor];
      if (color == 0) {
        at = candidate.neighbor;
        incoming = candidate.bond;
        descend = true;
      } else if (color == 1) {
        if (auto ok = check_index("atomRingClosures", std::max(candidate.neighbor, current), closures); !ok) {
          return ok;
        }
        closures[candidate.neighbor].push_back(candidate.bond);
        closures[current].push_back(candidate.bond);
      }
    }
    if (!descend) return {};
  }
}

// The same walk as find_ring_closure_bonds. Only an atom with a chiral tag
// has its bond order written, since the stack stereo step reads no other.
std::expected<void, WriterError> build_traversal_stack(const TraversalInputs& inputs,
                                                       const StackPassState& state,
                                                       std::size_t atom,
                                                       std::optional<std::size_t> incoming_bond) {
  const model::TopologyBlock& topology = *inputs.topology;
  model::TopologyBlock* const marked = inputs.marked_rows;
  // Through a plain pointer: the row keeps its place through the walk, and
  // stores to the other rows then do not make the walk read it again.
  std::vector<std::uint8_t>& color_row = *inputs.colors;
  std::uint8_t* const colors = color_row.data();
  auto& closures = *inputs.atom_ring_closures;
  auto& ring_ids = *state.ring_ids;
  RingNumberPool& ring_numbers = *state.ring_numbers;
  StackWriter stack(*state.stack, topology.atoms.size() + 3 * topology.bonds.size());
  auto& bond_orders = *state.atom_traversal_bond_order;
  WalkScratch& scratch = walk_scratch();
  // Grown by the walk, as in find_ring_closure_bonds.
  std::vector<TraversalCandidate>& candidates = scratch.candidates;
  // The far ends of the atom's ring-closure bonds, which are no candidates.
  std::vector<std::size_t>& partners = scratch.partners;
  std::vector<std::size_t>& freed_slots = scratch.freed;
  std::vector<StackFrame>& frames = scratch.stack_frames;
  frames.clear();
  const TrimOnExit trim(frames, candidates, partners, freed_slots);
  // A candidate that is its own atom has the colour of the path, so the
  // colour test covers it and the partners are all the further test needs.
  const auto skip = [&](std::size_t n) {
    return colors[n] != 0 ||
           (!partners.empty() && std::find(partners.begin(), partners.end(), n) != partners.end());
  };

  const CandidateSource source(inputs);
  std::size_t at = atom;
  std::optional<std::size_t> incoming = incoming_bond;
  // The end of the open frames' candidates.
  std::size_t top = 0;
  // Every per-atom row keeps its length through the walk, so one bound
  // covers them all; the error names the first row the atom misses.
  const std::size_t atom_bound =
      std::min({topology.atoms.size(), color_row.size(), bond_orders.size(), closures.size()});
  for (;;) {
    if (at >= atom_bound) [[unlikely]] {
      return std::unexpected(stack_atom_error(at, topology.atoms.size(), color_row.size(), bond_orders.size(),
                                              closures.size()));
    }
    stack.push(StackElementKind::Atom, 0, at, 0);
    colors[at] = 1;
    const bool records_order = topology.atoms[at].body.chiral_tag != model::ChiralTag::Unspecified;
    std::vector<std::size_t>& bond_order = bond_orders[at];
    if (records_order) {
      bond_order.clear();
      if (incoming) bond_order.push_back(*incoming);
    }
    partners.clear();
    freed_slots.clear();
    for (const std::size_t bond : closures[at]) {
      if (records_order) bond_order.push_back(bond);
      auto row = bond_row_at(topology, bond);
      if (!row) return std::unexpected(row.error());
      const model::Bond& bond_row = topology.bonds[bond];
      if (bond_row.begin.index() != at && bond_row.end.index() != at) {
        return std::unexpected(model_error("bond " + std::to_string(bond_row.id.value) +
                                           " is not incident to atom " + std::to_string(at)));
      }
      partners.push_back(other_end(bond_row, at));
      if (auto ok = check_index("ringIds", bond, ring_ids); !ok) return ok;
      // The second end of a ring closure: the number its first end opened.
      std::optional<std::uint32_t> opened;
      if (marked == nullptr) {
        if (ring_ids[bond].present) opened = ring_ids[bond].number;
      } else if (const model::PropertyValue* stored = bond_row.properties.get(ring_closure_key)) {
        const auto number = core::property_value_as_u32(*stored);
        if (!number) return std::unexpected(writer_numeric_error(number.error()));
        opened = *number;
      }
      if (opened) {
        stack.push(StackElementKind::Bond, 0, bond, at);
        stack.push(StackElementKind::Ring, *opened, 0, 0);
        ring_ids[bond] = {true, *opened};
        freed_slots.push_back(*opened);
      } else {
        const std::optional<std::uint32_t> taken = ring_numbers.take();
        if (!taken) return std::unexpected(too_many_open_rings_error());
        const std::uint32_t number = *taken;
        if (marked != nullptr) {
          if (auto ok = marked->bonds[bond].properties.insert(model::PropertyText(ring_closure_key),
                                                              model::PropertyValue::uint32(number));
              !ok) {
            return std::unexpected(bond_property_error(ok.error()));
          }
        }
        ring_ids[bond] = {true, number};
        if (auto ok = check_index("traversalRingClosureBonds", bond, *state.traversal_ring_closure_bonds); !ok) {
          return ok;
        }
        (*state.traversal_ring_closure_bonds)[bond] = 1;
        stack.push(StackElementKind::Ring, number, 0, 0);
      }
    }
    for (const std::size_t number : freed_slots) {
      if (number == 0 || number > ring_number_capacity) {
        return std::unexpected(traversal_state_index_error("cyclesAvailable", number - 1, ring_number_capacity));
      }
      ring_numbers.give_back(static_cast<std::uint32_t>(number));
    }
    const auto end = collect_candidates<KeyRule::StackPass>(source, at, incoming, skip, candidates, top);
    if (!end) return std::unexpected(end.error());
    frames.push_back({at, top, *end, top, std::nullopt, records_order});
    top = *end;

    bool descend = false;
    while (!frames.empty()) {
      auto& frame = frames.back();
      const std::size_t last = frame.end - frame.begin - 1;
      if (frame.open_child) {
        if (*frame.open_child != last) {
          stack.push(StackElementKind::BranchClose, static_cast<std::uint32_t>(*frame.open_child), 0, 0);
        }
        frame.open_child.reset();
      }
      while (frame.position < frame.end) {
        const std::size_t j = frame.position++ - frame.begin;
        const TraversalCandidate candidate = candidates[frame.begin + j];
        if (colors[candidate.neighbor] != 0) continue;
        if (marked != nullptr) {
          if (auto ok = model::remove_computed_property(marked->atoms[candidate.neighbor].body.props,
                                                        bond_index_order_key);
              !ok) {
            return std::unexpected(atom_property_error(ok.error()));
          }
        }
        if (frame.records_order) bond_orders[frame.atom].push_back(candidate.bond);
        if (j != last) stack.push(StackElementKind::BranchOpen, static_cast<std::uint32_t>(j), 0, 0);
        stack.push(StackElementKind::Bond, 0, candidate.bond, frame.atom);
        frame.open_child = j;
        at = candidate.neighbor;
        incoming = candidate.bond;
        descend = true;
        break;
      }
      if (descend) break;
      colors[frame.atom] = 2;
      top = frame.begin;
      frames.pop_back();
    }
    if (!descend) return {};
  }
}

}  // namespace tarvex::smiles
