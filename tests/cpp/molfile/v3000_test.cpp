// V3000 connection tables: blocks, atom and bond lines, collections and
// substance-group blocks.
#include <gtest/gtest.h>

#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

using model::AtomPredicate;

// A V3000 block from its atom, bond and trailing lines.
std::string v3000_block(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                        const std::vector<std::string>& after = {}, const std::string& counts = "") {
  std::string text = "name\n  tarvex  01012500002D\n\n  0  0  0     0  0            999 V3000\n";
  text += "M  V30 BEGIN CTAB\n";
  // An explicit counts string replaces the computed one, so a test can declare numbers that
  // disagree with the lines that follow. The computed string gives atoms and bonds and leaves the
  // other three fields at 0.
  text += "M  V30 COUNTS " +
          (counts.empty() ? std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) + " 0 0 0"
                          : counts) +
          "\n";
  // An empty list drops the whole block, BEGIN and END lines included, so with atoms but no bonds
  // the trailing lines follow END ATOM directly.
  if (!atoms.empty()) {
    text += "M  V30 BEGIN ATOM\n";
    for (const auto& line : atoms) text += "M  V30 " + line + "\n";
    text += "M  V30 END ATOM\n";
  }
  if (!bonds.empty()) {
    text += "M  V30 BEGIN BOND\n";
    for (const auto& line : bonds) text += "M  V30 " + line + "\n";
    text += "M  V30 END BOND\n";
  }
  for (const auto& line : after) text += "M  V30 " + line + "\n";
  return text + "M  V30 END CTAB\nM  END\n";
}

ReadResult<MolBlockParse> one_atom(const std::string& type, const std::string& keys = "",
                                   bool strict = true) {
  return read_block(v3000_block({"1 " + type + " 0 0 0 0" + (keys.empty() ? "" : " " + keys)}, {}),
                    strict);
}

TEST(V3000Reader, FeaturesFixture) {
  auto parsed = read_block(fixture("v3000_features.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const model::TopologyBlock& t = molecule_of(*parsed).topology;
  ASSERT_EQ(t.atoms.size(), 7u);
  EXPECT_EQ(t.atoms[1].body.formal_charge, 1);
  EXPECT_EQ(t.atoms[1].body.atom_map, 3u);
  EXPECT_EQ(t.atoms[2].body.isotope, 13);
  EXPECT_EQ(t.atoms[3].body.formal_charge, -1);
  EXPECT_EQ(t.atoms[4].body.radical_electrons, 1);
  EXPECT_EQ(t.bonds[5].order, model::BondOrder::Dative);
  EXPECT_EQ(text_prop(parsed->properties.props, "_MolFileChiralFlag"), "1");
  EXPECT_EQ(molecule_of(*parsed).coordinates.conformers_2d.size(), 1u);
}

TEST(V3000Reader, QueryFixture) {
  auto parsed = read_block(fixture("v3000_query.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const model::QueryGraph& graph = query_of(*parsed);
  EXPECT_EQ(graph.atoms[1].predicate, AtomPredicate::of(model::AtomicNumberInLeaf{{6, 7, 8}}));
  EXPECT_EQ(graph.atoms[2].predicate, AtomPredicate::of(model::AtomicNumberNotInLeaf{{9, 17}}));
  const model::QueryAtom& r = graph.atoms[3];
  EXPECT_EQ(text_prop(r.body.props, "_MolFileRLabel"), "2");
  EXPECT_EQ(r.body.isotope, 2);
  EXPECT_EQ(r.predicate, AtomPredicate::of(model::AtomAnyLeaf{}));
  // The atom line continued on the next line.
  const model::QueryAtom& attached = graph.atoms[4];
  EXPECT_EQ(text_prop(attached.body.props, "molAttachPoint"), "-1");
  // This predicate has at least two children, and the hydrogen limit, at most 2, is the second;
  // the check breaks if the children are combined in another order.
  EXPECT_EQ(attached.predicate.children[1],
            AtomPredicate::of(model::ImplicitHydrogenCountLessEqualLeaf{static_cast<decltype(model::ImplicitHydrogenCountLessEqualLeaf::value)>(2)}));
  EXPECT_EQ(text_prop(graph.bonds[0].bond.properties, "_MolFileBondQuery"), "1");
  EXPECT_EQ(graph.bonds[2].predicate, model::BondPredicate::of(model::BondIsInRingLeaf{false}));
}

TEST(V3000Reader, AtomTypesAndKeys) {
  // Each row is a single-atom block read strictly, with the exact message it must fail with. A row
  // that reads without error fails the comparison too, since message_of gives "ok" for a success.
  struct Case {
    std::string type;
    std::string keys;
    std::string message;
  } failures[] = {
      {"C", "CHG=200", "unsupported molfile format: V3000 atom charges outside the detached i8 charge model"},
      {"C", "MASS=-1", "Bad value for MASS :-1 for atom 1 on line 8"},
      {"[C,c]", "", "Element 'c' not found on line 8"},
      {"[]", "", "Empty atom list '[]' on line: 8"},
      {"NOTC", "", "NOT tokens only supported for atom lists. line 8"},
      {"R70000", "", "unsupported molfile format: V3000 R-group isotope is outside the detached isotope model"},
      {"R#", "RGROUPS=(3 1 2)", "Bad RGROUPS specification '(3 1 2)' on line 8. Not enough values."},
      {"R#", "RGROUPS=1", "Bad RGROUPS specification '1' on line 8. Missing parens."},
      {"C", "HCOUNT=256", "unsupported molfile format: V3000 HCOUNT values above 255 are outside the "
                          "detached implicit-hydrogen-count query model"},
      {"C", "ATTCHORD=(3 2 Al 3)", "Invalid ATTCHORD value: '(3 2 Al 3)' for atom 1 on line 8"},
      {"C", "CHG", "Invalid atom property: 'CHG' for atom 1 on line 8"},
      {"C", "CHG=1=2", "Invalid atom property: 'CHG=1=2' for atom 1 on line 8"},
      {"C", "CFG=4", "Unrecognized CFG value : 4 for atom 1 on line 8"},
      {"C", "RAD=4", "Unrecognized RAD value 4 for atom 1 on line 8"},
      {"Xx", "", "Element 'Xx' not found"},
  };
  // RGROUPS=(3 1 2) announces three values and holds two, and ATTCHORD=(3 2 Al 3) has an odd count
  // where atoms and labels come in pairs. CHG=200 is refused because a signed 8-bit charge ends at
  // 127.
  for (const Case& c : failures) {
    EXPECT_EQ(message_of(one_atom(c.type, c.keys)), c.message) << c.type << " " << c.keys;
  }

  auto carbon = one_atom("C", "CHG=-1 MASS=13 FOO=1");
  const model::Atom& c = molecule_of(*carbon).topology.atoms[0];
  EXPECT_EQ(c.body.formal_charge, -1);
  EXPECT_EQ(c.body.isotope, 13);
  EXPECT_EQ(molecule_of(*one_atom("C", "MASS=13 MASS=+12")).topology.atoms[0].body.isotope, std::nullopt);
  EXPECT_EQ(molecule_of(*one_atom("CL")).topology.atoms[0].atomic_number, 17);
  // Rb must be read as rubidium, not as an R label. R followed by digits is a label whose number
  // becomes the isotope, and R0 is the edge case that leaves the isotope unset.
  EXPECT_EQ(molecule_of(*one_atom("Rb")).topology.atoms[0].atomic_number, 37);
  EXPECT_EQ(molecule_of(*one_atom("R1")).topology.atoms[0].body.isotope, 1);
  EXPECT_EQ(molecule_of(*one_atom("R0")).topology.atoms[0].body.isotope, std::nullopt);
  // The unknown symbol that fails a strict read above becomes a dummy atom in lenient mode, and
  // its text is kept as the label so that it is not lost.
  auto dummy = one_atom("Xx", "", false);
  EXPECT_EQ(text_prop(molecule_of(*dummy).topology.atoms[0].body.props, "dummyLabel"), "Xx");

  // The leading 2 is the length of the list, so the values are 1 and 3; the label comes from the
  // 3.
  auto rgroups = one_atom("R#", "RGROUPS=(2 1 3)");
  EXPECT_EQ(text_prop(query_of(*rgroups).atoms[0].body.props, "dummyLabel"), "R3");
  // Four entries make two pairs, 2 with Al and 3 with Br, so the key itself parses. Atom 2 is row
  // 1, which a one-atom table does not have.
  auto order = one_atom("C", "ATTCHORD=(4 2 Al 3 Br)");
  // The targets are checked against the atoms when the topology is built.
  EXPECT_EQ(message_of(order),
            "invalid detached topology: atom 0 has invalid template attachment order: template "
            "attachment entry 0 references atom 1, out of range for 1 atoms");
  // HCOUNT=-1 asks for no hydrogens and is stored as a count of 0, in the second child of the
  // predicate. RBCNT=0 leaves no property behind.
  auto counts = one_atom("C", "HCOUNT=-1 RBCNT=0");
  EXPECT_EQ(query_of(*counts).atoms[0].predicate.children[1],
            AtomPredicate::of(model::ImplicitHydrogenCountLeaf{static_cast<decltype(model::ImplicitHydrogenCountLeaf::value)>(0)}));
  EXPECT_EQ(text_prop(query_of(*counts).atoms[0].body.props, "molRingBondCount"), "<absent>");
  auto drawn = one_atom("C", "RBCNT=-2");
  EXPECT_EQ(text_prop(drawn->properties.props, "_NeedsQueryScan"), "1");

  auto mapped = read_block(v3000_block({"1 C 0 0 0 7", "2 C 1 0 0 -3"}, {}));
  EXPECT_EQ(molecule_of(*mapped).topology.atoms[0].body.atom_map, 7u);
  EXPECT_EQ(molecule_of(*mapped).topology.atoms[1].body.atom_map, std::nullopt);
}

TEST(V3000Reader, BondLines) {
  const std::vector<std::string> atoms = {"1 C 0 0 0 0", "2 C 1.5 0 0 0", "3 O 3 0 0 0"};
  const auto bonds = [&](const std::vector<std::string>& lines) {
    return read_block(v3000_block(atoms, lines));
  };
  // Bond fields are index, type, begin and end. The same CFG=2 means two things: on the double
  // bond an unknown cis or trans arrangement, on the single bond a wavy bond of unknown direction.
  auto either = bonds({"1 2 1 2 CFG=2", "2 1 2 3 CFG=2"});
  ASSERT_TRUE(either) << either.error().message();
  EXPECT_EQ(molecule_of(*either).topology.bonds[0].direction, model::BondDirection::EitherDouble);
  EXPECT_EQ(molecule_of(*either).topology.bonds[0].stereo, model::BondStereo::Any);
  EXPECT_EQ(molecule_of(*either).topology.bonds[1].direction, model::BondDirection::Unknown);
  EXPECT_EQ(text_prop(molecule_of(*either).topology.bonds[1].properties, "_MolFileBondCfg"), "2");

  // The codes V2000 shares, and 10, the hydrogen bond, which only V3000 has.
  struct Order {
    std::string type;
    model::BondOrder order;
    bool aromatic;
  } orders[] = {{"0", model::BondOrder::Unspecified, false},
                {"4", model::BondOrder::Aromatic, true},
                {"9", model::BondOrder::Dative, false},
                {"10", model::BondOrder::Hydrogen, false}};
  for (const Order& c : orders) {
    auto read = bonds({"1 " + c.type + " 1 2", "2 1 2 3"});
    ASSERT_TRUE(read) << c.type;
    const model::Bond& bond = molecule_of(*read).topology.bonds[0];
    EXPECT_EQ(bond.order, c.order) << c.type;
    EXPECT_EQ(bond.is_aromatic, c.aromatic) << c.type;
  }
  auto pair = bonds({"1 6 1 2", "2 1 2 3"});
  ASSERT_TRUE(pair);
  EXPECT_EQ(query_of(*pair).bonds[0].predicate,
            model::BondPredicate::of(
                model::BondOrderInLeaf{{model::BondOrder::Single, model::BondOrder::Aromatic}}));

  auto any = bonds({"1 12 1 2", "2 x 2 3"});
  ASSERT_TRUE(any);
  EXPECT_EQ(text_prop(query_of(*any).bonds[0].bond.properties, "_MolFileBondType"), "12");
  EXPECT_EQ(text_prop(query_of(*any).bonds[1].bond.properties, "_MolFileBondType"), "0");

  struct Case {
    std::vector<std::string> lines;
    std::string message;
  } failures[] = {
      {{"1 1 1 1", "2 1 2 3"}, "attempt to add self-bond on line 13"},
      {{"1 1 1 2", "2 1 2 1"}, "bond already exists between atom rows 0 and 1 (first bond 0, line 14)"},
      {{"1 1 1 2", "1 1 2 3"}, "duplicate V3000 bond index 1 on line 14"},
      {{"1 1 1 9", "2 1 2 3"}, "invalid bond end atom bookmark field on line 13: 9"},
      {{"1 1 9 1", "2 1 2 3"}, "invalid bond begin atom bookmark field on line 13: 9"},
      {{"1 1 1 2 CFG=5", "2 1 2 3"}, "bad bond CFG 5' on line 13"},
      {{"1 1 1 2 TOPO=12", "2 1 2 3"}, "bad bond TOPO 12' on line 13"},
      {{"1 1 1", "2 1 2 3"}, "bond line 13 is too short"},
  };
  // Bonds are compared without regard to direction, so 2 to 1 repeats 1 to 2. That message names
  // rows 0 and 1, counted from 0, while the messages for atom 9 quote the index as the file has
  // it.
  for (const Case& c : failures) EXPECT_EQ(message_of(bonds(c.lines)), c.message) << c.message;

  // Stereo care of both atoms passes to the bond unless it has its own.
  auto care = read_block(v3000_block({"1 C 0 0 0 0 STBOX=1", "2 C 1.5 0 0 0 STBOX=1", "3 O 3 0 0 0"},
                                     {"1 1 1 2", "2 1 2 3 STBOX=abc"}));
  ASSERT_TRUE(care);
  // Atoms 1 and 2 both carry STBOX=1, so bond 0 gets 1. Bond 1 ends at atom 3, which has none, and
  // its own text abc is kept as written although it is no number.
  EXPECT_EQ(text_prop(molecule_of(*care).topology.bonds[0].properties, "molStereoCare"), "1");
  EXPECT_EQ(text_prop(molecule_of(*care).topology.bonds[1].properties, "molStereoCare"), "abc");
}

TEST(V3000Reader, BlockStructure) {
  EXPECT_EQ(message_of(read_block("n\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN ATOM\n")),
            "BEGIN CTAB line not found");
  EXPECT_EQ(message_of(read_block(v3000_block({"1 C 0 0 0 0"}, {}, {}, "5"))),
            "invalid V2000 counts line");
  EXPECT_EQ(message_of(read_block(v3000_block({"1 C 0 0 0 0"}, {}, {}, "1 x"))),
            "invalid bond count field on line 6: x");
  // Lower-case block keywords after the prefix: BEGIN CTAB is accepted,
  // BEGIN ATOM is not.
  std::string lower = v3000_block({"1 C 0 0 0 0"}, {});
  // Both keywords are ten characters long, like their replacements, so the rest of the block stays
  // put. The second change is made on top of the first: BEGIN CTAB is still in lower case when
  // BEGIN ATOM is refused.
  lower.replace(lower.find("BEGIN CTAB"), 10, "begin ctab");
  EXPECT_EQ(message_of(read_block(lower)), "ok");
  lower.replace(lower.find("BEGIN ATOM"), 10, "begin atom");
  EXPECT_EQ(message_of(read_block(lower)), "BEGIN ATOM line not found");

  std::string no_end = v3000_block({"1 C 0 0 0 0"}, {});
  no_end.erase(no_end.find("M  END"));
  EXPECT_EQ(message_of(read_block(no_end)), "M  END line not found on line 11");
  std::string unprefixed = v3000_block({"1 C 0 0 0 0"}, {});
  unprefixed.replace(unprefixed.find("M  V30 END ATOM"), 15, "M  V31 END ATOM");
  EXPECT_EQ(message_of(read_block(unprefixed)), "Line 9 does not start with 'M  V30 '\n");

  // Unknown blocks and link nodes.
  auto linked = read_block(v3000_block({"1 C 0 0 0 0", "2 C 1.5 0 0 0", "3 C 3 0 0 0"},
                                       {"1 1 1 2", "2 1 2 3"},
                                       {"LINKNODE 1 2 2 1 3", "BEGIN RGROUP 1", "RLOGIC 0 0 \"\"",
                                        "END RGROUP"}));
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_EQ(text_prop(linked->properties.props, "_molLinkNodes"), "1 2 2 1 3");

  // A strict reader refuses a declared group count without its block; a
  // lenient one takes any closing line.
  const std::string missing = v3000_block({"1 C 0 0 0 0"}, {}, {}, "1 0 1 0 0");
  EXPECT_EQ(message_of(read_block(missing)), "BEGIN SGROUP line not found on line 10");
  EXPECT_EQ(message_of(read_block(missing, false)), "ok");
  std::string nonzero = v3000_block({"1 C 0 0 0 0"}, {});
  nonzero.replace(nonzero.find("  0  0  0     0"), 6, "  1  0");
  EXPECT_EQ(message_of(read_block(nonzero)),
            "V3000 mol blocks should have 0s in the initial counts line. (line: 4)");
}

TEST(V3000Reader, EnhancedStereoCollections) {
  auto parsed = read_block(fixture("enhanced_stereo.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& groups = molecule_of(*parsed).topology.stereo_groups;
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].kind, model::StereoGroupKind::Absolute);
  EXPECT_EQ(groups[1].kind, model::StereoGroupKind::Or);
  EXPECT_EQ(groups[1].id, 1u);
  EXPECT_EQ(groups[2].kind, model::StereoGroupKind::And);
  EXPECT_EQ(groups[2].atoms, (std::vector<model::AtomId>{model::AtomId(3)}));

  // The groups survive finishing: their atoms are stereocentres.
  auto molecule = ops::molecule_from_sdf_text(fixture("enhanced_stereo.mol"), SdfParseOptions{});
  ASSERT_TRUE(molecule) << molecule.error().message();
  EXPECT_EQ(molecule->topology().stereo_groups.size(), 3u);

  const std::vector<std::string> atoms = {"1 C 0 0 0 0", "2 C 1 0 0 0", "3 C 2 0 0 0", "4 C 3 0 0 0"};
  const auto collection = [&](const std::vector<std::string>& lines, bool strict = true) {
    std::vector<std::string> block = {"BEGIN COLLECTION"};
    block.insert(block.end(), lines.begin(), lines.end());
    block.push_back("END COLLECTION");
    return read_block(v3000_block(atoms, {}, block), strict);
  };
  // The count says 3 and two indices follow, so one slot is never filled. Indices count from 1,
  // which is why the 0 in the next case is out of range.
  EXPECT_EQ(message_of(collection({"MDLV30/STERAC1 ATOMS=(3 1 2)"})),
            "Stereo group has no initialized atom index on line 14");
  EXPECT_EQ(message_of(collection({"MDLV30/STEREL1 ATOMS=(1 0)"})),
            "Stereo group atom index 0 out of range on line 14");
  EXPECT_EQ(message_of(collection({"MDLV30/STEXYZ1 ATOMS=(1 1)"})),
            "Unrecognized stereogroup type : 'MDLV30/STEXYZ1 ATOMS=(1 1)' on line14");
  EXPECT_EQ(message_of(collection({"MDLV30/STEREL1 ATOMS=(2 1 1)"})),
            "Atom 1 appears more than once in stereo group specification on line 14!");
  // Lenient mode keeps a repeated atom once instead of failing, hence one atom from a list of two.
  auto repeated = collection({"MDLV30/STEREL1 ATOMS=(2 1 1)"}, false);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(molecule_of(*repeated).topology.stereo_groups[0].atoms.size(), 1u);
  const std::vector<std::string> two_abs = {"MDLV30/STEABS ATOMS=(1 1)", "MDLV30/STEABS ATOMS=(1 2)"};
  EXPECT_EQ(message_of(collection(two_abs)), "Seen a second ABS stereo group on line 15\n");
  auto kept = collection(two_abs, false);
  EXPECT_EQ(molecule_of(*kept).topology.stereo_groups.size(), 2u);
  // Highlighting is no stereo group and adds nothing. The other two lines both name group 2 and
  // atom 4 and differ in case and trailing text; together they yield one group.
  auto skipped = collection({"MDLV30/HILITE ATOMS=(1 1)", "MDLV30/STEREL2 ATOMS=(1 4) extra",
                             "mdlv30/sterel2 atoms=(1 4)"});
  ASSERT_TRUE(skipped);
  ASSERT_EQ(molecule_of(*skipped).topology.stereo_groups.size(), 1u);
  EXPECT_EQ(molecule_of(*skipped).topology.stereo_groups[0].id, 2u);
}

TEST(V3000Reader, SubstanceGroupBlocks) {
  auto parsed = read_block(fixture("sgroups_v3000.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& groups = molecule_of(*parsed).topology.substance_groups;
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].external_id, 7u);
  EXPECT_EQ(groups[0].display->brackets.size(), 2u);
  EXPECT_EQ(groups[1].cstates[0].vector, (std::array<double, 3>{0.5, 0, 0}));
  EXPECT_EQ(groups[1].attach_points[0].atom, model::AtomId(3));
  EXPECT_EQ(groups[1].attach_points[0].leaving_atom, model::AtomId(2));
  EXPECT_EQ(groups[1].attach_points[0].label, "1");
  EXPECT_EQ(groups[2].data->values, (std::vector<std::string>{"4.87"}));
  EXPECT_EQ(groups[2].parent, model::SubstanceGroupId(1));
  EXPECT_EQ(text_prop(groups[3].props, "MULT"), "2");
  EXPECT_EQ(groups[3].parent_atoms.size(), 2u);

  const std::vector<std::string> atoms = {"1 C 0 0 0 0", "2 C 1 0 0 0"};
  const auto block = [&](const std::vector<std::string>& lines, const std::string& counts,
                         bool strict = true) {
    std::vector<std::string> after = {"BEGIN SGROUP"};
    after.insert(after.end(), lines.begin(), lines.end());
    after.push_back("END SGROUP");
    return read_block(v3000_block(atoms, {"1 1 1 2"}, after, counts), strict);
  };
  // The DEFAULT line is not a group and is not counted among the two declared. Its class fills
  // group 1, which gives none, while group 2 keeps its own CHEM.
  auto defaults = block({"DEFAULT CLASS=AA", "1 SUP 0 ATOMS=(1 1)", "2 SUP 0 ATOMS=(1 2) CLASS=CHEM"},
                        "2 1 2 0 0");
  ASSERT_TRUE(defaults) << defaults.error().message();
  const auto& two = molecule_of(*defaults).topology.substance_groups;
  EXPECT_EQ(two[0].class_name, "AA");
  EXPECT_EQ(two[1].class_name, "CHEM");
  // Only a superatom's class names a template.
  auto classes = block({"1 SRU 0 ATOMS=(1 1) CLASS=\" 2 x\"", "2 SUP 0 ATOMS=(1 2) CLASS=COOH"},
                       "2 1 2 0 0");
  EXPECT_EQ(message_of(classes), "Unsupported SGroup template class 'COOH' on line 16");
  // The same SRU line reads without error on its own, which shows that the failure above came from
  // the superatom. The quotes go, but the leading blank inside them is part of the class.
  auto repeat = block({"1 SRU 0 ATOMS=(1 1) CLASS=\" 2 x\""}, "2 1 1 0 0");
  ASSERT_TRUE(repeat) << repeat.error().message();
  EXPECT_EQ(molecule_of(*repeat).topology.substance_groups[0].class_name, " 2 x");

  EXPECT_EQ(message_of(block({"1 SUP 0 ATOMS=(1 1)"}, "2 1 2 0 0")),
            "Found 1 SGroups when 2 were expected.");
  EXPECT_EQ(message_of(block({"1 XYZ 0 ATOMS=(1 1)"}, "2 1 1 0 0")),
            "Unsupported SGroup type 'XYZ' on line 15");
  EXPECT_EQ(message_of(block({"1 DAT 0 ATOMS=(1 1) CSTATE=(4 1 0 0 0)"}, "2 1 1 0 0")),
            "Unexpected number of fields for CSTATE field on line 15");
  EXPECT_EQ(message_of(block({"1 SUP 0 ATOMS=(1 1) SAP=(3 1 2 1 )"}, "2 1 1 0 0")),
            "Invalid SAP field");
  // Lenient mode drops the bad group and keeps the rest.
  auto lenient = block({"1 SUP 0 ATOMS=(1 9)", "2 DAT 0 ATOMS=(1 2) FIELDDATA=x PARENT=1"},
                       "2 1 2 0 0", false);
  // Atom 9 does not exist, so group 1 is dropped, and group 2 loses its PARENT=1 with it rather
  // than pointing at a missing row. The declared count of 2 is not enforced here, unlike the
  // strict case above that finds one group out of two.
  ASSERT_TRUE(lenient) << lenient.error().message();
  const auto& kept = molecule_of(*lenient).topology.substance_groups;
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(kept[0].parent);
  const std::string long_data(300, 'y');
  // Strict reading cuts the data field to 200 characters without an error; lenient reading keeps
  // the full 300.
  for (const bool strict : {true, false}) {
    auto data = block({"1 DAT 0 ATOMS=(1 1) FIELDDATA=" + long_data}, "2 1 1 0 0", strict);
    ASSERT_TRUE(data);
    EXPECT_EQ(molecule_of(*data).topology.substance_groups[0].data->values[0].size(),
              strict ? 200u : 300u);
  }
}

}  // namespace
}  // namespace tarvex::molfile::testing
