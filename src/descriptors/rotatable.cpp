/*
 * Counts rotatable bonds under four options. NonStrict runs one pattern search; Default and Strict
 * first try StrictRotatable, a hand-written walk over the bonds, and fall back on the pattern
 * search when that walk lacks a value; StrictLinkages starts from a broad bond pattern and
 * subtracts the matches of three others. StrictRotatable keeps tables per atom and per bond that
 * count sizes before its bond loop, so the private tests work just from within count. Those tests
 * must keep the meaning of kStrictBond, or the result would depend on which path answered.
 */
#include "descriptors/rotatable.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "search/predicates.hpp"

namespace tarvex::descriptors {
namespace {

constexpr std::string_view kRotatableFunction = "num_rotatable_bonds";

// The semicolon binds weaker than the comma: a single or aromatic bond, and outside rings.
constexpr std::string_view kNonStrictBond = "[!$(*#*)&!D1]-,:;!@[!$(*#*)&!D1]";
// The ends are not alike: the four amide exclusions stand on the first end alone. In CCC(=O)NCC
// the C-N amide bond fails from either side, while the bonds on both sides of the group match with
// the amide atom as second end, which gives 2.
constexpr std::string_view kStrictBond =
    "[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C([CH3])([CH3])[CH3])&!$([CH3])"
    "&!$([CD3](=[N,O,S])-!@[#7,O,S!D1])&!$([#7,O,S!D1]-!@[CD3]=[N,O,S])&!$([CD3](=[N+])-!@[#7!D1])"
    "&!$([#7!D1]-!@[CD3]=[N+])]-,:;!@[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)"
    "&!$(C([CH3])([CH3])[CH3])&!$([CH3])]";
constexpr std::string_view kLinkageBond = "[!$([D1&!#1])]-,:;!@[!$([D1&!#1])]";
constexpr std::string_view kSymmetricBiarylBond =
    "[a;r6;$(a(-,:;!@[a;r6])(a[!#1])a[!#1])]-,:;!@[a;r6;$(a(-,:;!@[a;r6])(a[!#1])a)]";
constexpr std::string_view kTripleBondNeighbour = "C#[#6,#7]";
constexpr std::string_view kAmide = "[C&!R](=O)NC";

using model::BondOrder;

// The strict pattern answered bond by bond, with the search's own meaning
// of each primitive: an element symbol is that element and not aromatic,
// "#7" any nitrogen, H the stored, implicit and explicit hydrogens
// together, D the neighbours in the graph, "-", "=", "#" and ":" the
// bond's order, and an unwritten bond single or aromatic. Each recursive
// test becomes a look at the atom's neighbours. The ring test of a bond
// goes through the search's bond predicate, so that ring information is
// read as the search reads it.
class StrictRotatable {
 public:
  StrictRotatable(const model::TopologyBlock& topology, const MatchSubject& subject)
      : topology_(topology), subject_(subject) {}

  // The count, or nothing when a value the search would need is missing
  // (the search then answers, or reports it).
  std::optional<std::uint64_t> count(std::uint64_t limit) {
    const std::size_t atoms = topology_.atoms.size();
    const auto& caches = subject_.prepared.valence_caches();
    hydrogens_.assign(atoms, 0);
    for (std::size_t atom = 0; atom < atoms; ++atom) {
      const model::Atom& row = topology_.atoms[atom];
      std::int64_t implicit = 0;
      // An atom flagged no_implicit adds zero here and needs no cached row; for the others a
      // missing or negative row ends the count undecided.
      if (!row.body.no_implicit) {
        if (!caches || atom >= caches->implicit_hydrogens.size() ||
            caches->implicit_hydrogens[atom] < 0) {
          return std::nullopt;
        }
        implicit = caches->implicit_hydrogens[atom];
      }
      std::int64_t neighbours = 0;
      for (const model::AdjacencyEntry& entry : neighbours_of(atom)) {
        neighbours += topology_.atoms[entry.neighbor.value].atomic_number == 1 ? 1 : 0;
      }
      hydrogens_[atom] = implicit + row.body.explicit_hydrogens + neighbours;
    }
    // In the three memo tables -1 means not yet asked, 0 no and 1 yes. The two ends have separate
    // tables because their tests differ.
    acyclic_.assign(topology_.bonds.size(), -1);
    first_.assign(atoms, -1);
    second_.assign(atoms, -1);
    std::uint64_t found = 0;
    for (const model::Bond& bond : topology_.bonds) {
      if (found >= limit) break;
      const std::uint64_t a = bond.begin.value;
      const std::uint64_t b = bond.end.value;
      if (a >= atoms || b >= atoms || a == b) continue;
      if (bond.order != BondOrder::Single && bond.order != BondOrder::Aromatic) continue;
      const std::optional<bool> open = acyclic(bond);
      if (!open) return std::nullopt;
      if (!*open) continue;
      const auto ends = [&](std::uint64_t x, std::uint64_t y) -> std::optional<bool> {
        const std::optional<bool> left = first_end(x);
        if (!left || !*left) return left;
        return second_end(y);
      };
      const std::optional<bool> forward = ends(a, b);
      if (!forward) return std::nullopt;
      if (*forward) {
        ++found;
        continue;
      }
      // The pattern is asymmetric, so the reverse direction is tried too, but just after the
      // forward one failed: a bond counts once.
      const std::optional<bool> backward = ends(b, a);
      if (!backward) return std::nullopt;
      found += *backward ? 1 : 0;
    }
    return found;
  }

 private:
  std::span<const model::AdjacencyEntry> neighbours_of(std::uint64_t atom) const {
    return model::adjacency_neighbors(topology_.adjacency, atom);
  }
  const model::Atom& atom(std::uint64_t index) const { return topology_.atoms[index]; }
  bool is(std::uint64_t index, std::uint8_t element) const {
    // An aromatic nitrogen fails is(x, 7), though it passes the bare atomic number test in
    // amide_hetero.
    return atom(index).atomic_number == element && !atom(index).body.is_aromatic;
  }
  std::size_t degree(std::uint64_t index) const { return neighbours_of(index).size(); }
  const model::Bond& bond(const model::AdjacencyEntry& entry) const {
    return topology_.bonds[entry.bond.value];
  }

  // Not in a ring ("!@"), memoised per bond.
  std::optional<bool> acyclic(const model::Bond& row) {
    // Indexed by bond id, so ids have to equal positions in topology_.bonds.
    std::int8_t& known = acyclic_[row.id.value];
    if (known < 0) {
      static const model::BondPredicate kInRing =
          model::BondPredicate::of(model::BondIsInRingLeaf{true});
      auto in_ring = search::evaluate_bond_predicate(kInRing, row, subject_.prepared);
      if (!in_ring) return std::nullopt;
      known = *in_ring ? 0 : 1;
    }
    return known == 1;
  }
  // A single bond outside rings ("-!@").
  std::optional<bool> single_acyclic(const model::AdjacencyEntry& entry) {
    const model::Bond& row = bond(entry);
    if (row.order != BondOrder::Single) return false;
    return acyclic(row);
  }

  bool methyl(std::uint64_t x) const { return is(x, 6) && hydrogens_[x] == 3; }
  // "[N,O,S]" on the far side of a double bond.
  bool double_to_n_o_s(std::uint64_t x, bool charged_nitrogen_only) const {
    for (const model::AdjacencyEntry& entry : neighbours_of(x)) {
      if (bond(entry).order != BondOrder::Double) continue;
      const std::uint64_t y = entry.neighbor.value;
      if (charged_nitrogen_only) {
        if (is(y, 7) && atom(y).body.formal_charge == 1) return true;
      } else if (is(y, 7) || is(y, 8) || is(y, 16)) {
        return true;
      }
    }
    return false;
  }
  // "[#7,O,S!D1]", or "[#7!D1]" for the amidine forms.
  bool amide_hetero(std::uint64_t x, bool amidine) const {
    if (amidine) return atom(x).atomic_number == 7 && degree(x) != 1;
    // The !D1 binds to S alone in this form, so a terminal N or O passes and a terminal S does
    // not.
    return atom(x).atomic_number == 7 || is(x, 8) || (is(x, 16) && degree(x) != 1);
  }
  // "[CD3](=[N,O,S])-!@[#7,O,S!D1]" and "[CD3](=[N+])-!@[#7!D1]".
  std::optional<bool> amide_carbon(std::uint64_t x, bool amidine) {
    if (!is(x, 6) || degree(x) != 3 || !double_to_n_o_s(x, amidine)) return false;
    for (const model::AdjacencyEntry& entry : neighbours_of(x)) {
      // The double-bonded O passes this test as well; single_acyclic then drops it for its order.
      if (!amide_hetero(entry.neighbor.value, amidine)) continue;
      const std::optional<bool> open = single_acyclic(entry);
      // A ring bond is no answer yet, as another neighbour may still qualify; yes and undecided
      // end the loop.
      if (!open || *open) return open;
    }
    return false;
  }
  // "[#7,O,S!D1]-!@[CD3]=[N,O,S]" and "[#7!D1]-!@[CD3]=[N+]".
  std::optional<bool> amide_hetero_atom(std::uint64_t x, bool amidine) {
    // The mirror of amide_carbon, asked from the hetero atom: it needs one such carbon across a
    // single non-ring bond.
    if (!amide_hetero(x, amidine)) return false;
    for (const model::AdjacencyEntry& entry : neighbours_of(x)) {
      const std::uint64_t c = entry.neighbor.value;
      if (!is(c, 6) || degree(c) != 3 || !double_to_n_o_s(c, amidine)) continue;
      const std::optional<bool> open = single_acyclic(entry);
      if (!open || *open) return open;
    }
    return false;
  }

  // The tests both ends share: no triple bond, not terminal, not CX3,
  // t-butyl or methyl.
  bool common_end(std::uint64_t x) const {
    if (degree(x) == 1) return false;
    int fluorines = 0, chlorines = 0, bromines = 0, methyls = 0;
    for (const model::AdjacencyEntry& entry : neighbours_of(x)) {
      const model::BondOrder order = bond(entry).order;
      if (order == BondOrder::Triple) return false;
      // Substituents written without a bond symbol allow single or aromatic bonds, so a double
      // bond adds to no tally.
      if (order != BondOrder::Single && order != BondOrder::Aromatic) continue;
      const std::uint64_t y = entry.neighbor.value;
      fluorines += is(y, 9) ? 1 : 0;
      chlorines += is(y, 17) ? 1 : 0;
      bromines += is(y, 35) ? 1 : 0;
      methyls += methyl(y) ? 1 : 0;
    }
    // Three of one kind are needed: CF3 is excluded, CF2Cl with tallies of 2 and 1 is not.
    if (is(x, 6) && (fluorines >= 3 || chlorines >= 3 || bromines >= 3 || methyls >= 3)) {
      return false;
    }
    // With hydrogens stored as atoms a methyl carbon has four neighbours, so the degree test above
    // does not catch it.
    return !methyl(x);
  }

  std::optional<bool> first_end(std::uint64_t x) {
    std::int8_t& known = first_[x];
    if (known < 0) {
      bool holds = common_end(x);
      for (const bool amidine : {false, true}) {
        if (!holds) break;
        const std::optional<bool> carbon = amide_carbon(x, amidine);
        if (!carbon) return std::nullopt;
        const std::optional<bool> hetero = amide_hetero_atom(x, amidine);
        // Returning here leaves known at -1, so an undecided result is not remembered as a no.
        if (!hetero) return std::nullopt;
        holds = !*carbon && !*hetero;
      }
      known = holds ? 1 : 0;
    }
    return known == 1;
  }
  std::optional<bool> second_end(std::uint64_t x) {
    std::int8_t& known = second_[x];
    // common_end gives a definite answer each time; the optional is there for the shared return
    // type in ends.
    if (known < 0) known = common_end(x) ? 1 : 0;
    return known == 1;
  }

  const model::TopologyBlock& topology_;
  const MatchSubject& subject_;
  std::vector<std::int64_t> hydrogens_;
  std::vector<std::int8_t> acyclic_;
  std::vector<std::int8_t> first_;
  std::vector<std::int8_t> second_;
};

}  // namespace

std::expected<std::vector<search::AtomMap>, DescriptorError> find_amide_matches(
    const MatchSubject& subject) {
  return find_smarts_pattern_matches(subject, kRotatableFunction, kAmide);
}

std::expected<std::uint32_t, DescriptorError> count_rotatable_bonds(
    const MatchSubject& subject, std::uint64_t atom_count, RotatableBondsOptions option) {
  switch (option) {
    case RotatableBondsOptions::NonStrict:
      return count_smarts_matches(subject, kRotatableFunction, kNonStrictBond);
    case RotatableBondsOptions::Default:
    case RotatableBondsOptions::Strict: {
      StrictRotatable strict(*subject.target.topology, subject);
      // Tests whether there is an answer, not whether it is nonzero: a count of 0 is returned as
      // it is. Nothing means a value was missing, and the pattern search takes over.
      if (const auto counted = strict.count(kMaxPatternMatches)) {
        return static_cast<std::uint32_t>(*counted);
      }
      return count_smarts_matches(subject, kRotatableFunction, kStrictBond);
    }
    case RotatableBondsOptions::StrictLinkages:
      break;
  }
  auto linkages = count_smarts_matches(subject, kRotatableFunction, kLinkageBond);
  if (!linkages) return linkages;
  if (*linkages == 0) return 0u;
  auto biaryls = count_smarts_matches(subject, kRotatableFunction, kSymmetricBiarylBond);
  if (!biaryls) return biaryls;
  auto triples = count_smarts_matches(subject, kRotatableFunction, kTripleBondNeighbour);
  if (!triples) return triples;
  // Signed, because the subtrahends are counted independently and can exceed the linkages: 1 - 0 -
  // 2 gives -1, raised to 0 below.
  std::int64_t n = static_cast<std::int64_t>(*linkages) - *biaryls - *triples;
  if (n < 0) n = 0;
  auto amides = find_amide_matches(subject);
  if (!amides) return std::unexpected(std::move(amides.error()));
  // One bit per atom, rounded up to whole words: 70 atoms take 2, and atom 65 is bit 1 of word 1.
  std::vector<std::uint64_t> seen((atom_count + 63) / 64, 0);
  for (const search::AtomMap& match : *amides) {
    // An amide is subtracted if none of its atoms occurred in an earlier match. CC(=O)N(C)C
    // matches once per N-methyl; both matches share C, O and N, so together they lower n by one.
    bool fresh = true;
    for (std::uint64_t atom : match) {
      if (atom >= atom_count) continue;
      std::uint64_t& word = seen[atom / 64];
      const std::uint64_t bit = std::uint64_t{1} << (atom % 64);
      if ((word & bit) != 0) fresh = false;
      // Marked even when the match is not fresh, so its atoms block later matches too.
      word |= bit;
    }
    if (fresh && n > 0) --n;
  }
  return static_cast<std::uint32_t>(n);
}

std::expected<std::uint32_t, DescriptorError> count_rotatable_bonds(const DescriptorInput& input,
                                                                   RotatableBondsOptions option) {
  auto subject = prepare_subject(kRotatableFunction, input.topology, input.ring_info, input.valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  return count_rotatable_bonds(*subject, input.topology.atoms.size(), option);
}

}  // namespace tarvex::descriptors
