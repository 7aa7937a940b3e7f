// One transform match turning one tautomer into another.
#include "tautomers/engine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/aromaticity/kekulize.hpp"
#include "ops/smiles_op.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::tautomers {
namespace {

using model::BondOrder;

// Reads one SMILES and hands back the candidate the engine works on. The view merely points into
// `parsed`, so the conversion has to happen while `parsed` is alive; callers use the returned
// candidate after it is gone.
TautomerCandidate candidate_of(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    // ASSERT_* needs a function returning void, so a failure is recorded here and an empty
    // candidate goes back; the calling test runs on.
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  const TautomerSourceView view{&parsed->topology(), &parsed->properties(), nullptr, nullptr};
  auto candidate = tautomer_candidate_from_source(view);
  if (!candidate) {
    ADD_FAILURE() << smiles << ": " << candidate.error().message();
    return {};
  }
  return std::move(*candidate);
}

// Compiles a single catalogue row given as name, pattern, bond edits and charge edits. The one
// compiled transform is copied out because the table's handle ends with this function.
TautomerTransform transform_of(TransformRow row) {
  const std::vector<TransformRow> rows = {std::move(row)};
  auto compiled = compile_transform_rows(rows);
  EXPECT_TRUE(compiled) << compiled.error().message();
  return (**compiled)[0];
}

// Counts the hydrogens an atom bears whichever way they are stored. With `no_implicit` set, the
// explicit count is the whole answer and the valence row is ignored; otherwise the two add up, so
// a methyl read as plain `C` gives 0 + 3 = 3.
std::int64_t hydrogens(const TautomerCandidate& c, std::uint64_t atom) {
  const model::Atom& row = c.topology.atoms[atom];
  return row.body.explicit_hydrogens +
         (row.body.no_implicit ? 0 : c.valences.implicit_hydrogens[atom]);
}

// Runs the two search steps in the engine's order: first the raw maps of the pattern, then the
// filter that drops maps touching protected atoms and adds the bond rows a match needs to be
// applied.
std::vector<TransformMatch> usable(const TautomerCandidate& c, const TautomerTransform& t) {
  auto maps = find_transform_matches(c, t);
  EXPECT_TRUE(maps) << maps.error().message();
  auto matches = usable_transform_matches(*maps, protected_atoms(c.topology), t, c.topology);
  EXPECT_TRUE(matches) << matches.error().message();
  return std::move(*matches);
}

// A transform is offered every site of a large molecule, past the 1000
// matches a search stops at by default: 600 acetones, two sites each.
TEST(TautomerEngine, EverySiteOfALargeMoleculeMatches) {
  constexpr std::size_t kCopies = 600;
  std::string smiles = "CC(C)=O";
  for (std::size_t c = 1; c < kCopies; ++c) smiles += ".CC(C)=O";
  // Index 0 is the keto-enol row the acetone tests rely on; reordering the default catalogue would
  // break them.
  const TautomerTransform keto_enol = (*default_tautomer_catalog())[0];
  // 2 * 600 = 1200 matches, so a search capped at 1000 would fail here.
  EXPECT_EQ(usable(candidate_of(smiles), keto_enol).size(), 2 * kCopies);
}

TEST(TautomerEngine, KetoToEnolMovesOneHydrogenAndFlipsTheBonds) {
  // Acetone: C0 C1(C3)=O2.
  const TautomerCandidate acetone = candidate_of("CC(C)=O");
  const TautomerTransform keto_enol = (*default_tautomer_catalog())[0];
  const std::vector<TransformMatch> matches = usable(acetone, keto_enol);
  // One match per methyl group: atoms 0 and 2 can each give up a hydrogen to the same oxygen.
  ASSERT_EQ(matches.size(), 2u);
  const TransformMatch& first = matches.front();
  ASSERT_EQ(first.atoms.size(), 3u);
  ASSERT_EQ(first.bonds.size(), 2u);
  // Match atoms follow the pattern from hydrogen donor to acceptor. The oxygen is written last in
  // the SMILES, so it has index 3; the donor may be 0 or 2 and is therefore read from `front()`
  // below.
  EXPECT_EQ(first.atoms.back(), 3u);
  ModifiedSets modified;
  auto enol = apply_transform_match(acetone, first, keto_enol, modified, acetone, {});
  ASSERT_TRUE(enol) << enol.error().message();
  // The result has two layers: an error, or an optional that may be empty without any error. Both
  // are checked before the double dereference.
  ASSERT_TRUE(enol->has_value());
  const TautomerCandidate& e = **enol;
  // The donor methyl goes from 3 hydrogens to 2 and the oxygen from 0 to 1, so the total stays the
  // same.
  EXPECT_EQ(hydrogens(e, first.atoms.front()), 2);
  EXPECT_EQ(hydrogens(e, 3), 1);
  // `bonds[0]` joins donor and middle carbon, `bonds[1]` middle carbon and oxygen. The
  // single-double pair becomes double-single.
  EXPECT_EQ(e.topology.bonds[first.bonds[0]].order, BondOrder::Double);
  EXPECT_EQ(e.topology.bonds[first.bonds[1]].order, BondOrder::Single);
  // The middle carbon is absent: its bonds change, but its hydrogen count does not. Both bonds of
  // the path are recorded.
  EXPECT_EQ(modified.atoms, (std::set<std::uint64_t>{first.atoms.front(), 3}));
  EXPECT_EQ(modified.bonds, (std::set<std::uint64_t>(first.bonds.begin(), first.bonds.end())));
  // A transform result has an empty coordinate block and no source properties.
  ASSERT_TRUE(e.coordinates.has_value());
  EXPECT_TRUE(e.properties.props.contains("__computedProps"));
  // The source candidate is unchanged.
  EXPECT_EQ(hydrogens(acetone, 3), 0);
}

TEST(TautomerEngine, ProtectedAtomsAreNeverTouched) {
  auto parsed = ops::molecule_from_smiles("CC(C)=O", smiles::SmilesParseParams{});
  ASSERT_TRUE(parsed);
  // The mark goes on an editable copy, and the view takes its topology from that copy and its
  // properties from the parse.
  model::TopologyBlock topology = parsed->topology();
  // The key counts, whatever its value.
  ASSERT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText("_protected"),
                                                  model::PropertyValue::boolean(false)));
  const TautomerSourceView view{&topology, &parsed->properties(), nullptr, nullptr};
  auto candidate = tautomer_candidate_from_source(view);
  ASSERT_TRUE(candidate);
  const std::vector<TransformMatch> matches = usable(*candidate, (*default_tautomer_catalog())[0]);
  // Unmarked acetone has two matches. With atom 0 protected, the one that would take its hydrogen
  // is dropped and the one starting at atom 2 remains.
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].atoms.front(), 2u);
}

// Each case spoils one thing and leaves the rest valid, so the exact message shows which check
// answered.
TEST(TautomerEngine, BadMatchesAndEditListsAreTypedErrors) {
  const TautomerCandidate acetone = candidate_of("CC(C)=O");
  // The pattern spans three atoms and two bonds, so one bond edit or one charge edit is too few.
  // The other list is left empty, which counts as no edits and raises no error of its own.
  const TautomerTransform one_bond_edit = transform_of({"t", "[CX4!H0]-[C]=[O]", "=", ""});
  const TautomerTransform one_charge_edit = transform_of({"t", "[CX4!H0]-[C]=[O]", "", "+"});
  const TautomerTransform plain = (*default_tautomer_catalog())[0];
  // Copied by value, since the vector that `usable` returns is gone at the end of this statement.
  const TransformMatch good = usable(acetone, plain).front();
  struct Case {
    TransformMatch match;
    const TautomerTransform* transform;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good, &one_bond_edit, "source transform has 1 bond edits but accesses 2"},
      {good, &one_charge_edit, "source transform has 1 charge edits but accesses 3"},
      {{{0, 1}, good.bonds}, &plain, "tautomer match has 2 atom rows, expected 3"},
      {{good.atoms, {0}}, &plain, "tautomer match has 1 bond rows, expected 2"},
      {{{0, 1, 9}, good.bonds}, &plain, "tautomer match atom 9 is outside 4 atoms"},
      {{good.atoms, {0, 7}}, &plain, "tautomer match bond 7 is outside 3 bonds"},
  };
  for (const Case& c : cases) {
    ModifiedSets modified;
    auto applied = apply_transform_match(acetone, c.match, *c.transform, modified, acetone, {});
    ASSERT_FALSE(applied) << c.message;
    EXPECT_EQ(applied.error().message(), c.message);
  }
}

TEST(TautomerEngine, ARowOfEmptyTextsMatchesNothing) {
  // What a catalogue line of more than four fields becomes.
  const TautomerCandidate acetone = candidate_of("CC(C)=O");
  // The row must still compile, as `transform_of` expects; it is the search that comes back empty.
  EXPECT_TRUE(usable(acetone, transform_of({"", "", "", ""})).empty());
}

TEST(TautomerEngine, ChargeEditsAndExplicitBondEdits) {
  // Hydrogen cyanide to hydrogen isocyanide: the transform's triple-bond edit
  // and charge edits move the hydrogen from carbon to nitrogen.
  const TautomerTransform forward = (*default_tautomer_catalog())[33];
  const TautomerCandidate hcn = candidate_of("C#N");
  const std::vector<TransformMatch> matches = usable(hcn, forward);
  // The carbon is atom 0 and the nitrogen atom 1, joined by bond 0; the checks below use these
  // indices.
  ASSERT_EQ(matches.size(), 1u);
  ModifiedSets modified;
  auto applied = apply_transform_match(hcn, matches[0], forward, modified, hcn, {});
  ASSERT_TRUE(applied) << applied.error().message();
  ASSERT_TRUE(applied->has_value());
  const TautomerCandidate& out = **applied;
  // The charges offset each other, -1 on carbon and +1 on nitrogen, so the molecule stays neutral.
  EXPECT_EQ(out.topology.atoms[0].body.formal_charge, -1);
  EXPECT_EQ(out.topology.atoms[1].body.formal_charge, 1);
  EXPECT_EQ(hydrogens(out, 0), 0);
  EXPECT_EQ(hydrogens(out, 1), 1);
  EXPECT_EQ(out.topology.bonds[0].order, BondOrder::Triple);
}

// The stereo of a new tautomer over the touched atoms and bonds, by the
// settings: each case starts from a copy of the source with its stereo
// cleared and says what comes back.
TEST(TautomerEngine, StereoOfTouchedAtomsAndBondsFollowsTheSettings) {
  struct Case {
    std::string_view smiles;
    std::uint64_t atom;  // touched atom, or the begin atom of the touched bond
    bool bond;           // the touched one is bond `atom`
    bool remove;         // remove_sp3_stereo or remove_bond_stereo
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"C[C@H](N)O", 1, false, false, "tag kept"},
      {"C[C@H](N)O", 1, false, true, "tag cleared"},
      {"C/C=C/C", 1, true, false, "stereo kept"},
      {"C/C=C/C", 1, true, true, "stereo any"},
      {"C1CC=CCC1", 2, true, true, "stereo none"},
  };
  for (const Case& c : cases) {
    const TautomerCandidate source = candidate_of(c.smiles);
    TautomerCandidate next = source;
    ModifiedSets modified;
    TautomerParams params;
    // Turned off so that the outcome comes from the touched atom or bond alone and not from a
    // later reassignment over the whole molecule.
    params.reassign_stereo = false;
    if (c.bond) {
      modified.bonds.insert(c.atom);
      // The stereo atoms are cleared along with the label, so a kept stereo must have been brought
      // back from `source`.
      next.topology.bonds[c.atom].stereo = model::BondStereo::None;
      next.topology.bonds[c.atom].stereo_atoms = {};
      params.remove_bond_stereo = c.remove;
    } else {
      modified.atoms.insert(c.atom);
      next.topology.atoms[c.atom].body.chiral_tag = model::ChiralTag::Unspecified;
      params.remove_sp3_stereo = c.remove;
    }
    auto changed = update_tautomer_stereo(source, next, modified, params);
    ASSERT_TRUE(changed) << c.smiles << ": " << changed.error().message();
    std::string_view got;
    if (c.bond) {
      const model::Bond& b = next.topology.bonds[c.atom];
      // None is tested first: a source bond without stereo would otherwise compare equal and read
      // as kept.
      got = b.stereo == model::BondStereo::None                ? "stereo none"
            : b.stereo == model::BondStereo::Any               ? "stereo any"
            : b.stereo == source.topology.bonds[c.atom].stereo ? "stereo kept"
                                                               : "other";
    } else {
      got = next.topology.atoms[c.atom].body.chiral_tag == model::ChiralTag::Unspecified
                ? "tag cleared"
                : "tag kept";
    }
    EXPECT_EQ(got, c.expected) << c.smiles;
    // `changed` is measured against the cleared copy, not the source. Restoring a tag or setting
    // Any counts as a change; a tag or bond left cleared does not, so three of the five cases
    // expect true.
    EXPECT_EQ(*changed, c.expected != "tag cleared" && c.expected != "stereo none") << c.smiles;
    EXPECT_TRUE(next.properties.props.contains("_StereochemDone"));
  }
}

TEST(TautomerEngine, AKetoEnolShiftKeepsTheConfigurationOfTheDoubleBondBeside) {
  // The carbonyl touched by the shift carries no stereo; the slash mark
  // beside it belongs to the exocyclic C=C and stays.
  const TautomerCandidate source = candidate_of("O=C1NC(=O)\\C(S1)=C\\C");
  const TautomerTransform keto_enol = (*default_tautomer_catalog())[11];
  TautomerParams params;
  params.reassign_stereo = false;
  for (const TransformMatch& match : usable(source, keto_enol)) {
    ModifiedSets modified;
    auto applied = apply_transform_match(source, match, keto_enol, modified, source, params);
    ASSERT_TRUE(applied) << applied.error().message();
    // A match may apply without error and still yield no tautomer; that is no failure, and there
    // are no bonds to count.
    if (!applied->has_value()) continue;
    std::size_t marks = 0;
    for (const model::Bond& bond : (*applied)->topology.bonds) {
      marks += bond.direction != model::BondDirection::None;
    }
    // The SMILES writes one mark on either side of the exocyclic C=C. Both are needed, because a
    // single mark does not fix a configuration.
    EXPECT_EQ(marks, 2u);
  }
}

// One matcher prepared for a tautomer serves every transform of the
// catalogue; a candidate without rings, or with valence rows that do not fit,
// gets its own from the matcher and the same maps as the full candidate.
TEST(TautomerEngine, OnePreparedMatcherFindsEveryTransformsMapsWithOrWithoutCachedFacts) {
  for (const std::string_view smiles :
       {"O=c1cccc[nH]1", "CC(=O)CC(C)=O", "NC(=N)Nc1ccccc1", "Cc1n[nH]nn1", "O=C1NC=NC2=C1N=CN2"}) {
    SCOPED_TRACE(smiles);
    // Transforms match the Kekule form, as during a run.
    TautomerCandidate full = candidate_of(smiles);
    core::KekulizeParams kekulize;
    kekulize.mark_atoms_bonds = false;
    auto kekule = core::kekulize_all_with_options(full.topology, kekulize, nullptr, &full.ring_info,
                                                  &full.valences);
    ASSERT_TRUE(kekule) << kekule.error().message();
    // Just the topology is replaced; ring facts and valence rows stay with the candidate, and
    // `bare` is copied after this so both share the Kekule form.
    full.topology = std::move(kekule->topology);
    TautomerCandidate bare = full;
    bare.ring_info = core::RingInfo{};
    // An empty list no longer has a row per atom, which is the misfit the matcher has to make up
    // for.
    bare.valences.implicit_hydrogens.clear();
    for (const TautomerCandidate* candidate : std::array<const TautomerCandidate*, 2>{&full, &bare}) {
      // Prepared once outside the loop, so anything one transform left behind in the matcher would
      // show up in the maps of a later one.
      auto matcher = TransformMatcher::prepare(*candidate);
      ASSERT_TRUE(matcher) << matcher.error().message();
      std::size_t matched = 0;
      const std::vector<TautomerTransform>& catalogue = *default_tautomer_catalog();
      for (std::size_t t = 0; t < catalogue.size(); ++t) {
        const TautomerTransform& transform = catalogue[t];
        auto prepared = matcher->matches(transform);
        ASSERT_TRUE(prepared) << prepared.error().message();
        // The reference search uses `full` in both passes, so the maps found for `bare` are held
        // to those of the complete candidate.
        auto alone = find_transform_matches(full, transform);
        ASSERT_TRUE(alone) << alone.error().message();
        EXPECT_EQ(*prepared, *alone) << "transform " << t;
        matched += !prepared->empty();
      }
      // Two empty results are equal too; without this check the comparison could pass with no
      // transform matching at all.
      EXPECT_GT(matched, 0u);
    }
  }
}

}  // namespace
}  // namespace tarvex::tautomers
