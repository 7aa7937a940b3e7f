// Comparing query predicates with query predicates, and three utilities of
// query graphs.
//
// When the target of a search is itself a query (`use_query_query_matches`),
// a query atom or bond pairs with a target atom or bond when their
// predicates are compatible: leading Nots are stripped from both sides
// (keeping their parity); Any on either side is compatible; an And needs
// each of its children to be compatible (with some child of a target And);
// an Or needs one; two leaves are compared only when both are of one of the
// comparable kinds below and of the same kind, and are compatible when
// (equal) differs from (the Not parities differ). Every other pair is
// incompatible.
//
// Comparable atom leaves: AtomicNumber, AtomType, FormalCharge,
// NegativeFormalCharge, HydrogenCount, ImplicitValence, ExplicitValence,
// ExplicitDegree, RingBondCount, IsAromatic (true and false apart),
// IsUnsaturated, HybridizationMatch, TotalDegree, TotalValence, InRing,
// NumAtomRings, InRingOfSize, SmallestRingSize, Mass. Comparable bond
// leaves: Order, Direction, NumRingBonds, InRingOfSize, MinRingSize,
// IsInRing.
#pragma once

#include <cstdint>

#include "model/query.hpp"

namespace tarvex::search {

bool atom_predicates_compatible(const model::AtomPredicate& query,
                                const model::AtomPredicate& target);
bool bond_predicates_compatible(const model::BondPredicate& query,
                                const model::BondPredicate& target);

// Structural equality of two leaves (recursive patterns by content).
bool atom_leaves_equal(const model::AtomPredicateLeaf& a, const model::AtomPredicateLeaf& b);

// The value that stands for a count taken from the drawing.
inline constexpr std::uint32_t kAsDrawnCount = 0xDEADBEEFu;

// Replaces the as-drawn placeholders after a molfile query was read: a
// NonHydrogenDegree placeholder receives the atom's drawn non-hydrogen
// degree, a RingBondCount placeholder 0; every atom's concrete-atom flag is
// cleared.
void resolve_drawn_count_placeholders(model::QueryGraph& graph);

// Whether a predicate is too complex for the query fingerprints: Or, Xor,
// Not, element lists, or an And holding one of them. AtomicNumber and
// AtomType leaves set `has_element`.
bool atom_predicate_is_complex(const model::AtomPredicate& predicate, bool& has_element);

}  // namespace tarvex::search
