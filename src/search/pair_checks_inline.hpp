// The pair checks as the search core runs them, inlined into its loop.
// Included by the search core and by pair_checks.cpp only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/pair_checks.hpp"
#include "search/predicates.hpp"
#include "search/query_compatibility.hpp"

namespace tarvex::search {

namespace pair_detail {

using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

inline bool tetrahedral(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// `Any` counts as unspecified, the same as no stereo at all.
inline bool specified(BondStereo stereo) { return stereo != BondStereo::None && stereo != BondStereo::Any; }

// Goes by the recorded origin of the predicate, not its content. True means the atom's fields are
// compared and the predicate is not evaluated.
inline bool is_concrete(const model::QueryAtom& atom) {
  return atom.predicate_origin == model::PredicateOrigin::CarrierDerived;
}

inline bool derived_from_order(const model::QueryBond& bond) {
  return bond.predicate_origin == model::PredicateOrigin::CarrierDerived;
}

inline bool single_or_double(BondOrder order) {
  return order == BondOrder::Single || order == BondOrder::Double;
}

// The end-atom test of dative bonds: the concrete comparison or the predicate.
inline bool concrete_match(const model::QueryAtom& query, const MatchTarget& target,
                           std::size_t target_atom);

// Runs the core test alone: the chirality pre-check, the property keys and the atom hook play no
// part for the ends of a dative bond.
inline bool end_atoms_pair(const SearchContext& c, std::size_t query_atom, std::size_t target_atom,
                    std::optional<SubstructError>& error) {
  const model::QueryAtom& qa = c.query.atoms[query_atom];
  if (is_concrete(qa)) return concrete_match(qa, c.target, target_atom);
  const AtomEvaluation evaluation{c.target, c.prepared, c.params.use_chirality, c.cache};
  return atom_predicate_holds(qa.predicate, c.target.topology->atoms[target_atom], evaluation,
                              error);
}

// No keys means agreement, without a look at either store. A failed comparison is stored in
// `error` and returns false.
inline bool properties_agree(const model::PropertyStore& query, const model::PropertyStore& target,
                      const std::vector<std::string>& keys, std::optional<SubstructError>& error) {
  if (keys.empty()) return true;
  auto agree = match_property_keys(query, target, keys);
  if (!agree) {
    error.emplace(std::move(agree.error()));
    return false;
  }
  return *agree;
}

// `accept_direct` skips the dative end test but still has to pass the properties and the hook. It
// arises just where one of the bonds is aromatic, so the two cannot both be dative.
enum class Core { reject, accept_direct, go_on, error };

}  // namespace pair_detail

namespace pair_detail {

inline bool concrete_match(const model::QueryAtom& query, const MatchTarget& target,
                           std::size_t target_atom) {
  if (query.non_element) return false;
  // Reads the target through `atomic_number`, so an override replaces the row's own number here.
  if (query.atomic_number != target.atomic_number(target_atom)) return false;
  const model::AtomProperties& q = query.body;
  const model::AtomProperties& t = target.topology->atoms[target_atom].body;
  // Both numbers are 0 at this point. Charge and radicals are ignored, and isotopes conflict only
  // when both are set, nonzero and different: 1 against 2 fails, 1 against none passes.
  if (query.atomic_number == 0) {
    return !(q.isotope && *q.isotope != 0 && t.isotope && *t.isotope != 0 && *q.isotope != *t.isotope);
  }
  // A zero in the query asks for nothing: charge 0 accepts a target of +1, while +1 rejects a
  // target of 0. Isotopes are stricter than above, as a query of 13 also rejects a target without
  // one.
  if (q.formal_charge != 0 && q.formal_charge != t.formal_charge) return false;
  if (q.isotope && *q.isotope != 0 && !(t.isotope && *t.isotope == *q.isotope)) return false;
  if (q.radical_electrons != 0 && q.radical_electrons != t.radical_electrons) return false;
  return true;
}

}  // namespace pair_detail

// False with the error stored in `error` on failure.

inline bool atom_pair_ok(const SearchContext& c, std::size_t query_atom, std::size_t target_atom,
                         std::optional<SubstructError>& error) {
  using namespace pair_detail;
  const model::QueryAtom& qa = c.query.atoms[query_atom];
  const model::Atom& ta = c.target.topology->atoms[target_atom];
  const SubstructMatchParams& p = c.params;
  // Stands before the overriding hook, so that hook cannot accept such a pair. It tests whether
  // the target has a tag, not whether the two tags agree.
  if (p.use_chirality && tetrahedral(qa.body.chiral_tag) &&
      !p.specified_stereo_query_matches_unspecified && !tetrahedral(ta.body.chiral_tag)) {
    return false;
  }
  const std::size_t query_degree = row_of(c.query_rows, query_atom).size();
  // Returns the hook's answer as final, skipping the core test and the properties. With the flag
  // set but no hook given, the default checks run.
  if (p.extra_atom_check_overrides_default_check && p.extra_atom_check) {
    return (*p.extra_atom_check)(c.query, query_atom, query_degree, c.target, target_atom);
  }
  // The row is found by the atom's id and exists only when the target carries query rows.
  const model::QueryAtom* target_row =
      c.target.query_rows != nullptr ? &c.target.query_rows->atoms[ta.id.index()] : nullptr;
  // Predicates are compared with each other only if neither side is concrete. A query predicate
  // facing a concrete target row is evaluated on the target atom in the last branch.
  if (p.use_query_query_matches && !is_concrete(qa) && target_row != nullptr &&
      !is_concrete(*target_row)) {
    if (!atom_predicates_compatible(qa.predicate, target_row->predicate)) return false;
  } else if (is_concrete(qa)) {
    if (!concrete_match(qa, c.target, target_atom)) return false;
  } else {
    const AtomEvaluation evaluation{c.target, c.prepared, p.use_chirality, c.cache};
    if (!atom_predicate_holds(qa.predicate, ta, evaluation, error)) return false;
  }
  if (!properties_agree(qa.body.props, ta.body.props, p.atom_properties, error)) return false;
  // Runs last, so the hook sees just the pairs that passed everything else.
  if (p.extra_atom_check &&
      !(*p.extra_atom_check)(c.query, query_atom, query_degree, c.target, target_atom)) {
    return false;
  }
  return true;
}

inline bool bond_pair_ok(const SearchContext& c, std::size_t query_bond, std::size_t target_bond,
                         std::optional<SubstructError>& error) {
  using namespace pair_detail;
  const model::QueryBond& qrow = c.query.bonds[query_bond];
  const model::Bond& qb = qrow.bond;
  const model::Bond& tb = c.target.topology->bonds[target_bond];
  const SubstructMatchParams& p = c.params;
  // Applies only between two double bonds, and asks that the target's stereo be specified, not
  // that it be the same.
  if (p.use_chirality && qb.order == BondOrder::Double && specified(qb.stereo) &&
      tb.order == BondOrder::Double && !specified(tb.stereo) &&
      !p.specified_stereo_query_matches_unspecified) {
    return false;
  }
  if (p.extra_bond_check_overrides_default_check && p.extra_bond_check) {
    return (*p.extra_bond_check)(qrow, tb);
  }
  const model::QueryBond* target_row =
      c.target.query_rows != nullptr ? &c.target.query_rows->bonds[tb.id.index()] : nullptr;
  // True when the target is itself a query and its bond has a predicate that says more than its
  // order. The aromatic options are then not applied.
  const bool own_predicate = target_row != nullptr && !derived_from_order(*target_row);
  const bool derived = derived_from_order(qrow);

  // An unspecified order on either side matches any order.
  auto order_comparison = [&]() {
    if (qb.order != BondOrder::Unspecified && tb.order != BondOrder::Unspecified &&
        qb.order != tb.order) {
      return Core::reject;
    }
    return Core::go_on;
  };
  // Aromatic against double is accepted at once; aromatic against triple falls through to the
  // order comparison and is rejected.
  auto single_or_double_rule = [&]() {
    if ((qb.order == BondOrder::Aromatic &&
         (single_or_double(tb.order) || tb.order == BondOrder::Aromatic)) ||
        (tb.order == BondOrder::Aromatic && single_or_double(qb.order))) {
      return Core::accept_direct;
    }
    return order_comparison();
  };
  auto fallback = [&]() {
    if (p.aromatic_matches_single_or_double && !own_predicate) return single_or_double_rule();
    return order_comparison();
  };
  // The bond that is not aromatic must be conjugated. An aromatic query bond on an unconjugated
  // double bond goes to the fallback, which may still accept it under the single-or-double option.
  auto conjugation_rule = [&]() {
    if ((qb.order == BondOrder::Aromatic && tb.order == BondOrder::Aromatic) ||
        (qb.order == BondOrder::Aromatic && single_or_double(tb.order) && tb.is_conjugated) ||
        (tb.order == BondOrder::Aromatic && single_or_double(qb.order) && qb.is_conjugated)) {
      return Core::accept_direct;
    }
    return fallback();
  };
  // Separates a predicate that is false from one that could not be evaluated, by whether `error`
  // was filled.
  auto predicate = [&]() {
    if (!bond_predicate_holds(qrow.predicate, tb, c.prepared, error)) {
      return error ? Core::error : Core::reject;
    }
    return Core::go_on;
  };

  // Whichever branch runs, a derived query bond is decided by orders, and a query bond with its
  // own predicate by that predicate. `use_query_query_matches` changes the outcome only when both
  // bonds have their own predicates, which are then compared with each other.
  Core core = Core::go_on;
  if (p.use_query_query_matches) {
    if (derived) {
      core = p.aromatic_matches_conjugated && !own_predicate ? conjugation_rule() : fallback();
    } else if (own_predicate) {
      core = bond_predicates_compatible(qrow.predicate, target_row->predicate) ? Core::go_on
                                                                                : Core::reject;
    } else {
      core = predicate();
    }
  } else if (p.aromatic_matches_conjugated && derived) {
    core = own_predicate ? order_comparison() : conjugation_rule();
  } else if (!p.aromatic_matches_single_or_double) {
    core = derived ? order_comparison() : predicate();
  } else if (!derived) {
    core = predicate();
  } else {
    core = own_predicate ? order_comparison() : single_or_double_rule();
  }
  if (core == Core::reject || core == Core::error) return false;
  // The ends are tested in the stored direction: a query bond from 0 to 1 on a target bond from 5
  // to 3 needs 0 to fit 5 and 1 to fit 3, and the reverse is not tried.
  if (core == Core::go_on && qb.order == BondOrder::Dative && tb.order == BondOrder::Dative) {
    if (!end_atoms_pair(c, qb.begin.index(), tb.begin.index(), error)) return false;
    if (!end_atoms_pair(c, qb.end.index(), tb.end.index(), error)) return false;
  }
  // Reached by direct acceptances too, so the aromatic options do not bypass the property keys or
  // the hook.
  if (!properties_agree(qb.properties, tb.properties, p.bond_properties, error)) return false;
  if (p.extra_bond_check && !(*p.extra_bond_check)(qrow, tb)) return false;
  return true;
}

}  // namespace tarvex::search
