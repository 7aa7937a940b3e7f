// The valence functions read most atoms through a plain walk of their rows
// and fall back on the checked walk (the one that reports faulty rows and
// broken rules) for the rest. A bond query that leaves the order fixed
// changes no valence but sends every atom on it through the checked walk,
// so the two walks are compared by giving every bond such a query: values
// and errors must agree, over the drug set (as read, and with charges and
// radicals spread over it to break rules) and over hand-made edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/aromaticity/aromaticity.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/aromaticity/electron_donor.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/elements/hybridization.hpp"
#include "core/elements/valence_row_check.hpp"
#include "core/elements/valence.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/sanitize/sanitize_steps.hpp"
#include "smiles/smiles_reader.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::AtomId;
using model::AtomValenceError;
using model::TopologyBlock;

constexpr std::size_t kStride = smiles::testing::kDrugSetStride;

TopologyBlock with_neutral_queries(TopologyBlock topology) {
  const auto any = std::make_shared<const model::BondQuery>(
      model::BondQuery{model::BondPredicate::of(model::BondAnyLeaf{})});
  for (model::Bond& bond : topology.bonds) bond.query = any;
  return topology;
}

std::string show(const AtomValenceError& error) {
  return std::string(error.variant_name()) + ": " + error.message();
}
std::string show(std::int32_t value) { return std::to_string(value); }
std::string show(const AtomValence& value) {
  return std::to_string(value.explicit_valence) + "/" + std::to_string(value.implicit_hydrogens);
}
std::string show(const LenientAtomValence& value) {
  return std::to_string(value.explicit_valence) + "/" + std::to_string(value.implicit_hydrogens);
}
std::string show(const ValenceRows& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.explicit_valence.size(); ++i) {
    out += std::to_string(rows.explicit_valence[i]) + "/" +
           std::to_string(rows.implicit_hydrogens[i]) + " ";
  }
  return out;
}
template <class T>
std::string show(const std::expected<T, AtomValenceError>& result) {
  return result ? show(*result) : "error " + show(result.error());
}

// Every valence function on every atom, plain against checked; the number
// of disagreements (each one reported).
int disagreements(const TopologyBlock& plain, const std::string& name) {
  const TopologyBlock checked = with_neutral_queries(plain);
  int failures = 0;
  const auto expect_same = [&](const std::string& what, const std::string& a,
                               const std::string& b) {
    if (a == b) return;
    ++failures;
    ADD_FAILURE() << name << ": " << what << "\n  plain:   " << a << "\n  checked: " << b;
  };
  const auto walk = [](const TopologyBlock& t) {
    return std::tuple(std::span<const model::Atom>(t.atoms), std::span<const model::Bond>(t.bonds),
                      std::cref(t.adjacency));
  };
  const auto [atoms, bonds, adjacency] = walk(plain);
  const auto [q_atoms, q_bonds, q_adjacency] = walk(checked);
  // Both lenient values from one walk, against the two calls they stand for.
  const auto composed = [&](AtomId atom) -> std::expected<LenientAtomValence, AtomValenceError> {
    const auto explicit_valence =
        calc_explicit_valence(q_atoms, q_bonds, q_adjacency, atom, false, false);
    if (!explicit_valence) return std::unexpected(explicit_valence.error());
    LenientAtomValence values{.explicit_valence = *explicit_valence};
    const model::Atom& row = q_atoms[atom.index()];
    if (row.body.no_implicit || row.atomic_number == 0) return values;
    const auto implicit = calc_implicit_valence(q_atoms, q_bonds, q_adjacency, atom,
                                                *explicit_valence, false, false);
    if (!implicit) return std::unexpected(implicit.error());
    values.implicit_hydrogens = *implicit;
    return values;
  };
  for (std::uint64_t i = 0; i < atoms.size(); ++i) {
    expect_same("lenient values of atom " + std::to_string(i),
                show(calc_lenient_atom_valence(atoms, bonds, adjacency, AtomId(i))),
                show(composed(AtomId(i))));
  }
  for (const bool strict : {false, true}) {
    const std::string mode = strict ? " strict" : " lenient";
    expect_same("rows" + mode, show(assign_valences(atoms, bonds, adjacency, strict)),
                show(assign_valences(q_atoms, q_bonds, q_adjacency, strict)));
    for (std::uint64_t i = 0; i < atoms.size(); ++i) {
      const AtomId atom(i);
      const std::string at = " of atom " + std::to_string(i) + mode;
      expect_same("values" + at, show(calc_atom_valence(atoms, bonds, adjacency, atom, strict)),
                  show(calc_atom_valence(q_atoms, q_bonds, q_adjacency, atom, strict)));
      for (const bool check : {false, true}) {
        const std::string checks = check ? " checked" : "";
        expect_same(
            "explicit valence" + at + checks,
            show(calc_explicit_valence(atoms, bonds, adjacency, atom, strict, check)),
            show(calc_explicit_valence(q_atoms, q_bonds, q_adjacency, atom, strict, check)));
        for (const std::int32_t given : {-1, 0, 3}) {
          expect_same(
              "implicit count for " + std::to_string(given) + at + checks,
              show(calc_implicit_valence(atoms, bonds, adjacency, atom, given, strict, check)),
              show(calc_implicit_valence(q_atoms, q_bonds, q_adjacency, atom, given, strict,
                                         check)));
        }
      }
    }
  }
  return failures;
}

TEST(ValenceWalks, PlainAndCheckedWalksAgreeOnEdgeCases) {
  struct Case {
    const char* name;
    const char* atoms;
    std::string bonds;
  };
  const std::string benzene = core_test::ring_bonds(6, ':');
  const std::string pyrrole = core_test::ring_bonds(5, ':');
  const Case cases[] = {
      {"ammonium", "N+ H H H H", "0-1 0-2 0-3 0-4"},
      {"charge-separated nitro", "C N+ O- O", "0-1 1-2 1=3"},
      {"pentavalent nitrogen", "C N O O", "0-1 1=2 1=3"},
      {"carbanion and carbocation", "C- C+ C", "0-1 1-2"},
      {"oxygen with three bonds", "O C C C", "0-1 0-2 0-3"},
      {"S- with five bonds", "S- F F F F F", "0-1 0-2 0-3 0-4 0-5"},
      {"hexavalent sulfur", "S F F F F F F", "0-1 0-2 0-3 0-4 0-5 0-6"},
      {"sulfur with seven bonds", "S F F F F F F F", "0-1 0-2 0-3 0-4 0-5 0-6 0-7"},
      {"P+ and P- with six bonds", "P- F F F F F F P+ C", "0-1 0-2 0-3 0-4 0-5 0-6 7-8"},
      {"selenium and arsenic charged past krypton", "Se-2 As-3 C C", "0-2 1-3"},
      {"iodine hypervalent", "I F F F F F", "0-1 0-2 0-3 0-4 0-5"},
      {"dative bonds both ways", "N C C C Cu O", "0-1 0-2 0-3 0>4 5>0"},
      {"zero-order and ionic bonds", "Na+ Cl- C C Fe", "0~1 2-3 3~4"},
      {"radicals", "C^1 C^2 N^1 O^2 C", "0-4 1-4 2-4"},
      {"too many radicals", "C^3 C^2", "0=1"},
      {"aromatic N-H and stored H", "nH c c c c", pyrrole},
      {"aromatic N without H", "n c c c c", pyrrole},
      {"pyridinium", "n+ c c c c c", benzene},
      {"aromatic carbon with an extra bond", "c c c c c c C", benzene + " 0=6"},
      {"aromatic atom outside a ring", "c C", "0-1"},
      {"aromatic bonds on unflagged atoms", "C C C C C C", benzene},
      {"hydrogen cases", "H H+ H- H+2 H-2 H H", "5-6"},
      {"hydride bridging", "H- B B", "0-1 0-2"},
      {"bare hydrogen radical", "H^1", ""},
      {"elements without valence rules", "Fe+3 Cu-5 Au C", "2-3"},
      {"effective atomic number out of range", "C+9 O-120", ""},
      {"no implicit hydrogens", "C! N! O", "0-1 1-2"},
      {"dummy atoms", "* * C", "0-1 1-2"},
      {"stored hydrogens over the limit", "CH5 NH4 OH3", ""},
      {"quadruple bond", "C C", "0$1"},
      {"noble gas with bonds", "Xe F F He", "0-1 0-2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disagreements(core_test::molecule(c.atoms, c.bonds), c.name), 0);
  }
}

// Rows that do not list each bond once at each of its two ends are read as
// they stand, the same as the checked walk reads them: a bond listed twice
// in a row in place of another, a row out of bond order, an entry moved to
// the neighbouring row, a bond that no row lists, a bond from an atom to
// itself, and a dative bond listed at its donor only.
TEST(ValenceWalks, RowsNotListingEachBondAtBothEndsAreReadAsTheyStand) {
  std::vector<std::pair<std::string, TopologyBlock>> cases;
  const TopologyBlock chain = core_test::molecule("C C O N", "0-1 1=2 2-3");
  {
    TopologyBlock t = chain;
    t.adjacency.entries[2] = t.adjacency.entries[1];
    cases.emplace_back("bond listed twice in a row", t);
  }
  {
    TopologyBlock t = chain;
    std::swap(t.adjacency.entries[1], t.adjacency.entries[2]);
    cases.emplace_back("row in falling bond order", t);
  }
  {
    TopologyBlock t = chain;
    t.adjacency.offsets[1] = 2;
    cases.emplace_back("entry moved to the neighbouring row", t);
  }
  {
    TopologyBlock t = chain;
    model::Bond extra = t.bonds[0];
    extra.id = model::BondId(3);
    extra.begin = AtomId(0);
    extra.end = AtomId(3);
    t.bonds.push_back(extra);
    cases.emplace_back("bond no row lists", t);
  }
  {
    TopologyBlock t = chain;
    model::Bond loop = t.bonds[0];
    loop.id = model::BondId(3);
    loop.begin = AtomId(3);
    loop.end = AtomId(3);
    t.bonds.push_back(loop);
    t.adjacency.entries.push_back({AtomId(3), loop.id});
    t.adjacency.entries.push_back({AtomId(3), loop.id});
    t.adjacency.offsets[4] += 2;
    cases.emplace_back("bond from an atom to itself", t);
  }
  {
    TopologyBlock t = core_test::molecule("N C Cu", "0-1 0>2");
    // The donor's row lists the dative bond twice, the acceptor's not at
    // all, keeping the entry count.
    using Entry = model::AdjacencyEntry;
    const model::BondId single = t.bonds[0].id;
    const model::BondId dative = t.bonds[1].id;
    t.adjacency.entries = {Entry{AtomId(1), single}, Entry{AtomId(2), dative},
                           Entry{AtomId(2), dative}, Entry{AtomId(0), single}};
    t.adjacency.offsets = {0, 3, 4, 4};
    cases.emplace_back("dative bond listed at its donor only", t);
  }
  for (const auto& [name, topology] : cases) {
    EXPECT_EQ(disagreements(topology, name), 0);
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(name + (strict ? " strict" : " lenient"));
      const auto rows =
          assign_valences(topology.atoms, topology.bonds, topology.adjacency, strict);
      std::string by_atom;
      for (std::uint64_t i = 0; i < topology.atoms.size() && rows; ++i) {
        const auto values = calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency,
                                              AtomId(i), strict);
        by_atom += values ? show(*values) + " " : "error " + show(values.error());
      }
      if (rows) EXPECT_EQ(show(*rows), by_atom);
    }
  }
}

// Bonds edited in place after the adjacency was built leave the adjacency's
// word that its rows are as built: the plain checks must still see rows
// that no longer list each bond at its ends, and decide exactly as they do
// on the same rows without that word.
TEST(ValenceWalks, BondsEditedAfterTheRowsWereBuiltAreSeen) {
  std::vector<std::pair<std::string, TopologyBlock>> cases;
  const TopologyBlock chain = core_test::molecule("C C O N", "0-1 1=2 2-3");
  cases.emplace_back("as built", chain);
  {
    TopologyBlock t = chain;
    t.bonds[2].end = AtomId(0);
    cases.emplace_back("end moved to another atom", t);
  }
  {
    TopologyBlock t = chain;
    t.bonds[1].begin = AtomId(3);
    t.bonds[1].end = AtomId(0);
    cases.emplace_back("both ends moved", t);
  }
  {
    TopologyBlock t = chain;
    std::swap(t.bonds[0].begin, t.bonds[0].end);
    cases.emplace_back("ends swapped", t);
  }
  {
    TopologyBlock t = chain;
    std::swap(t.bonds[0], t.bonds[2]);
    cases.emplace_back("bonds swapped", t);
  }
  {
    TopologyBlock t = chain;
    t.bonds[1].end = AtomId(1);
    cases.emplace_back("bond made a self-loop", t);
  }
  {
    TopologyBlock t = core_test::molecule("N C Cu", "0-1 0>2");
    std::swap(t.bonds[1].begin, t.bonds[1].end);
    cases.emplace_back("dative bond turned round", t);
  }
  {
    TopologyBlock t = chain;
    t.bonds[1].order = model::BondOrder::Unspecified;
    cases.emplace_back("order without a count", t);
  }
  for (const auto& [name, topology] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(topology.adjacency.built_as_plain_rows());
    TopologyBlock unvouched = topology;
    (void)unvouched.adjacency.entries.data();
    ASSERT_FALSE(unvouched.adjacency.built_as_plain_rows());
    EXPECT_EQ(disagreements(topology, name), 0);
    for (const bool strict : {false, true}) {
      const auto rows = [&](const TopologyBlock& t) {
        return show(assign_valences(t.atoms, t.bonds, t.adjacency, strict));
      };
      EXPECT_EQ(rows(topology), rows(unvouched)) << strict;
    }
    const auto stored = [](TopologyBlock t) {
      const auto result = store_source_explicit_valences(t);
      if (!result) return "error " + show(result.error());
      std::string out;
      for (const model::Atom& atom : t.atoms) {
        out += std::to_string(atom.body.source_valence_facts.explicit_valence) + " ";
      }
      return out;
    };
    EXPECT_EQ(stored(topology), stored(unvouched));
    const auto strict_rows = plain_strict_valences(topology);
    const auto unvouched_rows = plain_strict_valences(unvouched);
    EXPECT_EQ(strict_rows.has_value(), unvouched_rows.has_value());
    if (strict_rows && unvouched_rows) {
      EXPECT_EQ(show(*strict_rows), show(*unvouched_rows));
    }
    ValenceRows given;
    given.explicit_valence.assign(topology.atoms.size(), 2);
    given.implicit_hydrogens.assign(topology.atoms.size(), 1);
    EXPECT_EQ(is_plain_for_walks(topology, given), is_plain_for_walks(unvouched, given));
  }
}

// The drug set as read from SMILES without sanitization, hydrogens kept.
std::vector<TopologyBlock> drug_graphs() {
  return smiles::testing::drug_set_graphs(kStride);
}

// A drug as read, or with a radical on every fifth atom (`strained`), so
// that checks fail at either end and hydrogens move.
TopologyBlock with_radicals_if(const TopologyBlock& graph, bool strained) {
  TopologyBlock topology = graph;
  if (strained) {
    for (model::Atom& atom : topology.atoms) {
      atom.body.radical_electrons = static_cast<std::uint8_t>(atom.id.value % 5 == 2);
    }
  }
  return topology;
}

// Charges and radicals spread over the atoms, which break valence rules of
// every kind; a radical on each atom whose id leaves `remainder` modulo
// `period`.
void spread_charges_and_radicals(TopologyBlock& topology, std::uint64_t period,
                                 std::uint64_t remainder) {
  constexpr std::int8_t kCharges[] = {0, 1, -1, 2, 0, -2};
  for (model::Atom& atom : topology.atoms) {
    atom.body.formal_charge = kCharges[atom.id.value % 6];
    atom.body.radical_electrons = static_cast<std::uint8_t>(atom.id.value % period == remainder);
  }
}

TEST(ValenceWalks, PlainAndCheckedWalksAgreeOverTheDrugSet) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  EXPECT_GT(graphs.size(), 7000u / kStride);
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const TopologyBlock& topology = graphs[i];
    ASSERT_EQ(disagreements(topology, "line " + std::to_string(i)), 0);
    // Charges and radicals spread over the atoms break valence rules of
    // every kind.
    TopologyBlock strained = topology;
    constexpr std::int8_t kCharges[] = {0, 1, -1, 2, 0, -2};
    for (model::Atom& atom : strained.atoms) {
      atom.body.formal_charge = kCharges[atom.id.value % 6];
      atom.body.radical_electrons = static_cast<std::uint8_t>(atom.id.value % 7 == 3);
    }
    ASSERT_EQ(disagreements(strained, "strained molecule " + std::to_string(i)), 0);
  }
}

// Rows just assigned from a topology are what refreshing them atom by atom
// gives, so kekulization told so reaches the same bonds, rows and errors,
// in both search orders, and so does the pipeline's step; strict rows where
// the strict assignment succeeds.
TEST(ValenceWalks, KekulizationTakesJustAssignedRowsAsTheyAre) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto state = [](const TopologyBlock& topology, const ValenceRows& rows) {
    std::string out;
    for (const model::Bond& bond : topology.bonds) {
      out += std::to_string(model::code(bond.order)) + (bond.is_aromatic ? "a " : " ");
    }
    for (const model::Atom& atom : topology.atoms) {
      out += std::to_string(atom.body.explicit_hydrogens) + (atom.body.is_aromatic ? "a " : " ");
    }
    return out + show(rows);
  };
  const auto kekulized = [&](TopologyBlock topology, ValenceRows rows, KekulizeParams params) {
    const std::vector<std::uint8_t> atoms(topology.atoms.size(), 1);
    const std::vector<std::uint8_t> bonds(topology.bonds.size(), 1);
    RingSource rings = RingSource::absent();
    const auto outcome =
        kekulize_aromatic_bonds(topology, rows, rings, atoms, bonds, params, nullptr);
    std::string out = outcome ? std::string("ok ") : "error " + outcome.error().message() + " ";
    return out + state(topology, rows);
  };
  // The pipeline's step, which also skips molecules without aromaticity.
  const auto step = [&](TopologyBlock topology, ValenceRows rows, bool current) {
    std::optional<RingInfo> slot;
    const auto done = sanitize_kekulize_step(topology, rows, slot, nullptr, current);
    std::string out = done ? std::string("ok ") : "error " + done.error().message() + " ";
    out += slot ? (slot->initialized ? "rings " : "empty rings ") : "no rings ";
    return out + state(topology, rows);
  };
  std::size_t kekulized_molecules = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const TopologyBlock& topology = graphs[i];
    for (const bool strict : {false, true}) {
      const auto rows = assign_valences(topology.atoms, topology.bonds, topology.adjacency, strict);
      if (!rows) continue;
      for (const bool canonical : {false, true}) {
        KekulizeParams params{.mark_atoms_bonds = true, .canonical = canonical};
        const std::string refreshed = kekulized(topology, *rows, params);
        params.valences_current = true;
        ASSERT_EQ(kekulized(topology, *rows, params), refreshed) << "molecule " << i;
        kekulized_molecules += refreshed.starts_with("ok") ? 1 : 0;
      }
      ASSERT_EQ(step(topology, *rows, true), step(topology, *rows, false)) << "molecule " << i;
    }
  }
  EXPECT_GT(kekulized_molecules, 4 * 7000u / kStride);
}

// Conjugation writes its marks straight into the flags it returns, and
// hybridization reads the bonds' own conjugation flags in place (and, told
// the topology is plain or not, writes its codes straight into the atoms);
// both must give what the list-taking forms give from the same input,
// values and errors, over the drug set as read and with charges and radicals
// spread over it.
TEST(ValenceWalks, ConjugationAndHybridizationAgreeWithTheirListForms) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto flags_text = [](const auto& flags) {
    if (!flags) return "error " + flags.error().message();
    std::string out;
    for (const bool flag : *flags) out += flag ? '1' : '0';
    return out;
  };
  const auto codes_text = [](const auto& codes) {
    if (!codes) return "error " + codes.error().message();
    std::string out;
    for (const model::Hybridization code : *codes) out += std::to_string(static_cast<int>(code));
    return out;
  };
  std::size_t conjugated_molecules = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    for (const bool strained : {false, true}) {
      TopologyBlock topology = graphs[i];
      if (strained) spread_charges_and_radicals(topology, 5, 2);
      const auto rows =
          assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
      if (!rows) continue;
      const auto listed = [&]() -> std::expected<std::vector<bool>, errors::ConjugationError> {
        std::vector<bool> flags;
        for (const model::Bond& bond : topology.bonds) flags.push_back(bond.is_aromatic);
        const auto candidates = conjugation_candidates(topology, *rows);
        if (!candidates) return std::unexpected(candidates.error());
        if (auto done = mark_conjugated_bonds(topology, *candidates, flags); !done) {
          return std::unexpected(done.error());
        }
        return flags;
      }();
      const auto flags = conjugation_from_valence_rows(topology, *rows);
      ASSERT_EQ(flags_text(flags), flags_text(listed)) << "molecule " << i;
      if (!flags) continue;
      for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
        topology.bonds[b].is_conjugated = (*flags)[b];
      }
      conjugated_molecules += std::ranges::count(*flags, true) > 0 ? 1 : 0;
      const std::string listed_codes =
          codes_text(hybridization_from_valence_rows(topology, *rows, *flags));
      ASSERT_EQ(codes_text(hybridization_from_bond_flags(topology, *rows)), listed_codes)
          << "molecule " << i;
      const bool plain = is_plain_for_walks(topology, *rows);
      for (const bool told_plain : {plain, false}) {
        TopologyBlock written = topology;
        const auto done = set_hybridization(written, *rows, told_plain);
        std::expected<std::vector<model::Hybridization>, errors::HybridizationError> codes;
        if (done) {
          codes.emplace();
          for (const model::Atom& atom : written.atoms) codes->push_back(atom.body.hybridization);
        } else {
          codes = std::unexpected(done.error());
        }
        ASSERT_EQ(codes_text(codes), listed_codes) << "molecule " << i << " plain " << told_plain;
      }
    }
  }
  EXPECT_GT(conjugated_molecules, 6000u / kStride);
}

// The hydrogen adjustment made on the caller's rows gives the rows, atoms,
// strict-row marks and errors of the step that copies them, over the drug
// set as read (aromatic, lenient rows) and with charges and radicals spread
// over it, for every atom and for the aromatic ones alone.
TEST(ValenceWalks, HydrogenAdjustmentInPlaceAgreesWithTheCopyingStep) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto state = [](const TopologyBlock& topology, const ValenceRows& rows,
                        const std::vector<std::uint8_t>& strict) {
    std::string out;
    for (const model::Atom& atom : topology.atoms) {
      out += std::to_string(atom.body.explicit_hydrogens) + " ";
    }
    for (const std::uint8_t mark : strict) out += mark != 0 ? 's' : '.';
    return out + " " + show(rows);
  };
  std::size_t adjusted_molecules = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    for (const bool strained : {false, true}) {
      TopologyBlock topology = graphs[i];
      if (strained) spread_charges_and_radicals(topology, 5, 2);
      const auto rows = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
      if (!rows) continue;
      // Hydrogens moved off the atoms beforehand, so that some come back.
      ValenceRows before = *rows;
      for (std::size_t a = 0; a < before.implicit_hydrogens.size(); a += 3) {
        before.implicit_hydrogens[a] += 1;
      }
      AromaticAtomSet aromatic = AromaticAtomSet::for_atoms(topology.atoms.size());
      mark_aromatic_atoms(topology, aromatic);
      for (const AromaticAtomSet* set : {static_cast<const AromaticAtomSet*>(nullptr),
                                         static_cast<const AromaticAtomSet*>(&aromatic)}) {
        std::vector<std::uint8_t> copied_strict;
        const auto copied = adjust_hydrogens_step(topology, before, set, &copied_strict);
        TopologyBlock in_place = topology;
        ValenceRows in_place_rows = before;
        std::vector<std::uint8_t> in_place_strict;
        const auto done = adjust_hydrogens_in_place(in_place, in_place_rows, set, &in_place_strict);
        ASSERT_EQ(done.has_value(), copied.has_value()) << "molecule " << i;
        if (!done) {
          ASSERT_EQ(done.error().message(), copied.error().message()) << "molecule " << i;
          continue;
        }
        ASSERT_EQ(state(in_place, in_place_rows, in_place_strict),
                  state(copied->topology, copied->valences, copied_strict))
            << "molecule " << i;
        ++adjusted_molecules;
      }
    }
  }
  EXPECT_GT(adjusted_molecules, 4 * 6000u / kStride);
}

// The hydrogen adjustment of a run values the atoms flagged aromatic from
// the bond sums of the run's own assignment, brought up to the bonds it
// meets; a run given the strict rows instead (which come without sums)
// walks every atom's row. Both must reach the same atoms, rows and errors,
// over the drug set in Kekule form (perception then redraws the ring bonds)
// and with radicals spread over it (so that hydrogens move).
TEST(ValenceWalks, HydrogenAdjustmentFromBondSumsAgreesWithTheWalk) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto state = [](const std::expected<SanitizedTopology, SanitizeError>& result) {
    if (!result) return "error " + result.error().message();
    std::string out;
    for (const model::Atom& atom : result->topology.atoms) {
      out += std::to_string(atom.body.explicit_hydrogens) + (atom.body.is_aromatic ? "a " : " ");
    }
    return out + show(result->checked_valences.value_or(ValenceRows{}));
  };
  std::size_t aromatic_molecules = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    for (const bool strained : {false, true}) {
      TopologyBlock topology = with_radicals_if(graphs[i], strained);
      // The standard clean-up beforehand, so that strict rows of the
      // topology are what a run would assign.
      if (!sanitize_cleanup_step(topology, true, false, false, nullptr)) continue;
      auto strict = assign_valences_strict(topology);
      if (!strict) continue;
      const auto summed = sanitize_working_copy(topology, sanitize_operations::all);
      const auto walked = sanitize_topology(
          topology, sanitize_operations::all, nullptr,
          SanitizeFacts{.standard_cleanup_done = true, .strict_valences = &*strict});
      ASSERT_EQ(state(summed), state(walked)) << "molecule " << i << (strained ? " strained" : "");
      if (summed && std::ranges::any_of(summed->topology.atoms, [](const model::Atom& atom) {
            return atom.body.is_aromatic;
          })) {
        ++aromatic_molecules;
      }
    }
  }
  EXPECT_GT(aromatic_molecules, 5000u / kStride);
}

// `topology` with a new carbon atom after its own, bonded to nothing.
TopologyBlock with_isolated_atom(const TopologyBlock& topology) {
  std::vector<model::Atom> atoms = topology.atoms;
  atoms.push_back(model::Atom{.id = AtomId(atoms.size()), .atomic_number = 6, .body = {}});
  auto block = model::topology_from_rows(std::move(atoms), topology.bonds, {}, {});
  EXPECT_TRUE(block.has_value());
  return block ? std::move(*block) : TopologyBlock{};
}

// Query rows, one per bond, whose predicates fix no bond order: they change
// no count, but send every atom through the checked walks.
model::QueryState order_free_queries(const TopologyBlock& topology) {
  model::QueryState queries;
  for (const model::Bond& bond : topology.bonds) {
    queries.bonds.push_back(model::QueryBond{
        .bond = bond,
        .predicate = model::BondPredicate::of(model::BondAnyLeaf{}),
        .predicate_origin = model::PredicateOrigin::CarrierDerived});
  }
  return queries;
}

// The pi-electron count, donor classification, conjugation and
// hybridization read most topologies through a walk without checks and fall
// back on the checked walk for the rest. Query rows that fix no bond order
// change no count but send the counts and classifications through the
// checked walk; a new atom that nothing reaches, whose implicit hydrogen row
// lies past what the unchecked walk accepts (with no implicit hydrogens to
// count), sends conjugation and hybridization through it without changing
// what the other atoms read. Both walks must agree on every atom and bond of
// the drug set, as read and after sanitization.
TEST(ValenceWalks, UncheckedAndCheckedStepWalksAgreeOverTheDrugSet) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto flags_text = [](const auto& flags, std::size_t count) {
    if (!flags) return "error " + flags.error().message();
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (*flags)[i] ? '1' : '0';
    return out;
  };
  const auto codes_text = [](const auto& codes, std::size_t count) {
    if (!codes) return "error " + codes.error().message();
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += std::to_string(static_cast<int>((*codes)[i]));
    return out;
  };
  std::size_t donors_compared = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    auto sanitized = sanitize_working_copy(graphs[i], sanitize_operations::all);
    for (const bool after_sanitization : {false, true}) {
      if (after_sanitization && !sanitized) continue;
      const TopologyBlock& topology = after_sanitization ? sanitized->topology : graphs[i];
      const std::size_t atom_count = topology.atoms.size();
      const std::size_t bond_count = topology.bonds.size();
      auto rows = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
      if (!rows) continue;
      // The whole topology through the checked walks.
      TopologyBlock checked = with_isolated_atom(topology);
      checked.atoms.back().body.no_implicit = true;
      ValenceRows checked_rows = *rows;
      checked_rows.explicit_valence.push_back(0);
      checked_rows.implicit_hydrogens.push_back(200);
      const auto flags = conjugation_from_valence_rows(topology, *rows);
      const auto checked_flags = conjugation_from_valence_rows(checked, checked_rows);
      ASSERT_EQ(flags_text(flags, bond_count), flags_text(checked_flags, bond_count))
          << "molecule " << i;
      // The in-place form, told the topology is plain, marks the same bonds.
      if (is_plain_for_walks(topology, *rows)) {
        TopologyBlock marked = topology;
        ASSERT_TRUE(set_conjugation(marked, *rows, true).has_value());
        std::vector<bool> in_place;
        for (const model::Bond& bond : marked.bonds) in_place.push_back(bond.is_conjugated);
        const std::expected<std::vector<bool>, errors::ConjugationError> marks = in_place;
        ASSERT_EQ(flags_text(marks, bond_count), flags_text(flags, bond_count)) << "molecule " << i;
      }
      ASSERT_EQ(codes_text(hybridization_from_bond_flags(topology, *rows), atom_count),
                codes_text(hybridization_from_bond_flags(checked, checked_rows), atom_count))
          << "molecule " << i;
      if (!after_sanitization || !sanitized->ring_info) continue;
      // Query rows that fix no bond order change no count, and send every
      // atom through the checked counts and classification.
      const model::QueryState queries = order_free_queries(topology);
      const RingRows& members = sanitized->ring_info->bond_members;
      for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
        const auto electrons = count_available_pi_electrons(topology, *rows, atom, nullptr);
        const auto checked_electrons = count_available_pi_electrons(topology, *rows, atom, &queries);
        ASSERT_EQ(electrons.has_value(), checked_electrons.has_value()) << "molecule " << i;
        if (electrons) {
          ASSERT_EQ(*electrons, *checked_electrons) << "molecule " << i;
        }
        for (const bool steal : {false, true}) {
          const auto donor = classify_electron_donor(topology, members, *rows, atom, steal, nullptr);
          const auto checked_donor =
              classify_electron_donor(topology, members, *rows, atom, steal, &queries);
          ASSERT_EQ(donor.has_value(), checked_donor.has_value()) << "molecule " << i;
          if (!donor) continue;
          ASSERT_EQ(name(*donor), name(*checked_donor)) << "molecule " << i << " atom " << atom;
          ++donors_compared;
        }
      }
    }
  }
  EXPECT_GT(donors_compared, 100000u / kStride);
}

// Aromaticity perception judges the common ring atoms (neutral carbon,
// nitrogen, oxygen and sulphur with plain rows) in one walk of their row and
// every other atom through the donor classification and the candidate test;
// query rows that fix no bond order change nothing but send every atom the
// second way. Both must mark the same rings with the same counts and errors
// under each model that classifies donors, over the drug set in Kekule form
// (sanitized, then kekulized), as left aromatic, and with charges and
// radicals spread over the Kekule form.
// The default model told that the ring bonds were walked from the ring atoms
// (as the symmetrized search leaves them) copies them instead of finding
// them again, and marks the same.
TEST(ValenceWalks, AromaticityJudgesCommonRingAtomsAsTheCheckedClassificationDoes) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto marks = [](const TopologyBlock& topology, std::uint64_t count) {
    std::string out = std::to_string(count) + " ";
    for (const model::Bond& bond : topology.bonds) {
      out += std::to_string(model::code(bond.order)) + (bond.is_aromatic ? "a " : " ");
    }
    for (const model::Atom& atom : topology.atoms) out += atom.body.is_aromatic ? 'a' : '.';
    return out;
  };
  const auto perceived = [&](const TopologyBlock& topology, const RingInfo& rings,
                             AromaticityModel model, const model::QueryState* queries) {
    const auto result = assign_aromaticity_model(topology, rings, model, queries, nullptr);
    if (!result) return "error " + result.error().message();
    return marks(result->topology, result->aromatic_ring_count);
  };
  std::size_t aromatic_kekule_forms = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const auto sanitized = sanitize_working_copy(graphs[i], sanitize_operations::all);
    if (!sanitized || !sanitized->ring_info) continue;
    const RingInfo& rings = *sanitized->ring_info;
    // The symmetrized search walks each ring's bonds from its atoms, so a
    // caller that says so has the candidates' bonds copied from its rows.
    const auto walked_bonds = ring_bonds_from_atoms(sanitized->topology, rings.atom_rings);
    ASSERT_TRUE(walked_bonds.has_value() && *walked_bonds == rings.bond_rings) << "molecule " << i;
    TopologyBlock kekule = sanitized->topology;
    auto rows = assign_valences(kekule.atoms, kekule.bonds, kekule.adjacency, false);
    ASSERT_TRUE(rows.has_value()) << "molecule " << i;
    const std::vector<std::uint8_t> atom_mask(kekule.atoms.size(), 1);
    const std::vector<std::uint8_t> bond_mask(kekule.bonds.size(), 1);
    RingSource no_rings = RingSource::absent();
    if (!kekulize_aromatic_bonds(kekule, *rows, no_rings, atom_mask, bond_mask, KekulizeParams{},
                                 nullptr)) {
      continue;
    }
    TopologyBlock strained = kekule;
    spread_charges_and_radicals(strained, 5, 2);
    const TopologyBlock* const forms[] = {&kekule, &sanitized->topology, &strained};
    for (const TopologyBlock* topology : forms) {
      const model::QueryState queries = order_free_queries(*topology);
      for (const AromaticityModel model :
           {AromaticityModel::Orvane, AromaticityModel::Simple, AromaticityModel::Mdl}) {
        const std::string plain = perceived(*topology, rings, model, nullptr);
        ASSERT_EQ(plain, perceived(*topology, rings, model, &queries))
            << "molecule " << i << " model " << static_cast<int>(model);
        if (model == AromaticityModel::Orvane) {
          TopologyBlock marked = *topology;
          const auto count = perceive_aromaticity_in_place(marked, rings, 0, 0, true, nullptr,
                                                           nullptr, /*bond_rows_walked=*/true);
          ASSERT_EQ(count ? marks(marked, *count) : "error " + count.error().message(), plain)
              << "molecule " << i;
        }
        if (topology == &kekule && model == AromaticityModel::Orvane && !plain.starts_with("0 ")) {
          ++aromatic_kekule_forms;
        }
      }
    }
  }
  EXPECT_GT(aromatic_kekule_forms, 5000u / kStride);
}

// Where the lenient walk says the strict rules hold, the strict values are
// the lenient ones; over the drug set as read and with charges and radicals
// spread over it (so that rules break).
TEST(ValenceWalks, LenientValuesSayWhenTheStrictRulesHold) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  std::size_t holding = 0;
  std::size_t not_holding = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    for (const bool strained : {false, true}) {
      TopologyBlock topology = graphs[i];
      if (strained) spread_charges_and_radicals(topology, 7, 3);
      const std::span<const model::Atom> atoms = topology.atoms;
      const std::span<const model::Bond> bonds = topology.bonds;
      for (std::uint64_t a = 0; a < atoms.size(); ++a) {
        bool strict_holds = true;
        const auto lenient =
            calc_lenient_atom_valence(atoms, bonds, topology.adjacency, AtomId(a), strict_holds);
        ASSERT_EQ(show(lenient),
                  show(calc_lenient_atom_valence(atoms, bonds, topology.adjacency, AtomId(a))));
        const auto strict = calc_atom_valence(atoms, bonds, topology.adjacency, AtomId(a), true);
        if (!strict_holds) {
          ++not_holding;
          continue;
        }
        ++holding;
        ASSERT_TRUE(strict.has_value()) << "molecule " << i << " atom " << a;
        ASSERT_EQ(show(*lenient), show(*strict)) << "molecule " << i << " atom " << a;
      }
    }
  }
  EXPECT_GT(holding, 100000u / kStride);
  EXPECT_GT(not_holding, 1000u / kStride);
}

// The final check recomputes only the atoms whose rows or bonds changed
// since the first assignment; its rows must be the strict rows of the
// sanitized topology, over the drug set as read and with charges and
// radicals spread over it (so that checks fail at either end).
TEST(ValenceWalks, FinalCheckRowsAreTheStrictRowsOfTheResult) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  std::size_t checked_molecules = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    for (const bool strained : {false, true}) {
      TopologyBlock topology = with_radicals_if(graphs[i], strained);
      const auto result = sanitize_working_copy(topology, sanitize_operations::all);
      if (!result) continue;
      ASSERT_TRUE(result->checked_valences.has_value());
      ASSERT_EQ(show(*result->checked_valences),
                show(assign_valences_strict(result->topology)))
          << "molecule " << i;
      ++checked_molecules;
    }
  }
  EXPECT_GT(checked_molecules, 7000u / kStride);
}

// Sanitization keeps working rows with each thread; four threads sanitizing
// the drug set at once reach what one thread reaches, molecule by molecule.
TEST(ValenceWalks, ThreadsSanitizingAtOnceAgreeWithOneThread) {
  const std::vector<TopologyBlock> graphs = drug_graphs();
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  const auto outcome = [&](std::size_t i) {
    const auto result = sanitize_working_copy(graphs[i], sanitize_operations::all);
    if (!result) return "error " + result.error().message();
    std::string out = std::to_string(result->aromatic_ring_count.value_or(0)) + " ";
    for (const model::Bond& bond : result->topology.bonds) {
      out += std::to_string(model::code(bond.order)) + (bond.is_aromatic ? "a" : "") +
             (bond.is_conjugated ? "c " : " ");
    }
    for (const model::Atom& atom : result->topology.atoms) {
      out += std::to_string(static_cast<int>(atom.body.hybridization)) +
             (atom.body.is_aromatic ? "a " : " ");
    }
    return out + (result->checked_valences ? show(*result->checked_valences) : "");
  };
  std::vector<std::string> serial(graphs.size());
  for (std::size_t i = 0; i < graphs.size(); ++i) serial[i] = outcome(i);
  constexpr std::size_t kThreads = 4;
  std::vector<std::vector<std::size_t>> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the set from its own starting point.
      for (std::size_t k = 0; k < graphs.size(); ++k) {
        const std::size_t i = (k + t * graphs.size() / kThreads) % graphs.size();
        if (outcome(i) != serial[i]) mismatches[t].push_back(i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t].size()
                                       << " molecules differ, first " << mismatches[t].front();
  }
}

}  // namespace
}  // namespace tarvex::core
