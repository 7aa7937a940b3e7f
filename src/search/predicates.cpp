/*
 * Tests query predicates against one atom or bond of a target structure, and compares selected
 * properties of two stores. A predicate call builds an evaluator around the atom or bond, and
 * tree_holds asks it for an answer leaf by leaf: 1, 0, or -1 after an error has been written to
 * the optional that evaluator and caller share. Ring rows and valence caches are read from the
 * PreparedTarget rather than filled here, so a leaf that finds them absent usually ends the walk
 * with an error. The evaluate_ functions wrap the same walk and turn that optional into a
 * std::expected.
 */
#include "search/predicates.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/elements/periodic_table.hpp"
#include "core/values/property_string.hpp"
#include "search/predicate_tree.hpp"
#include "search/rows.hpp"

namespace tarvex::search {
namespace {

using model::AtomPredicateLeaf;
using model::BondPredicateLeaf;

// The largest 32-bit signed value, returned as a ring size that fails any smaller upper bound.
constexpr std::int32_t kNoRingSizeHigh = 2147483647;

// Callers set either the atom or the bond, never both, and pass a string literal as the step, so
// the view stays valid for the whole program.
SubstructError ring_failure(std::string_view step, std::optional<std::uint64_t> atom,
                            std::optional<std::uint64_t> bond) {
  return SubstructError::QueryContext{MatchTargetError::RingPrecondition{step, atom, bond}};
}

// Ring data that exists but is not yet initialized counts as absent. The ring accessors below
// dereference ring_info() without a check, so this has to be true before they are called.
bool rings_usable(const PreparedTarget& prepared) {
  return prepared.ring_info() != nullptr && prepared.ring_info()->initialized;
}

// The rings of an atom or bond: its membership row, empty past the rows.
core::RingRows::Row membership(const core::RingRows& rows, std::uint64_t index) {
  // An index past the rows reads as "in no ring" instead of running off the end.
  if (index >= rows.size()) return {};
  return rows[index];
}

// Calls evaluator.evaluate on the active alternative through one switch over
// the index (inlined), rather than a table of functions.
#define TARVEX_LEAF_DISPATCH                                                        \
  template <class Variant, std::size_t... I>                                       \
  int dispatch(const Variant& leaf, std::index_sequence<I...>) {                    \
    int result = 0;                                                                 \
    (void)((leaf.index() == I ? (result = evaluate(*std::get_if<I>(&leaf)), true)   \
                              : false) ||                                           \
           ...);                                                                    \
    return result;                                                                  \
  }

// Evaluation of one atom's leaves, reading quantities on demand.
class AtomLeafEvaluator {
 public:
  // The atom, the context and the error slot are kept by reference, so all three must outlive the
  // evaluator. The atom's id serves as its index into the target's adjacency, caches and ring
  // rows, so the atom has to belong to that target.
  AtomLeafEvaluator(const model::Atom& atom, const AtomEvaluation& context,
                    std::optional<SubstructError>& error)
      : atom_(atom), index_(atom.id.value), c_(context), error_(error) {}

  // 1, 0, or -1 with the error stored.
  int leaf(const AtomPredicateLeaf& leaf) {
    // The index sequence covers each alternative of the variant. The fold in dispatch stops at the
    // matching index, so exactly one evaluate overload runs per leaf.
    return dispatch(leaf, std::make_index_sequence<std::variant_size_v<AtomPredicateLeaf>>{});
  }

 private:
  [[nodiscard]] std::span<const model::AdjacencyEntry> neighbors() const {
    return row_of(c_.prepared.adjacency(), index_);
  }
  // Counts adjacency entries, so a hydrogen that is an atom of its own in the graph is included,
  // while implicit and stored hydrogens are not.
  [[nodiscard]] std::int64_t degree() const {
    return static_cast<std::int64_t>(neighbors().size());
  }
  // Atomic numbers come from the target's own lookup, for the tested atom as well as for its
  // neighbours, and not from the atom body.
  [[nodiscard]] std::uint8_t z(std::uint64_t atom) const {
    return c_.target.atomic_number(static_cast<std::size_t>(atom));
  }
  // Hydrogens recorded on the atom itself. They are separate from graph neighbours and from the
  // cached implicit count, so totals add the three without overlap.
  [[nodiscard]] std::int64_t stored_h() const { return atom_.body.explicit_hydrogens; }

  // Stores the error and yields -1. The bool helpers drop that value and return false, which
  // evaluate and range turn back into -1 for tree_holds.
  int fail(SubstructError e) {
    error_.emplace(std::move(e));
    return -1;
  }

  // Implicit hydrogens; false with the error stored when unreadable.
  bool implicit_h(std::int64_t& out) {
    // An atom flagged no_implicit has zero implicit hydrogens by definition, so it is answered
    // before the cache and succeeds even when there is no cache.
    if (atom_.body.no_implicit) {
      out = 0;
      return true;
    }
    // A missing cache, an index past its end and a negative entry all mean the value is unknown.
    // They become an error, because treating them as 0 would give a wrong match silently.
    const auto& caches = c_.prepared.valence_caches();
    if (caches && index_ < caches->implicit_hydrogens.size() &&
        caches->implicit_hydrogens[index_] >= 0) {
      out = caches->implicit_hydrogens[index_];
      return true;
    }
    fail(SubstructError::QueryContext{MatchTargetError::ValencePrecondition{
        index_, "getValence(IMPLICIT)", "implicit_hydrogens"}});
    return false;
  }

  // Works like implicit_h but has no shortcut for no_implicit: without a non-negative cache entry
  // it always fails.
  bool explicit_valence(std::int64_t& out) {
    const auto& caches = c_.prepared.valence_caches();
    if (caches && index_ < caches->explicit_valence.size() &&
        caches->explicit_valence[index_] >= 0) {
      out = caches->explicit_valence[index_];
      return true;
    }
    fail(SubstructError::QueryContext{MatchTargetError::ValencePrecondition{
        index_, "getValence(EXPLICIT)", "explicit_valence"}});
    return false;
  }

  // Guard to call before atom_rings, ring_size or min_ring_size. The step names the ring lookup
  // that was wanted and ends up in the error.
  bool rings(std::string_view step) {
    if (rings_usable(c_.prepared)) return true;
    fail(ring_failure(step, index_, std::nullopt));
    return false;
  }

  // Needs a successful rings() call first, since ring_info() is dereferenced here. The row holds
  // ring indices, which ring_size accepts.
  [[nodiscard]] core::RingRows::Row atom_rings() const {
    return membership(c_.prepared.ring_info()->atom_members, index_);
  }

  // The ring index is not range-checked, so it must come from an atom_rings() row of the same
  // target.
  [[nodiscard]] std::int64_t ring_size(std::uint64_t ring) const {
    return static_cast<std::int64_t>(c_.prepared.ring_info()->atom_rings[ring].size());
  }

  // Ring bonds of the atom; false with the error stored.
  bool ring_bond_count(std::int64_t& out, bool stop_at_first) {
    // The out value is reset first, so a caller never sees a stale count.
    const auto row = neighbors();
    out = 0;
    // An atom without bonds has no ring bonds whatever the ring data says, so this succeeds with 0
    // even when rings are unusable. Moving the check below the guard would turn isolated atoms
    // into errors.
    if (row.empty()) return true;
    if (!rings_usable(c_.prepared)) {
      // The error names the atom's first bond rather than the atom, because the lookup that could
      // not be done is a per-bond one.
      fail(ring_failure("numBondRings", std::nullopt, row.front().bond.value));
      return false;
    }
    const auto& bond_rows = c_.prepared.ring_info()->bond_members;
    for (const auto& entry : row) {
      if (!membership(bond_rows, entry.bond.value).empty()) {
        ++out;
        // With stop_at_first the result is only 0 or 1, which is enough for "has a ring bond"
        // tests but not for comparing counts.
        if (stop_at_first) return true;
      }
    }
    return true;
  }

  // Neighbours whose atomic number is not 1, or 1 with an isotope above 1.
  [[nodiscard]] std::int64_t non_hydrogen_degree() const {
    std::int64_t count = 0;
    const auto& atoms = c_.target.topology->atoms;
    for (const auto& entry : neighbors()) {
      const std::uint64_t n = entry.neighbor.value;
      // For neighbours C, plain H and H with isotope 2 the count is 2: the carbon and the labelled
      // hydrogen. An isotope of 0 or 1 leaves a hydrogen uncounted.
      if (z(n) != 1) {
        ++count;
      } else {
        const auto& isotope = atoms[n].body.isotope;
        if (isotope && *isotope > 1) ++count;
      }
    }
    return count;
  }
  // Stricter than non_hydrogen_degree: labelled hydrogens and neighbours with atomic number 0 are
  // left out here but counted there.
  [[nodiscard]] std::int64_t heavy_degree() const {
    std::int64_t count = 0;
    for (const auto& entry : neighbors()) count += z(entry.neighbor.value) > 1 ? 1 : 0;
    return count;
  }
  // A neighbour counts when it is neither hydrogen nor carbon, which includes atomic number 0.
  // With aliphatic_only the aromatic flag of the neighbour decides, not that of the tested atom.
  // With stop_at_first the result is at most 1.
  [[nodiscard]] std::int64_t hetero_neighbors(bool aliphatic_only, bool stop_at_first) const {
    std::int64_t count = 0;
    const auto& atoms = c_.target.topology->atoms;
    for (const auto& entry : neighbors()) {
      const std::uint64_t n = entry.neighbor.value;
      const std::uint8_t number = z(n);
      if (number == 1 || number == 6) continue;
      if (aliphatic_only && atoms[n].body.is_aromatic) continue;
      ++count;
      if (stop_at_first) return count;
    }
    return count;
  }
  // Counts hydrogen atoms in the graph regardless of isotope, so a labelled hydrogen is counted
  // both here and in non_hydrogen_degree.
  [[nodiscard]] std::int64_t hydrogen_neighbors() const {
    std::int64_t count = 0;
    for (const auto& entry : neighbors()) count += z(entry.neighbor.value) == 1 ? 1 : 0;
    return count;
  }

  // The first ring size of the atom in [low, high] (no upper bound when high
  // is negative); when none qualifies, -1 for a non-negative lower bound, 0
  // for an open range, and kNoRingSizeHigh otherwise.
  [[nodiscard]] std::int64_t first_ring_size_in_range(std::int64_t low, std::int64_t high,
                                                      bool has_low) const {
    // Rings are taken in row order, so the answer is the first size that fits, not the smallest.
    // With sizes 3 and 6 and the range 5 to 6, the 3 is skipped and 6 is returned.
    for (std::uint64_t ring : atom_rings()) {
      const std::int64_t size = ring_size(ring);
      if (has_low && size < low) continue;
      if (high >= 0 && size > high) continue;
      return size;
    }
    // The fallback values are chosen so that the comparison in range() fails. For the range 7 to 8
    // and a single six-membered ring this gives -1, and 7 <= -1 is false.
    if (has_low && low >= 0) return -1;
    if (high < 0) return 0;
    return kNoRingSizeHigh;
  }

  // Dereferences ring_info(), so rings() has to succeed first.
  [[nodiscard]] std::int64_t min_ring_size() const {
    return static_cast<std::int64_t>(core::min_atom_ring_size(*c_.prepared.ring_info(), index_));
  }

  // Answers whether this atom is in the set of atoms matched by the nested query. Nothing is
  // searched here: the set comes from the cache when it has an entry for the query, and otherwise
  // from the indices stored in the query itself.
  int recursive(const model::RecursiveSmartsLeaf& leaf) const {
    const model::RecursiveStructureQuery& query = leaf.query();
    if (c_.cache != nullptr && !c_.cache->empty()) {
      // A cache hit is final, even when it says no. The entry is a flag per atom index, and an
      // index past its end counts as not matched.
      if (const auto* members = c_.cache->find(recursion_key(query))) {
        return index_ < members->size() && (*members)[index_] != 0 ? 1 : 0;
      }
    }
    // The stored indices are 32-bit signed, so a larger atom index cannot be among them. Casting
    // it without this check could change it into the index of another atom.
    if (index_ > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    return query.atom_indices.contains(static_cast<std::int32_t>(index_)) ? 1 : 0;
  }

  // Compares the formatted text of the property with the leaf's text, so a number matches only if
  // it is formatted exactly as the leaf spells it. A property that is not set never matches.
  int property_value(const model::AtomPropertyValueLeaf& leaf) const {
    const model::PropertyValue* value = atom_.body.props.get(leaf.name);
    if (value == nullptr) return 0;
    return core::format_property_value(*value) == leaf.value ? 1 : 0;
  }

  // Works in two steps: the first switch reads the quantity as a 64-bit value, the second compares
  // it with the bounds, which are inclusive. An unreadable quantity returns -1 before any
  // comparison.
  int range(const model::AtomRangeLeaf& leaf) {
    using Q = model::RangeQuantity;
    std::int64_t value = 0;
    switch (leaf.quantity) {
      case Q::ExplicitDegree:
        value = degree();
        break;
      case Q::NonHydrogenDegree:
        value = non_hydrogen_degree();
        break;
      case Q::TotalDegree: {
        std::int64_t h = 0;
        if (!implicit_h(h)) return -1;
        // One implicit hydrogen, one stored hydrogen and two graph neighbours give a total degree
        // of 4.
        value = h + stored_h() + degree();
        break;
      }
      case Q::TotalValence: {
        std::int64_t v = 0, h = 0;
        // The explicit valence is read first, so when both values are missing the error reports
        // that one.
        if (!explicit_valence(v) || !implicit_h(h)) return -1;
        value = v + h;
        break;
      }
      case Q::NumAtomRings:
        if (!rings("numAtomRings")) return -1;
        value = static_cast<std::int64_t>(atom_rings().size());
        break;
      case Q::NumHeteroatomNeighbors:
        value = hetero_neighbors(false, false);
        break;
      case Q::NumAliphaticHeteroatomNeighbors:
        value = hetero_neighbors(true, false);
        break;
      case Q::MinRingSize:
        if (!rings("minAtomRingSize")) return -1;
        value = min_ring_size();
        break;
      case Q::RingBondCount:
        if (!ring_bond_count(value, false)) return -1;
        break;
      case Q::ImplicitHydrogenCount: {
        std::int64_t h = 0;
        if (!implicit_h(h)) return -1;
        // Stored hydrogens are part of this quantity, as in the ImplicitHydrogenCount leaves; only
        // ImplicitValenceLeaf uses the cached count alone.
        value = stored_h() + h;
        break;
      }
      case Q::FormalCharge:
        value = atom_.body.formal_charge;
        break;
      case Q::NegativeFormalCharge:
        // Widened before the sign change so that negating cannot overflow a narrow type. A charge
        // of -2 gives 2, so a range of 1 to 3 holds.
        value = -static_cast<std::int64_t>(atom_.body.formal_charge);
        break;
      case Q::AtomRingSize:
        if (!rings("atomRingSizes")) return -1;
        // The lower bound takes part for LowerOnly and Both. The upper bound is passed in every
        // case, and a negative one means there is no upper limit.
        value = first_ring_size_in_range(leaf.lower, leaf.upper,
                                         leaf.bounds != model::RangeBounds::UpperOnly);
        break;
    }
    switch (leaf.bounds) {
      case model::RangeBounds::LowerOnly:
        return leaf.lower <= value ? 1 : 0;
      case model::RangeBounds::UpperOnly:
        return leaf.upper >= value ? 1 : 0;
      case model::RangeBounds::Both:
        return leaf.lower <= value && value <= leaf.upper ? 1 : 0;
    }
    return 0;
  }

  // Expanded inside the class so that dispatch calls this evaluator's own evaluate. A variant
  // without a value matches no index and yields 0.
  TARVEX_LEAF_DISPATCH

  template <class L>
  int evaluate(const L& l) {
    using namespace model;
    const AtomProperties& body = atom_.body;
    if constexpr (std::is_same_v<L, AtomAnyLeaf>) {
      return 1;
    } else if constexpr (std::is_same_v<L, AtomicNumberLeaf>) {
      return z(index_) == l.atomic_number ? 1 : 0;
    } else if constexpr (std::is_same_v<L, AtomTypeLeaf>) {
      return (static_cast<bool>(body.is_aromatic) == l.aromatic && z(index_) == l.atomic_number)
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, AtomicNumberInLeaf>) {
      const std::uint8_t number = z(index_);
      for (std::uint8_t candidate : l.value) {
        if (candidate == number) return 1;
      }
      return 0;
    } else if constexpr (std::is_same_v<L, AtomicNumberNotInLeaf>) {
      const std::uint8_t number = z(index_);
      for (std::uint8_t candidate : l.value) {
        if (candidate == number) return 0;
      }
      return 1;
    } else if constexpr (std::is_same_v<L, FormalChargeLeaf>) {
      return body.formal_charge == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NegativeFormalChargeLeaf>) {
      return static_cast<std::int64_t>(body.formal_charge) == -static_cast<std::int64_t>(l.value)
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, NumRadicalElectronsLeaf>) {
      return body.radical_electrons == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HasChiralTagLeaf>) {
      return body.chiral_tag != ChiralTag::Unspecified ? 1 : 0;
    } else if constexpr (std::is_same_v<L, MissingChiralTagLeaf>) {
      // Only the presence of the property matters; its value is not read.
      return body.chiral_tag == ChiralTag::Unspecified && body.props.contains("_ChiralityPossible")
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, IsotopeLeaf>) {
      // An atom without an isotope label reads as 0, so a leaf value of 0 selects unlabelled
      // atoms.
      const std::int64_t isotope = body.isotope ? static_cast<std::int64_t>(*body.isotope) : 0;
      return isotope == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HydrogenCountLeaf>) {
      std::int64_t h = 0;
      if (!implicit_h(h)) return -1;
      // Sums all three kinds of hydrogen: one implicit, one stored and one graph neighbour match a
      // leaf value of 3.
      return h + stored_h() + hydrogen_neighbors() == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HasImplicitHydrogenLeaf>) {
      std::int64_t h = 0;
      if (!implicit_h(h)) return -1;
      return stored_h() + h != 0 ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ImplicitHydrogenCountLeaf>) {
      std::int64_t h = 0;
      if (!implicit_h(h)) return -1;
      return stored_h() + h == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ImplicitHydrogenCountLessEqualLeaf>) {
      std::int64_t h = 0;
      if (!implicit_h(h)) return -1;
      return stored_h() + h <= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ImplicitValenceLeaf>) {
      std::int64_t h = 0;
      if (!implicit_h(h)) return -1;
      return h == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ExplicitValenceLeaf>) {
      std::int64_t v = 0;
      if (!explicit_valence(v)) return -1;
      // Stored hydrogens are taken out of the cached valence before comparing: a valence of 4 with
      // one stored hydrogen matches a leaf value of 3.
      return v - stored_h() == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ExplicitDegreeLeaf>) {
      return l.value >= 0 && degree() == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ExplicitDegreeLessEqualLeaf> ||
                         std::is_same_v<L, DegreeLessEqualLeaf>) {
      return degree() <= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, DegreeGreaterEqualLeaf>) {
      return degree() >= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NonHydrogenDegreeLeaf>) {
      return non_hydrogen_degree() == static_cast<std::int64_t>(l.value) ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NonHydrogenDegreeLessEqualLeaf>) {
      // At least n, as the CX "at least" substitution count it comes from.
      return non_hydrogen_degree() >= static_cast<std::int64_t>(l.value) ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NonHydrogenDegreeGreaterEqualLeaf>) {
      return non_hydrogen_degree() >= static_cast<std::int64_t>(l.value) ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HeavyAtomDegreeLeaf>) {
      return heavy_degree() == static_cast<std::int64_t>(l.value) ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NumHeteroatomNeighborsLeaf>) {
      return hetero_neighbors(false, false) == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HasHeteroatomNeighborsLeaf>) {
      return hetero_neighbors(false, true) >= 1 ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NumAliphaticHeteroatomNeighborsLeaf>) {
      return hetero_neighbors(true, false) == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HasAliphaticHeteroatomNeighborsLeaf>) {
      return hetero_neighbors(true, true) >= 1 ? 1 : 0;
    } else if constexpr (std::is_same_v<L, RingBondCountLeaf>) {
      std::int64_t r = 0;
      // A negative leaf value asks for "at least one ring bond", so counting may stop at the
      // first. Zero or more asks for an exact count and needs the full walk.
      if (!ring_bond_count(r, l.value < 0)) return -1;
      if (l.value < 0) return r >= 1 ? 1 : 0;
      return r == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, RingBondCountLessEqualLeaf>) {
      std::int64_t r = 0;
      if (!ring_bond_count(r, false)) return -1;
      return r >= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, HasRingBondLeaf>) {
      std::int64_t r = 0;
      if (!ring_bond_count(r, true)) return -1;
      return r >= 1 ? 1 : 0;
    } else if constexpr (std::is_same_v<L, IsBridgeheadLeaf>) {
      // Unlike the other ring leaves, this one answers 0 without an error when ring data is
      // unusable, so the walk goes on.
      if (!rings_usable(c_.prepared)) return 0;
      return core::is_bridgehead_atom(*c_.target.topology, index_, *c_.prepared.ring_info()) ? 1
                                                                                            : 0;
    } else if constexpr (std::is_same_v<L, AtomIsAromaticLeaf>) {
      return static_cast<bool>(body.is_aromatic) == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, IsUnsaturatedLeaf>) {
      std::int64_t h = 0, v = 0;
      if (!implicit_h(h) || !explicit_valence(v)) return -1;
      // Compares the number of attached atoms with the total valence; any excess valence comes
      // from multiple bonds. A carbon with one double-bonded neighbour and two implicit hydrogens
      // has 2 + 0 + 1 = 3 < 2 + 2 = 4, so it is unsaturated.
      return h + stored_h() + degree() < v + h ? 1 : 0;
    } else if constexpr (std::is_same_v<L, RecursiveSmartsLeaf>) {
      return recursive(l);
    } else if constexpr (std::is_same_v<L, AtomHasPropertyLeaf>) {
      return body.props.contains(l.value) ? 1 : 0;
    } else if constexpr (std::is_same_v<L, AtomPropertyValueLeaf>) {
      return property_value(l);
    } else if constexpr (std::is_same_v<L, RGroupLabelLeaf> || std::is_same_v<L, MolFileAliasLeaf> ||
                         std::is_same_v<L, AtomUnsupportedFeatureLeaf>) {
      // These leaves hold for no atom and raise no error. Directly under a Not node the 0 becomes
      // 1, so the negated form holds for each atom.
      return 0;
    } else if constexpr (std::is_same_v<L, HybridizationMatchLeaf>) {
      return body.hybridization == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, TotalDegreeLeaf> ||
                         std::is_same_v<L, TotalDegreeLessEqualLeaf> ||
                         std::is_same_v<L, TotalDegreeGreaterEqualLeaf>) {
      std::int64_t h = 0;
      if (!implicit_h(h)) return -1;
      const std::int64_t t = h + stored_h() + degree();
      if constexpr (std::is_same_v<L, TotalDegreeLeaf>) return t == l.value ? 1 : 0;
      if constexpr (std::is_same_v<L, TotalDegreeLessEqualLeaf>) return t <= l.value ? 1 : 0;
      if constexpr (std::is_same_v<L, TotalDegreeGreaterEqualLeaf>) return t >= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, TotalValenceLeaf> ||
                         std::is_same_v<L, TotalValenceLessEqualLeaf> ||
                         std::is_same_v<L, TotalValenceGreaterEqualLeaf>) {
      std::int64_t v = 0, h = 0;
      if (!explicit_valence(v) || !implicit_h(h)) return -1;
      const std::int64_t total = v + h;
      if constexpr (std::is_same_v<L, TotalValenceLeaf>) return total == l.value ? 1 : 0;
      if constexpr (std::is_same_v<L, TotalValenceLessEqualLeaf>) return total <= l.value ? 1 : 0;
      if constexpr (std::is_same_v<L, TotalValenceGreaterEqualLeaf>)
        return total >= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, InRingLeaf>) {
      if (!rings("numAtomRings")) return -1;
      return !atom_rings().empty() ? 1 : 0;
    } else if constexpr (std::is_same_v<L, NumAtomRingsLeaf>) {
      if (!rings("numAtomRings")) return -1;
      const auto count = static_cast<std::int64_t>(atom_rings().size());
      // As with ring bonds, a negative value means "in at least one ring" and other values ask for
      // the exact number of rings.
      if (l.value < 0) return count >= 1 ? 1 : 0;
      return count == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, AtomInRingOfSizeLeaf>) {
      if (!rings("isAtomInRingOfSize")) return -1;
      // Ring data is required even for the two fixed answers: a negative size never holds and size
      // 0 always does. Only positive sizes reach the lookup, so the cast to unsigned cannot wrap.
      if (l.value < 0) return 0;
      if (l.value == 0) return 1;
      return core::is_atom_in_ring_size(*c_.prepared.ring_info(), index_,
                                        static_cast<std::uint64_t>(l.value))
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, InRingOfSizeLessEqualLeaf>) {
      if (!rings("atomRingSizes")) return -1;
      for (std::uint64_t ring : atom_rings()) {
        if (ring_size(ring) >= l.value) return 1;
      }
      return 0;
    } else if constexpr (std::is_same_v<L, InRingOfSizeGreaterEqualLeaf>) {
      if (!rings("atomRingSizes")) return -1;
      for (std::uint64_t ring : atom_rings()) {
        if (ring_size(ring) <= l.value) return 1;
      }
      return 0;
    } else if constexpr (std::is_same_v<L, SmallestRingSizeLeaf> ||
                         std::is_same_v<L, SmallestRingSizeLessEqualLeaf> ||
                         std::is_same_v<L, SmallestRingSizeGreaterEqualLeaf>) {
      if (!rings("minAtomRingSize")) return -1;
      const std::int64_t m = min_ring_size();
      if constexpr (std::is_same_v<L, SmallestRingSizeLeaf>) return m == l.value ? 1 : 0;
      if constexpr (std::is_same_v<L, SmallestRingSizeLessEqualLeaf>) return m <= l.value ? 1 : 0;
      if constexpr (std::is_same_v<L, SmallestRingSizeGreaterEqualLeaf>)
        return m >= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, MassLeaf>) {
      std::optional<std::uint16_t> isotope;
      if (body.isotope) isotope = *body.isotope;
      // Both sides are compared in thousandths as 64-bit integers, so the multiplication cannot
      // overflow 32 bits. A mass of 12.011 becomes 12011 and does not equal 12 * 1000.
      return static_cast<std::int64_t>(atom_mass_millis(z(index_), isotope)) ==
                     static_cast<std::int64_t>(l.value) * 1000
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, ChiralTagMatchLeaf>) {
      // With chirality switched off the leaf holds for any tag instead of failing, so it places no
      // limit on the match.
      if (!c_.use_chirality) return 1;
      return body.chiral_tag == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, ChiralPermutationMatchLeaf>) {
      if (!c_.use_chirality) return 1;
      // A missing permutation reads as 0, so it equals a leaf value of 0.
      const std::uint32_t permutation = body.chiral_permutation ? *body.chiral_permutation : 0;
      return permutation == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, AtomRangeLeaf>) {
      return range(l);
    } else {
      // The condition depends on L, so it fails only if this branch is instantiated. A new
      // alternative in the leaf variant therefore stops the build until it gets a rule above.
      static_assert(sizeof(L) == 0, "every atom leaf has a rule");
    }
    return 0;
  }

  const model::Atom& atom_;
  std::uint64_t index_;
  const AtomEvaluation& c_;
  // Written only on failure and never cleared here, so an error left from an earlier call would
  // still be seen by the caller.
  std::optional<SubstructError>& error_;
};

// The bond counterpart of AtomLeafEvaluator. It is itself the callable given to tree_holds, and it
// needs neither the chirality flag nor the recursion cache. The bond and the target are held by
// reference and must outlive it.
class BondLeafEvaluator {
 public:
  BondLeafEvaluator(const model::Bond& bond, const PreparedTarget& prepared,
                    std::optional<SubstructError>& error)
      : bond_(bond), index_(bond.id.value), prepared_(prepared), error_(error) {}

  int operator()(const BondPredicateLeaf& leaf) {
    return dispatch(leaf, std::make_index_sequence<std::variant_size_v<BondPredicateLeaf>>{});
  }

 private:
  // Guard for ring_count and the core ring lookups, which dereference ring_info(). The error
  // carries the bond index and no atom.
  bool rings(std::string_view step) {
    if (rings_usable(prepared_)) return true;
    error_.emplace(ring_failure(step, std::nullopt, index_));
    return false;
  }
  [[nodiscard]] std::int64_t ring_count() const {
    return static_cast<std::int64_t>(membership(prepared_.ring_info()->bond_members, index_).size());
  }

  TARVEX_LEAF_DISPATCH

  template <class L>
  int evaluate(const L& l) {
    using namespace model;
    if constexpr (std::is_same_v<L, BondAnyLeaf>) {
      return 1;
    } else if constexpr (std::is_same_v<L, BondOrderLeaf>) {
      return bond_.order == l.order ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondOrderInLeaf>) {
      for (BondOrder order : l.orders) {
        if (order == bond_.order) return 1;
      }
      return 0;
    } else if constexpr (std::is_same_v<L, BondIsAromaticLeaf>) {
      return static_cast<bool>(bond_.is_aromatic) == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondIsInRingLeaf>) {
      if (!rings("numBondRings")) return -1;
      // The leaf value selects the direction of the test: true asks for a ring bond, false for a
      // bond in no ring.
      return (ring_count() != 0) == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondDirectionLeaf>) {
      return bond_.direction == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondStereoLeaf>) {
      return bond_.stereo == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondHasStereoLeaf>) {
      return bond_.stereo != BondStereo::None ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondIsConjugatedLeaf>) {
      return bond_.is_conjugated ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondNumRingBondsLeaf>) {
      if (!rings("numBondRings")) return -1;
      return ring_count() == l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondInRingOfSizeLeaf>) {
      if (!rings("isBondInRingOfSize")) return -1;
      // Same rule as for atoms: negative sizes never hold, 0 always holds, and only positive sizes
      // are looked up.
      if (l.value < 0) return 0;
      if (l.value == 0) return 1;
      return core::is_bond_in_ring_size(*prepared_.ring_info(), index_,
                                        static_cast<std::uint64_t>(l.value))
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, BondMinRingSizeLeaf>) {
      if (!rings("minBondRingSize")) return -1;
      return static_cast<std::int64_t>(core::min_bond_ring_size(*prepared_.ring_info(), index_)) ==
                     l.value
                 ? 1
                 : 0;
    } else if constexpr (std::is_same_v<L, BondNumRingBondsGreaterEqualLeaf>) {
      if (!rings("numBondRings")) return -1;
      return ring_count() >= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondNumRingBondsLessEqualLeaf>) {
      if (!rings("numBondRings")) return -1;
      return ring_count() <= l.value ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondMolFileQueryCodeLeaf> ||
                         std::is_same_v<L, BondUnsupportedFeatureLeaf>) {
      // No bond satisfies these leaves, and no error is raised for them.
      return 0;
    } else if constexpr (std::is_same_v<L, BondHasPropertyLeaf>) {
      return bond_.properties.contains(l.value) ? 1 : 0;
    } else if constexpr (std::is_same_v<L, BondPropertyValueLeaf>) {
      const PropertyValue* value = bond_.properties.get(l.name);
      if (value == nullptr) return 0;
      return core::format_property_value(*value) == l.value ? 1 : 0;
    } else {
      static_assert(sizeof(L) == 0, "every bond leaf has a rule");
    }
    return 0;
  }

  const model::Bond& bond_;
  std::uint64_t index_;
  const PreparedTarget& prepared_;
  std::optional<SubstructError>& error_;
};

}  // namespace

// Gives the mass in thousandths, rounded to the nearest integer, so that masses can be compared
// exactly: 1.008 becomes 1008. An atom with neither a known mass nor a usable isotope gives 0.
std::int32_t atom_mass_millis(std::uint8_t atomic_number, std::optional<std::uint16_t> isotope) {
  double mass = 0.0;
  bool found = false;
  if (const auto element = model::Element::from_atomic_number(atomic_number)) {
    if (auto looked_up = core::element_mass(*element, isotope)) {
      mass = *looked_up;
      found = true;
    }
  }
  // Without a known mass the isotope number stands in, so isotope 300 gives 300000. Atomic number
  // 0 is excluded and keeps mass 0 even when it carries an isotope.
  if (!found && isotope && atomic_number != 0) mass = *isotope;
  const double millis = std::round(mass * 1000.0);
  // Converting a NaN or an out-of-range double to an integer is undefined behaviour, so these
  // cases are settled before the cast: NaN gives 0 and the rest is clamped to the 32-bit limits.
  if (std::isnan(millis)) return 0;
  if (millis >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (millis <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(millis);
}

// Returns false both when the predicate does not hold and when a leaf failed, so the caller has to
// look at error to tell them apart. The optional should be empty on entry, because it is not
// reset.
bool atom_predicate_holds(const model::AtomPredicate& predicate, const model::Atom& atom,
                          const AtomEvaluation& context, std::optional<SubstructError>& error) {
  AtomLeafEvaluator evaluator(atom, context, error);
  // tree_holds takes the callable by non-const reference, so the lambda needs a name and cannot be
  // passed as a temporary.
  auto leaf_fn = [&evaluator](const AtomPredicateLeaf& leaf) { return evaluator.leaf(leaf); };
  return tree_holds(predicate, leaf_fn) == 1;
}

// Reports failure as atom_predicate_holds does: false together with a filled error.
bool bond_predicate_holds(const model::BondPredicate& predicate, const model::Bond& bond,
                          const PreparedTarget& prepared, std::optional<SubstructError>& error) {
  BondLeafEvaluator evaluator(bond, prepared, error);
  return tree_holds(predicate, evaluator) == 1;
}

// Starts each call with an empty error, so a filled one belongs to this walk. Only leaves that are
// reached can fail: in an Or whose first child holds, a later child with missing ring data causes
// no error. The cache may be null.
std::expected<bool, SubstructError> evaluate_atom_predicate(const model::AtomPredicate& predicate,
                                                            const model::Atom& atom,
                                                            const MatchTarget& target,
                                                            bool use_chirality,
                                                            const RecursionCache* cache,
                                                            const PreparedTarget& prepared) {
  std::optional<SubstructError> error;
  const AtomEvaluation context{target, prepared, use_chirality, cache};
  const bool holds = atom_predicate_holds(predicate, atom, context, error);
  // Checked before the result is used, because holds is false after a failure and would otherwise
  // pass for an ordinary mismatch.
  if (error) return std::unexpected(std::move(*error));
  return holds;
}

std::expected<bool, SubstructError> evaluate_bond_predicate(const model::BondPredicate& predicate,
                                                            const model::Bond& bond,
                                                            const PreparedTarget& prepared) {
  std::optional<SubstructError> error;
  const bool holds = bond_predicate_holds(predicate, bond, prepared, error);
  if (error) return std::unexpected(std::move(*error));
  return holds;
}

// Each listed key must be absent from both stores or present in both with equal formatted text. An
// empty key list gives true. If only the query has a key, the result is false, and the same goes
// for the target. No path here returns an error.
std::expected<bool, SubstructError> match_property_keys(const model::PropertyStore& query,
                                                        const model::PropertyStore& target,
                                                        std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    const model::PropertyValue* q = query.get(key);
    const model::PropertyValue* t = target.get(key);
    if (q == nullptr && t == nullptr) continue;
    if (q == nullptr || t == nullptr) return false;
    // Comparing formatted text lets values of different stored types be equal when they print the
    // same.
    if (core::format_property_value(*q) != core::format_property_value(*t)) return false;
  }
  return true;
}

}  // namespace tarvex::search
