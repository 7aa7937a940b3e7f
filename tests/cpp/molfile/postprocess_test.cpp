// Finishing read molblocks: coordinate modes, query promotion, substitution
// counts and total valences, data groups, SMARTSQ groups, attachment points,
// counts taken as drawn, and the finalisation of the molecule.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "molfile/query_counts.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/molfile_op.hpp"
#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

using model::AtomPredicate;

std::string v3000(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                  const std::vector<std::string>& sgroups = {}) {
  std::string text = "name\n  tarvex  01012500002D\n\n  0  0  0     0  0            999 V3000\n";
  text += "M  V30 BEGIN CTAB\nM  V30 COUNTS " + std::to_string(atoms.size()) + " " +
          std::to_string(bonds.size()) + " " + std::to_string(sgroups.size()) + " 0 0\n";
  text += "M  V30 BEGIN ATOM\n";
  for (const auto& line : atoms) text += "M  V30 " + line + "\n";
  text += "M  V30 END ATOM\n";
  if (!bonds.empty()) {
    text += "M  V30 BEGIN BOND\n";
    for (const auto& line : bonds) text += "M  V30 " + line + "\n";
    text += "M  V30 END BOND\n";
  }
  if (!sgroups.empty()) {
    text += "M  V30 BEGIN SGROUP\n";
    for (const auto& line : sgroups) text += "M  V30 " + line + "\n";
    text += "M  V30 END SGROUP\n";
  }
  return text + "M  V30 END CTAB\nM  END\n";
}

const std::vector<std::string> kPropane = {"1 C 0 0 0 0", "2 C 1.3 0.75 0 0", "3 C 2.6 0 0 0"};
const std::vector<std::string> kPropaneBonds = {"1 1 1 2", "2 1 2 3"};

ReadResult<ParsedSdfRecord> finish(const std::string& block, SdfParseOptions options = {}) {
  return parse_sdf_record(block, options);
}

const model::TopologyBlock& topology_of(const ReadResult<ParsedSdfRecord>& record) {
  return std::get<MolGraph>(record->graph).topology;
}

TEST(Postprocess, CoordinateModes) {
  const std::string flat = v2000_block({atom_line("C"), atom_line("O", 1.2, 0.5)}, {bond_line(1, 2, 1)});
  SdfParseOptions options;
  options.coordinate_mode = SdfCoordinateMode::Require3D;
  auto lifted = finish(flat, options);
  ASSERT_TRUE(lifted) << lifted.error().message();
  const model::CoordinateBlock& block = std::get<MolGraph>(lifted->graph).coordinates;
  ASSERT_EQ(block.conformers_3d.size(), 1u);
  EXPECT_TRUE(block.conformers_2d.empty());
  EXPECT_TRUE(block.conformers_3d[0].is_3d);
  EXPECT_EQ(block.conformers_3d[0].coordinates[1], (std::array<double, 3>{1.2, 0.5, 0.0}));

  const std::string deep =
      v2000_block({atom_line("C"), atom_line("O", 1.2, 0.5, 0.3)}, {bond_line(1, 2, 1)});
  options.coordinate_mode = SdfCoordinateMode::Require2D;
  auto flattened = finish(deep, options);
  ASSERT_TRUE(flattened);
  EXPECT_EQ(std::get<MolGraph>(flattened->graph).coordinates.conformers_2d[0].coordinates[1],
            (std::array<double, 2>{1.2, 0.5}));

  SdfParseOptions raw;
  raw.postprocess.reset();
  auto unfinished = finish(flat, raw);
  ASSERT_TRUE(unfinished);
  EXPECT_FALSE(unfinished->ring_state);
  auto finished = finish(flat);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->ring_state);
  EXPECT_EQ(*finished->properties.props.get("_StereochemDone"), model::PropertyValue::int32(1));
  EXPECT_TRUE(*finished->properties.is_prop_computed("_StereochemDone"));
}

TEST(Postprocess, FinalisationFailuresAreReported) {
  // Five bonds on a neutral carbon.
  std::vector<std::string> atoms = {atom_line("C")};
  std::vector<std::string> bonds;
  for (int k = 0; k < 5; ++k) {
    atoms.push_back(atom_line("F", k + 1.0));
    bonds.push_back(bond_line(1, k + 2, 1));
  }
  auto failed = finish(v2000_block(atoms, bonds));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with(
      "MolBlock finalization before SDF properties failed: Molfile postprocessing failed: "))
      << failed.error().message();
  SdfParseOptions lax;
  lax.postprocess->sanitize = false;
  EXPECT_TRUE(finish(v2000_block(atoms, bonds), lax));
}

TEST(Postprocess, QueryPromotionAndCounts) {
  auto plain = finish(v3000({"1 C 0 0 0 0 SUBST=0", "2 C 1.5 0 0 0"}, {"1 1 1 2"}));
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_TRUE(std::holds_alternative<MolGraph>(plain->graph));

  auto promoted = finish(v3000({"1 C 0 0 0 0 SUBST=-1", "2 C 1.5 0 0 0 SUBST=6"}, {"1 1 1 2"}));
  ASSERT_TRUE(promoted) << promoted.error().message();
  const model::QueryGraph& graph = std::get<model::QueryGraph>(promoted->graph);
  EXPECT_EQ(graph.atoms[0].predicate.children[1], AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(0)}));
  EXPECT_EQ(graph.atoms[1].predicate.children[1],
            AtomPredicate::of(model::ExplicitDegreeLessEqualLeaf{static_cast<decltype(model::ExplicitDegreeLessEqualLeaf::value)>(6)}));
  EXPECT_EQ(graph.atoms[0].predicate_origin, model::PredicateOrigin::Explicit);
  // Generated predicates of other atoms follow the finished fields.
  auto aromatic = finish(v3000({"1 C 0 0 0 0 SUBST=1", "2 C 1.4 0 0 0", "3 C 2.1 1.2 0 0",
                                "4 C 1.4 2.4 0 0", "5 C 0 2.4 0 0", "6 C -0.7 1.2 0 0"},
                               {"1 2 1 2", "2 1 2 3", "3 2 3 4", "4 1 4 5", "5 2 5 6", "6 1 6 1"}));
  ASSERT_TRUE(aromatic) << aromatic.error().message();
  const auto& ring = std::get<model::QueryGraph>(aromatic->graph);
  EXPECT_TRUE(ring.atoms[2].body.is_aromatic);
  EXPECT_EQ(ring.atoms[2].predicate_origin, model::PredicateOrigin::CarrierDerived);

  // Total valence: 15 means none, a value gives the hydrogens to reach it.
  auto valence = finish(v3000({"1 C 0 0 0 0 VAL=15", "2 C 1.5 0 0 0 VAL=4", "3 C 3 0 0 0"},
                              kPropaneBonds));
  ASSERT_TRUE(valence) << valence.error().message();
  const auto& atoms = topology_of(valence).atoms;
  EXPECT_TRUE(atoms[0].body.no_implicit);
  EXPECT_EQ(atoms[0].body.explicit_hydrogens, 0);
  EXPECT_EQ(atoms[1].body.explicit_hydrogens, 2);
  EXPECT_FALSE(atoms[1].body.props.contains("molTotValence"));
}

TEST(Postprocess, DataGroupFields) {
  const auto groups = [&](const std::vector<std::string>& sgroups) {
    return finish(v3000(kPropane, kPropaneBonds, sgroups));
  };
  auto hydrogens = groups({"1 DAT 0 ATOMS=(3 1 2 3) FIELDNAME=HYD FIELDDATA=2;0;1"});
  ASSERT_TRUE(hydrogens) << hydrogens.error().message();
  const auto& t = topology_of(hydrogens);
  EXPECT_TRUE(t.substance_groups.empty());
  EXPECT_EQ(t.atoms[0].body.explicit_hydrogens, 2);
  EXPECT_EQ(*t.atoms[2].body.props.get("_ZBO_H"), model::PropertyValue::boolean(true));

  auto ignored = groups({"1 DAT 0 ATOMS=(3 1 2 3) FIELDNAME=HYD FIELDDATA=2;1"});
  ASSERT_TRUE(ignored);
  EXPECT_TRUE(topology_of(ignored).substance_groups.empty());
  EXPECT_EQ(topology_of(ignored).atoms[0].body.explicit_hydrogens, 0);

  auto charges = groups({"1 DAT 0 ATOMS=(2 1 3) FIELDNAME=ZCH FIELDDATA=\"-1; +1\""});
  ASSERT_TRUE(charges) << charges.error().message();
  EXPECT_EQ(topology_of(charges).atoms[0].body.formal_charge, -1);
  EXPECT_EQ(topology_of(charges).atoms[2].body.formal_charge, 0);
  EXPECT_EQ(message_of(groups({"1 DAT 0 ATOMS=(1 1) FIELDNAME=ZCH FIELDDATA=1a"})),
            "MolBlock finalization before SDF properties failed: invalid numeric data 1a in DAT "
            "SGroup ZCH");
  EXPECT_EQ(message_of(groups({"1 DAT 0 ATOMS=(1 1) FIELDNAME=ZCH FIELDDATA=200"})),
            "MolBlock finalization before SDF properties failed: Molfile postprocessing property "
            "is outside the detached model: ZCH charge outside i8");

  auto zero = groups({"1 DAT 0 ATOMS=(2 1 2) XBONDS=(1 2) FIELDNAME=ZBO"});
  ASSERT_TRUE(zero);
  EXPECT_EQ(topology_of(zero).bonds[1].order, model::BondOrder::Zero);

  auto kept = groups({"1 DAT 0 ATOMS=(1 1) FIELDNAME=ABC FIELDDATA=x"});
  ASSERT_TRUE(kept);
  EXPECT_EQ(topology_of(kept).substance_groups.size(), 1u);
  EXPECT_EQ(message_of(groups({"1 DAT 0 ATOMS=(1 1) FIELDNAME=ZBO",
                               "2 DAT 0 ATOMS=(1 2) FIELDNAME=ABC PARENT=1"})),
            "MolBlock finalization before SDF properties failed: Molfile postprocessing property "
            "is outside the detached model: retained SGroup references a consumed parent");

  // A coordinate bond from an unspecified one; the hydrogens of its ends
  // drop by one.
  auto dative = finish(v3000({"1 N 0 0 0 0", "2 B 1.5 0 0 0"}, {"1 0 1 2"},
                             {"1 DAT 0 ATOMS=(2 1 2) FIELDNAME=MRV_COORDINATE_BOND_TYPE FIELDDATA=1"}));
  ASSERT_TRUE(dative) << dative.error().message();
  EXPECT_EQ(topology_of(dative).bonds[0].order, model::BondOrder::Dative);
  EXPECT_EQ(message_of(finish(v3000({"1 N 0 0 0 0", "2 B 1.5 0 0 0"}, {"1 0 1 2"},
                                    {"1 DAT 0 ATOMS=(2 1 2) FIELDNAME=MRV_COORDINATE_BOND_TYPE "
                                     "FIELDDATA=-3"}))),
            "MolBlock finalization before SDF properties failed: invalid numeric data -3 in DAT "
            "SGroup MRV_COORDINATE_BOND_TYPE");

  // An aromatic pyrrole nitrogen gets its hydrogen from the data group.
  auto pyrrole = finish(v3000({"1 N 0 0 0 0", "2 C 1.1 0.8 0 0", "3 C 0.7 2.1 0 0",
                               "4 C -0.7 2.1 0 0", "5 C -1.1 0.8 0 0"},
                              {"1 4 1 2", "2 4 2 3", "3 4 3 4", "4 4 4 5", "5 4 5 1"},
                              {"1 DAT 0 ATOMS=(1 1) FIELDNAME=MRV_IMPLICIT_H FIELDDATA=IMPL_H1"}));
  ASSERT_TRUE(pyrrole) << pyrrole.error().message();
  EXPECT_EQ(canonical_smiles(ops::Molecule(std::make_shared<const ops::MoleculeBlocks>(
                ops::assemble_molecule(topology_of(pyrrole), {}, {})))),
            "c1cc[nH]c1");
}

TEST(Postprocess, SmartsqGroupsBecomeAtomQueries) {
  auto smartsq = finish(v3000(kPropane, kPropaneBonds,
                              {"1 DAT 0 ATOMS=(1 1) QUERYTYPE=SMARTSQ FIELDDATA=[#6,#7]"}));
  ASSERT_TRUE(smartsq) << smartsq.error().message();
  const auto& query = std::get<model::QueryGraph>(smartsq->graph);
  EXPECT_EQ(query.atoms[0].predicate_origin, model::PredicateOrigin::Explicit);
  EXPECT_EQ(text_prop(query.atoms[0].body.props, "MRV SMA"), "[#6,#7]");
  // Another query operator makes the group do nothing; other query types
  // are no SMARTSQ groups.
  auto operator_lt = finish(v3000(kPropane, kPropaneBonds,
                                  {"1 DAT 0 ATOMS=(1 1) QUERYTYPE=SQ QUERYOP=< FIELDDATA=[#6]"}));
  ASSERT_TRUE(operator_lt) << operator_lt.error().message();
  EXPECT_TRUE(std::get<model::QueryGraph>(operator_lt->graph).substance_groups.empty());
  auto other = finish(v3000(kPropane, kPropaneBonds,
                            {"1 DAT 0 ATOMS=(1 1) QUERYTYPE=SMARTS FIELDDATA=[#6]"}));
  ASSERT_TRUE(other);
  EXPECT_EQ(topology_of(other).substance_groups.size(), 1u);
}

TEST(Postprocess, AttachmentPoints) {
  SdfParseOptions options;
  options.postprocess->expand_attachment_points = true;
  auto both = finish(v3000({"1 C 0 0 0 0 ATTCHPT=-1", "2 O 1.5 0 0 0"}, {"1 1 1 2"}), options);
  ASSERT_TRUE(both) << both.error().message();
  const auto& graph = std::get<model::QueryGraph>(both->graph);
  ASSERT_EQ(graph.atoms.size(), 4u);
  EXPECT_EQ(text_prop(graph.atoms[2].body.props, "_fromAttchpt"), "1");
  EXPECT_EQ(text_prop(graph.atoms[3].body.props, "_fromAttchpt"), "2");
  EXPECT_FALSE(graph.atoms[0].body.props.contains("molAttachPoint"));

  auto invalid = finish(v2000_block({atom_line("C"), atom_line("O", 1.5)}, {bond_line(1, 2, 1)},
                                    {"M  APO  1   1   0"}),
                        options);
  ASSERT_TRUE(invalid);
  EXPECT_TRUE(std::holds_alternative<MolGraph>(invalid->graph));

  // Without the option the marks stay properties.
  auto kept = finish(v3000({"1 C 0 0 0 0 ATTCHPT=1", "2 O 1.5 0 0 0"}, {"1 1 1 2"}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(text_prop(topology_of(kept).atoms[0].body.props, "molAttachPoint"), "1");

  std::vector<model::Atom> atoms(1);
  ASSERT_TRUE(atoms[0].body.props.insert("molAttachPoint", model::property_value_from_str("two")));
  EXPECT_EQ(read_attach_point_values(atoms).error().message(), "invalid attachment value on atom 0: two");
}

TEST(Postprocess, RingBondCountsTakenAsDrawn) {
  // Cyclopropane with a chain atom: the ring atoms have two ring bonds as
  // drawn, the chain atom none.
  auto drawn = finish(v3000({"1 C 0 0 0 0 RBCNT=-2", "2 C 1.5 0 0 0", "3 C 0.75 1.3 0 0",
                             "4 C -1.5 0 0 0 RBCNT=-2"},
                            {"1 1 1 2", "2 1 2 3", "3 1 3 1", "4 1 1 4"}));
  ASSERT_TRUE(drawn) << drawn.error().message();
  const auto& graph = std::get<model::QueryGraph>(drawn->graph);
  EXPECT_EQ(graph.atoms[0].predicate.children[1], AtomPredicate::of(model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(2)}));
  EXPECT_EQ(graph.atoms[3].predicate.children[1], AtomPredicate::of(model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(0)}));
  EXPECT_FALSE(drawn->properties.props.contains("_NeedsQueryScan"));
}

// The organometallic clean-up redraws a charged donor's single bond to a
// metal as a dative bond from the donor; in a query record (an R atom makes
// one) the query rows follow the reversed bond, with or without hydrogen
// removal.
TEST(Postprocess, QueryRowsFollowABondRedrawnAsDative) {
  const std::string block = v2000_block(
      {atom_line("Np", 0, 0), atom_line("S", 1.5, 0), atom_line("R", 0, 1.2),
       atom_line("S", -1.4, 0), atom_line("C", 0.5, 1.2), atom_line("S", -1.4, 1)},
      {bond_line(1, 2, 1), bond_line(2, 3, 1), bond_line(3, 4, 1), bond_line(4, 5, 2),
       bond_line(5, 2, 1), bond_line(1, 3, 1)},
      {"M  CHG  5   1   1   2   1   3  -1   4   1   6  -2"});
  for (const bool remove_hs : {true, false}) {
    SCOPED_TRACE(remove_hs ? "hydrogens removed" : "hydrogens kept");
    SdfParseOptions options;
    options.postprocess->remove_hs = remove_hs;
    auto read = finish(block, options);
    ASSERT_TRUE(read) << read.error().message();
    const auto& graph = std::get<model::QueryGraph>(read->graph);
    const model::QueryBond& row = graph.bonds[5];
    EXPECT_EQ(row.bond.order, model::BondOrder::Dative);
    EXPECT_EQ(row.bond.begin, model::AtomId(2));
    EXPECT_EQ(row.bond.end, model::AtomId(0));
    EXPECT_EQ(row.predicate,
              model::BondPredicate::of(model::BondOrderLeaf{model::BondOrder::Dative}));
  }
}

TEST(Postprocess, RetainedGroups) {
  std::vector<model::SubstanceGroup> groups(3);
  for (std::size_t i = 0; i < 3; ++i) groups[i].id = model::SubstanceGroupId(i);
  groups[0].parent = model::SubstanceGroupId(2);
  auto kept = retain_unconsumed_groups(groups, {false, true, false});
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[1].id, model::SubstanceGroupId(1));
  EXPECT_EQ((*kept)[0].parent, model::SubstanceGroupId(1));
  EXPECT_EQ(retain_unconsumed_groups(groups, {false, false, true}).error().message(),
            "Molfile postprocessing property is outside the detached model: retained SGroup "
            "references a consumed parent");
  EXPECT_TRUE(retain_unconsumed_groups({}, {})->empty());
}

TEST(Postprocess, HydrogensAreRemovedAfterStereo) {
  // Explicit hydrogens of a 3D block go; with remove_hs off they stay.
  const std::string block = v2000_block(
      {atom_line("C", 0, 0, 0), atom_line("H", 0.63, 0.63, 0.63), atom_line("H", -0.63, -0.63, 0.63),
       atom_line("H", -0.63, 0.63, -0.63), atom_line("H", 0.63, -0.63, -0.63)},
      {bond_line(1, 2, 1), bond_line(1, 3, 1), bond_line(1, 4, 1), bond_line(1, 5, 1)});
  auto removed = finish(block);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(topology_of(removed).atoms.size(), 1u);
  SdfParseOptions keep;
  keep.postprocess->remove_hs = false;
  auto kept = finish(block, keep);
  ASSERT_TRUE(kept);
  EXPECT_EQ(topology_of(kept).atoms.size(), 5u);
}

// The valences a read record carries are the strict valences of its
// finished topology, over drugs written with and without their hydrogens
// (stereocentres with hydrogen atoms and wedges among them).
TEST(Postprocess, RecordValencesAreTheStrictValences) {
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  std::size_t checked = 0;
  std::size_t index = 0;
  for (const auto& [id, smiles] : drug_smiles()) {
    if (index++ % 9 != 0) continue;
    auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    if (!molecule) continue;
    std::vector<ops::Molecule> forms;
    forms.push_back(*molecule);
    if (auto hydrogens = ops::with_hydrogens_op(*molecule, core::AddHsParams{})) {
      forms.push_back(std::move(*hydrogens));
    }
    for (const ops::Molecule& form : forms) {
      auto text = ops::molecule_to_sdf_record(form, MolBlockWriteParams{});
      if (!text) continue;
      auto record = parse_sdf_record(*text, SdfParseOptions{});
      ASSERT_TRUE(record) << id << ": " << record.error().message();
      ASSERT_TRUE(record->ring_state) << id;
      auto fresh = core::assign_valences_strict(topology_of(record));
      ASSERT_TRUE(fresh) << id;
      EXPECT_EQ(record->ring_state->valences.explicit_valence, fresh->explicit_valence) << id;
      EXPECT_EQ(record->ring_state->valences.implicit_hydrogens, fresh->implicit_hydrogens) << id;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000u);
}

// The rings a read record carries are those a fresh search finds on its
// finished topology, whether or not hydrogens went and whether or not a
// double bond asked for rings before the sanitization: over drawn drugs with
// and without their hydrogens, and E/Z double bonds in and beside rings.
TEST(Postprocess, RecordRingsAreTheRingsOfTheFinishedTopology) {
  const auto check = [](const ops::Molecule& form, std::string_view label) {
    auto text = ops::molecule_to_sdf_record(form, MolBlockWriteParams{});
    if (!text) return false;
    auto record = parse_sdf_record(*text, SdfParseOptions{});
    EXPECT_TRUE(record) << label << ": " << record.error().message();
    if (!record) return false;
    EXPECT_TRUE(record->ring_state) << label;
    if (!record->ring_state) return false;
    auto fresh = core::symmetrized_sssr_rings(core::ring_graph_view(topology_of(record)), false);
    EXPECT_TRUE(fresh) << label;
    if (!fresh) return false;
    const core::RingInfo& kept = record->ring_state->ring_info;
    EXPECT_EQ(kept.find_type, fresh->find_type) << label;
    EXPECT_TRUE(kept.atom_rings == fresh->atom_rings) << label;
    EXPECT_TRUE(kept.bond_rings == fresh->bond_rings) << label;
    EXPECT_TRUE(kept.atom_members == fresh->atom_members) << label;
    EXPECT_TRUE(kept.bond_members == fresh->bond_members) << label;
    EXPECT_TRUE(kept.atom_ring_families == fresh->atom_ring_families) << label;
    EXPECT_TRUE(kept.bond_ring_families == fresh->bond_ring_families) << label;
    EXPECT_EQ(kept.relevant_cycle_count, fresh->relevant_cycle_count) << label;
    return true;
  };
  const auto forms_of = [](std::string_view smiles) {
    std::vector<ops::Molecule> forms;
    auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    if (!molecule) return forms;
    forms.push_back(*molecule);
    if (auto hydrogens = ops::with_hydrogens_op(*molecule, core::AddHsParams{})) {
      forms.push_back(std::move(*hydrogens));
    }
    return forms;
  };
  for (const std::string_view smiles :
       {"C/C1=C/CCCCCCCCCC1", "C/C1=C2/CCCCCC2CCCCCC1", "Cc1ccc(/C=C/c2ccccc2)cc1",
        "C/C(/CC1CCCCCCC1)=C(/C)C1CCCCCCC1", "C/C=C/C", "CC1=C(C)C2CCC1C2"}) {
    for (const ops::Molecule& form : forms_of(smiles)) EXPECT_TRUE(check(form, smiles));
  }
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  std::size_t checked = 0;
  std::size_t index = 0;
  for (const auto& [id, smiles] : drug_smiles()) {
    if (index++ % 5 != 0) continue;
    for (const ops::Molecule& form : forms_of(smiles)) checked += check(form, id) ? 1 : 0;
  }
  EXPECT_GT(checked, 2000u);
}

// The molblock reader never stores a computed-property list on an atom or
// a bond (so the finishing of a read molecule has none to clear before its
// clean-up): over every fixture, plain or query, V2000 or V3000, and drawn
// drugs with and without their hydrogens.
TEST(Postprocess, ReaderStoresHoldNoComputedList) {
  const auto holds_list = [](const SdfGraph& graph) {
    const auto listed = [](const model::PropertyStore& store) {
      return store.contains(model::computed_props_key);
    };
    if (const auto* molecule = std::get_if<MolGraph>(&graph)) {
      for (const model::Atom& atom : molecule->topology.atoms) {
        if (listed(atom.body.props)) return true;
      }
      for (const model::Bond& bond : molecule->topology.bonds) {
        if (listed(bond.properties)) return true;
      }
      return false;
    }
    const auto& query = std::get<model::QueryGraph>(graph);
    for (const model::QueryAtom& atom : query.atoms) {
      if (listed(atom.body.props)) return true;
    }
    for (const model::QueryBond& bond : query.bonds) {
      if (listed(bond.bond.properties)) return true;
    }
    return false;
  };
  std::vector<std::string> texts;
  for (const char* name : {"atom_list.mol", "charges_isotopes.mol", "enhanced_stereo.mol",
                           "query_bonds.mol", "radical_alias.mol", "records.sdf", "rgroup.mol",
                           "sgroups.mol", "sgroups_v3000.mol", "v3000_features.mol",
                           "v3000_query.mol", "zero_order_dative.mol"}) {
    texts.push_back(fixture(name));
  }
  std::size_t index = 0;
  for (const auto& [id, smiles] : drug_smiles()) {
    if (index++ % 23 != 0) continue;
    auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    if (!molecule) continue;
    if (auto text = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{})) {
      texts.push_back(*text);
    }
    if (auto hydrogens = ops::with_hydrogens_op(*molecule, core::AddHsParams{})) {
      if (auto text = ops::molecule_to_sdf_record(*hydrogens, MolBlockWriteParams{})) {
        texts.push_back(*text);
      }
    }
  }
  std::size_t read = 0;
  for (const std::string& text : texts) {
    SdfParseOptions options;
    options.strict_parsing = false;
    options.postprocess.reset();
    SdfStreamReader reader;
    reader.options = options;
    reader.source = std::make_unique<TextLineSource>(text);
    while (true) {
      auto next = read_next_sdf_record(reader);
      if (!next) continue;
      if (!*next) break;
      EXPECT_FALSE(holds_list((*next)->record.graph)) << text.substr(0, 80);
      ++read;
    }
  }
  // Each fixture holds at least one record; the drug records come on top.
  EXPECT_GE(read, std::size_t{41});
}

// The double-bond directions found from the drawing of a SMILES read back
// from its SD text, and the same found with the rings taken from a full
// decomposition, without the reader's test for a bond that could take them;
// none when the molecule has no drawing.
struct DirectionsPair {
  model::TopologyBlock plain;
  model::TopologyBlock lean;
  model::TopologyBlock reference;
};

std::optional<DirectionsPair> directions_pair(std::string_view smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!molecule) return std::nullopt;
  auto text = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{});
  if (!text) return std::nullopt;
  SdfParseOptions raw;
  raw.postprocess = std::nullopt;
  auto record = parse_sdf_record(*text, raw);
  EXPECT_TRUE(record) << smiles << ": " << record.error().message();
  if (!record) return std::nullopt;
  const auto& graph = std::get<MolGraph>(record->graph);
  if (graph.coordinates.conformers_2d.empty()) return std::nullopt;
  model::TopologyBlock plain = graph.topology;
  for (model::Bond& bond : plain.bonds) bond.direction = model::BondDirection::None;
  model::MoleculeProperties properties;
  auto lean = detect_bond_stereo_from_coordinates(plain, graph.coordinates, properties);
  EXPECT_TRUE(lean) << smiles << ": " << lean.error().message();
  auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(plain), false);
  EXPECT_TRUE(rings && rings->decomposition != nullptr) << smiles;
  if (!lean || !rings) return std::nullopt;
  const auto& flat = graph.coordinates.conformers_2d.front();
  std::vector<std::array<double, 3>> rows;
  for (const auto& [x, y] : flat.coordinates) rows.push_back({x, y, 0.0});
  const core::DoubleBondConformer view{flat.id, "2D", rows};
  auto reference = core::set_double_bond_neighbor_directions(plain, *rings, &view);
  EXPECT_TRUE(reference) << smiles;
  if (!reference) return std::nullopt;
  return DirectionsPair{std::move(plain), std::move(*lean), std::move(reference->topology)};
}

// Double-bond directions from coordinates need only the rings, not the
// decomposition behind them, and the test that skips molecules without a
// bond that could take them (every double bond in a ring of at most seven
// bonds or without a further neighbour at an end) skips none that takes
// some: over drawn drugs (macrocycles with E/Z bonds among them) they equal
// the directions found with the rings taken from a full decomposition.
TEST(Postprocess, BondDirectionsFromCoordinatesNeedOnlyTheRings) {
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  std::size_t checked = 0;
  std::size_t changed = 0;
  std::size_t index = 0;
  for (const auto& [id, smiles] : drug_smiles()) {
    if (index++ % 7 != 0) continue;
    const auto pair = directions_pair(smiles);
    if (!pair) continue;
    EXPECT_EQ(pair->lean, pair->reference) << id;
    changed += pair->lean != pair->plain ? 1 : 0;
    ++checked;
  }
  EXPECT_GT(checked, 900u);
  EXPECT_GT(changed, 50u);
}

// The same for double bonds around the seven-bond bound of that test: in
// rings of three to nine atoms, shared by fused or bridged rings (where the
// smallest ring is not the first one a search meets), between rings, and in
// a ring system where one search marks the bonds of several double bonds.
TEST(Postprocess, BondDirectionsAroundTheSmallRingBound) {
  struct Case {
    std::string_view smiles;
    bool takes_directions;  // whether the directions change the topology
  };
  const Case cases[] = {
      {"CC1=C(C)C1", false},
      {"CC1=C(C)CCCC1", false},
      {"C/C1=C(/C)CCCCC1", false},
      {"C/C1=C(/C)CCCCCC1", true},
      {"C/C1=C(/C)CCCCCCC1", true},
      {"C/C1=C/CCCCCCCCCC1", true},
      {"CC1=C2CCCCC2CCCCC1", false},
      {"C/C1=C2/CCCCCC2CCCCCC1", true},
      {"CC1=C(C)C2CCC1C2", false},
      {"C1CCC(CC1)=C1CCCCC1", false},
      {"C/C(/CC1CCCCCCC1)=C(/C)C1CCCCCCC1", true},
      {"Cc1ccc2cc3ccccc3cc2c1C", false},
      {"Cc1ccc(/C=C/c2ccccc2)cc1", true},
  };
  for (const Case& c : cases) {
    const auto pair = directions_pair(c.smiles);
    ASSERT_TRUE(pair) << c.smiles;
    EXPECT_EQ(pair->lean, pair->reference) << c.smiles;
    EXPECT_EQ(pair->lean != pair->plain, c.takes_directions) << c.smiles;
  }
}

}  // namespace
}  // namespace tarvex::molfile::testing
