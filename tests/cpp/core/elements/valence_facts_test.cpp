/*
 * Checks the per-atom valence facts drawn from a topology and its valence rows, and the explicit
 * valence and aromaticity read from query atoms and bonds. In the first part
 * assign_valences_strict supplies the rows and atom_valence_facts joins them with the atoms;
 * damaged copies of those rows must then give an error naming the first atom left without a value.
 * In the second part the same text notation is turned into query rows with their own adjacency,
 * and the atoms are asked about one at a time.
 */
#include "core/elements/valence_facts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::molecule;
using model::AtomId;
using model::AtomValenceError;
using Facts = std::vector<AtomValenceFacts>;

TEST(AtomValenceFacts, FromAssignedRows) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    Facts facts;
  };
  // The table holds raw pointers into this string, so it has to outlive the loop over the cases.
  const std::string benzene = core_test::ring_bonds(6, ':');
  // The numbers of one entry are the neighbour count, the explicit valence, the implicit
  // hydrogens, the stored plus implicit hydrogens, and the total valence. CH2! with one bond reads
  // 1, 1 + 2 = 3, 0, 2, 3. Hydrogens present as atoms count as neighbours, so the carbon of
  // methane written out in full has 0 in both hydrogen columns.
  const Case cases[] = {
      {"benzene carbon", "c c c c c c", benzene.c_str(), Facts(6, {2, 3, 1, 1, 4})},
      {"methane with hydrogen atoms", "C H H H H", "0-1 0-2 0-3 0-4",
       {{4, 4, 0, 0, 4}, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 1}}},
      {"stored hydrogens without implicit ones", "CH2! C", "0-1",
       {{1, 3, 0, 2, 3}, {1, 1, 3, 3, 4}}},
      {"ammonium with stored hydrogens", "NH4+", "", {{0, 4, 0, 4, 4}}},
      {"empty topology", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock t = molecule(c.atoms, c.bonds);
    const auto rows = assign_valences_strict(t);
    ASSERT_TRUE(rows);
    EXPECT_EQ(atom_valence_facts(t, &*rows), c.facts);
  }
}

TEST(AtomValenceFacts, MissingRowsAreReported) {
  const model::TopologyBlock t = molecule("C C C O! C", "0-1 1-2 2-3 3-4");
  // The undamaged rows are 1 2 2 2 1 for the explicit valence and 3 2 2 0 3 for the implicit
  // hydrogens. Each variant below changes one row of a copy, so the error can be traced to that
  // change.
  const ValenceRows good = *assign_valences_strict(t);
  struct Case {
    const char* name;
    ValenceRows rows;
    const char* message;
  };
  ValenceRows explicit_missing = good;
  explicit_missing.explicit_valence[2] = -1;
  ValenceRows explicit_short = good;
  // Atom 0 keeps its entry, which makes atom 1 the first one without a value.
  explicit_short.explicit_valence.resize(1);
  ValenceRows explicit_wraps = good;
  // The value is judged as a signed byte: 200 - 256 = -56, so an entry that is positive in the row
  // still counts as missing.
  explicit_wraps.explicit_valence[1] = 200;  // reads as -56
  ValenceRows implicit_missing = good;
  // Any negative entry means missing, not just the -1 used above.
  implicit_missing.implicit_hydrogens[4] = -3;
  ValenceRows implicit_short = good;
  implicit_short.implicit_hydrogens.resize(3);  // atom 3 has no_implicit and needs none
  const Case cases[] = {
      {"explicit entry -1", explicit_missing, "explicit valence is not available for atom 2"},
      {"explicit row too short", explicit_short, "explicit valence is not available for atom 1"},
      {"explicit entry negative as a byte", explicit_wraps,
       "explicit valence is not available for atom 1"},
      {"implicit entry negative", implicit_missing, "implicit valence is not available for atom 4"},
      {"implicit row too short", implicit_short, "implicit valence is not available for atom 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto facts = atom_valence_facts(t, &c.rows);
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error().message(), c.message);
  }
  // With no rows at all the explicit valence of atom 0 is the first thing looked for, so that is
  // the error reported. An empty topology asks for nothing and succeeds even with a null pointer.
  const auto without_rows = atom_valence_facts(t, nullptr);
  ASSERT_FALSE(without_rows);
  EXPECT_EQ(without_rows.error(),
            AtomValenceError(AtomValenceError::ExplicitValenceCacheNotInitialized{AtomId(0)}));
  EXPECT_EQ(atom_valence_facts(molecule(""), nullptr), Facts{});
}

// Query rows as a SMARTS writer holds them, with their own adjacency.
struct QueryRows {
  std::vector<model::QueryAtom> atoms;
  std::vector<model::QueryBond> bonds;
  model::Adjacency adjacency;
};

// Atoms and bonds are copied in their order, so the adjacency built from the plain rows also fits
// the query rows by position. The text must describe a valid topology, as
// adjacency_of_valid_topology expects one.
QueryRows query_rows(const char* atoms, const char* bonds) {
  const core_test::Rows rows = core_test::rows(atoms, bonds);
  QueryRows out;
  for (const model::Atom& atom : rows.atoms) {
    out.atoms.push_back(model::QueryAtom{.id = atom.id, .atomic_number = atom.atomic_number,
                                         .body = atom.body});
  }
  for (const model::Bond& bond : rows.bonds) out.bonds.push_back(model::QueryBond{.bond = bond});
  out.adjacency = model::adjacency_of_valid_topology(rows.atoms.size(), rows.bonds);
  return out;
}

TEST(QueryExplicitValence, FollowsTheExplicitValenceRule) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::vector<std::int32_t> explicit_valence;
    std::vector<bool> aromatic;
  };
  // One aromatic bond adds 1.5 and is rounded to 2, while two add up to 3. The pyrrole-type
  // nitrogen sums to 1.5 + 1.5 + 1 = 4 but is given as 3, its usual valence. Stored hydrogens add
  // one each, so NH2 with one bond has 3. A dative bond adds 1 at its end atom and nothing where
  // it begins.
  const Case cases[] = {
      {"aromatic carbon with two aromatic bonds", "c c c", "0:1 1:2", {2, 3, 2}, {true, true, true}},
      {"aromatic bonds on unflagged atoms", "C C", "0:1", {2, 2}, {true, true}},
      {"pyrrole-type nitrogen", "n C C C", "0:1 0:2 0-3", {3, 2, 2, 1}, {true, true, true, false}},
      {"stored hydrogens", "NH2 C", "0-1", {3, 1}, {false, false}},
      {"no violation test", "C C C C C C", "0-1 0-2 0-3 0-4 0-5", {5, 1, 1, 1, 1, 1},
       std::vector<bool>(6, false)},
      {"dative bond", "N Fe", "0>1", {0, 1}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryRows q = query_rows(c.atoms, c.bonds);
    for (std::uint64_t atom = 0; atom < q.atoms.size(); ++atom) {
      EXPECT_EQ(calc_query_explicit_valence(q.atoms, q.bonds, q.adjacency, AtomId(atom)),
                c.explicit_valence[atom])
          << atom;
      EXPECT_EQ(is_aromatic_query_atom(q.atoms, q.bonds, q.adjacency, AtomId(atom)),
                c.aromatic[atom])
          << atom;
    }
  }
}

TEST(QueryExplicitValence, Errors) {
  QueryRows q = query_rows("C C C", "0-1 1-2");
  // The two faults are kept apart: bond 1 joins atoms 1 and 2, so atom 0 meets only the failed
  // element lookup and atom 2 only the bad bond. Setting non_element on atom 0 does not spare it
  // the lookup.
  q.bonds[1].bond.order = model::BondOrder::ThreeCenter;
  q.atoms[0].atomic_number = 200;
  q.atoms[0].non_element = true;
  EXPECT_EQ(calc_query_explicit_valence(q.atoms, q.bonds, q.adjacency, AtomId(0)).error().message(),
            "periodic-table field valences is unavailable for atomic number 200");
  EXPECT_EQ(calc_query_explicit_valence(q.atoms, q.bonds, q.adjacency, AtomId(2)).error(),
            AtomValenceError(AtomValenceError::BadBondType{model::BondId(1),
                                                           model::BondOrder::ThreeCenter}));
  EXPECT_EQ(calc_query_explicit_valence(q.atoms, q.bonds, q.adjacency, AtomId(3)).error().message(),
            "atom 3 is out of range for 3 atoms");
  EXPECT_EQ(is_aromatic_query_atom(q.atoms, q.bonds, q.adjacency, AtomId(3)).error().message(),
            "atom 3 is out of range for 3 atoms");
  // Entry 0 belongs to atom 0, which is not flagged aromatic, so its bonds have to be read and the
  // missing bond is found.
  q.adjacency.entries[0].bond = model::BondId(7);
  EXPECT_EQ(is_aromatic_query_atom(q.atoms, q.bonds, q.adjacency, AtomId(0)).error().message(),
            "adjacency for atom 0 references bond 7, out of range for 2 bonds");
}

}  // namespace
}  // namespace tarvex::core
