// Valence assignment: the explicit valence and the implicit hydrogen count of
// every atom.
//
// The explicit valence is what an atom's bonds and its stored hydrogens use;
// the implicit hydrogen count is how many further hydrogens its element and
// charge call for. Both follow one valence model and read the element's
// allowed valences from the periodic table. A charged atom is judged by its
// isoelectronic element (atomic number minus charge: N+ like C, O- like F),
// except that P, S, As and Se past the argon or krypton shell keep their own
// hypervalent lists.
//
// Two switches govern violations (a valence above every allowed one):
// `strict` makes them errors (AtomValenceError::InvalidValence); otherwise
// `check_violations` reports them as the value -1; with both off no violation
// is looked for and the raw value comes back.
//
// Every function here is a pure function of its inputs and the read-only
// element table; batch workers call them concurrently.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/query.hpp"
#include "model/query_predicate.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The valence model; there is one.
enum class ValenceModel : std::uint8_t { OrvaneLike = 0 };

// The result of an assignment: one entry per atom, indexed by atom. The
// assignment writes values in the signed 8-bit range; a negative entry means
// "not computed" to every reader.
struct ValenceRows {
  std::vector<std::int32_t> explicit_valence;
  std::vector<std::int32_t> implicit_hydrogens;
  friend bool operator==(const ValenceRows&, const ValenceRows&) = default;
};

// The explicit valence and implicit hydrogen count of one atom, each narrowed
// to signed 8 bits.
struct AtomValence {
  std::int8_t explicit_valence = 0;
  std::int8_t implicit_hydrogens = 0;
  friend bool operator==(const AtomValence&, const AtomValence&) = default;
};

// What a bond adds to the valence of `atom`, one of its ends: 1 per electron
// pair, 1.5 for aromatic and one-and-a-half bonds, 0 for ionic, hydrogen,
// zero and unspecified bonds; a dative bond adds 1 to its acceptor (`end`)
// only. Nothing for the orders without a valence value (three-centre, the
// left/right dative forms, other).
std::optional<double> valence_contribution(const model::Bond& bond, model::AtomId atom);

// The adjacency row of `atom` after checking it: the atom below
// `atom_count` (AtomOutOfRange), then every entry in order: the neighbour
// below `atom_count`, the bond below the bond count and the bond joining the
// atom and the neighbour. An atom without a row has no neighbours.
std::expected<std::span<const model::AdjacencyEntry>, model::AtomValenceError>
checked_valence_neighbors(std::uint64_t atom_count, std::span<const model::Bond> bonds,
                          const model::Adjacency& adjacency, model::AtomId atom);
// The same over the bond rows of a query graph.
std::expected<std::span<const model::AdjacencyEntry>, model::AtomValenceError>
checked_valence_neighbors(std::uint64_t atom_count, std::span<const model::QueryBond> bonds,
                          const model::Adjacency& adjacency, model::AtomId atom);

// The summed contributions of the bonds of a checked adjacency row, or
// BadBondType for the first bond without a contribution.
std::expected<double, model::AtomValenceError> bond_valence_sum(
    std::span<const model::Bond> bonds, std::span<const model::AdjacencyEntry> neighbors,
    model::AtomId atom);

// Twice what bond_valence_sum gives for the checked row of `atom`, when the
// row passes every check and every bond, none with a query, contributes;
// nothing when the checked walk must decide (a report, a query, an element
// beyond the table).
std::optional<std::int64_t> plain_bond_half_sum(std::span<const model::Atom> atoms,
                                                std::span<const model::Bond> bonds,
                                                const model::Adjacency& adjacency,
                                                model::AtomId atom);

// Atomic number minus formal charge. Out of 0..118 this is InvalidValence
// (phase EffectiveAtomicNumber) with `check_violations`, else clamped.
std::expected<std::uint8_t, model::AtomValenceError> clamped_effective_atomic_number(
    const model::Atom& atom, bool check_violations);

// The effective atomic number without a range check: clamped into 0..118,
// and an element with no valence rules (its list is -1 alone) keeps its own
// number whatever its charge. Nothing for an atomic number beyond the table.
std::optional<std::uint8_t> effective_atomic_number(std::uint8_t atomic_number,
                                                    std::int8_t formal_charge);

// The explicit valence before any violation test, from the bond sum plus
// stored hydrogens in half units (every contribution is a multiple of one
// half) and the effective element's valence list: an aromatic atom's sum is
// snapped down to the largest allowed valence it exceeds by at most 1.5,
// then the sum is rounded, halves up.
std::int32_t explicit_valence_from_half_sum(std::int64_t half_sum,
                                            std::span<const std::int32_t> valences, bool aromatic);

// The atom's aromatic flag, or an aromatic bond (by flag or by order) on it.
std::expected<bool, model::AtomValenceError> is_aromatic_atom(std::span<const model::Atom> atoms,
                                                              std::span<const model::Bond> bonds,
                                                              const model::Adjacency& adjacency,
                                                              model::AtomId atom);

// Whether a query bond's predicate leaves its order open (a set of orders, a
// negated order, two order tests in one list). An atom with such a bond gets
// no implicit hydrogens.
bool has_complex_bond_order_query(const model::BondPredicate& predicate);

// The explicit valence: bond contributions plus stored hydrogens, with an
// aromatic atom's sum snapped down to an allowed valence within 1.5 (so the
// pyrrole-type N with three aromatic-type bonds is trivalent), rounded.
std::expected<std::int32_t, model::AtomValenceError> calc_explicit_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool strict, bool check_violations);

// The implicit hydrogen count for a given explicit valence; -1 computes the
// explicit valence first with the same switches.
std::expected<std::int32_t, model::AtomValenceError> calc_implicit_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, std::int32_t explicit_valence,
    bool strict, bool check_violations);

// Stores in every atom's `source_valence_facts.explicit_valence` what
// calc_explicit_valence with `strict` and `check_violations` off gives for
// it, narrowed to 8 bits, in atom order, in one pass over the rows. On the
// first failing atom its error comes back, the atoms before it stored.
std::expected<void, model::AtomValenceError> store_source_explicit_valences(
    model::TopologyBlock& topology);

// Both values of one atom, with `check_violations` off.
std::expected<AtomValence, model::AtomValenceError> calc_atom_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool strict);

// Both values of one atom with `strict` and `check_violations` off, from
// one walk of its row: what calc_explicit_valence gives, and what
// calc_implicit_valence gives for that explicit valence (0 for an atom with
// `no_implicit` and for a dummy atom), neither narrowed; the first error of
// the two.
struct LenientAtomValence {
  std::int32_t explicit_valence = 0;
  std::int32_t implicit_hydrogens = 0;
  friend bool operator==(const LenientAtomValence&, const LenientAtomValence&) = default;
};
std::expected<LenientAtomValence, model::AtomValenceError> calc_lenient_atom_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom);

// The same, also setting `strict_holds` when it is known from the same walk
// that calc_atom_valence with `strict` succeeds with these very values (both
// within 0..127); false when that is not known.
std::expected<LenientAtomValence, model::AtomValenceError> calc_lenient_atom_valence(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom, bool& strict_holds);

// What the valence rules read of every atom whose adjacency row lists
// exactly the bonds it is an end of (as the rows build_adjacency makes from
// these very bonds do), found by one pass over the bonds instead of a walk
// of each row: in `half_sums` the bond contributions plus the stored
// hydrogens in half units, and in `aromatic` 1 where the atom or one of its
// bonds is aromatic (0 elsewhere); one entry per atom in each. False, the
// rows partly written, when an atom or a bond does not read plainly (an
// atom without its index as id or beyond the table, a bond with a query,
// without a contribution, with an end out of range or joining an atom to
// itself): calc_atom_valence must then decide atom by atom.
bool plain_valence_sums_over_bonds(std::span<const model::Atom> atoms,
                                   std::span<const model::Bond> bonds,
                                   std::span<std::int32_t> half_sums,
                                   std::span<std::int32_t> aromatic);

// plain_valence_sums_over_bonds when `adjacency` is the rows the per-atom
// walk reads, which must then list each bond at its two ends (as the rows
// build_adjacency makes do): true exactly when the sums are what the walk of
// every row finds.
bool plain_valence_sums(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
                        const model::Adjacency& adjacency, std::span<std::int32_t> half_sums,
                        std::span<std::int32_t> aromatic);

// What calc_explicit_valence with `strict` and `check_violations` off gives
// for an atom whose row reads plainly, from its plain sum (bond
// contributions plus stored hydrogens in half units) and aromatic mark.
std::int32_t lenient_explicit_valence_from_plain_sum(const model::Atom& atom,
                                                     std::int64_t half_sum, bool aromatic);

// What assign_valences gives when plain_valence_sums found the sums for
// these atoms, their bonds and adjacency: `rows` holds the sums (half sums
// in `explicit_valence`, aromatic marks in `implicit_hydrogens`) and gets the
// values in their place, and `bond_half_sums` (when given) what
// assign_valences gives in it. False when `strict` and an atom breaks a rule
// (assign_valences must then report it), the rows then partly written.
bool valences_from_plain_sums(std::span<const model::Atom> atoms, bool strict, ValenceRows& rows,
                              std::vector<std::int32_t>* bond_half_sums);

// What calc_atom_valence without `strict` gives for every atom of rows that
// read plainly with these sums (as plain_valence_sums_over_bonds finds
// them), written in their place: the explicit valence over the half sum,
// the implicit hydrogen count over the aromatic flag.
void lenient_valences_from_plain_sums(std::span<const model::Atom> atoms,
                                      std::span<std::int32_t> half_sums_then_explicit,
                                      std::span<std::int32_t> aromatic_then_implicit);

// What calc_lenient_atom_valence gives (with `strict_holds` as it sets it)
// for an atom whose row reads plainly, from what the plain reading finds:
// its bond contributions plus stored hydrogens in half units and whether the
// atom or one of its bonds is aromatic. Nothing for an atomic number beyond
// the table, which the walk reports.
std::optional<LenientAtomValence> lenient_valence_from_plain_sum(const model::Atom& atom,
                                                                 std::int64_t half_sum,
                                                                 bool aromatic,
                                                                 bool& strict_holds);

// What a bond of `order` adds in half units to the valence of one of its
// ends as the walks count it (`at_end`: the bond's end atom, the acceptor of
// a dative bond); nothing for an order without a contribution.
std::optional<std::int32_t> half_valence_contribution(model::BondOrder order, bool at_end);

// Whether lenient valence calculations (strict and check_violations off) on
// every atom of `topology` are sure to succeed: every element has a table
// row, every adjacency row is consistent and every bond on a row counts
// toward valence. A cheap scan that lets callers skip calculations whose
// values they would throw away without changing what they report.
bool lenient_valences_cannot_fail(const model::TopologyBlock& topology);

// Every atom in index order; the first failing atom's error, and no rows, on
// failure. Linear in atoms plus bonds.
std::expected<ValenceRows, model::AtomValenceError> assign_valences(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, bool strict);
// The same, also giving in `bond_half_sums` (when the rows were found by one
// pass over the bonds, as plain_valence_sums_over_bonds finds them) each
// atom's bond contributions in half units, without its stored hydrogens;
// left empty otherwise.
std::expected<ValenceRows, model::AtomValenceError> assign_valences(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, bool strict, std::vector<std::int32_t>* bond_half_sums);

std::expected<ValenceRows, model::AtomValenceError> assign_valences_strict(
    const model::TopologyBlock& topology);
// The rows of `assign_valences_strict` when every atom reads plainly (its
// index as id, a consistent row, an element in the table, only bonds that
// count toward valence and carry no query) and breaks no strict rule;
// nothing otherwise. Rows given here also mean that
// `lenient_valences_cannot_fail(topology)` holds.
std::optional<ValenceRows> plain_strict_valences(const model::TopologyBlock& topology);
std::expected<ValenceRows, model::AtomValenceError> assign_valences_lenient(
    const model::TopologyBlock& topology);

}  // namespace tarvex::core
