// Evaluating the predicate trees of query atoms and bonds against a target.
//
// A tree node is a leaf test, And (false at the first false child, true when
// empty), Or (true at the first true child, false when empty), Xor (true when
// exactly one child holds; stops at the second) or Not. Children are
// evaluated in order and the first error ends the evaluation, so a tree
// whose evaluated leaves need no ring table or valence cache never fails for
// lack of one.
//
// The atom quantities follow the target atom row, the prepared target's
// adjacency, ring information and valence caches: the degree D (adjacency
// entries), stored hydrogens, implicit hydrogens (0 on a no-implicit atom),
// the explicit valence, total degree and valence, heavy, hetero and
// non-hydrogen neighbour counts, ring bonds and the rings holding the atom.
// A leaf that needs a cache or ring table the target lacks fails with
// MatchTargetError ValencePrecondition or RingPrecondition (as the
// SubstructError QueryContext) naming the reading step.
//
// Leaf meanings worth knowing: RingBondCountLessEqual and
// NonHydrogenDegreeLessEqual hold for counts of at least n (the form the CX
// "at least" constraints and the SMARTS writer give them); Mass compares the
// mass in thousandths (so only whole masses match); the chirality leaves
// hold for every atom unless chirality is used; a recursive leaf reads the
// search's recursion cache, or its own atom set when the cache lacks it.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "model/query.hpp"
#include "search/match_target.hpp"
#include "search/search_errors.hpp"
#include "search/working_records.hpp"

namespace tarvex::search {

std::expected<bool, SubstructError> evaluate_atom_predicate(const model::AtomPredicate& predicate,
                                                            const model::Atom& atom,
                                                            const MatchTarget& target,
                                                            bool use_chirality,
                                                            const RecursionCache* cache,
                                                            const PreparedTarget& prepared);

std::expected<bool, SubstructError> evaluate_bond_predicate(const model::BondPredicate& predicate,
                                                            const model::Bond& bond,
                                                            const PreparedTarget& prepared);

// Whether a query item and a target item agree on the listed property keys,
// compared through the text form of their values (absent on both sides
// agrees; present on one side only disagrees).
std::expected<bool, SubstructError> match_property_keys(const model::PropertyStore& query,
                                                        const model::PropertyStore& target,
                                                        std::span<const std::string> keys);

// The evaluators as the pair checks run them: true or false, or false with
// the error stored in `error`.
struct AtomEvaluation {
  const MatchTarget& target;
  const PreparedTarget& prepared;
  bool use_chirality;
  const RecursionCache* cache;
};
bool atom_predicate_holds(const model::AtomPredicate& predicate, const model::Atom& atom,
                          const AtomEvaluation& context, std::optional<SubstructError>& error);
bool bond_predicate_holds(const model::BondPredicate& predicate, const model::Bond& bond,
                          const PreparedTarget& prepared, std::optional<SubstructError>& error);

// The mass of (atomic number, isotope) in thousandths, rounded, as the Mass
// leaf compares it.
std::int32_t atom_mass_millis(std::uint8_t atomic_number, std::optional<std::uint16_t> isotope);

}  // namespace tarvex::search
