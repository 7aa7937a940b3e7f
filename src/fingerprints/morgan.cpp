/*
 * Computes Morgan fingerprints: each atom starts with an invariant, and each iteration hashes it
 * with its neighbours' invariants, so a code describes a neighbourhood one bond wider than before.
 * The public forms (bits, sparse bits, counts, sparse counts) share one path: morgan_environments
 * prepares the stereo and the invariants, environments_into grows the neighbourhoods, and the
 * resulting codes are reduced to ids. Plain bits skip the counting step where they can. Working
 * rows live in a per-thread scratch that is leased for a call, so references into it must not
 * outlive the lease. The compute_ functions at the end start from a molecule and prepare what the
 * chosen settings need.
 */
#include "fingerprints/morgan.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/thread_rows.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/graph/distance_matrix.hpp"
#include "fingerprints/atom_code.hpp"
#include "fingerprints/search_support.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::fingerprints {

namespace {

using FVE = FingerprintValueError;

MorganError morgan_value_error(FingerprintValueError error) { return MorganError::Fingerprint{std::move(error)}; }
MorganError precondition(std::string_view what) {
  return morgan_value_error(FVE::PreconditionViolation{what});
}

// The position of a pattern is its bit in the feature invariant, so reordering the list changes
// the fingerprints. An aromatic carbon matches just the third, [a], and gets 1 << 2 = 4; a
// chlorine matches just the fourth and gets 8.
constexpr std::string_view kFeatureSmarts[] = {
    "[$([N;!H0;v3,v4&+1]),$([O,S;H1;+0]),n&H1&+0]",
    "[$([O,S;H1;v2;!$(*-*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=[O,N,P,S])]),"
    "n&H0&+0,$([o,s;+0;!$([o,s]:n);!$([o,s]:c:n)])]",
    "[a]",
    "[F,Cl,Br,I]",
    "[#7;+,$([N;H2&+0][$([C,a]);!$([C,a](=O))]),$([N;H1&+0]([$([C,a]);!$([C,a](=O))])[$([C,a]);!$("
    "[C,a](=O))]),$([N;H0&+0]([C;!$(C(=O))])([C;!$(C(=O))])[C;!$(C(=O))])]",
    "[$([C,S](=[O,S,P])-[O;H1,-1])]",
};

}  // namespace

std::expected<const std::vector<model::QueryGraph>*, MorganError> morgan_feature_patterns() {
  // Parsed once, on the first call, and kept until the program ends, so the returned pointer stays
  // valid. A parse failure is kept as well: later calls report the same error without another
  // attempt.
  static const std::expected<std::vector<model::QueryGraph>, smarts::SmartsParseError> patterns =
      []() -> std::expected<std::vector<model::QueryGraph>, smarts::SmartsParseError> {
    std::vector<model::QueryGraph> out;
    for (std::string_view text : kFeatureSmarts) {
      auto parsed = smarts::parse_smarts_query(text);
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      out.push_back(std::move(*parsed));
    }
    return out;
  }();
  if (!patterns) return std::unexpected(MorganError::SmartsParse{patterns.error()});
  return &*patterns;
}

namespace {

// Fills out with one hash per atom over its element, total degree, hydrogen count, charge, mass
// difference and, if asked, ring membership. On an error out may be partly filled and must not be
// used.
std::expected<void, MorganError> connectivity_invariants_into(const MoleculeView& view, bool include_ring_membership,
                                                              std::vector<std::uint32_t>& out) {
  const model::TopologyBlock& topology = *view.topology;
  const std::uint64_t n = topology.atoms.size();
  if (include_ring_membership && (view.ring_info == nullptr || !view.ring_info->initialized)) {
    return std::unexpected(precondition("RingInfo not initialized"));
  }
  const core::PeriodicTable& table = core::periodic_table();
  out.assign(n, 0);
  // The loop reads the head of each row and of its neighbours' rows: asking
  // for all of them first lets the fetches overlap.
  for (const model::Atom& atom : topology.atoms) {
    __builtin_prefetch(&atom);
    __builtin_prefetch(reinterpret_cast<const char*>(&atom) + 31);
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    const model::Atom& atom = topology.atoms[i];
    std::uint32_t implicit = 0;
    // An atom flagged no_implicit needs no cached valence and counts zero implicit hydrogens. For
    // the others a missing or negative entry is an error, not a zero.
    if (!atom.body.no_implicit) {
      if (view.valences == nullptr || i >= view.valences->implicit_hydrogens.size() ||
          static_cast<std::int32_t>(view.valences->implicit_hydrogens[i]) < 0) {
        return std::unexpected(MorganError::Valence{
            model::AtomValenceError::ImplicitValenceCacheNotInitialized{model::AtomId(i)}});
      }
      implicit = view.valences->implicit_hydrogens[i];
    }
    const auto neighbours = model::adjacency_neighbors(topology.adjacency, i);
    // Hydrogens that are atoms of the graph are already among the neighbours, so they are added to
    // the hydrogen count below but not to the degree again.
    std::uint32_t hydrogen_neighbours = 0;
    for (const model::AdjacencyEntry& entry : neighbours) {
      if (topology.atoms[entry.neighbor.value].atomic_number == 1) ++hydrogen_neighbours;
    }
    const std::uint32_t explicit_h = atom.body.explicit_hydrogens;
    // An unlabelled atom weighs its element's weight: no mass difference.
    std::int32_t mass_delta = 0;
    if (atom.body.isotope) {
      // An atomic number above 118 reads row 0, which keeps the index inside the table.
      const core::ElementRow& element = table.rows[atom.atomic_number <= 118 ? atom.atomic_number : 0];
      const double w = element.atomic_weight;
      // The mass number stands in for the mass when the element has no row for this isotope.
      double m = static_cast<double>(*atom.body.isotope);
      for (const core::IsotopeRow& iso : element.isotopes) {
        if (iso.mass_number == *atom.body.isotope) {
          m = iso.mass;
          break;
        }
      }
      // Truncation drops a difference of less than one unit: carbon-13, about 13.003 against
      // 12.011, gives 0, while deuterium, about 2.014 against 1.008, gives 1.
      const double diff = std::trunc(m - w);
      // Converting a NaN or an out-of-range double to an integer is undefined, hence this test and
      // the clamp to the 32-bit range.
      if (!std::isnan(diff)) {
        mass_delta = static_cast<std::int32_t>(
            std::clamp(diff, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max())));
      }
    }
    std::uint32_t h = 0;
    h = hash_combine(h, atom.atomic_number);
    // Total degree, then total hydrogens. A methyl carbon with one neighbour and three implicit
    // hydrogens gives 4 and 3; with the hydrogens as atoms it has four neighbours and again gives
    // 4 and 3.
    h = hash_combine(h, static_cast<std::uint32_t>(neighbours.size()) + explicit_h + implicit);
    h = hash_combine(h, explicit_h + implicit + hydrogen_neighbours);
    h = hash_combine(h, static_cast<std::uint32_t>(static_cast<std::int32_t>(atom.body.formal_charge)));
    h = hash_combine(h, static_cast<std::uint32_t>(mass_delta));
    // Only ring atoms add a term. An atom outside rings therefore has the same invariant whether
    // or not ring membership is asked for.
    if (include_ring_membership && i < view.ring_info->atom_members.size() &&
        !view.ring_info->atom_members[i].empty()) {
      h = hash_combine(h, 1);
    }
    out[i] = h;
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::uint32_t>, MorganError> morgan_connectivity_invariants(
    const MoleculeView& view, bool include_ring_membership) {
  std::vector<std::uint32_t> out;
  if (auto done = connectivity_invariants_into(view, include_ring_membership, out); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return out;
}

// Gives each atom a bit mask of the patterns it matches, bit p for pattern p. A null list selects
// the built-in patterns; an empty one gives all zeros and needs no ring information.
std::expected<std::vector<std::uint32_t>, MorganError> morgan_feature_invariants(
    const MoleculeView& view, const std::vector<model::QueryGraph>* patterns) {
  if (patterns == nullptr) {
    auto builtin = morgan_feature_patterns();
    if (!builtin) return std::unexpected(std::move(builtin.error()));
    patterns = *builtin;
  }
  std::vector<std::uint32_t> out(view.atom_count(), 0);
  if (patterns->empty()) return out;
  if (view.ring_info == nullptr || !view.ring_info->initialized) {
    return std::unexpected(precondition("RingInfo not initialized"));
  }
  auto target = FingerprintMatchTarget::make(view);
  if (!target) return std::unexpected(MorganError::QueryMatchContext{std::move(target.error())});
  for (std::size_t p = 0; p < patterns->size(); ++p) {
    // Shifting a 32-bit one by 32 or more is undefined, so a list can have at most 32 patterns.
    // The error comes only after the first 32 have been matched.
    if (p >= 32) {
      return std::unexpected(morgan_value_error(FVE::UndefinedArithmetic{"the feature bit shift"}));
    }
    // No limits: every atom of a large molecule gets its features.
    search::SubstructMatchParams params;
    params.max_matches = 0;
    params.max_recursive_matches = 0;
    auto maps = search::find_query_atom_maps(target->target, (*patterns)[p], params, *target->prepared);
    if (!maps) return std::unexpected(MorganError::SubstructMatch{std::move(maps.error())});
    for (const search::AtomMap& map : *maps) {
      // All atoms of a match get the bit, not just the first, so a caller's pattern of two atoms
      // marks both.
      for (const auto atom : map) out[static_cast<std::size_t>(atom)] |= 1u << p;
    }
  }
  return out;
}

// Picks the invariant generator by kind. For Features, a choice without patterns passes null,
// which selects the built-in ones.
std::expected<std::vector<std::uint32_t>, MorganError> morgan_atom_invariants(
    const MoleculeView& view, const MorganAtomInvariants& choice) {
  switch (choice.kind) {
    case MorganAtomInvariantKind::Connectivity:
      return morgan_connectivity_invariants(view, choice.include_ring_membership);
    case MorganAtomInvariantKind::Features:
      return morgan_feature_invariants(view, choice.patterns ? &*choice.patterns : nullptr);
    case MorganAtomInvariantKind::AtomPair: {
      if (view.ring_info == nullptr || !view.ring_info->initialized) {
        return std::unexpected(precondition("RingInfo not initialized"));
      }
      auto codes = compute_atom_pair_codes(view, choice.include_chirality,
                                           choice.topological_torsion_correction);
      if (!codes) return std::unexpected(MorganError::AtomPair{std::move(codes.error())});
      return std::move(*codes);
    }
  }
  // Reached for a kind outside the three above. The empty result is then refused by the size check
  // in environments_into, unless the molecule has no atoms.
  return std::vector<std::uint32_t>{};
}

namespace {

// Without bond types every bond gets 1, so only connectivity counts. With them the value is the
// order's code, or 120 plus the stereo code for a double bond that carries stereo when chirality
// is asked for.
void bond_invariants_into(bool use_bond_types, bool use_chirality, std::span<const model::Bond> bonds,
                          std::vector<std::uint32_t>& out) {
  out.assign(bonds.size(), 1);
  if (!use_bond_types) return;
  for (std::size_t k = 0; k < bonds.size(); ++k) {
    const model::Bond& bond = bonds[k];
    std::uint32_t value = static_cast<std::uint8_t>(bond.order);
    if (use_chirality && bond.order == model::BondOrder::Double &&
        bond.stereo != model::BondStereo::None) {
      value = 120u + static_cast<std::uint8_t>(bond.stereo);
    }
    // Stored under the bond's own id, because environments_into looks values up by the bond id in
    // the adjacency entries. An id outside the row falls back to the bond's position.
    out[bond.id.value < out.size() ? bond.id.value : k] = value;
  }
}

}  // namespace

std::vector<std::uint32_t> morgan_bond_invariants(bool use_bond_types, bool use_chirality,
                                                  std::span<const model::Bond> bonds) {
  std::vector<std::uint32_t> out;
  bond_invariants_into(use_bond_types, use_chirality, bonds, out);
  return out;
}

namespace {

// Bond sets of one generation, one row of `words` 64-bit words per atom.
struct NeighbourhoodRows {
  std::size_t words = 0;
  std::uint64_t* bits = nullptr;
  [[nodiscard]] std::uint64_t* row(std::size_t atom) const { return bits + atom * words; }
};

// Orders two sets as one large number with the last word most significant. Record::top_word relies
// on this, since it holds exactly the word compared first.
int compare_sets(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  for (std::size_t w = words; w-- > 0;) {
    if (a[w] != b[w]) return a[w] < b[w] ? -1 : 1;
  }
  return 0;
}

// The table indexes by the low bits, so every bond must reach them: bond
// sets of one molecule often agree on their first bonds, and a plain sum
// would pile those sets into one probe run.
std::uint64_t hash_set(const std::uint64_t* a, std::size_t words) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t w = 0; w < words; ++w) h = (h ^ a[w]) * 0x9e3779b97f4a7c15ull;
  // A multiplication carries a difference only towards higher bits, so the two shifts bring it
  // back down to the low bits that find masks out.
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  return h ^ (h >> 32);
}

// The bond sets of every environment emitted so far, compared by content:
// an open-addressing table of (hash, stored set) sized once for the call,
// over rows the caller keeps.
struct SeenSlot {
  // Kept so that find can skip most unequal slots without reading their sets, and grow can place
  // slots anew without hashing the sets again.
  std::uint64_t hash = 0;
  std::size_t entry = 0;  // 1-based; 0 is empty
};

class SeenSets {
 public:
  SeenSets(std::size_t words, std::size_t most, std::vector<SeenSlot>& table, std::vector<std::uint64_t>& store)
      : words_(words), table_(table), store_(store) {
    // A power of two with at least 2 * most + 2 slots, so that masking can replace the modulo and
    // half the table stays empty. For most = 20 it needs 42 and takes 64.
    std::size_t capacity = 16;
    while (capacity < 2 * most + 2) capacity *= 2;
    table_.assign(capacity, SeenSlot{});
    // Clearing keeps the memory of earlier calls. Stored sets start from nothing, in step with
    // count_, since an entry number is also a set's position in the store.
    store_.clear();
    store_.reserve(most * std::max<std::size_t>(words, 1));
  }
  // Where a set is or would go: hashed and probed once for a test that may
  // be followed by an insertion.
  struct Probe {
    std::uint64_t hash;
    std::size_t position;
    bool found;
  };
  [[nodiscard]] Probe probe(const std::uint64_t* set) const {
    const std::uint64_t h = hash_set(set, words_);
    const auto [position, found] = find(set, h);
    return {h, position, found};
  }
  // Inserts a set the probe did not find, before any other insertion.
  void insert(const std::uint64_t* set, const Probe& probe) {
    // The position in the probe holds only while no other insertion has happened, which could have
    // filled that slot or moved the whole table. The entry is the new set's number counted from 1.
    table_[probe.position] = SeenSlot{probe.hash, count_ + 1};
    store_.insert(store_.end(), set, set + words_);
    ++count_;
    // Keeps free slots in the table, without which find would not end. With 16 slots seven sets
    // fit, as 2 * 7 + 2 = 16; the eighth doubles the table to 32.
    if (2 * count_ + 2 > table_.size()) grow();
  }

 private:
  std::pair<std::size_t, bool> find(const std::uint64_t* set, std::uint64_t h) const {
    const std::size_t mask = table_.size() - 1;
    // Linear probing from the hash's low bits, wrapping at the end. There is no other exit than an
    // empty slot or an equal set, and the hash is compared first because comparing sets reads the
    // store.
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      const SeenSlot& slot = table_[i];
      if (slot.entry == 0) return {i, false};
      if (slot.hash == h && compare_sets(store_.data() + (slot.entry - 1) * words_, set, words_) == 0) {
        return {i, true};
      }
    }
  }
  // Only the slots move. The stored sets keep their places, so entry numbers remain valid, and as
  // all sets are distinct the first empty slot can be taken without comparing.
  void grow() {
    std::vector<SeenSlot> old = std::move(table_);
    table_.assign(old.size() * 2, SeenSlot{});
    const std::size_t mask = table_.size() - 1;
    for (const SeenSlot& slot : old) {
      if (slot.entry == 0) continue;
      std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
      while (table_[i].entry != 0) i = (i + 1) & mask;
      table_[i] = slot;
    }
  }
  std::size_t words_;
  std::size_t count_ = 0;
  std::vector<SeenSlot>& table_;
  std::vector<std::uint64_t>& store_;
};

// One environment of an iteration. Its bond set is the atom's row of the
// iteration's sets, whose highest word, the first compared, is kept here:
// most molecules have at most 64 bonds, and then the order of two records
// needs no other read.
struct Record {
  std::uint64_t top_word;
  std::uint32_t invariant;
  std::uint32_t atom;
};

// Neighbour pairs in increasing (signed bond invariant, neighbour invariant)
// order. Atoms have few neighbours, so an insertion sort in place; equal
// pairs are equal values, so the order is the one any sort gives.
void sort_neighbour_pairs(std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  const auto less = [](const std::pair<std::uint32_t, std::uint32_t>& x,
                       const std::pair<std::uint32_t, std::uint32_t>& y) {
    // The bond invariant is compared as signed, so 0xffffffff counts as -1 and comes before 0. The
    // order decides the hash, so changing this comparison changes the codes of molecules with such
    // custom invariants.
    const auto bx = static_cast<std::int32_t>(x.first);
    const auto by = static_cast<std::int32_t>(y.first);
    if (bx != by) return bx < by;
    return x.second < y.second;
  };
  if (pairs.size() > 16) {
    std::sort(pairs.begin(), pairs.end(), less);
    return;
  }
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const auto item = pairs[i];
    std::size_t j = i;
    // Larger pairs shift up until the place of item is free: (2,7), (1,9), (1,3) becomes (1,9),
    // (2,7), (1,3) and then (1,3), (1,9), (2,7).
    for (; j > 0 && less(item, pairs[j - 1]); --j) pairs[j] = pairs[j - 1];
    pairs[j] = item;
  }
}

// The rows of a Morgan call, kept with the thread between calls: a
// fingerprint then allocates nothing but its result.
struct MorganScratch {
  std::vector<std::uint32_t> atom_invariants;
  std::vector<std::uint32_t> bond_invariants;
  std::vector<MorganEnvironment> environments;
  // Whether the atom is a chosen centre. Atoms that are not still grow and feed their neighbours.
  std::vector<char> included;
  // Set once an atom's bond set repeats an emitted one or it has no neighbours; a dead atom is not
  // grown again.
  std::vector<char> dead;
  // Set once an atom has passed the chirality test, and kept for the remaining iterations.
  std::vector<char> chiral;
  // Invariants of the last finished iteration, read by all atoms while the new ones are written to
  // next.
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
  // Bond sets as they stood at the end of the last iteration; grown holds the ones being extended.
  std::vector<std::uint64_t> previous;
  std::vector<std::uint64_t> grown;
  std::vector<SeenSlot> seen_table;
  std::vector<std::uint64_t> seen_store;
  std::vector<Record> records;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;

  // Each vector of the struct is listed here; a new one needs its own line to be released with the
  // rest.
  void release_large_rows() {
    release_if_large(atom_invariants);
    release_if_large(bond_invariants);
    release_if_large(environments);
    release_if_large(included);
    release_if_large(dead);
    release_if_large(chiral);
    release_if_large(current);
    release_if_large(next);
    release_if_large(previous);
    release_if_large(grown);
    release_if_large(seen_table);
    release_if_large(seen_store);
    release_if_large(records);
    release_if_large(pairs);
  }
};
using ScratchLease = ThreadRows<MorganScratch>;

// The environments of a molecule into `out`, over the scratch rows.
std::expected<void, MorganError> environments_into(const model::TopologyBlock& topology,
                                                   const MorganArguments& args, const FingerprintCallParams& call,
                                                   std::span<const std::uint32_t> atom_invariants,
                                                   std::span<const std::uint32_t> bond_invariants,
                                                   MorganScratch& s, std::vector<MorganEnvironment>& out);

}  // namespace

// The radius has a limit of its own only with redundant environments. Without them neighbourhoods
// stop growing and the iterations end by themselves, however large the radius.
std::expected<void, MorganError> check_morgan_work_limits(const MorganArguments& args) {
  if (auto ok = check_fingerprint_work_limits(args.common); !ok) return std::unexpected(morgan_value_error(std::move(ok.error())));
  static_assert(kMaxRedundantMorganRadius == 1024, "the text names the limit");
  if (args.include_redundant_environments && args.radius > kMaxRedundantMorganRadius) {
    return std::unexpected(precondition("radius must be <=1024 with redundant environments"));
  }
  return {};
}

// The result is a vector of its own, not the scratch row, because it has to outlive the lease.
std::expected<std::vector<MorganEnvironment>, MorganError> generate_morgan_environments(
    const model::TopologyBlock& topology, const MorganArguments& args,
    const FingerprintCallParams& call, std::span<const std::uint32_t> atom_invariants,
    std::span<const std::uint32_t> bond_invariants) {
  ScratchLease scratch;
  std::vector<MorganEnvironment> out;
  if (auto done = environments_into(topology, args, call, atom_invariants, bond_invariants, *scratch, out); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return out;
}

namespace {

std::expected<void, MorganError> environments_into(const model::TopologyBlock& topology,
                                                   const MorganArguments& args, const FingerprintCallParams& call,
                                                   std::span<const std::uint32_t> atom_invariants,
                                                   std::span<const std::uint32_t> bond_invariants,
                                                   MorganScratch& s, std::vector<MorganEnvironment>& out) {
  out.clear();
  // Generators check their settings where they are used: setters and
  // settings documents store any value.
  if (auto ok = check_morgan_work_limits(args); !ok) return std::unexpected(std::move(ok.error()));
  const std::size_t n = topology.atoms.size();
  const std::size_t m = topology.bonds.size();
  // Rows longer than the molecule are accepted and the excess is ignored. Shorter ones are
  // refused, since the loops below index by atom and bond without a check.
  if (atom_invariants.size() < n ||
      (!args.atom_invariants && !call.custom_atom_invariants)) {
    return std::unexpected(precondition("bad atom invariants size"));
  }
  if ((!args.bond_invariants && !call.custom_bond_invariants) || bond_invariants.size() < m) {
    return std::unexpected(precondition("bad bond invariants size"));
  }
  std::vector<char>& included = s.included;
  // No atom list means every atom is a centre, whereas a list that is present but empty selects
  // none.
  included.assign(n, call.from_atoms ? 0 : 1);
  if (call.from_atoms) {
    for (std::uint32_t a : *call.from_atoms) {
      if (a >= n) return std::unexpected(precondition("fromAtoms contains atom index out of range"));
      included[a] = 1;
    }
  }
  out.reserve(n * (std::min<std::size_t>(args.radius, m + 2) + 1));
  for (std::size_t a = 0; a < n; ++a) {
    if (included[a] && !(args.only_nonzero_invariants && atom_invariants[a] == 0)) {
      // The environment of radius 0 is the bare atom: its code is the invariant itself, unhashed,
      // and it takes no part in the search for repeats.
      out.push_back({atom_invariants[a], static_cast<std::uint32_t>(a), 0});
    }
  }
  if (args.radius == 0 || n == 0) return {};

  std::vector<std::uint32_t>& current = s.current;
  current.assign(atom_invariants.begin(), atom_invariants.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<std::uint32_t>& next = s.next;
  next.assign(n, 0);
  std::vector<char>& dead = s.dead;
  dead.assign(n, 0);
  std::vector<char>& chiral = s.chiral;
  chiral.assign(n, 0);
  // One bit per bond, rounded up to whole words: 70 bonds need two. Bond 66 is bit 2 of word 1.
  const std::size_t words = (m + 63) / 64;
  s.previous.assign(n * words, 0);
  s.grown.assign(n * words, 0);
  // The row views hold raw pointers, so from here on the two vectors may be written but not
  // resized or swapped.
  NeighbourhoodRows previous{words, s.previous.data()};
  NeighbourhoodRows grown{words, s.grown.data()};
  // Without redundant environments an atom that can still emit dies once its
  // neighbourhood stops growing, which it does within m + 1 iterations, so
  // that bounds what the table must hold whatever the radius asked for. With
  // them the table stays empty.
  const bool drop_repeats = !args.include_redundant_environments;
  SeenSets seen(words, drop_repeats ? n * std::min<std::size_t>(args.radius, m + 2) : 0, s.seen_table,
                s.seen_store);
  std::vector<Record>& records = s.records;
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs = s.pairs;
  const bool chirality = args.common.include_chirality;

  // An atom emits when it is a chosen centre with a usable invariant.
  auto emits = [&](std::size_t a) {
    return included[a] && !(args.only_nonzero_invariants && atom_invariants[a] == 0);
  };
  for (std::uint32_t iteration = 0; iteration < args.radius; ++iteration) {
    // Once no living atom can emit, later iterations add nothing.
    bool any_emitter = false;
    for (std::size_t a = 0; a < n && !any_emitter; ++a) any_emitter = !dead[a] && emits(a);
    if (!any_emitter) break;
    // A dead atom is passed over and keeps this 0. Its neighbours still hash its last invariant in
    // the iteration after it died, and 0 from then on.
    std::fill(next.begin(), next.end(), 0u);
    records.clear();
    for (std::size_t a = 0; a < n; ++a) {
      if (dead[a]) continue;
      const auto neighbours = model::adjacency_neighbors(topology.adjacency, a);
      // An isolated atom has nothing to grow into and contributes its radius 0 environment only.
      if (neighbours.empty()) {
        dead[a] = 1;
        continue;
      }
      std::uint64_t* set = grown.row(a);
      pairs.clear();
      for (const model::AdjacencyEntry& entry : neighbours) {
        const std::size_t k = entry.bond.value;
        const std::size_t b = entry.neighbor.value;
        set[k >> 6] |= std::uint64_t{1} << (k & 63);
        const std::uint64_t* other = previous.row(b);
        // The row is not cleared between iterations, so it keeps what the atom had and gains what
        // its neighbours had. Reading previous and not grown keeps the growth at one bond per
        // iteration, whatever the order of the atoms.
        for (std::size_t w = 0; w < words; ++w) set[w] |= other[w];
        pairs.emplace_back(bond_invariants[k], current[b]);
      }
      // The hash depends on order, so sorting is what makes it independent of how the atom stores
      // its neighbours.
      sort_neighbour_pairs(pairs);
      // The iteration number seeds the hash, so that the same invariants at another radius give
      // another code.
      std::uint32_t h = hash_combine(iteration, current[a]);
      for (const auto& [bond_inv, nbr_inv] : pairs) {
        // Each pair is first hashed from zero into one number, then added, so a bond's invariant
        // stays tied to its own neighbour.
        h = hash_combine(h, hash_combine(hash_combine(0, bond_inv), nbr_inv));
      }
      // An atom with a chirality tag counts as chiral once all its bond invariants are 1 and its
      // neighbours' invariants all differ.
      if (chirality && topology.atoms[a].body.chiral_tag != model::ChiralTag::Unspecified) {
        bool looks_chiral = chiral[a] != 0 || pairs.front().first == 1;
        if (looks_chiral && !chiral[a]) {
          for (std::size_t i = 1; i < pairs.size(); ++i) {
            // Comparing adjacent pairs finds every duplicate, because with equal bond invariants
            // the sort puts equal neighbours side by side. Neighbours 5, 9, 9 fail now, but may
            // pass later when their wider surroundings tell the two nines apart.
            if (pairs[i].first != 1 || pairs[i].second == pairs[i - 1].second) {
              looks_chiral = false;
              break;
            }
          }
        }
        if (looks_chiral) {
          chiral[a] = 1;
          // A chiral atom without an R or S code still adds 1, which sets it apart from one that
          // is not chiral.
          std::uint32_t term = 1;
          if (const model::PropertyValue* cip = topology.atoms[a].body.props.get("_CIPCode")) {
            if (const model::PropertyText* text = cip->if_string()) {
              if (*text == std::string_view("R")) term = 3;
              if (*text == std::string_view("S")) term = 2;
            }
          }
          h = hash_combine(h, term);
        }
      }
      next[a] = h;
      // The row stays as it is until the iteration ends.
      records.push_back({set[words - 1], h, static_cast<std::uint32_t>(a)});
    }
    // By bond set (highest word first), then invariant, then atom.
    std::sort(records.begin(), records.end(), [&](const Record& x, const Record& y) {
      if (x.top_word != y.top_word) return x.top_word < y.top_word;
      if (words > 1) {
        // The top words are equal here, so only the words below them remain to be compared.
        const int c = compare_sets(grown.row(x.atom), grown.row(y.atom), words - 1);
        if (c != 0) return c < 0;
      }
      // Atoms that reached the same bonds stand together, and the first that emits is kept.
      // Putting the smaller invariant first means that the code kept does not hang on atom
      // numbers, which decide only between equal codes.
      if (x.invariant != y.invariant) return x.invariant < y.invariant;
      return x.atom < y.atom;
    });
    // With two atoms, one bond and radius 2, both sets are equal in the first iteration: one atom
    // emits and the other dies. In the second the survivor's set has not grown, so it dies too,
    // leaving two environments of radius 0 and one of radius 1.
    for (const Record& record : records) {
      const std::uint64_t* set = grown.row(record.atom);
      SeenSets::Probe probe{};
      if (drop_repeats) {
        probe = seen.probe(set);
        if (probe.found) {
          dead[record.atom] = 1;
          continue;
        }
      }
      // Tested after the search for repeats, so an atom that cannot emit still dies on a known
      // set. Its own set is not recorded, and so does not suppress the same set from an atom that
      // can emit.
      if (args.only_nonzero_invariants && atom_invariants[record.atom] == 0) continue;
      if (included[record.atom]) {
        out.push_back({record.invariant, record.atom, iteration + 1});
        if (drop_repeats) seen.insert(set, probe);
      }
    }
    std::swap(current, next);
    // A copy, not a swap: grown builds on its own contents, and rows of dead atoms must stay
    // readable for their neighbours.
    std::copy_n(s.grown.begin(), n * words, s.previous.begin());
  }
  return {};
}

}  // namespace

// Tells the caller whether to find rings before generating. Connectivity without ring membership
// and custom atom invariants need none; missing invariant settings count as needing them.
// Perceiving stereo asks for rings in any case.
bool morgan_needs_rings(const MorganArguments& args, const FingerprintCallParams& call,
                        const model::MoleculeProperties& properties) {
  const bool stereo = args.common.include_chirality && !stereo_already_perceived(properties);
  bool invariants = false;
  if (!call.custom_atom_invariants) {
    invariants = !args.atom_invariants ||
                 args.atom_invariants->kind != MorganAtomInvariantKind::Connectivity ||
                 args.atom_invariants->include_ring_membership;
  }
  return stereo || invariants;
}

namespace {

// Records one environment's id in the additional output.
class MorganRecorder {
 public:
  MorganRecorder(const model::TopologyBlock& topology, FingerprintAdditionalOutput* output)
      : topology_(topology), output_(output) {}

  std::expected<void, MorganError> operator()(const MorganEnvironment& env, std::uint64_t id) {
    if (output_ == nullptr) return {};
    // The maps are keyed by the id after reduction, so environments that fall on the same id are
    // listed together.
    if (output_->bit_info_map) (*output_->bit_info_map)[id].emplace_back(env.atom, env.radius);
    // Counts calls, so an atom gains one for each id recorded with it as the centre.
    if (output_->atom_counts && env.atom < output_->atom_counts->size()) {
      ++(*output_->atom_counts)[env.atom];
    }
    if (output_->atom_to_bits && env.atom < output_->atom_to_bits->size()) {
      (*output_->atom_to_bits)[env.atom].push_back(id);
    }
    if (output_->atoms_per_bit) {
      std::vector<std::uint64_t> atoms{env.atom};
      if (env.radius > 0) {
        // The distances are found at most once per recorder, and only when atom lists are wanted
        // for a radius above 0.
        if (!matrix_) {
          auto made = core::topological_distance_matrix(topology_, {});
          if (!made) return std::unexpected(MorganError::Matrix{std::move(made.error())});
          matrix_ = std::move(*made);
        }
        for (std::uint64_t j = 0; j < matrix_->dimension; ++j) {
          if (j == env.atom) continue;
          // Adding 0.1 before the cast guards against a distance stored slightly below its whole
          // number: 1.9999 becomes 2 and not 1. The clamp keeps the value convertible.
          const double d = std::clamp(matrix_->at(env.atom, j) + 0.1, 0.0, 4294967295.0);
          if (static_cast<std::uint64_t>(d) <= env.radius) atoms.push_back(j);
        }
      }
      (*output_->atoms_per_bit)[id].push_back(std::move(atoms));
    }
    return {};
  }

 private:
  const model::TopologyBlock& topology_;
  FingerprintAdditionalOutput* output_;
  std::optional<core::DenseMatrix> matrix_;
};

MorganError wrap_value(FingerprintValueError error) { return morgan_value_error(std::move(error)); }

// Steps 4 to 6 of the routine: the environments of one molecule, into the
// scratch rows, and the molecule they were found on.
std::expected<StereoPrepared, MorganError> morgan_environments(const MoleculeView& view, const MorganArguments& args,
                                                               const FingerprintCallParams& call,
                                                               FingerprintAdditionalOutput* output, MorganScratch& s) {
  // Stereo comes first because the environments are grown on the prepared topology. That topology
  // is returned, so that the recorder measures distances on the same molecule.
  auto stereo = prepare_stereo_for_fingerprint(view, args.common.include_chirality);
  if (!stereo) return std::unexpected(std::move(stereo.error()));
  if (output != nullptr) reset_additional_output(*output, stereo->topology->atoms.size());
  std::vector<std::uint32_t>& atom_invariants = s.atom_invariants;
  atom_invariants.clear();
  // The caller's invariants take precedence over the settings. If neither is given the row stays
  // empty and environments_into refuses it.
  if (call.custom_atom_invariants) {
    atom_invariants.assign(call.custom_atom_invariants->begin(), call.custom_atom_invariants->end());
  } else if (args.atom_invariants && args.atom_invariants->kind == MorganAtomInvariantKind::Connectivity) {
    // The default kind writes straight into the scratch row; the others build a vector that
    // replaces it.
    if (auto done = connectivity_invariants_into(view, args.atom_invariants->include_ring_membership, atom_invariants);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
  } else if (args.atom_invariants) {
    auto computed = morgan_atom_invariants(view, *args.atom_invariants);
    if (!computed) return std::unexpected(std::move(computed.error()));
    atom_invariants = std::move(*computed);
  }
  std::vector<std::uint32_t>& bond_invariants = s.bond_invariants;
  bond_invariants.clear();
  if (call.custom_bond_invariants) {
    bond_invariants.assign(call.custom_bond_invariants->begin(), call.custom_bond_invariants->end());
  } else if (args.bond_invariants) {
    bond_invariants_into(args.bond_invariants->use_bond_types, args.bond_invariants->use_chirality,
                         view.topology->bonds, bond_invariants);
  }
  if (auto done = environments_into(*stereo->topology, args, call, atom_invariants, bond_invariants, s,
                                    s.environments);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return std::move(*stereo);
}

// Steps 4 to 7 of the routine: the ids of one molecule, not yet counted.
std::expected<IdAccumulator, MorganError> morgan_ids(const MoleculeView& view, const MorganArguments& args,
                                                     const FingerprintCallParams& call, std::uint64_t effective_size,
                                                     std::uint64_t length, FingerprintAdditionalOutput* output) {
  ScratchLease scratch;
  auto stereo = morgan_environments(view, args, call, output, *scratch);
  if (!stereo) return std::unexpected(std::move(stereo.error()));
  // A reference into the leased rows, valid until scratch goes out of scope. The returned
  // accumulator holds the ids, not the environments.
  const std::vector<MorganEnvironment>& envs = scratch->environments;
  // An effective size of 0 stands for ids that are not reduced, so the accumulator must then
  // accept the full range.
  IdAccumulator acc(effective_size == 0 ? kUnboundedLength : length);
  acc.reserve(envs.size() * std::max<std::uint32_t>(args.common.num_bits_per_feature, 1));
  std::optional<FeatureRng> rng;
  if (args.common.num_bits_per_feature >= 2) rng.emplace();
  MorganRecorder recorder(*stereo->topology, output);
  for (const MorganEnvironment& env : envs) {
    auto done = accumulate_code<MorganError>(
        env.code, args.common.num_bits_per_feature, effective_size, acc, rng ? &*rng : nullptr,
        [&](std::uint64_t id) { return recorder(env, id); }, &wrap_value);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return acc;
}

// One bit per environment in a width that is a power of two (the usual
// widths): the code modulo the width is its low bits. Out of line, so that
// the words and the count stay in registers.
[[gnu::noinline]] void set_folded_codes(std::span<const MorganEnvironment> envs, Fingerprint& fp) {
  // Valid only for a power of two. In a width of 2048 the mask is 2047: code 5000 gives bit 904,
  // which is bit 8 of word 14.
  const std::uint32_t mask = fp.n_bits - 1;
  std::uint64_t* words = fp.words.data();
  std::uint32_t added = 0;
  for (const MorganEnvironment& env : envs) {
    const std::uint32_t bit = env.code & mask;
    const std::uint64_t flag = std::uint64_t{1} << (bit & 63);
    // Two environments may fall on the same bit, so it is counted only when it was still clear;
    // on_count must equal the number of set bits.
    added += (words[bit >> 6] & flag) == 0 ? 1 : 0;
    words[bit >> 6] |= flag;
  }
  fp.on_count += added;
}

// The plain bit form: each environment's ids set as they are made, without
// listing or counting them. Absent when the ids could overflow a count (the
// caller then counts, and reports it).
std::expected<std::optional<Fingerprint>, MorganError> morgan_plain_bits(const MoleculeView& view,
                                                                        const MorganArguments& args,
                                                                        const FingerprintCallParams& call) {
  ScratchLease scratch;
  auto stereo = morgan_environments(view, args, call, nullptr, *scratch);
  if (!stereo) return std::unexpected(std::move(stereo.error()));
  const std::vector<MorganEnvironment>& envs = scratch->environments;
  // A setting of 0 is treated as one bit per feature.
  const std::uint32_t per_feature = std::max<std::uint32_t>(args.common.num_bits_per_feature, 1);
  const std::uint32_t size = args.common.fp_size;
  // The caller refuses a width of 0; the ids below are taken modulo it.
  if (size == 0 ||
      envs.size() * std::uint64_t{per_feature} > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  Fingerprint fp = zero_fingerprint(size);
  if (per_feature == 1 && std::has_single_bit(size)) {
    set_folded_codes(envs, fp);
    return fp;
  }
  FeatureRng rng;
  for (const MorganEnvironment& env : envs) {
    set_bit_unchecked(fp, env.code % size);
    if (per_feature > 1) {
      // The generator starts again from each code, so the extra bits depend on the code alone and
      // not on the environments before it. They have to agree with those of accumulate_code,
      // because asking for additional output switches to that route.
      rng.seed(env.code);
      for (std::uint32_t k = 1; k < per_feature; ++k) set_bit_unchecked(fp, (rng.next() >> 1) % size);
    }
  }
  return fp;
}

std::expected<EnvironmentCountMap, MorganError> morgan_id_counts(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    std::uint64_t effective_size, std::uint64_t length, FingerprintAdditionalOutput* output) {
  auto ids = morgan_ids(view, args, call, effective_size, length, output);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto counts = ids->finish();
  if (!counts) return std::unexpected(morgan_value_error(std::move(counts.error())));
  // The accumulator may have been made with the unbounded length, so the length the caller asked
  // for is set here.
  counts->length = length;
  return std::move(*counts);
}

}  // namespace

std::expected<Fingerprint, MorganError> morgan_bit_fingerprint(const MoleculeView& view,
                                                               const MorganArguments& args,
                                                               const FingerprintCallParams& call,
                                                               FingerprintAdditionalOutput* output) {
  // A width of 0 holds no bit: refused before any id is made.
  if (args.common.fp_size == 0) return std::unexpected(morgan_value_error(FVE::EmptyFingerprint{}));
  auto size = bit_form_effective_size(args.common);
  if (!size) return std::unexpected(morgan_value_error(std::move(size.error())));
  // The short route is open only when nobody needs counts or additional output. If it returns no
  // fingerprint, the molecule is processed again below and an overflow is reported there.
  if (output == nullptr && !args.common.count_simulation) {
    // Plain bits need no counts: the ids are set as they are.
    auto bits = morgan_plain_bits(view, args, call);
    if (!bits) return std::unexpected(std::move(bits.error()));
    if (*bits) return std::move(**bits);
  }
  OutputSetup setup = setup_additional_output(output, args.common.count_simulation, view.atom_count());
  // Ids are made in the effective size, but the counts carry the full width. The two come apart
  // here because count simulation may use a size different from fp_size.
  auto counts = morgan_id_counts(view, args, call, *size, args.common.fp_size, setup.in_use());
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto fp = counts_to_bits(*counts, args.common.fp_size,
                           args.common.count_simulation ? &args.common.count_bounds : nullptr, setup);
  if (!fp) return std::unexpected(morgan_value_error(std::move(fp.error())));
  return std::move(*fp);
}

// The width is the fixed kSparseBitSize, so fp_size is not tested for 0 as in the other bit form.
std::expected<SparseBitFingerprint, MorganError> morgan_sparse_fingerprint(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  const std::uint64_t size = sparse_form_effective_size(args.common, kSparseBitSize);
  OutputSetup setup = setup_additional_output(output, args.common.count_simulation, view.atom_count());
  auto counts = morgan_id_counts(view, args, call, size, kSparseBitSize, setup.in_use());
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto fp = counts_to_sparse_bits(*counts, kSparseBitSize,
                                  args.common.count_simulation ? &args.common.count_bounds : nullptr,
                                  setup);
  if (!fp) return std::unexpected(morgan_value_error(std::move(fp.error())));
  return std::move(*fp);
}

std::expected<SparseCountFingerprint32, MorganError> morgan_count_fingerprint(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  // A width of 0 holds no count either: refused before any id is made.
  if (args.common.fp_size == 0) return std::unexpected(morgan_value_error(FVE::EmptyFingerprint{}));
  // Ids are reduced to fp_size itself and the output is passed on directly: this form does not
  // look at count simulation.
  auto counts = morgan_id_counts(view, args, call, args.common.fp_size, args.common.fp_size, output);
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto fp = counts_to_count32(*counts, args.common.fp_size);
  if (!fp) return std::unexpected(morgan_value_error(std::move(fp.error())));
  return std::move(*fp);
}

std::expected<SparseCountFingerprint, MorganError> morgan_sparse_count_fingerprint(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  // An effective size of 0 leaves the codes unreduced, so different codes keep different ids.
  auto counts = morgan_id_counts(view, args, call, 0, kUnboundedLength, output);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return to_sparse_counts(*counts);
}

MorganArguments morgan_arguments_of(const MorganFingerprintParams& params) {
  MorganArguments args;
  args.common.count_bounds = params.count_bounds;
  args.common.fp_size = params.fp_size;
  args.common.num_bits_per_feature = params.bits_per_feature;
  args.common.count_simulation = params.count_simulation;
  args.common.include_chirality = params.include_chirality;
  args.radius = params.radius;
  args.only_nonzero_invariants = params.only_nonzero_invariants;
  args.include_redundant_environments = params.include_redundant_environments;
  args.atom_invariants = params.invariants;
  // The separate parameter overrides the flag inside the invariants, but for connectivity only;
  // the other kinds keep their settings.
  if (args.atom_invariants->kind == MorganAtomInvariantKind::Connectivity) {
    args.atom_invariants->include_ring_membership = params.include_ring_membership;
  }
  // One chirality setting drives both the atoms' chirality term and the stereo values of double
  // bonds.
  args.bond_invariants = MorganBondInvariants{params.use_bond_types, params.include_chirality};
  return args;
}

namespace {

// The common course of the four entry points: translate the parameters, prepare the molecule,
// validate, then run the given form. Preparation failures and generation failures come back as
// different errors, and a molecule that cannot be prepared is reported before bad arguments are.
template <class Result, class Form>
std::expected<Result, FingerprintCallError> run_morgan_entry(const ops::Molecule& molecule,
                                                             const MorganFingerprintParams& params,
                                                             FingerprintAdditionalOutput* output,
                                                             Form&& form) {
  const MorganArguments args = morgan_arguments_of(params);
  auto prepared = prepare_molecule(molecule, morgan_needs_rings(args, params.call, molecule.properties()));
  if (!prepared) return std::unexpected(FingerprintCallError::MorganPreparation{std::move(prepared.error())});
  if (auto ok = validate_fingerprint_arguments(args.common); !ok) {
    return std::unexpected(FingerprintCallError::MorganGeneration{morgan_value_error(std::move(ok.error()))});
  }
  // The view belongs to prepared, which must therefore stay alive until the form has returned.
  auto result = form(prepared->view, args, params.call, output);
  if (!result) return std::unexpected(FingerprintCallError::MorganGeneration{std::move(result.error())});
  return std::move(*result);
}

}  // namespace

// A null output asks for the bits alone, which lets the form take the route without counting.
std::expected<Fingerprint, FingerprintCallError> compute_morgan_fingerprint(
    const ops::Molecule& molecule, const MorganFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_morgan_entry<Fingerprint>(molecule, params, output, &morgan_bit_fingerprint);
}

std::expected<SparseBitFingerprint, FingerprintCallError> compute_morgan_sparse_fingerprint(
    const ops::Molecule& molecule, const MorganFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_morgan_entry<SparseBitFingerprint>(molecule, params, output, &morgan_sparse_fingerprint);
}

// The count forms ignore count simulation, although the parameters carry it.
std::expected<SparseCountFingerprint32, FingerprintCallError> compute_morgan_counts(
    const ops::Molecule& molecule, const MorganFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_morgan_entry<SparseCountFingerprint32>(molecule, params, output, &morgan_count_fingerprint);
}

std::expected<SparseCountFingerprint, FingerprintCallError> compute_morgan_sparse_counts(
    const ops::Molecule& molecule, const MorganFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_morgan_entry<SparseCountFingerprint>(molecule, params, output,
                                                  &morgan_sparse_count_fingerprint);
}

}  // namespace tarvex::fingerprints
