/*
 * Scores tautomers: a total is the sum of a ring part, a weighted count of substructure matches
 * and a penalty for hydrogens on some heteroatoms. One entry point searches for the terms its
 * caller lists. The other serves many tautomers of one molecule: it first picks, on the source,
 * the built-in terms that can apply, then scores a tautomer with those alone, counting six of them
 * straight from bonds and atoms. Both scoring calls bring the ring data to symmetrized SSSR before
 * it is read, and build the shared search target once a term needs it.
 */
#include "tautomers/scoring.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <climits>
#include <limits>
#include <string_view>

#include "core/rings/ring_finding.hpp"
#include "model/invariant.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"
#include "search/tautomer_smarts.hpp"

namespace tarvex::embedded {
// One term per line in five tab-separated fields: name, SMARTS, score, comma-separated atomic
// numbers and prefilter SMARTS. Empty lines and lines starting with two slashes are skipped.
extern const std::string_view tautomer_score_terms_tsv;
}  // namespace tarvex::embedded

namespace tarvex::tautomers {
namespace {

using RunError = TautomerRunError;
using model::BondOrder;

// Moves the graph out of the parsed term. A null query makes the scoring loops skip the term; a
// null prefilter leaves it unfiltered.
std::shared_ptr<const search::CompiledQuery> compiled(std::optional<model::QueryGraph>& graph) {
  if (!graph) return nullptr;
  return std::make_shared<const search::CompiledQuery>(search::compile_query_graph(std::move(*graph)));
}

// The skeleton pattern with every atom written by element alone. Its text
// names some atoms in their aliphatic or aromatic form ("[C]", "[c]",
// "[N,S,O]"), which a hydrogen shift can turn into the other: matched as
// written, it could keep a term for one tautomer and drop it for another,
// and the canonical choice would then depend on the form it started from.
// By element alone it holds for every tautomer of a molecule or for none.
std::string element_skeleton(std::string_view smarts) {
  std::string out;
  bool bracket = false;
  for (std::size_t i = 0; i < smarts.size(); ++i) {
    const char ch = smarts[i];
    if (ch == '[') bracket = true;
    if (ch == ']') bracket = false;
    // A letter followed by a lower-case one starts a two-letter symbol and is copied as it is: the
    // C of "[Cl]" stays, while the n of "[nH]" becomes "#7".
    const bool lone = i + 1 >= smarts.size() || !std::islower(static_cast<unsigned char>(smarts[i + 1]));
    const bool after_hash = i > 0 && smarts[i - 1] == '#';
    if (bracket && !after_hash && lone) {
      const char* number = nullptr;
      switch (ch) {
        case 'C': case 'c': number = "#6"; break;
        case 'N': case 'n': number = "#7"; break;
        case 'O': case 'o': number = "#8"; break;
        case 'S': case 's': number = "#16"; break;
        case 'P': case 'p': number = "#15"; break;
        default: break;
      }
      // A lower-case letter right after a capital ends a two-letter symbol, so the c of "[Sc]" is
      // kept.
      if (number != nullptr && !(std::islower(static_cast<unsigned char>(ch)) && i > 0 &&
                                 std::isupper(static_cast<unsigned char>(smarts[i - 1])))) {
        out += number;
        continue;
      }
    }
    out += ch;
  }
  return out;
}

// Parsing comes first because the strings are moved into the term afterwards. The term keeps the
// prefilter text as given, but compiles its prefilter from the element-only form.
TautomerScoreTerm term_of(std::string name, std::string smarts, std::int32_t score,
                          std::vector<std::uint8_t> elements, std::string prefilter) {
  search::TautomerScoreTerm parsed = search::parse_score_term_smarts(
      name, smarts, score, elements, element_skeleton(prefilter));
  TautomerScoreTerm term{std::move(name),     std::move(smarts), score, std::move(elements),
                         std::move(prefilter), nullptr,          nullptr};
  term.query = compiled(parsed.query);
  if (!term.prefilter_smarts.empty()) term.prefilter = compiled(parsed.skeleton_query);
  return term;
}

// Empty fields are kept: a trailing tab gives an empty last field, so a row without a prefilter
// still has five. The views point into the caller's text.
std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The whole text has to be a number that fits in 32 bits: an empty text, a leading plus or a
// trailing character, as in "12x", breaks the invariant.
std::int32_t number_of(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    model::broken_invariant("built-in tautomer score term number");
  }
  return value;
}

// A term's place in this list is what `direct_count` and the kept indexes of `BuiltinTermScorer`
// go by, so inserting or reordering rows pairs terms with the wrong cases there.
std::vector<TautomerScoreTerm> read_builtin_terms() {
  std::vector<TautomerScoreTerm> terms;
  std::string_view text = embedded::tautomer_score_terms_tsv;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.starts_with("//")) continue;
    const std::vector<std::string_view> fields = tab_fields(line);
    if (fields.size() != 5) model::broken_invariant("built-in tautomer score term row");
    std::vector<std::uint8_t> elements;
    std::string_view list = fields[3];
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      elements.push_back(static_cast<std::uint8_t>(number_of(list.substr(0, comma))));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    terms.push_back(term_of(std::string(fields[0]), std::string(fields[1]), number_of(fields[2]),
                            std::move(elements), std::string(fields[4])));
  }
  return terms;
}

// Ring data of another kind, or none yet, is replaced in the caller's own object, so later steps
// find it ready. On failure that object is left as it was.
std::expected<void, RunError> ensure_symmetrized(const model::TopologyBlock& topology,
                                                 core::RingInfo& rings) {
  if (rings.initialized && rings.find_type == core::RingFindType::SymmSssr) return {};
  auto found = core::symmetrized_sssr_rings(core::ring_graph_view(topology), false);
  if (!found) return std::unexpected(RunError::Rings{std::move(found.error())});
  rings = std::move(*found);
  return {};
}

// What the term searches of one tautomer share.
struct Target {
  // Filled when the caller has no valence rows. `valences` then points into this same object, so a
  // Target is built in place and must not be moved or copied once prepared.
  core::ValenceRows computed;
  const core::ValenceRows* valences = nullptr;
  search::MatchTarget target;
  std::optional<search::PreparedTarget> prepared;
};

std::expected<void, RunError> prepare(Target& out, const model::TopologyBlock& topology,
                                      const core::ValenceRows* valences,
                                      const core::RingInfo& rings) {
  out.valences = valences;
  if (out.valences == nullptr) {
    auto rows = tautomer_valence_rows(topology, nullptr);
    if (!rows) return std::unexpected(std::move(rows.error()));
    out.computed = std::move(*rows);
    out.valences = &out.computed;
  }
  const search::ValenceCachesView caches{out.valences->explicit_valence,
                                         out.valences->implicit_hydrogens};
  auto prepared = search::prepare_match_target(topology, rings, caches);
  if (!prepared) return std::unexpected(RunError::MatchContext{std::move(prepared.error())});
  out.prepared = std::move(*prepared);
  out.target = search::match_target_of(topology, nullptr, &rings, caches);
  return {};
}

// A limit of 1 tells whether the pattern occurs at all, which is enough for a prefilter; scoring
// passes 0, because it multiplies the count by the term's score.
std::expected<std::uint64_t, RunError> count_matches(const Target& target,
                                                     const search::CompiledQuery& query,
                                                     std::uint64_t limit) {
  // An unsupported query is an error, since a count of zero would silently change the score.
  if (query.unsupported) return std::unexpected(RunError::QueryCompile{query.unsupported->message()});
  search::SubstructMatchParams params;
  params.max_matches = limit;
  // A recursive part searches up to the larger of the two limits: with this
  // one it never stops at a count, even under a limit of one match.
  params.max_recursive_matches = std::numeric_limits<std::uint64_t>::max();
  // Matches on the same atoms count once, so a symmetric pattern does not score twice for one
  // place.
  params.uniquify = true;
  auto count = search::count_compiled_matches(target.target, query, params, *target.prepared);
  if (!count) return std::unexpected(RunError::Match{std::move(count.error())});
  return *count;
}

// Takes one point off for every hydrogen on phosphorus, sulfur, selenium or tellurium: one SH and
// one PH2 group give -3. `valences` may be null as long as none of these atoms needs an implicit
// count.
std::expected<std::int32_t, RunError> hetero_hydrogen_score(const model::TopologyBlock& topology,
                                                            const core::ValenceRows* valences) {
  std::int64_t total = 0;
  const std::uint64_t count = topology.atoms.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    const model::Atom& atom = topology.atoms[i];
    const std::uint8_t z = atom.atomic_number;
    if (z != 15 && z != 16 && z != 34 && z != 52) continue;
    const std::uint64_t id = atom.id.index();
    if (id >= count) {
      return std::unexpected(RunError::Valence{model::AtomValenceError::AtomOutOfRange{atom.id, count}});
    }
    std::int64_t hydrogens = atom.body.explicit_hydrogens;
    if (!atom.body.no_implicit) {
      // An atom that may have implicit hydrogens needs a known count: a missing row or a negative
      // entry is an error, not zero.
      if (valences == nullptr || id >= valences->implicit_hydrogens.size() ||
          valences->implicit_hydrogens[id] < 0) {
        return std::unexpected(RunError::MissingValence{id});
      }
      hydrogens += valences->implicit_hydrogens[id];
    }
    total -= hydrogens;
  }
  return static_cast<std::int32_t>(total);
}

// Clamps instead of wrapping, so 3,000,000,000 gives 2,147,483,647 and a huge score keeps its
// sign.
std::int32_t saturating(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

bool in_ring(const core::RingInfo& rings, std::uint64_t bond) {
  return bond < rings.bond_members.size() && !rings.bond_members[bond].empty();
}

// Unlike in `hetero_hydrogen_score`, a missing or negative implicit count is taken as zero here
// and raises no error.
std::int64_t total_hydrogens_or_zero(const model::Atom& atom, const core::ValenceRows& valences) {
  std::int64_t total = atom.body.explicit_hydrogens;
  const std::uint64_t id = atom.id.index();
  if (!atom.body.no_implicit && id < valences.implicit_hydrogens.size() &&
      valences.implicit_hydrogens[id] > 0) {
    total += valences.implicit_hydrogens[id];
  }
  return total;
}

// The six built-in terms counted without a search, by position in the
// built-in list; nothing for the others.
std::optional<std::uint64_t> direct_count(std::size_t position,
                                          const model::TopologyBlock& topology,
                                          const core::ValenceRows& valences,
                                          const core::RingInfo& rings) {
  const auto pair_count = [&](std::uint8_t a, std::uint8_t b) {
    std::uint64_t n = 0;
    for (const model::Bond& bond : topology.bonds) {
      // The bond order decides, not the aromatic flag: furan with bonds of aromatic order gives 2
      // for carbon and oxygen, but 0 in Kekule form, where both bonds are single.
      if (bond.order != BondOrder::Double && bond.order != BondOrder::Aromatic) continue;
      const std::uint8_t x = topology.atoms[bond.begin.index()].atomic_number;
      const std::uint8_t y = topology.atoms[bond.end.index()].atomic_number;
      n += (x == a && y == b) || (x == b && y == a);
    }
    return n;
  };
  // These are zero-based places in the built-in list. A count here has to equal what a search for
  // the term's SMARTS would give, because the caller weights both alike.
  switch (position) {
    case 2:
      return pair_count(6, 8);
    case 3:
      return pair_count(7, 8);
    case 4:
      return pair_count(15, 8);
    case 5: {
      // [C]=[!#1;!#6]: an aliphatic carbon doubly bonded to a heteroatom.
      std::uint64_t n = 0;
      for (const model::Bond& bond : topology.bonds) {
        if (bond.order != BondOrder::Double) continue;
        const model::Atom& x = topology.atoms[bond.begin.index()];
        const model::Atom& y = topology.atoms[bond.end.index()];
        const auto hetero = [](const model::Atom& atom) {
          return atom.atomic_number != 1 && atom.atomic_number != 6;
        };
        // The two sides exclude each other, since carbon is no heteroatom here: C=N adds 1, C=C
        // adds 0.
        n += (x.atomic_number == 6 && !x.body.is_aromatic && hetero(y)) ||
             (y.atomic_number == 6 && !y.body.is_aromatic && hetero(x));
      }
      return n;
    }
    case 7: {
      // [c]=!@[N]: an aromatic carbon doubly bonded, outside every ring, to
      // an aliphatic nitrogen.
      std::uint64_t n = 0;
      for (const model::Bond& bond : topology.bonds) {
        if (bond.order != BondOrder::Double || in_ring(rings, bond.id.index())) continue;
        const model::Atom& x = topology.atoms[bond.begin.index()];
        const model::Atom& y = topology.atoms[bond.end.index()];
        const auto pair = [](const model::Atom& c, const model::Atom& nitrogen) {
          return c.atomic_number == 6 && c.body.is_aromatic && nitrogen.atomic_number == 7 &&
                 !nitrogen.body.is_aromatic;
        };
        n += pair(x, y) || pair(y, x);
      }
      return n;
    }
    case 8: {
      // [CX4H3]: an aliphatic carbon with three hydrogens and one neighbour.
      std::uint64_t n = 0;
      for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
        const model::Atom& atom = topology.atoms[i];
        if (atom.atomic_number != 6 || atom.body.is_aromatic) continue;
        const std::size_t degree =
            model::adjacency_neighbors(topology.adjacency, model::AtomId{i}).size();
        // One neighbour and three hydrogens already make four connections, so X4 needs no test of
        // its own: ethane gives 2, while methane, without a neighbour, gives 0.
        n += degree == 1 && total_hydrogens_or_zero(atom, valences) == 3;
      }
      return n;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

TautomerScoreTerm TautomerScoreTerm::make(std::string name, std::string smarts,
                                          std::int32_t score) {
  return term_of(std::move(name), std::move(smarts), score, {}, {});
}

const std::vector<TautomerScoreTerm>& default_tautomer_score_terms() {
  // Read once, on the first call, and kept from then on, so indexes into the list stay valid.
  static const std::vector<TautomerScoreTerm> terms = read_builtin_terms();
  return terms;
}

// Adds 250 for an aromatic ring of carbons alone and 100 for one with another element: benzene
// gives 250, pyridine 100, quinoline 350. Symmetrized rings are required because a plain SSSR may
// leave out one of several equivalent rings, and the score would then depend on atom order.
std::expected<std::int32_t, TautomerRunError> tautomer_ring_score(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info) {
  if (!ring_info.initialized || ring_info.find_type != core::RingFindType::SymmSssr) {
    return std::unexpected(RunError::Rings{errors::RingInfoError::Value{
        "tautomer score requires retained SymmSSSR cache"}});
  }
  std::int64_t score = 0;
  for (const auto ring : ring_info.bond_rings) {
    bool aromatic = true;
    bool carbon = true;
    for (const std::uint32_t b : ring) {
      if (b >= topology.bonds.size()) {
        aromatic = false;
        break;
      }
      const model::Bond& bond = topology.bonds[b];
      // The flag is read here, not the order, so a Kekule form that keeps its flags scores the
      // same; one unflagged bond costs the ring its points.
      aromatic = aromatic && bond.is_aromatic;
      carbon = carbon && topology.atoms[bond.begin.index()].atomic_number == 6 &&
               topology.atoms[bond.end.index()].atomic_number == 6;
    }
    if (aromatic) score += carbon ? 250 : 100;
  }
  return saturating(score);
}

// Required elements and prefilters are not consulted, so any list of terms will do. The caller's
// ring data may be replaced on the way.
std::expected<TautomerScore, TautomerRunError> molecule_tautomer_score(
    const TautomerScoreInput& input, std::span<const TautomerScoreTerm> terms) {
  const model::TopologyBlock& topology = *input.topology;
  if (auto rings = ensure_symmetrized(topology, *input.ring_info); !rings) {
    return std::unexpected(std::move(rings.error()));
  }
  TautomerScore score;
  auto ring = tautomer_ring_score(topology, *input.ring_info);
  if (!ring) return std::unexpected(std::move(ring.error()));
  score.ring = *ring;
  std::optional<Target> target;
  std::int64_t substructure = 0;
  for (const TautomerScoreTerm& term : terms) {
    if (!term.query || term.query->atom_count == 0) continue;
    if (!target) {
      target.emplace();
      if (auto made = prepare(*target, topology, input.valences, *input.ring_info); !made) {
        return std::unexpected(std::move(made.error()));
      }
    }
    auto count = count_matches(*target, *term.query, 0);
    if (!count) return std::unexpected(std::move(count.error()));
    // The product is taken in 64 bits: two matches of a term worth -4 add -8.
    substructure += static_cast<std::int64_t>(*count) * term.score;
  }
  score.substructure = saturating(substructure);
  // This reads the caller's rows, not those `prepare` may have computed: without them, a sulfur
  // open to implicit hydrogens ends the call with `MissingValence`.
  auto hetero = hetero_hydrogen_score(topology, input.valences);
  if (!hetero) return std::unexpected(std::move(hetero.error()));
  score.hetero_hydrogen = *hetero;
  // Widening the first operand makes the whole sum 64-bit; three values that fit in 32 bits may
  // not fit once added.
  score.total = saturating(std::int64_t{score.ring} + score.substructure + score.hetero_hydrogen);
  return score;
}

// Chooses the terms once per molecule. Its tautomers share their elements, so a term whose
// elements or skeleton are absent from the source can be dropped for all of them. The ring data is
// read-only here and has to be ready for matching.
std::expected<BuiltinTermScorer, TautomerRunError> BuiltinTermScorer::for_source(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const core::RingInfo& ring_info) {
  const std::vector<TautomerScoreTerm>& terms = default_tautomer_score_terms();
  std::array<bool, 256> present{};
  for (const model::Atom& atom : topology.atoms) present[atom.atomic_number] = true;
  BuiltinTermScorer scorer;
  std::optional<Target> target;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const TautomerScoreTerm& term = terms[i];
    if (!term.query || term.query->atom_count == 0) continue;
    const bool elements = std::ranges::all_of(term.required_elements,
                                              [&](std::uint8_t z) { return present[z]; });
    if (!elements) continue;
    if (term.prefilter) {
      if (!target) {
        target.emplace();
        if (auto made = prepare(*target, topology, &valences, ring_info); !made) {
          return std::unexpected(std::move(made.error()));
        }
      }
      auto count = count_matches(*target, *term.prefilter, 1);
      if (!count) return std::unexpected(std::move(count.error()));
      if (*count == 0) continue;
    }
    // The index is kept, not the term, because `score` also needs it for `direct_count`.
    scorer.kept_.push_back(i);
  }
  return scorer;
}

// Expects a tautomer of the molecule given to `for_source`: terms dropped there are taken to count
// zero and are not looked at again.
std::expected<TautomerScore, TautomerRunError> BuiltinTermScorer::score(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    core::RingInfo& ring_info) const {
  if (auto rings = ensure_symmetrized(topology, ring_info); !rings) {
    return std::unexpected(std::move(rings.error()));
  }
  TautomerScore score;
  auto ring = tautomer_ring_score(topology, ring_info);
  if (!ring) return std::unexpected(std::move(ring.error()));
  score.ring = *ring;
  const std::vector<TautomerScoreTerm>& terms = default_tautomer_score_terms();
  std::optional<Target> target;
  std::int64_t substructure = 0;
  for (const std::size_t i : kept_) {
    // Asked first, so a tautomer whose kept terms can all be counted directly needs no search
    // target.
    std::optional<std::uint64_t> count = direct_count(i, topology, valences, ring_info);
    if (!count) {
      if (!target) {
        target.emplace();
        if (auto made = prepare(*target, topology, &valences, ring_info); !made) {
          return std::unexpected(std::move(made.error()));
        }
      }
      auto searched = count_matches(*target, *terms[i].query, 0);
      if (!searched) return std::unexpected(std::move(searched.error()));
      count = *searched;
    }
    substructure += static_cast<std::int64_t>(*count) * terms[i].score;
  }
  // Clamped before it enters the total, as in `molecule_tautomer_score`, so equal counts give
  // equal totals on both paths.
  score.substructure = saturating(substructure);
  auto hetero = hetero_hydrogen_score(topology, &valences);
  if (!hetero) return std::unexpected(std::move(hetero.error()));
  score.hetero_hydrogen = *hetero;
  score.total = saturating(std::int64_t{score.ring} + score.substructure + score.hetero_hydrogen);
  return score;
}

}  // namespace tarvex::tautomers
