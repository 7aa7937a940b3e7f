// The matcher against a naive backtracking enumerator, on small drugs and on
// random queries cut from them: rings, aromatic atoms, ring and degree
// primitives, recursive patterns and tetrahedral chirality. The enumerator
// shares only the predicate evaluation with the matcher; it tries every
// injective assignment in query-atom order and judges parity its own way.
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "search_support.hpp"

#include "search/predicates.hpp"

namespace tarvex::search {
namespace {

using testing::mol;
using testing::query;

// Loads the molecules on the first call and shares them afterwards. Takes the text before the
// first tab of a line, skips what does not parse, and stops at 400 molecules. A file that cannot
// be opened gives an empty pool, which the random test asserts against.
const std::vector<ops::Molecule>& small_drugs() {
  static const std::vector<ops::Molecule> pool = [] {
    std::vector<ops::Molecule> out;
    std::ifstream in(testing::data_file("drugbank_7236.smi"));
    std::string line;
    while (std::getline(in, line) && out.size() < 400) {
      auto parsed = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
      if (!parsed) continue;
      const auto atoms = parsed->topology().atoms.size();
      if (atoms < 4 || atoms > 22) continue;
      out.push_back(std::move(*parsed));
    }
    return out;
  }();
  return pool;
}

// ---- the enumerator ----------------------------------------------------------

bool tetrahedral(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

// Neighbours come in the order of graph.bonds, not by index; parity_ok depends on that order.
std::vector<std::uint64_t> query_neighbors(const model::QueryGraph& graph, std::uint64_t atom) {
  std::vector<std::uint64_t> out;
  for (const auto& bond : graph.bonds) {
    if (bond.bond.begin.value == atom) out.push_back(bond.bond.end.value);
    if (bond.bond.end.value == atom) out.push_back(bond.bond.begin.value);
  }
  return out;
}

// Holds references to its inputs, which have to outlive it. Atoms are placed in index order by
// extend, with map_ and used_ as the partial assignment. The cache must already hold the query's
// recursive patterns, since atom_ok hands it to the predicate evaluation as it is.
class Enumerator {
 public:
  Enumerator(const model::QueryGraph& graph, const MatchTarget& target,
             const PreparedTarget& prepared, bool use_chirality, const RecursionCache& cache)
      : g_(graph), t_(target), p_(prepared), chirality_(use_chirality), cache_(cache) {}

  std::vector<std::vector<std::uint64_t>> all() {
    map_.assign(g_.atoms.size(), kUnmatched);
    used_.assign(t_.atom_count(), false);
    found_.clear();
    // Without this test an empty query would reach the end of extend at once and report one empty
    // mapping.
    if (!g_.atoms.empty()) extend(0);
    return found_;
  }

 private:
  bool atom_ok(std::uint64_t q, std::uint64_t t) const {
    const model::QueryAtom& qa = g_.atoms[q];
    const model::Atom& ta = t_.topology->atoms[t];
    // Under chirality a tagged query atom needs a tagged target atom even if it has too few
    // neighbours for parity_ok to compare handedness.
    if (chirality_ && tetrahedral(qa.body.chiral_tag) && !tetrahedral(ta.body.chiral_tag)) {
      return false;
    }
    auto holds = evaluate_atom_predicate(qa.predicate, ta, t_, chirality_, &cache_, p_);
    EXPECT_TRUE(holds.has_value());
    return holds && *holds;
  }

  bool bonds_ok(std::uint64_t q) const {
    for (const auto& bond : g_.bonds) {
      const std::uint64_t a = bond.bond.begin.value;
      const std::uint64_t b = bond.bond.end.value;
      if (a != q && b != q) continue;
      // A bond with one end still open is left for the call that places that end, so a complete
      // mapping has had all its bonds tested.
      if (map_[a] == kUnmatched || map_[b] == kUnmatched) continue;
      const model::Bond* target_bond = nullptr;
      for (const auto& candidate : t_.topology->bonds) {
        if ((candidate.begin.value == map_[a] && candidate.end.value == map_[b]) ||
            (candidate.begin.value == map_[b] && candidate.end.value == map_[a])) {
          target_bond = &candidate;
        }
      }
      if (target_bond == nullptr) return false;
      auto holds = evaluate_bond_predicate(bond.predicate, *target_bond, p_);
      EXPECT_TRUE(holds.has_value());
      if (!holds || !*holds) return false;
    }
    return true;
  }

  // Parity of the query centre's neighbours, in the query's bond order,
  // carried onto the target centre's row (unmatched neighbours last).
  bool parity_ok() const {
    for (std::uint64_t q = 0; q < g_.atoms.size(); ++q) {
      const auto neighbors = query_neighbors(g_, q);
      if (neighbors.size() < 3 || !tetrahedral(g_.atoms[q].body.chiral_tag)) continue;
      const std::uint64_t t = map_[q];
      const model::Atom& ta = t_.topology->atoms[t];
      if (!tetrahedral(ta.body.chiral_tag)) return false;
      std::vector<std::uint64_t> row;
      for (const auto& entry : model::adjacency_neighbors(t_.topology->adjacency, t)) {
        row.push_back(entry.neighbor.value);
      }
      if (row.size() < neighbors.size()) return false;
      std::vector<std::uint64_t> sequence;
      for (std::uint64_t n : neighbors) sequence.push_back(map_[n]);
      for (std::uint64_t r : row) {
        if (std::find(sequence.begin(), sequence.end(), r) == sequence.end()) sequence.push_back(r);
      }
      std::vector<std::size_t> positions;
      for (std::uint64_t s : sequence) {
        // bonds_ok has already made sure that the images are neighbours of the centre, so the
        // search in row succeeds.
        positions.push_back(static_cast<std::size_t>(std::find(row.begin(), row.end(), s) - row.begin()));
      }
      // Worked example: with row 5, 7, 8, 9 and query neighbours mapped to 7, 5, 8, the sequence
      // is 7, 5, 8, 9 and the positions are 1, 0, 2, 3. That is one inversion, an odd permutation,
      // so the two tags must differ for a match; with an even count they must be equal.
      std::size_t inversions = 0;
      for (std::size_t i = 0; i < positions.size(); ++i) {
        for (std::size_t j = i + 1; j < positions.size(); ++j) inversions += positions[i] > positions[j];
      }
      const bool same_tag = g_.atoms[q].body.chiral_tag == ta.body.chiral_tag;
      if (same_tag != (inversions % 2 == 0)) return false;
    }
    return true;
  }

  // On entry atoms 0 to q-1 are mapped and the bonds among them hold. Targets are tried in
  // ascending order, so found_ comes out in lexicographic order.
  void extend(std::uint64_t q) {
    if (q == g_.atoms.size()) {
      if (!chirality_ || parity_ok()) found_.push_back(map_);
      return;
    }
    for (std::uint64_t t = 0; t < t_.atom_count(); ++t) {
      if (used_[t] || !atom_ok(q, t)) continue;
      // map_ has to be set before bonds_ok, which reads it, and both marks are undone afterwards
      // so that the next candidate starts from the same state.
      map_[q] = t;
      used_[t] = true;
      if (bonds_ok(q)) extend(q + 1);
      used_[t] = false;
      map_[q] = kUnmatched;
    }
  }

  const model::QueryGraph& g_;
  const MatchTarget& t_;
  const PreparedTarget& p_;
  bool chirality_;
  const RecursionCache& cache_;
  std::vector<std::uint64_t> map_;
  std::vector<bool> used_;
  std::vector<std::vector<std::uint64_t>> found_;
};

// Fills the cache for every recursive leaf of the query by enumeration.
void fill_cache(const model::AtomPredicate& node, const MatchTarget& target,
                const PreparedTarget& prepared, RecursionCache& cache) {
  for (const auto& child : node.children) fill_cache(child, target, prepared, cache);
  const auto* leaf = std::get_if<model::RecursiveSmartsLeaf>(&node.leaf);
  if (node.node != model::PredicateNode::Leaf || leaf == nullptr) return;
  const auto& graph = *leaf->query().query_graph;
  // The atoms of the inner graph go first: a nested recursive pattern must be in the cache before
  // the enumerator evaluates the pattern around it.
  for (const auto& atom : graph.atoms) fill_cache(atom.predicate, target, prepared, cache);
  // Chirality is off inside recursive patterns, whatever the outer query uses.
  Enumerator inner(graph, target, prepared, false, cache);
  // One byte per target atom, set when the atom is the image of the root in some mapping. For
  // *~[#8] on CCO with root 0, the single mapping is 1, 2, giving 0, 1, 0.
  std::vector<std::uint8_t> members(target.atom_count(), 0);
  std::uint64_t root = 0;
  if (const auto* value = graph.props.get("_queryRootAtom")) {
    root = static_cast<std::uint64_t>(*value->if_int());
  }
  for (const auto& mapping : inner.all()) members[mapping[root]] = 1;
  cache.store(recursion_key(leaf->query()), std::move(members));
}

// Drops the order, so mappings that cover the same atoms compare equal: a plain six-ring lies on
// benzene in 12 ways but gives one set.
std::set<std::uint64_t> atom_set(const std::vector<std::uint64_t>& mapping) {
  return {mapping.begin(), mapping.end()};
}

// ---- random queries cut from molecules ---------------------------------------

class QueryWriter {
 public:
  // The generator is shared with the caller, so an extra draw anywhere in the writer changes the
  // later queries of the run.
  QueryWriter(const ops::Molecule& source, std::mt19937& random) : m_(source), r_(random) {}

  std::string write(std::size_t size) {
    const auto& t = m_.topology();
    std::uniform_int_distribution<std::size_t> pick(0, t.atoms.size() - 1);
    // A random connected atom set grown from a random atom.
    std::vector<std::uint64_t> chosen{pick(r_)};
    while (chosen.size() < size) {
      std::vector<std::uint64_t> frontier;
      for (std::uint64_t a : chosen) {
        for (const auto& e : model::adjacency_neighbors(t.adjacency, a)) {
          if (std::find(chosen.begin(), chosen.end(), e.neighbor.value) == chosen.end()) {
            // An atom bordering two chosen atoms is listed twice and so is drawn twice as often as
            // one listed once, which favours closing rings.
            frontier.push_back(e.neighbor.value);
          }
        }
      }
      // The fragment is used up: starting on a one-atom fragment yields one atom, whatever size
      // asks for.
      if (frontier.empty()) break;
      chosen.push_back(frontier[std::uniform_int_distribution<std::size_t>(0, frontier.size() - 1)(r_)]);
    }
    in_.assign(t.atoms.size(), false);
    for (std::uint64_t a : chosen) in_[a] = true;
    visited_.assign(t.atoms.size(), false);
    children_.assign(t.atoms.size(), {});
    closures_at_.assign(t.atoms.size(), {});
    tree_bond_.assign(t.bonds.size(), false);
    closure_digit_.clear();
    // plan and emit start from the same atom, as emit follows the children that plan recorded.
    plan(chosen.front());
    std::string out;
    emit(chosen.front(), out);
    return out;
  }

 private:
  // Pass 1: the spanning tree of a depth-first walk; every other bond inside
  // the set becomes a ring closure with its own digit.
  void plan(std::uint64_t a) {
    visited_[a] = true;
    for (const auto& e : model::adjacency_neighbors(m_.topology().adjacency, a)) {
      const std::uint64_t n = e.neighbor.value;
      const std::uint64_t b = e.bond.value;
      // Skips atoms outside the set and bonds already dealt with, among them the bond to the
      // parent, so a bond gets one role.
      if (!in_[n] || tree_bond_[b] || closure_digit_.contains(b)) continue;
      if (!visited_[n]) {
        tree_bond_[b] = true;
        children_[a].emplace_back(n, b);
        plan(n);
      } else {
        // In a three-ring 0-1-2 walked from 0 to 1 to 2, atom 2 finds atom 0 visited; their bond
        // gets digit 1 at both atoms, so the text has the form [..]1[..][..]1.
        const int digit = next_ring_++;
        closure_digit_[b] = digit;
        closures_at_[n].emplace_back(b, digit);
        closures_at_[a].emplace_back(b, digit);
      }
    }
  }

  // Pass 2: the text; a closure's bond symbol is written where it opens.
  void emit(std::uint64_t a, std::string& out) {
    out += atom_text(a, query_degree(a));
    for (const auto& [b, digit] : closures_at_[a]) {
      // The atom nearer the start of the walk is written first, so the first visit to a closure is
      // its opening end.
      if (!opened_.contains(b)) {
        opened_.insert(b);
        out += closure_bond_text(m_.topology().bonds[b]);
      }
      // From 10 on a number needs the percent sign, or 12 would read as closures 1 and 2. Digits
      // are not reused.
      out += digit < 10 ? std::to_string(digit) : "%" + std::to_string(digit);
    }
    const auto& kids = children_[a];
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const bool last = i + 1 == kids.size();
      if (!last) out += "(";
      out += bond_text(m_.topology().bonds[kids[i].second]);
      emit(kids[i].first, out);
      if (!last) out += ")";
    }
  }

  std::string closure_bond_text(const model::Bond& bond) {
    if (bond.order == model::BondOrder::Double) return "=";
    if (bond.order == model::BondOrder::Triple) return "#";
    if (coin(20)) return "~";
    // An empty string leaves the bond unwritten, which SMARTS reads as single or aromatic.
    return bond.is_aromatic ? (coin(50) ? ":" : "") : (coin(50) ? "-" : "");
  }

  bool coin(int percent) { return std::uniform_int_distribution<int>(0, 99)(r_) < percent; }

  std::string atom_text(std::uint64_t a, std::size_t degree_in_query) {
    const auto& t = m_.topology();
    const model::Atom& atom = t.atoms[a];
    const bool aromatic = atom.body.is_aromatic;
    const auto z = atom.atomic_number;
    const auto degree = model::adjacency_neighbors(t.adjacency, a).size();
    std::vector<std::string> parts;
    // Kinds 0 to 3 give a loose first primitive in four draws out of ten; the other six give
    // element plus aromaticity.
    const int kind = std::uniform_int_distribution<int>(0, 9)(r_);
    if (kind == 0) {
      parts.push_back("*");
    } else if (kind == 1) {
      parts.push_back("#" + std::to_string(z));
    } else if (kind == 2) {
      parts.push_back(aromatic ? "a" : "A");
    } else if (kind == 3) {
      parts.push_back("!#1");
    } else {
      parts.push_back("#" + std::to_string(z));
      parts.push_back(aromatic ? "a" : "A");
    }
    // degree + 1 is a value the source atom itself does not have, so some queries miss the place
    // they were cut from.
    if (coin(20)) parts.push_back("D" + std::to_string(coin(80) ? degree : degree + 1));
    if (coin(15)) parts.push_back(coin(50) ? "R" : "!R");
    if (coin(10)) parts.push_back("r" + std::to_string(coin(50) ? 6 : 5));
    if (coin(10)) parts.push_back("X" + std::to_string(degree + (coin(50) ? 0 : 1)));
    if (coin(10)) parts.push_back("H" + std::to_string(coin(50) ? 0 : 1));
    if (coin(8)) parts.push_back("x2");
    if (coin(8)) parts.push_back(coin(50) ? "$(*~[#8])" : "$(*=*)");
    std::string text = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) text += ";";
      text += parts[i];
    }
    if (degree_in_query >= 3 && coin(60)) {
      // Chirality goes right after the first primitive.
      const std::size_t cut = text.find(';');
      const std::string tag = coin(50) ? "@" : "@@";
      if (cut == std::string::npos) {
        text += tag;
      } else {
        // For example [#6;A;D3 becomes [#6@;A;D3 here; the closing bracket is added on return.
        text.insert(cut, tag);
      }
    }
    return text + "]";
  }

  std::string bond_text(const model::Bond& bond) {
    std::string text;
    switch (bond.order) {
      case model::BondOrder::Double: text = coin(70) ? "=" : "~"; break;
      case model::BondOrder::Triple: text = "#"; break;
      default:
        text = bond.is_aromatic ? (coin(50) ? ":" : "") : (coin(50) ? "-" : "");
        if (coin(15)) text = "~";
    }
    // The ring primitive joins an existing symbol, as in -;@, and stands alone when none was
    // written, where it replaces the default single-or-aromatic reading.
    if (coin(10)) text += (text.empty() ? "" : ";") + std::string(coin(50) ? "@" : "!@");
    return text;
  }

  // Counts neighbours inside the chosen set. Since plan keeps every bond within the set, this is
  // the atom's degree in the written query.
  std::size_t query_degree(std::uint64_t a) {
    std::size_t degree = 0;
    for (const auto& e : model::adjacency_neighbors(m_.topology().adjacency, a)) degree += in_[e.neighbor.value];
    return degree;
  }

  const ops::Molecule& m_;
  std::mt19937& r_;
  std::vector<bool> in_;
  std::vector<bool> visited_;
  std::vector<bool> tree_bond_;
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> children_;
  std::vector<std::vector<std::pair<std::uint64_t, int>>> closures_at_;
  std::map<std::uint64_t, int> closure_digit_;
  std::set<std::uint64_t> opened_;
  int next_ring_ = 1;
};

// Running totals over many compare calls, so a test can show that its queries were parsed and that
// enough of them matched.
struct Outcome {
  std::size_t checked = 0;
  std::size_t with_matches = 0;
};

// Returns void because the fatal assertions need it. They leave this function only, so a caller
// that should stop as well has to ask for the failure.
void compare(const ops::Molecule& target_molecule, const std::string& smarts,
             const SubstructMatchParams& params, Outcome& outcome) {
  auto parsed = smarts::parse_smarts_query(smarts);
  if (!parsed) return;  // a cut that reads as no valid pattern
  const model::QueryGraph& graph = *parsed;
  const MatchTarget target = ops::match_target_of_molecule(target_molecule);
  auto prepared = prepare_match_target(target_molecule.topology(), *target.ring_info,
                                       target.valence_caches);
  ASSERT_TRUE(prepared.has_value());
  RecursionCache cache;
  for (const auto& atom : graph.atoms) fill_cache(atom.predicate, target, *prepared, cache);
  Enumerator enumerator(graph, target, *prepared, params.use_chirality, cache);
  const auto expected = enumerator.all();
  auto found = ops::substruct_matches_op(target_molecule, graph, params);
  ASSERT_TRUE(found.has_value()) << smarts << ": " << found.error().message();
  ++outcome.checked;
  outcome.with_matches += expected.empty() ? 0 : 1;
  const std::string context = smarts + " uniquify=" + std::to_string(params.uniquify) +
                              " max=" + std::to_string(params.max_matches) +
                              " chirality=" + std::to_string(params.use_chirality);
  std::set<std::vector<std::uint64_t>> all(expected.begin(), expected.end());
  std::set<std::set<std::uint64_t>> sets;
  for (const auto& mapping : expected) sets.insert(atom_set(mapping));
  // Uniquified results are counted by atom set, others by distinct mapping, and a limit of 0 means
  // none. The six-ring on benzene wants 1 or 12, and 5 instead of 12 under a limit of 5.
  const std::size_t total = params.uniquify ? sets.size() : all.size();
  const std::size_t wanted =
      params.max_matches == 0 ? total : std::min<std::size_t>(total, params.max_matches);
  ASSERT_EQ(found->size(), wanted) << context;
  // Counting through the compiled query (rarest atoms first, in a fixed
  // order, behind the element screens) gives the same number.
  auto counted = count_compiled_matches(target, compile_query_graph(graph), params, *prepared);
  ASSERT_TRUE(counted.has_value()) << context << ": " << counted.error().message();
  EXPECT_EQ(*counted, wanted) << context << " (compiled count)";
  std::set<std::set<std::uint64_t>> seen;
  for (const MatchResult& match : *found) {
    // With a limit in force, which matches are returned is left open; a match merely has to be one
    // the enumerator found.
    EXPECT_TRUE(all.contains(match.atom_mapping)) << context;
    if (params.uniquify) EXPECT_TRUE(seen.insert(atom_set(match.atom_mapping)).second) << context;
    // The bond map names the target bond between the images of each query bond.
    for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
      const std::uint64_t tb = match.bond_mapping[b];
      ASSERT_NE(tb, kUnmatched) << context;
      const auto& bond = target_molecule.topology().bonds[tb];
      const std::set<std::uint64_t> ends{bond.begin.value, bond.end.value};
      const std::set<std::uint64_t> images{match.atom_mapping[graph.bonds[b].bond.begin.value],
                                           match.atom_mapping[graph.bonds[b].bond.end.value]};
      EXPECT_EQ(ends, images) << context;
    }
  }
}

TEST(BruteForce, RandomQueriesCutFromDrugsAgreeWithTheEnumerator) {
  const auto& pool = small_drugs();
  ASSERT_FALSE(pool.empty()) << "drug set not found";
  // The seed fixes the generator's sequence; the distributions may still turn it into different
  // queries under another standard library.
  std::mt19937 random(20231217);
  Outcome outcome;
  for (int round = 0; round < 3000; ++round) {
    const auto& source = pool[random() % pool.size()];
    // About half of the rounds search the molecule the query was cut from, which makes matches
    // frequent.
    const auto& target = random() % 2 == 0 ? source : pool[random() % pool.size()];
    QueryWriter writer(source, random);
    const std::string smarts = writer.write(1 + random() % 8);
    SubstructMatchParams params;
    params.uniquify = random() % 2 == 0;
    const std::uint64_t limits[] = {0, 0, 1, 2, 5};
    params.max_matches = limits[random() % 5];
    params.use_chirality = random() % 3 == 0;
    compare(target, smarts, params, outcome);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Patterns that do not parse are not counted, so fewer than 500 of the 3000 rounds may drop out
  // that way.
  EXPECT_GT(outcome.checked, 2500u);
  EXPECT_GT(outcome.with_matches, 500u);
}

TEST(BruteForce, ChiralQueriesAgainstChiralDrugs) {
  // Queries written from chiral centres with both tags: exactly one of the
  // two matches a given centre under use_chirality.
  const char* drugs[] = {"C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", "N[C@@H](Cc1ccccc1)C(=O)O",
                         "O[C@H]1CC[C@@H](O)CC1", "C[C@](F)(Cl)Br"};
  const char* queries[] = {"[C@](C)(N)C(=O)O", "[C@@](C)(N)C(=O)O", "[C@H](N)(C)C=O",
                           "[C@@H](N)(C)C=O", "N[C@@H](C)C", "[C@](F)(Cl)Br", "[C@@](F)(Cl)Br"};
  Outcome outcome;
  for (const char* drug : drugs) {
    const ops::Molecule target = mol(drug);
    for (const char* q : queries) {
      for (bool uniquify : {true, false}) {
        SubstructMatchParams params;
        params.use_chirality = true;
        params.uniquify = uniquify;
        params.max_matches = 0;
        compare(target, q, params, outcome);
      }
    }
  }
  // Five drugs, seven queries and two uniquify settings make 70 comparisons; the bound makes sure
  // that some of them had matches to agree on.
  EXPECT_GT(outcome.with_matches, 5u);
}

}  // namespace
}  // namespace tarvex::search
