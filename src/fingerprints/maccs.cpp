#include "fingerprints/maccs.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/graph/components.hpp"
#include "core/rings/ring_finding.hpp"
#include "fingerprints/fixed_patterns.hpp"
#include "fingerprints/search_support.hpp"
#include "ops/contract.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::embedded {
extern const std::string_view maccs_keys_tsv;
}  // namespace tarvex::embedded

namespace tarvex::fingerprints {

namespace {

// A pattern as the general search takes it and, when it can, its index in
// the fixed-pattern counter, which answers it the same way faster.
struct CountedPattern {
  search::CompiledQuery query;
  std::optional<std::size_t> fixed;
};

struct KeyPattern {
  std::uint32_t key;
  CountedPattern pattern;
  // For a one-atom pattern [$(A),$(B),...]: A, B, ... as plain patterns.
  // Asked whether it matches: some atom is the root of a match of some
  // alternative exactly when some alternative matches at all, and a plain
  // search stops at its first match where the recursive one collects the
  // roots of every match. Asked for a count: the atoms that root a match of
  // some alternative.
  std::vector<CountedPattern> alternatives;
};

struct MaccsPatterns {
  std::vector<KeyPattern> keys;
  // Per key number, its position in `keys` or -1.
  std::array<std::int32_t, 167> position;
  FixedPatternSet fixed;
};

// The keys answered through their alternatives. All are asked with a limit of
// 1 but key 118, asked with 2. The recursive pattern's own search collects
// roots from its first 1000 matches only, which hides no second root while
// no atom has more than 9 neighbours: a root of *~[CH2]~[CH2]~* or
// *1~[CH2]~[CH2]1 then has at most 9 * 8 * 8 matches.
constexpr std::uint32_t kAlternativeKeys[] = {90, 91, 116, 118, 128, 129, 147};

// "[$(A),$(B)]" -> {"A", "B"}; empty when the text is not of that form.
std::vector<std::string_view> recursive_alternatives(std::string_view smarts) {
  std::vector<std::string_view> out;
  if (!smarts.starts_with("[$(") || !smarts.ends_with(")]")) return {};
  std::string_view rest = smarts.substr(3, smarts.size() - 5);
  while (true) {
    const std::size_t cut = rest.find("),$(");
    out.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 4);
  }
  for (std::string_view part : out) {
    if (part.empty() || part.find('$') != std::string_view::npos) return {};
  }
  return out;
}

// The compiled pattern list, or the first failure, for the process's life.
const std::expected<MaccsPatterns, MaccsError>& maccs_patterns() {
  static const std::expected<MaccsPatterns, MaccsError> patterns =
      []() -> std::expected<MaccsPatterns, MaccsError> {
    MaccsPatterns out;
    out.position.fill(-1);
    const auto compile = [&](std::string_view smarts) -> std::expected<CountedPattern, MaccsError> {
      auto parsed = smarts::parse_smarts_query(smarts);
      if (!parsed) return std::unexpected(MaccsError::Smarts{std::move(parsed.error())});
      if (auto supported = search::check_query_graph_supported(*parsed); !supported) {
        return std::unexpected(MaccsError::QueryCompile{supported.error().message()});
      }
      const std::optional<std::size_t> fixed = out.fixed.add(*parsed);
      return CountedPattern{search::compile_query_graph(std::move(*parsed)), fixed};
    };
    std::string_view text = embedded::maccs_keys_tsv;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (line.empty() || line.front() == '#') continue;
      const std::size_t tab = line.find('\t');
      std::uint32_t key = 0;
      std::from_chars(line.data(), line.data() + tab, key);
      auto compiled = compile(line.substr(tab + 1));
      if (!compiled) return std::unexpected(std::move(compiled.error()));
      KeyPattern pattern{key, std::move(*compiled), {}};
      if (std::find(std::begin(kAlternativeKeys), std::end(kAlternativeKeys), key) !=
          std::end(kAlternativeKeys)) {
        for (std::string_view part : recursive_alternatives(line.substr(tab + 1))) {
          auto alternative = compile(part);
          if (!alternative) return std::unexpected(std::move(alternative.error()));
          pattern.alternatives.push_back(std::move(*alternative));
        }
      }
      if (key < out.position.size() && out.position[key] < 0) {
        out.position[key] = static_cast<std::int32_t>(out.keys.size());
      }
      out.keys.push_back(std::move(pattern));
    }
    return out;
  }();
  return patterns;
}

struct ElementKey {
  std::uint32_t key;
  std::uint8_t first;
  std::uint8_t last;
};

// Element ranges (inclusive) and the key each sets.
constexpr ElementKey kElementKeys[] = {
    {2, 104, 104}, {3, 32, 34},   {3, 50, 52},   {3, 82, 84},   {4, 89, 103},  {5, 21, 22},
    {5, 39, 40},   {5, 72, 72},   {6, 57, 71},   {7, 23, 25},   {7, 41, 43},   {7, 73, 75},
    {9, 26, 28},   {9, 44, 46},   {9, 76, 78},   {10, 4, 4},    {10, 12, 12},  {10, 20, 20},
    {10, 38, 38},  {10, 56, 56},  {10, 88, 88},  {12, 29, 30},  {12, 47, 48},  {12, 79, 80},
    {18, 5, 5},    {18, 13, 13},  {18, 31, 31},  {18, 49, 49},  {18, 81, 81},  {27, 53, 53},
    {29, 15, 15},  {35, 3, 3},    {35, 11, 11},  {35, 19, 19},  {35, 37, 37},  {35, 55, 55},
    {35, 87, 87},  {42, 9, 9},    {46, 35, 35},  {88, 16, 16},  {103, 17, 17}, {134, 9, 9},
    {134, 17, 17}, {134, 35, 35}, {134, 53, 53},
};

class KeyCounter {
 public:
  KeyCounter(const MaccsPatterns& patterns, const FingerprintMatchTarget& target)
      : patterns_(patterns), target_(target), fixed_(patterns.fixed, target.target, *target.prepared) {}

  std::expected<std::uint64_t, MaccsError> count(std::uint32_t key, std::uint64_t max_matches) {
    if (key >= patterns_.position.size() || patterns_.position[key] < 0) {
      return std::unexpected(MaccsError::MissingPattern{key});
    }
    const KeyPattern& pattern = patterns_.keys[static_cast<std::size_t>(patterns_.position[key])];
    if (max_matches == 1 && !pattern.alternatives.empty()) {
      for (const CountedPattern& alternative : pattern.alternatives) {
        auto found = count_pattern(alternative, 1);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found > 0) return 1;
      }
      return 0;
    }
    if (max_matches == 2 && !pattern.alternatives.empty() && fixed_.usable() && most_neighbours() <= 9 &&
        std::all_of(pattern.alternatives.begin(), pattern.alternatives.end(),
                    [](const CountedPattern& alternative) { return alternative.fixed.has_value(); })) {
      roots_.assign(target_.target.atom_count(), 0);
      for (const CountedPattern& alternative : pattern.alternatives) {
        if (auto added = fixed_.add_roots(*alternative.fixed, roots_); !added) {
          return std::unexpected(MaccsError::Match{std::move(added.error())});
        }
      }
      return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::count(roots_.begin(), roots_.end(), 1)), 2);
    }
    return count_pattern(pattern.pattern, max_matches);
  }

 private:
  std::uint64_t most_neighbours() const {
    const auto& offsets = target_.target.topology->adjacency.offsets;
    std::uint64_t most = 0;
    for (std::size_t a = 0; a + 1 < offsets.size(); ++a) most = std::max(most, offsets[a + 1] - offsets[a]);
    return most;
  }

  std::expected<std::uint64_t, MaccsError> count_pattern(const CountedPattern& pattern, std::uint64_t max_matches) {
    auto found = [&]() -> std::expected<std::uint64_t, search::SubstructError> {
      if (pattern.fixed && fixed_.usable()) return fixed_.count(*pattern.fixed, max_matches);
      search::SubstructMatchParams params;
      params.max_matches = max_matches;
      return search::count_compiled_matches(target_.target, pattern.query, params, *target_.prepared);
    }();
    if (!found) return std::unexpected(MaccsError::Match{std::move(found.error())});
    return *found;
  }

  const MaccsPatterns& patterns_;
  const FingerprintMatchTarget& target_;
  FixedPatternCounter fixed_;
  std::vector<char> roots_;
};

// Key 101 asks for an atom on a cycle of 8 to 14 ring bonds between ring
// atoms. Searched directly (each cycle from its lowest atom, depth-first over
// ring bonds, at most 14 deep) instead of matching its seven recursive
// alternatives at every atom, which gives the same answer.
bool has_ring_bond_cycle_of_8_to_14(const model::TopologyBlock& topology, const core::RingInfo& rings) {
  const std::size_t n = topology.atoms.size();
  const auto ring_bond = [&](std::uint64_t bond) {
    return bond < rings.bond_members.size() && !rings.bond_members[bond].empty();
  };
  std::vector<char> on_path(n, 0);
  struct Frame {
    std::uint64_t atom;
    std::size_t next;
  };
  std::vector<Frame> stack;
  for (std::uint64_t start = 0; start < n; ++start) {
    stack.clear();
    stack.push_back({start, 0});
    on_path[start] = 1;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto entries = model::adjacency_neighbors(topology.adjacency, top.atom);
      if (top.next >= entries.size()) {
        on_path[top.atom] = 0;
        stack.pop_back();
        continue;
      }
      const model::AdjacencyEntry entry = entries[top.next++];
      if (!ring_bond(entry.bond.value)) continue;
      const std::uint64_t next = entry.neighbor.value;
      const std::size_t length = stack.size();  // bonds once this step is taken
      if (next == start) {
        if (length >= 8 && length <= 14) {
          for (const Frame& f : stack) on_path[f.atom] = 0;
          return true;
        }
        continue;
      }
      if (next < start || on_path[next] || length >= 14) continue;
      on_path[next] = 1;
      stack.push_back({next, 0});
    }
  }
  return false;
}

// The small rings the ring keys ask about: simple cycles of 3 to 7 atoms
// over any bonds, whether one holds an atom that is neither carbon nor
// hydrogen, and the distinct atom sets of the six-membered ones. Each cycle
// is walked from its lowest atom (depth-first, at most seven deep), so the
// keys read from here answer exactly what their cycle patterns match.
struct SmallCycles {
  std::array<bool, 8> any{};
  std::array<bool, 8> hetero{};
  std::uint64_t six_membered_sets = 0;
};

// Per bond, whether it lies on no cycle (a bridge), by the lowpoint of a
// depth-first search; the bond a search step arrived by is skipped by index,
// so two bonds between the same atoms are both on a cycle.
std::vector<char> bridge_bonds(const model::TopologyBlock& topology) {
  const std::size_t n = topology.atoms.size();
  const std::size_t m = topology.bonds.size();
  std::vector<char> bridge(m, 0);
  // Discovery number + 1 (0: not reached) and lowpoint per atom.
  std::vector<std::uint64_t> order(n, 0);
  std::vector<std::uint64_t> low(n, 0);
  struct Frame {
    std::uint64_t atom;
    std::uint64_t via;
    std::size_t next;
    std::span<const model::AdjacencyEntry> entries;
  };
  const auto around = [&](std::uint64_t atom) { return model::adjacency_neighbors(topology.adjacency, atom); };
  std::vector<Frame> stack;
  std::uint64_t clock = 0;
  for (std::uint64_t root = 0; root < n; ++root) {
    if (order[root] != 0) continue;
    order[root] = low[root] = ++clock;
    stack.push_back({root, m, 0, around(root)});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.entries.size()) {
        const model::AdjacencyEntry entry = top.entries[top.next++];
        if (entry.bond.value == top.via) continue;
        const std::uint64_t next = entry.neighbor.value;
        if (order[next] == 0) {
          order[next] = low[next] = ++clock;
          stack.push_back({next, entry.bond.value, 0, around(next)});
        } else {
          low[top.atom] = std::min(low[top.atom], order[next]);
        }
        continue;
      }
      const Frame done = top;
      stack.pop_back();
      if (stack.empty()) continue;
      const std::uint64_t parent = stack.back().atom;
      low[parent] = std::min(low[parent], low[done.atom]);
      if (low[done.atom] > order[parent] && done.via < m) bridge[done.via] = 1;
    }
  }
  return bridge;
}

SmallCycles small_cycles(const model::TopologyBlock& topology) {
  SmallCycles out;
  const std::size_t n = topology.atoms.size();
  const auto hetero = [&](std::uint64_t a) {
    const std::uint8_t z = topology.atoms[a].atomic_number;
    return z != 6 && z != 1;
  };
  // A cycle never crosses a bridge: the walks keep to the other bonds, and
  // start only at atoms one of them reaches.
  const std::vector<char> bridge = bridge_bonds(topology);
  const auto on_cycle = [&](const model::AdjacencyEntry& entry) {
    return entry.bond.value >= bridge.size() || bridge[entry.bond.value] == 0;
  };
  std::vector<char> on_path(n, 0);
  std::vector<std::uint64_t> path;
  std::vector<std::array<std::uint64_t, 6>> six;
  struct Frame {
    std::uint64_t atom;
    std::size_t next;
    std::span<const model::AdjacencyEntry> entries;
  };
  std::vector<Frame> stack;
  for (std::uint64_t start = 0; start < n; ++start) {
    const auto around = model::adjacency_neighbors(topology.adjacency, start);
    if (std::none_of(around.begin(), around.end(), on_cycle)) continue;
    stack.assign(1, {start, 0, around});
    path.assign(1, start);
    on_path[start] = 1;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= top.entries.size()) {
        on_path[top.atom] = 0;
        stack.pop_back();
        path.pop_back();
        continue;
      }
      const model::AdjacencyEntry entry = top.entries[top.next++];
      if (!on_cycle(entry)) continue;
      const std::uint64_t next = entry.neighbor.value;
      const std::size_t atoms = path.size();
      if (next == start && atoms >= 3) {
        out.any[atoms] = true;
        if (std::any_of(path.begin(), path.end(), hetero)) out.hetero[atoms] = true;
        if (atoms == 6) {
          std::array<std::uint64_t, 6> set;
          std::copy(path.begin(), path.end(), set.begin());
          std::sort(set.begin(), set.end());
          six.push_back(set);
        }
        continue;
      }
      if (next <= start || on_path[next] || atoms >= 7) continue;
      on_path[next] = 1;
      path.push_back(next);
      stack.push_back({next, 0, model::adjacency_neighbors(topology.adjacency, next)});
    }
  }
  std::sort(six.begin(), six.end());
  out.six_membered_sets = static_cast<std::uint64_t>(std::unique(six.begin(), six.end()) - six.begin());
  return out;
}

}  // namespace

std::expected<Fingerprint, MaccsError> compute_maccs_raw_keys(const model::TopologyBlock& topology,
                                                              const core::RingInfo* ring_info,
                                                              const ops::ValenceCache* valences) {
  const auto& patterns = maccs_patterns();
  if (!patterns) return std::unexpected(patterns.error());
  Fingerprint raw = zero_fingerprint(167);
  if (topology.atoms.empty()) return raw;
  std::optional<core::RingInfo> own_rings;
  if (ring_info == nullptr || !ring_info->initialized) {
    core::RingInfo rings;
    core::init_ring_info(rings, core::RingFindType::NotSearched, topology.atoms.size(), topology.bonds.size());
    auto found = core::find_symmetrized_sssr(core::ring_graph_view(topology), rings, true, false);
    if (!found) return std::unexpected(MaccsError::Rings{std::move(found.error())});
    own_rings = std::move(rings);
    ring_info = &*own_rings;
  }
  std::optional<ops::ValenceCache> own_valences;
  if (valences == nullptr) {
    auto assigned = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!assigned) return std::unexpected(MaccsError::Valence{std::move(assigned.error())});
    own_valences.emplace();
    for (std::int32_t v : assigned->explicit_valence) own_valences->explicit_valence.push_back(static_cast<std::uint32_t>(v));
    for (std::int32_t v : assigned->implicit_hydrogens) own_valences->implicit_hydrogens.push_back(static_cast<std::uint32_t>(v));
    valences = &*own_valences;
  }
  MoleculeView view;
  view.topology = &topology;
  view.ring_info = ring_info;
  view.valences = valences;
  auto target = FingerprintMatchTarget::make(view);
  if (!target) return std::unexpected(MaccsError::QueryContext{std::move(target.error())});
  auto set = [&](std::uint32_t key) { set_bit_unchecked(raw, key); };
  std::array<bool, 256> present{};
  for (const model::Atom& atom : topology.atoms) present[atom.atomic_number] = true;
  for (const ElementKey& entry : kElementKeys) {
    if (std::any_of(present.begin() + entry.first, present.begin() + entry.last + 1, [](bool p) { return p; })) {
      set(entry.key);
    }
  }
  KeyCounter counter(*patterns, *target);
  const SmallCycles cycles = small_cycles(topology);
  // Ring keys: (key, ring size, hetero atom required).
  static constexpr std::array<std::array<std::uint32_t, 3>, 8> kRingKeys{{
      {8, 4, 1}, {11, 4, 0}, {16, 3, 1}, {19, 7, 0}, {22, 3, 0}, {83, 5, 1}, {96, 5, 0}, {98, 6, 1}}};
  static constexpr std::array<bool, 167> kIsRingKey = [] {
    std::array<bool, 167> out{};
    for (const auto& ring : kRingKeys) out[ring[0]] = true;
    return out;
  }();
  const auto is_ring_key = [&](std::uint32_t key) { return key < kIsRingKey.size() && kIsRingKey[key]; };
  for (const auto& [key, size, needs_hetero] : kRingKeys) {
    if (needs_hetero ? cycles.hetero[size] : cycles.any[size]) set(key);
  }
  for (const KeyPattern& pattern : patterns->keys) {
    if (pattern.key >= 120 || pattern.key == 118 || is_ring_key(pattern.key)) continue;
    if (pattern.key == 101) {
      if (has_ring_bond_cycle_of_8_to_14(topology, *ring_info)) set(101);
      continue;
    }
    auto found = counter.count(pattern.key, 1);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found >= 1) set(pattern.key);
  }
  // Counting stops at the largest threshold a key is compared with: the
  // keys set are those of a count up to 1000.
  for (std::uint32_t key : {118u, 120u}) {
    auto found = counter.count(key, 2);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found >= 2) set(key);
  }
  for (std::uint32_t key : {121u, 122u, 123u, 126u, 128u, 129u, 132u, 133u, 135u, 137u, 139u, 144u,
                            147u, 148u, 150u, 151u, 152u, 154u, 155u, 156u, 157u, 158u, 162u, 165u}) {
    auto found = counter.count(key, 1);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found >= 1) set(key);
  }
  // Counted keys: (pattern key, threshold, key set) in the order they are asked.
  struct Threshold {
    std::uint32_t pattern;
    std::uint64_t at_least;
    std::uint32_t key;
  };
  static constexpr Threshold kCounted[] = {
      {124, 1, 124}, {124, 2, 130}, {127, 2, 127}, {127, 1, 143}, {131, 2, 131},
      {136, 2, 136}, {138, 2, 138}, {138, 1, 153}, {140, 4, 140}, {140, 3, 146},
      {140, 2, 159}, {140, 1, 164}, {141, 3, 141}, {142, 2, 142}, {142, 1, 161},
      {145, 2, 145}, {145, 1, 163}, {149, 2, 149}, {149, 1, 160},
  };
  std::uint32_t counted_key = 0;
  std::uint64_t counted = 0;
  for (const Threshold& t : kCounted) {
    if (t.pattern == 145) {
      // Six-membered rings, counted as distinct atom sets like the pattern's
      // unique matches.
      if (cycles.six_membered_sets >= t.at_least) set(t.key);
      continue;
    }
    if (t.pattern != counted_key) {
      std::uint64_t limit = 0;
      for (const Threshold& u : kCounted) {
        if (u.pattern == t.pattern) limit = std::max(limit, u.at_least);
      }
      auto found = counter.count(t.pattern, limit);
      if (!found) return std::unexpected(std::move(found.error()));
      counted_key = t.pattern;
      counted = *found;
    }
    if (counted >= t.at_least) set(t.key);
  }
  std::uint32_t aromatic_rings = 0;
  for (const auto& ring : ring_info->bond_rings) {
    bool all = !ring.empty();
    for (std::uint64_t k : ring) {
      if (k >= topology.bonds.size() || !topology.bonds[k].is_aromatic) {
        all = false;
        break;
      }
    }
    if (all && ++aromatic_rings == 2) {
      set(125);
      break;
    }
  }
  if (core::atom_fragment_ids(topology).fragments.size() >= 2) set(166);
  return raw;
}

std::expected<Fingerprint, MaccsError> compute_maccs_fingerprint(const model::TopologyBlock& topology,
                                                                 const core::RingInfo* ring_info,
                                                                 const ops::ValenceCache* valences,
                                                                 std::uint32_t n_bits) {
  if (n_bits != 166) {
    return std::unexpected(MaccsError::UnsupportedOption{
        "MaccsFingerprintParams.n_bits",
        "the raw key vector has 167 bits whose bit 0 is never set; only its exact 166-bit "
        "projection is offered"});
  }
  Fingerprint fp = zero_fingerprint(166);
  if (topology.atoms.empty()) return fp;
  auto raw = compute_maccs_raw_keys(topology, ring_info, valences);
  if (!raw) return std::unexpected(std::move(raw.error()));
  for (std::uint32_t bit : fingerprint_on_bits(*raw)) {
    if (bit == 0 || bit - 1 >= 166) {
      return std::unexpected(MaccsError::Value{FingerprintValueError::SparseIndexOutOfRange{bit - 1u, 166}});
    }
    set_bit_unchecked(fp, bit - 1);
  }
  return fp;
}

namespace {

const core::RingInfo* derived_rings(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::ring_info) == 0 || !derived.ring_info) return nullptr;
  return derived.ring_info.get();
}

const ops::ValenceCache* derived_valences(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::valence) == 0 || !derived.valence_cache) return nullptr;
  return &*derived.valence_cache;
}

}  // namespace

std::expected<Fingerprint, MaccsError> maccs_fingerprint(const ops::Molecule& molecule,
                                                         const MaccsFingerprintParams& params) {
  return compute_maccs_fingerprint(molecule.topology(), derived_rings(molecule),
                                   derived_valences(molecule), params.n_bits);
}

std::expected<Fingerprint, MaccsError> maccs_raw_keys(const ops::Molecule& molecule) {
  return compute_maccs_raw_keys(molecule.topology(), derived_rings(molecule), derived_valences(molecule));
}

}  // namespace tarvex::fingerprints
