/*
 * Answers SMARTS questions about a molecule: how often a pattern fits, where it fits, or whether
 * it fits at all. Each query takes its pattern from the cache; counts and the yes/no test first
 * try a direct walk over atoms or bonds where the pattern has a rooted form, and fall back to the
 * general substructure search when that walk cannot decide. The descriptor counters at the end
 * differ in their pattern and in whether they hand rings and valence rows to prepare_subject,
 * which must run before a query. The pattern cache is the one piece of shared mutable state, and
 * its mutex guards it.
 */
#include "descriptors/smarts_counts.hpp"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "descriptors/rooted_match.hpp"
#include "search/predicates.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::descriptors {
namespace {

// The alternatives all describe one atom, so an atom counts once however many hydrogens it
// carries: an NH2 nitrogen adds 1, not 2.
constexpr std::string_view kDonorPattern = "[N&!H0&v3,N&!H0&+1&v4,O&H1&+0,S&H1&+0,n&H1&+0]";
// The two literals join into one text for a single atom with recursive alternatives. In acetic
// acid the carbonyl oxygen fits (no hydrogen, valence 2), but the hydroxyl oxygen does not,
// because its carbon has a double bond to oxygen; the count is 1. The "!@" test asks about ring
// bonds, so this pattern needs ring information.
constexpr std::string_view kAcceptorPattern =
    "[$([O,S;H1;v2]-[!$(*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=!@[O,N,P,S])]),"
    "$([nH0X2,o,s;+0])]";
// Three atoms, so rooted_count declines it and the search does the counting. Urea gives 2: its one
// carbonyl pairs with each nitrogen, and the two atom sets differ.
constexpr std::string_view kAmidePattern = "C(=[O;!R])N";
constexpr std::string_view kHeteroatomPattern = "[!#6;!#1]";

// Together with std::equal_to<> this lets the map be searched by string_view without building a
// std::string. It relies on equal texts hashing alike as string and as string_view, which the
// standard guarantees.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// A parsed pattern: compiled for the search, and for matching from given
// atoms when its shape allows (see rooted_match.hpp).
struct CachedPattern {
  // Set in every stored entry, while `rooted` stays null when the pattern has no rooted form.
  // Shared ownership lets a copied entry be used after the cache lock is released.
  std::shared_ptr<const search::CompiledQuery> compiled;
  std::shared_ptr<const RootedPattern> rooted;
};

struct PatternCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedPattern, TextHash, std::equal_to<>> patterns;
};

// The static is initialised once even when threads race to it. As the cache is never destroyed, a
// lookup during process exit still finds it intact.
PatternCache& pattern_cache() {
  static PatternCache* cache = new PatternCache();  // lives for the process
  return *cache;
}

// Only the outer limit varies. Recursive parts keep the full limit even when one match is enough,
// since cutting them short could change which outer atoms fit.
search::SubstructMatchParams match_params(std::uint64_t max_matches, bool uniquify) {
  search::SubstructMatchParams params;
  params.max_matches = max_matches;
  params.uniquify = uniquify;
  params.max_recursive_matches = kMaxPatternMatches;
  return params;
}

// UINT32_MAX itself still passes; 4294967296 is reported as an overflow instead of wrapping to 0.
std::expected<std::uint32_t, DescriptorError> checked_count(std::string_view function,
                                                            std::uint64_t count) {
  if (count > UINT32_MAX) return std::unexpected(count_overflow(function, "matches"));
  return static_cast<std::uint32_t>(count);
}

search::ValenceCachesView caches_of(const ValenceRowsView& valence) {
  return {valence.explicit_valence, valence.implicit_hydrogens};
}

}  // namespace

// The two branches differ in what they verify: only the one with rings can fail, so a caller
// without rings that depends on the valence rows has to check their lengths itself, as count_hbd
// does.
std::expected<MatchSubject, DescriptorError> prepare_subject(
    std::string_view function, const model::TopologyBlock& topology,
    const core::RingInfo* ring_info, std::optional<ValenceRowsView> valence) {
  std::optional<search::ValenceCachesView> caches;
  if (valence) caches = caches_of(*valence);
  if (ring_info != nullptr) {
    auto prepared = search::prepare_match_target(topology, *ring_info, caches);
    if (!prepared) {
      return std::unexpected(search_failure(
          function, DescriptorSearchError::Context{std::move(prepared.error())}));
    }
    // The prepared target comes summarized.
    return MatchSubject{search::match_target_of(topology, nullptr, ring_info, caches),
                        std::move(*prepared)};
  }
  MatchSubject subject{search::match_target_of(topology, nullptr, nullptr, caches),
                       search::PreparedTarget::borrowing(nullptr, topology.adjacency, caches)};
  // Unlike the target made with rings, a borrowing one is not summarized yet, so this has to
  // happen before the subject is handed out.
  subject.prepared.summarize(topology);
  return subject;
}

namespace {

std::expected<CachedPattern, DescriptorError> cached_pattern(std::string_view function,
                                                             std::string_view smarts) {
  PatternCache& cache = pattern_cache();
  // Held until return, so a second thread asking for the same new text waits and then finds the
  // entry instead of parsing it again.
  std::lock_guard lock(cache.mutex);
  if (auto found = cache.patterns.find(smarts); found != cache.patterns.end()) {
    return found->second;
  }
  auto parsed = smarts::parse_smarts_query(smarts);
  if (!parsed) {
    return std::unexpected(
        search_failure(function, DescriptorSearchError::Compile{std::move(parsed.error())}));
  }
  CachedPattern entry;
  // Must come before compile_query_graph, which takes the parsed query by move. A pattern without
  // a rooted form is no error; its pointer just stays null.
  if (auto rooted = RootedPattern::compile(*parsed)) {
    entry.rooted = std::make_shared<const RootedPattern>(std::move(*rooted));
  }
  entry.compiled =
      std::make_shared<const search::CompiledQuery>(search::compile_query_graph(std::move(*parsed)));
  cache.patterns.emplace(std::string(smarts), entry);
  return entry;
}

// The unique matches of a one- or two-atom pattern counted atom by atom or
// bond by bond, up to `limit`; nothing when the pattern has another shape
// or a test cannot be evaluated here (the search then decides).
std::optional<std::uint64_t> rooted_count(const RootedPattern& pattern,
                                          const MatchSubject& subject, std::uint64_t limit) {
  const model::TopologyBlock& topology = *subject.target.topology;
  const std::size_t atoms = topology.atoms.size();
  // An empty molecule matches nothing, whatever the pattern's shape, so this is answered before
  // the shape is looked at.
  if (atoms == 0) return 0;
  std::uint64_t count = 0;
  if (pattern.atom_count() == 1) {
    for (std::size_t atom = 0; atom < atoms && count < limit; ++atom) {
      if (!pattern.admits(0, topology.atoms[atom])) continue;
      auto holds = rooted_predicate_holds(pattern.atom(0), topology, subject, atom);
      // The partial count is dropped, since the search that takes over counts from the beginning.
      if (!holds) return std::nullopt;
      count += *holds ? 1 : 0;
    }
    return count;
  }
  if (pattern.atom_count() != 2 || atoms < 2) return std::nullopt;
  // Each atom is asked about each pattern atom at most once.
  std::vector<std::int8_t> memo(2 * atoms, -1);
  bool failed = false;
  // The memo holds one row of atoms per pattern atom, with -1 for not asked, 0 for no and 1 for
  // yes. With 5 atoms, pattern atom 1 on target atom 3 is slot 1 * 5 + 3 = 8. The lambda can only
  // return a bool, so a test that cannot be evaluated is signalled through `failed`.
  const auto holds = [&](std::size_t q, std::uint64_t atom) {
    std::int8_t& known = memo[q * atoms + atom];
    if (known < 0) {
      std::optional<bool> answer = false;
      if (pattern.admits(q, topology.atoms[atom])) {
        answer = rooted_predicate_holds(pattern.atom(q), topology, subject, atom);
      }
      if (!answer) {
        failed = true;
        return false;
      }
      known = *answer ? 1 : 0;
    }
    return known == 1;
  };
  for (const model::Bond& bond : topology.bonds) {
    if (count >= limit) break;
    const std::uint64_t a = bond.begin.value;
    const std::uint64_t b = bond.end.value;
    // The ends index the atoms and the memo, so a bond with an end out of range is passed over; so
    // is one joining an atom to itself, as the two pattern atoms need different images.
    if (a >= atoms || b >= atoms || a == b) continue;
    auto bond_ok = search::evaluate_bond_predicate(pattern.bond(0), bond, subject.prepared);
    if (!bond_ok) return std::nullopt;
    if (!*bond_ok) continue;
    // Both directions are tried but add at most 1, which keeps the count unique by atom set: "CC"
    // on ethane fits both ways and counts once.
    const bool matched = (holds(0, a) && holds(1, b)) || (holds(0, b) && holds(1, a));
    // Has to be read before `matched` is used, because a failed test also returns false and would
    // pass for a plain mismatch.
    if (failed) return std::nullopt;
    count += matched ? 1 : 0;
  }
  return count;
}

}  // namespace

std::expected<std::shared_ptr<const search::CompiledQuery>, DescriptorError> cached_smarts_pattern(
    std::string_view function, std::string_view smarts) {
  auto entry = cached_pattern(function, smarts);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return entry->compiled;
}

// Goes straight to the search, as the rooted walk yields a number and no atom maps. The local
// `pattern` shares ownership of the compiled query while the search runs.
std::expected<std::vector<search::AtomMap>, DescriptorError> find_smarts_pattern_matches(
    const MatchSubject& subject, std::string_view function, std::string_view smarts,
    bool uniquify) {
  auto pattern = cached_smarts_pattern(function, smarts);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  auto maps = search::find_compiled_atom_maps(subject.target, **pattern,
                                              match_params(kMaxPatternMatches, uniquify),
                                              subject.prepared);
  if (!maps) {
    return std::unexpected(
        search_failure(function, DescriptorSearchError::Match{std::move(maps.error())}));
  }
  return std::move(*maps);
}

std::expected<std::uint32_t, DescriptorError> count_smarts_matches(const MatchSubject& subject,
                                                                   std::string_view function,
                                                                   std::string_view smarts) {
  auto entry = cached_pattern(function, smarts);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (entry->rooted) {
    // An empty result means undecided, not zero, and falls through to the search. That search runs
    // with uniquify on, so both ways count the same thing.
    if (auto counted = rooted_count(*entry->rooted, subject, kMaxPatternMatches)) {
      return checked_count(function, *counted);
    }
  }
  const auto pattern = &entry->compiled;
  auto count = search::count_compiled_matches(subject.target, **pattern,
                                              match_params(kMaxPatternMatches, true),
                                              subject.prepared);
  if (!count) {
    return std::unexpected(
        search_failure(function, DescriptorSearchError::Match{std::move(count.error())}));
  }
  return checked_count(function, *count);
}

// Tries each atom as the image of the first pattern atom and stops at the first embedding. One
// atom that cannot be judged ends the walk and leaves the whole question to the search.
std::expected<bool, DescriptorError> qed_has_match(const MatchSubject& subject,
                                                   std::string_view smarts) {
  constexpr std::string_view kFunction = "qed";
  auto entry = cached_pattern(kFunction, smarts);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (entry->rooted) {
    // Some atom is the image of the first pattern atom in every match.
    const model::TopologyBlock& topology = *subject.target.topology;
    bool decided = true;
    for (std::size_t atom = 0; atom < topology.atoms.size(); ++atom) {
      const std::optional<bool> embeds = entry->rooted->embeds(topology, subject, atom);
      if (!embeds) {
        decided = false;
        break;
      }
      if (*embeds) return true;
    }
    // Reached with every atom judged and none fitting, or with no atoms at all; both mean no
    // match.
    if (decided) return false;
  }
  const auto pattern = &entry->compiled;
  // A limit of 1 is enough, since only zero or non-zero matters here.
  auto count = search::count_compiled_matches(subject.target, **pattern, match_params(1, true),
                                              subject.prepared);
  if (!count) {
    return std::unexpected(
        search_failure(kFunction, DescriptorSearchError::Match{std::move(count.error())}));
  }
  return *count > 0;
}

// The lengths are checked here because the subject is prepared without rings and that path does
// not check them. Explicit valence goes first, so if both rows are wrong only that one is
// reported: 8 entries for 9 atoms gives found 8 against 9.
std::expected<std::uint32_t, DescriptorError> count_hbd(const model::TopologyBlock& topology,
                                                        const ValenceRowsView& valence) {
  constexpr std::string_view kFunction = "num_hbd";
  const std::uint64_t atoms = topology.atoms.size();
  auto row_error = [&](std::string_view field, std::uint64_t found) {
    return search_failure(kFunction, DescriptorSearchError::Context{search::MatchTargetError(
                                         search::MatchTargetError::ValenceRows{field, found, atoms})});
  };
  if (valence.explicit_valence.size() != atoms) {
    return std::unexpected(row_error("explicit_valence", valence.explicit_valence.size()));
  }
  if (valence.implicit_hydrogens.size() != atoms) {
    return std::unexpected(row_error("implicit_hydrogens", valence.implicit_hydrogens.size()));
  }
  auto subject = prepare_subject(kFunction, topology, nullptr, valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  return count_smarts_matches(*subject, kFunction, kDonorPattern);
}

std::expected<std::uint32_t, DescriptorError> count_hba(const DescriptorInput& input) {
  constexpr std::string_view kFunction = "num_hba";
  auto subject = prepare_subject(kFunction, input.topology, input.ring_info, input.valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  return count_smarts_matches(*subject, kFunction, kAcceptorPattern);
}

// Rings are passed on because "!R" in the pattern requires the oxygen to lie outside any ring.
std::expected<std::uint32_t, DescriptorError> count_amide_bonds(const DescriptorInput& input) {
  constexpr std::string_view kFunction = "num_amide_bonds";
  auto subject = prepare_subject(kFunction, input.topology, input.ring_info, input.valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  return count_smarts_matches(*subject, kFunction, kAmidePattern);
}

// The pattern asks only for the atomic number, so the subject needs neither rings nor valence
// rows. Ethanol gives 1, for its oxygen.
std::expected<std::uint32_t, DescriptorError> count_heteroatoms(
    const model::TopologyBlock& topology) {
  constexpr std::string_view kFunction = "num_heteroatoms";
  auto subject = prepare_subject(kFunction, topology, nullptr, std::nullopt);
  if (!subject) return std::unexpected(std::move(subject.error()));
  return count_smarts_matches(*subject, kFunction, kHeteroatomPattern);
}

}  // namespace tarvex::descriptors
