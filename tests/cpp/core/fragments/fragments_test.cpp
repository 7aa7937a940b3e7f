// Splitting into fragments: component order and maps, the largest-fragment
// rule, conformers, groups and properties along each construction strategy,
// the choice of strategy, and failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/fragments/fragments.hpp"
#include "core/sanitize/sanitize.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::molecule;
using Atoms = std::vector<std::uint64_t>;

// Splits without handed-over facts, so every part is sanitised. A failure is recorded and gives an
// empty list, so tests check the size before they index into the result.
std::vector<FragmentOutput> split(const model::TopologyBlock& topology,
                                  const model::CoordinateBlock& coordinates = {},
                                  const model::MoleculeProperties& properties = {}) {
  auto outputs = split_into_fragments_from_blocks(topology, coordinates, properties);
  // The message is evaluated only when the expectation fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(outputs.has_value()) << outputs.error().message();
  return outputs ? std::move(*outputs) : std::vector<FragmentOutput>{};
}

std::vector<std::uint64_t> sizes(const std::vector<FragmentOutput>& outputs) {
  std::vector<std::uint64_t> out;
  for (const FragmentOutput& output : outputs) out.push_back(output.part.topology.atoms.size());
  return out;
}

// One 2D conformer (id 4, property "origin") whose rows are (i, -i).
model::CoordinateBlock numbered_rows(std::uint64_t atoms, bool with_3d = false) {
  model::CoordinateBlock block;
  model::Conformer2D two_d{4, {}, {{"origin", "drawn"}}};
  model::Conformer3D three_d{5, {}, {}, false};
  for (std::uint64_t i = 0; i < atoms; ++i) {
    two_d.coordinates.push_back({static_cast<double>(i), -static_cast<double>(i)});
    three_d.coordinates.push_back({static_cast<double>(i), 0.0, 1.0});
  }
  block.conformers_2d.push_back(two_d);
  // The order field is set only together with the 3D conformer, with one entry for each of the two
  // conformers. Without it the field stays unset, which later checks tell apart from set but
  // empty.
  if (with_3d) {
    block.conformers_3d.push_back(three_d);
    block.source_conformer_order = std::vector<std::uint8_t>{0, 1};
  }
  return block;
}

// Facts handed over stand in for a fresh sanitisation only for a metal-free
// part that holds every ring of a source they describe; other parts are
// sanitised (here the valences handed over are deliberately wrong, so
// taking them would show).
TEST(FragmentsTest, SanitizedSourceFactsAreTakenOnlyWhereTheyStandIn) {
  // The list taken has one entry per component, in component order, saying whether that part
  // should use the facts handed over.
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    std::vector<bool> taken;
  };
  const std::string ring = "0:1 1:2 2:3 3:4 4:5 5:0";
  // In the salt, the benzene part holds the only ring and takes the facts, chloride lacks that
  // ring, and sodium is a metal. The acyclic mixture has no ring to miss, so both its parts take
  // them. With a ring in each of two parts, neither part holds them all.
  const Case cases[] = {
      {"benzene", molecule("c c c c c c", ring), {true}},
      {"acyclic mixture", molecule("C C O C", "0-1 1-2"), {true, true}},
      {"with a metal", molecule("C C O Na", "0-1 1-2 2-3"), {false}},
      {"salt", molecule("c c c c c c Cl- Na+", ring), {true, false, false}},
      {"rings in two parts", molecule("C C C C C C", "0-1 1-2 2-0 3-4 4-5 5-3"), {false, false}},
  };
  for (const Case& c : cases) {
    // The source is sanitised first because the facts must describe the topology that is split,
    // not the raw rows.
    auto source = sanitize_working_copy(c.topology, sanitize_operations::all);
    ASSERT_TRUE(source && source->ring_info) << c.name;
    const std::size_t n = c.topology.atoms.size();
    // Each atom gets 7 for both valences, a value that sanitising does not give for these atoms.
    // The ring record handed over is the real one.
    const ValenceRows wrong{std::vector<std::int32_t>(n, 7), std::vector<std::int32_t>(n, 7)};
    const SanitizedSource facts{wrong, std::make_shared<const RingInfo>(*source->ring_info)};
    auto taken = split_into_fragments_from_blocks(source->topology, {}, {}, &facts);
    ASSERT_TRUE(taken) << c.name << ": " << taken.error().message();
    // The same source split without facts is the yardstick for every part.
    const std::vector<FragmentOutput> fresh = split(source->topology);
    ASSERT_EQ(taken->size(), c.taken.size()) << c.name;
    ASSERT_EQ(fresh.size(), c.taken.size()) << c.name;
    for (std::size_t f = 0; f < fresh.size(); ++f) {
      const FragmentOutput& output = (*taken)[f];
      ASSERT_TRUE(output.derived && fresh[f].derived) << c.name;
      EXPECT_EQ(output.part.topology, fresh[f].part.topology) << c.name;
      const std::size_t atoms = output.part.topology.atoms.size();
      // Taken valences must be cut down to the atoms of the part: the benzene of the salt has 6
      // rows, although the facts hold 8.
      const std::vector<std::int32_t> sevens(atoms, 7);
      // The two checks complement each other. A part that takes the facts shows sevens and differs
      // from the fresh result; any other part matches the fresh result and shows no row of sevens.
      EXPECT_EQ(output.derived->valences.explicit_valence == sevens, c.taken[f]) << c.name << f;
      EXPECT_EQ(output.derived->valences == fresh[f].derived->valences, !c.taken[f])
          << c.name << f;
      // Taken or found, the ring record describes the part.
      EXPECT_EQ(output.derived->ring_info->atom_members, fresh[f].derived->ring_info->atom_members)
          << c.name << f;
      EXPECT_EQ(output.derived->ring_info->atom_rings, fresh[f].derived->ring_info->atom_rings)
          << c.name << f;
    }
  }

  // Facts of another molecule (row counts that differ) are ignored too.
  auto sanitized_ethanol = sanitize_working_copy(molecule("C C O", "0-1 1-2"), sanitize_operations::all);
  ASSERT_TRUE(sanitized_ethanol);
  const model::TopologyBlock& ethanol = sanitized_ethanol->topology;
  // Two valence rows stand against the three atoms of ethanol. The ring record below likewise has
  // members for two atoms and one bond, where ethanol has three and two.
  ValenceRows short_rows{{4, 4}, {3, 2}};
  RingInfo rings;
  rings.initialized = true;
  rings.find_type = RingFindType::Fast;
  rings.atom_members.assign(2, {});
  rings.bond_members.assign(1, {});
  const SanitizedSource other{short_rows, std::make_shared<const RingInfo>(rings)};
  auto taken = split_into_fragments_from_blocks(ethanol, {}, {}, &other);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 1u);
  // Valences equal to those of a split without facts show that the ill-fitting rows were passed
  // over rather than causing an error.
  EXPECT_EQ((*taken)[0].derived->valences, split(ethanol)[0].derived->valences);
}

// An empty molecule is no error: it splits into an empty list, and the largest index then has no
// value. A connected molecule gives one part with identity maps, equal to the molecule sanitised
// directly.
TEST(FragmentsTest, EmptyAndConnectedMolecules) {
  EXPECT_TRUE(split(molecule("")).empty());
  EXPECT_FALSE(largest_fragment_index({}).has_value());

  const model::TopologyBlock ethanol = molecule("C C O", "0-1 1-2");
  const std::vector<FragmentOutput> whole = split(ethanol);
  ASSERT_EQ(whole.size(), 1u);
  auto sanitized = sanitize_working_copy(ethanol, sanitize_operations::all);
  ASSERT_TRUE(sanitized);
  EXPECT_EQ(whole[0].part.topology, sanitized->topology);
  EXPECT_EQ(whole[0].part.maps, model::identity_atom_bond_maps(3, 2));
  EXPECT_EQ(whole[0].part.source_atoms, (Atoms{0, 1, 2}));
  ASSERT_TRUE(whole[0].derived.has_value());
  EXPECT_EQ(whole[0].derived->valences.explicit_valence.size(), 3u);
}

TEST(FragmentsTest, ComponentsInOrderOfTheirLowestAtom) {
  const std::vector<FragmentOutput> three = split(molecule("C C O N Cl-", "0-1 1-2"));
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].part.source_atoms, (Atoms{0, 1, 2}));
  EXPECT_EQ(three[1].part.source_atoms, (Atoms{3}));
  EXPECT_EQ(three[2].part.source_atoms, (Atoms{4}));
  // The components interleave: {0, 2} comes first because it holds atom 0, then {1, 3}. Within a
  // part the atoms keep their source order.
  const std::vector<FragmentOutput> interleaved = split(molecule("C N C O", "0-2 1-3"));
  ASSERT_EQ(interleaved.size(), 2u);
  EXPECT_EQ(interleaved[1].part.source_atoms, (Atoms{1, 3}));
  const model::TopologyIndexMap& maps = interleaved[1].part.maps;
  EXPECT_EQ(maps.atom_new_to_old, (std::vector<std::optional<std::uint64_t>>{1, 3}));
  // The old-to-new map has a row for every source atom. Atoms 0 and 2 belong to the other part and
  // have no value; 1 becomes 0 and 3 becomes 1.
  EXPECT_EQ(maps.atom_old_to_new,
            (std::vector<std::optional<std::uint64_t>>{std::nullopt, 0, std::nullopt, 1}));
  // Source bond 1, between atoms 1 and 3, is the only bond of this part and becomes its bond 0.
  EXPECT_EQ(maps.bond_new_to_old, (std::vector<std::optional<std::uint64_t>>{1}));
  EXPECT_EQ(interleaved[1].part.topology.atoms[0].atomic_number, 7);
}

TEST(FragmentsTest, LargestFragmentTakesTheLaterOnTies) {
  // Both components have two atoms, so the later one wins. In the next line three atoms beat two,
  // and the earlier one stays.
  EXPECT_EQ(largest_fragment_index(split(molecule("C O N C", "0-1 2-3"))), 1u);
  EXPECT_EQ(largest_fragment_index(split(molecule("C C C N C", "0-1 1-2 3-4"))), 0u);
  // Hydrogen atoms count.
  EXPECT_EQ(largest_fragment_index(split(molecule("C C C C H H H H", "0-1 1-2 3-4 3-5 3-6 3-7"))),
            1u);
}

// One part that cannot be sanitised fails the whole split, and no partial list comes back. The
// message gives the component number, counted from 0; only its start is checked, as the rest comes
// from the sanitiser.
TEST(FragmentsTest, FailingSanitisationNamesTheFragment) {
  // Component 1 holds a five-bonded carbon.
  auto failed = split_into_fragments_from_blocks(
      molecule("C C C C C C C C", "0-1 2-3 2-4 2-5 2-6 2-7"), {}, {});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("final sanitation failed for fragment 1: "))
      << failed.error().message();
}

TEST(FragmentsTest, ConformersFollowTheAtoms) {
  // Two components: a full copy each, conformer ids and properties kept.
  const std::vector<FragmentOutput> parts =
      split(molecule("C C O N C", "0-1 1-2 3-4"), numbered_rows(5, true));
  ASSERT_EQ(parts.size(), 2u);
  const model::CoordinateBlock& second = parts[1].part.coordinates;
  ASSERT_EQ(second.conformers_2d.size(), 1u);
  EXPECT_EQ(second.conformers_2d[0].id, 4u);
  EXPECT_EQ(second.conformers_2d[0].props.at("origin"), "drawn");
  // Component 1 is atoms 3 and 4, so its rows are (3, -3) and (4, -4), in that order.
  EXPECT_EQ(second.conformers_2d[0].coordinates,
            (std::vector<std::array<double, 2>>{{3, -3}, {4, -4}}));
  ASSERT_EQ(second.conformers_3d.size(), 1u);
  // numbered_rows stores this conformer among the 3D ones with the flag false. The flag has to be
  // copied from the source, not set from the list it sits in.
  EXPECT_FALSE(second.conformers_3d[0].is_3d);
  EXPECT_EQ(second.source_conformer_order, (std::vector<std::uint8_t>{0, 1}));

  // A lone atom is built by row selection: rows kept, property map empty.
  const std::vector<FragmentOutput> ions = split(molecule("C O Na+ Cl-", "0-1"), numbered_rows(4));
  ASSERT_EQ(ions.size(), 3u);
  // The three parts are {0, 1}, sodium and chloride, so the last one must carry row 3.
  EXPECT_EQ(ions[2].part.coordinates.conformers_2d[0].coordinates,
            (std::vector<std::array<double, 2>>{{3, -3}}));
  EXPECT_TRUE(ions[2].part.coordinates.conformers_2d[0].props.empty());
  // The source never had an order here, since numbered_rows sets one only together with a 3D
  // conformer.
  EXPECT_FALSE(ions[2].part.coordinates.source_conformer_order.has_value());

  // A molecule without conformers gives fragments without conformers.
  model::CoordinateBlock none;
  // An order that is set but empty has to stay set and empty in each part, unlike the unset one
  // above.
  none.source_conformer_order = std::vector<std::uint8_t>{};
  const std::vector<FragmentOutput> bare = split(molecule("C O", ""), none);
  EXPECT_EQ(bare[1].part.coordinates.source_conformer_order, std::vector<std::uint8_t>{});
}

// Row counts are checked against the whole source before a part is cut. Component 0 already fails,
// even though the missing last row belongs to another component.
TEST(FragmentsTest, ShortConformerFailsTheFullCopy) {
  model::CoordinateBlock block = numbered_rows(5);
  block.conformers_2d[0].coordinates.pop_back();
  auto failed = split_into_fragments_from_blocks(molecule("C C O N C", "0-1 1-2 3-4"), block, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "full-copy deletion failed for component 0: 2D conformer 4 has 4 coordinate rows, "
            "expected 5");
  // Row selection checks the same (a molecule of lone atoms).
  block = numbered_rows(3);
  block.conformers_2d[0].coordinates.pop_back();
  // Three lone atoms go through row selection, and the first one fails although its own row is
  // there: 2 rows stand against 3 source atoms.
  failed = split_into_fragments_from_blocks(molecule("Na+ Cl- K+"), block, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "fast subset construction failed for component 0: 2D conformer 4 has 2 coordinate rows, "
            "expected 3");
}

// The molecule properties of a split: a name, a data field, an SD property
// list with one value per atom, a stored entry and a computed one.
model::MoleculeProperties salt_properties(std::uint64_t atoms) {
  model::MoleculeProperties properties;
  properties.name = model::PropertyText("salt");
  properties.sdf_data_fields.emplace_back(model::PropertyText("ID"), model::PropertyText("7"));
  model::SdfPropertyList list;
  list.name = model::PropertyText("charge");
  // The value for atom i is i, so the list expected in a part is simply its source atom numbers:
  // {3, 4} for a part made of atoms 3 and 4.
  for (std::uint64_t i = 0; i < atoms; ++i) {
    list.values.push_back(model::PropertyValue::int32(static_cast<std::int32_t>(i)));
  }
  properties.sdf_property_lists.push_back(list);
  EXPECT_TRUE(properties.props.insert(model::PropertyText("origin"),
                                      model::PropertyValue::string(model::PropertyText("drawn"))));
  // This entry goes in through the call for computed entries, so clearing those removes it and
  // leaves "origin" in place.
  EXPECT_TRUE(model::add_computed_prop_entry(properties.props, model::PropertyText("_calc"),
                                             model::PropertyValue::int32(1)));
  return properties;
}

// Every part carries the source's name, data fields and stored entries, its
// SD property lists re-indexed to its own atoms and no computed entry,
// whichever way it was cut out: a part does not depend on how many other
// components the molecule has.
TEST(FragmentsTest, EveryPartCarriesTheSourceProperties) {
  using enum FragmentStrategy;
  // The list strategies has one entry per component, in component order, and so also states how
  // many components the case must have.
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    std::vector<FragmentStrategy> strategies;
  };
  // Atoms 0 to 4 form the component around the stereo centre, atoms 5 to 7 a plain chain, and
  // three lone ions follow. That makes five components.
  core_test::Rows centre =
      core_test::rows("C C O F Cl N C O Na+ K+ Br-", "0-1 1-2 1-3 1-4 5-6 6-7");
  // The tag alone sends component 0 to the full copy; the untagged chain beside it is built by row
  // selection.
  centre.atoms[1].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  // The components are {0, 1, 2}, {3, 4}, {5, 6} and three ions. The substance group touches the
  // first and the stereo group the second, so those two need the full copy; {5, 6} has neither and
  // does not.
  core_test::Rows grouped = core_test::rows("C C O C N O O Na+ K+ Cl-", "0-1 1-2 3-4 5-6");
  model::SubstanceGroup group;
  group.atoms = {model::AtomId(0), model::AtomId(1)};
  model::StereoGroup stereo;
  stereo.atoms = {model::AtomId(3)};
  const Case cases[] = {
      {"one component", molecule("C O", "0-1"), {Whole}},
      {"a lone ion beside a molecule", molecule("C O Na+", "0-1"), {FullCopy, FastSubset}},
      {"three components", molecule("C O N C Cl-", "0-1 2-3"), {FullCopy, FullCopy, FastSubset}},
      {"four components", molecule("C C O N C O O", "0-1 1-2 3-4"),
       {FastSubset, FastSubset, FastSubset, FastSubset}},
      {"five components, a stereo centre",
       model::topology_from_rows(centre.atoms, centre.bonds, {}, {}).value(),
       {FullCopy, FastSubset, FastSubset, FastSubset, FastSubset}},
      {"six components, a substance group and a stereo group",
       model::topology_from_rows(grouped.atoms, grouped.bonds, {group}, {stereo}).value(),
       {FullCopy, FullCopy, FastSubset, FastSubset, FastSubset, FastSubset}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FragmentIds labels = atom_fragment_ids(c.topology);
    ASSERT_EQ(labels.fragments.size(), c.strategies.size());
    for (std::size_t f = 0; f < labels.fragments.size(); ++f) {
      // Asking for the strategy first confirms that the case reaches the builder it is meant to
      // cover. The property checks after it are the same for every strategy.
      EXPECT_EQ(fragment_strategy(c.topology, labels, f), c.strategies[f]) << "component " << f;
    }
    const model::MoleculeProperties source = salt_properties(c.topology.atoms.size());
    const std::vector<FragmentOutput> parts = split(c.topology, {}, source);
    ASSERT_EQ(parts.size(), c.strategies.size());
    for (std::size_t f = 0; f < parts.size(); ++f) {
      SCOPED_TRACE("component " + std::to_string(f));
      const FragmentPart& part = parts[f].part;
      EXPECT_EQ(part.properties.name, source.name);
      EXPECT_EQ(part.properties.sdf_data_fields, source.sdf_data_fields);
      model::SdfPropertyList list;
      list.name = source.sdf_property_lists[0].name;
      // The expected list is built from the part's source atoms, so a list left at full length or
      // in another order fails.
      for (const std::uint64_t atom : part.source_atoms) {
        list.values.push_back(model::PropertyValue::int32(static_cast<std::int32_t>(atom)));
      }
      EXPECT_EQ(part.properties.sdf_property_lists, std::vector<model::SdfPropertyList>{list});
      // prop returns a pointer, so null is ruled out before the values are compared.
      const model::PropertyValue* origin = part.properties.prop("origin");
      EXPECT_TRUE(origin != nullptr && *origin == *source.prop("origin"));
      EXPECT_FALSE(part.properties.props.contains("_calc"));
    }
  }
}

TEST(FragmentsTest, StrategyChoice) {
  // Four components; component 2 carries a tetrahedral tag.
  core_test::Rows rows =
      core_test::rows("C O C N C F Cl Br C C", "0-1 2-3 4-5 4-6 4-7 4-8 8-9");
  // Atom 4 is bonded to atoms 5, 6, 7 and 8 and lies in the component 4-9, so the tag concerns
  // component 2 only.
  rows.atoms[4].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  model::TopologyBlock tagged = core_test::topology(rows);
  FragmentIds labels = atom_fragment_ids(tagged);
  ASSERT_EQ(labels.fragments.size(), 3u);  // 0-1, 2-3, 4-9
  // Add a lone atom for a fourth component.
  rows.atoms.push_back(rows.atoms[1]);
  rows.atoms.back().id = model::AtomId(10);
  // Topology and labels both have to be made again, since the earlier ones describe only ten
  // atoms.
  tagged = core_test::topology(rows);
  labels = atom_fragment_ids(tagged);
  ASSERT_EQ(labels.fragments.size(), 4u);
  EXPECT_EQ(fragment_strategy(tagged, labels, 0), FragmentStrategy::FastSubset);
  EXPECT_EQ(fragment_strategy(tagged, labels, 1), FragmentStrategy::FastSubset);
  EXPECT_EQ(fragment_strategy(tagged, labels, 2), FragmentStrategy::FullCopy);
  EXPECT_EQ(fragment_strategy(tagged, labels, 3), FragmentStrategy::FastSubset);
  // CHI_OTHER does not call for the full copy.
  rows.atoms[4].body.chiral_tag = model::ChiralTag::Other;
  // Only a tag has changed, not the atoms or bonds, so the labels worked out above still fit.
  EXPECT_EQ(fragment_strategy(core_test::topology(rows), labels, 2), FragmentStrategy::FastSubset);

  // Fewer than four components: full copies for every part of two or more
  // atoms, row selection for lone atoms even when tagged.
  core_test::Rows three = core_test::rows("C O Cl C O", "0-1 3-4");
  // The components are {0, 1}, {2} and {3, 4}; the tagged chlorine is component 1, a lone atom.
  three.atoms[2].body.chiral_tag = model::ChiralTag::TetrahedralCcw;
  const model::TopologyBlock small = core_test::topology(three);
  const FragmentIds small_labels = atom_fragment_ids(small);
  EXPECT_EQ(fragment_strategy(small, small_labels, 0), FragmentStrategy::FullCopy);
  EXPECT_EQ(fragment_strategy(small, small_labels, 1), FragmentStrategy::FastSubset);

  // Double-bond stereo: Any does not force the full copy, E does.
  core_test::Rows olefin = core_test::rows("C C C C O N Cl Br", "0-1 1=2 2-3");
  // The four lone atoms beside the chain make five components, so the chain is not copied in full
  // merely because there are few components; what is set on the double bond 1=2 decides.
  olefin.bonds[1].stereo = model::BondStereo::Any;
  model::TopologyBlock any = core_test::topology(olefin);
  const FragmentIds olefin_labels = atom_fragment_ids(any);
  ASSERT_EQ(olefin_labels.fragments.size(), 5u);
  EXPECT_EQ(fragment_strategy(any, olefin_labels, 0), FragmentStrategy::FastSubset);
  olefin.bonds[1].stereo = model::BondStereo::E;
  // E is stated relative to one neighbour at each end of the double bond 1=2: atom 0 beside atom
  // 1, and atom 3 beside atom 2.
  olefin.bonds[1].stereo_atoms = {model::AtomId(0), model::AtomId(3)};
  EXPECT_EQ(fragment_strategy(core_test::topology(olefin), olefin_labels, 0),
            FragmentStrategy::FullCopy);
}

TEST(FragmentsTest, GroupsInRowSelectedParts) {
  // Four components: 0-1, 2-3, 4, 5.
  core_test::Rows rows = core_test::rows("C O C N Na+ Cl-", "0-1 2-3");
  std::vector<model::SubstanceGroup> groups(3);
  groups[0].id = model::SubstanceGroupId(0);
  groups[0].atoms = {model::AtomId(2), model::AtomId(3)};
  groups[0].bonds = {model::BondId(1)};
  // Roles are keyed by bond id, so the key has to be renumbered along with the bond list when a
  // part is cut out.
  groups[0].bond_roles[model::BondId(1)] = model::SGroupBondRole::Contained;
  groups[1].id = model::SubstanceGroupId(1);  // no members: every fast part keeps it
  groups[2].id = model::SubstanceGroupId(2);
  groups[2].atoms = {model::AtomId(4), model::AtomId(5)};  // spans two parts
  std::vector<model::StereoGroup> stereo(3);
  stereo[0].atoms = {model::AtomId(4)};                          // the lone sodium
  stereo[1].atoms = {model::AtomId(5)};
  // The atom lies in component 3 and the bond in component 0, so no single part holds this whole
  // group.
  stereo[1].bonds = {model::BondId(0)};                          // bonds elsewhere
  stereo[2].write_id = 9;                                        // empty
  auto topology = model::topology_from_rows(rows.atoms, rows.bonds, groups, stereo);
  ASSERT_TRUE(topology) << topology.error().message();
  const FragmentIds labels = atom_fragment_ids(*topology);
  ASSERT_EQ(labels.fragments.size(), 4u);

  // The builder is called directly, so fragment_strategy has no say and row selection is tried on
  // a source with groups. Component 2 is the lone sodium, source atom 4.
  auto part = build_fast_subset_part(*topology, CoordinateView{}, {}, labels.fragments[2]);
  ASSERT_TRUE(part) << part.error().message();
  ASSERT_EQ(part->topology.substance_groups.size(), 1u);  // the empty group
  // Group 0 belongs to another component and group 2 also needs atom 5, so both are dropped. The
  // group that stays had id 1 and is renumbered to 0.
  EXPECT_EQ(part->topology.substance_groups[0].id, model::SubstanceGroupId(0));
  // The sodium group and the empty group stay. The group with atom 5 has no atom in this part and
  // goes.
  ASSERT_EQ(part->topology.stereo_groups.size(), 2u);
  // Source atom 4 is the only atom of the part, so the group now refers to atom 0.
  EXPECT_EQ(part->topology.stereo_groups[0].atoms, (std::vector<model::AtomId>{model::AtomId(0)}));
  // The write id of 9 identifies this as the empty group, moved up from position 2 to 1.
  EXPECT_EQ(part->topology.stereo_groups[1].write_id, 9u);

  // The group lying wholly inside component 1 keeps its contained bond role.
  auto inside = build_fast_subset_part(*topology, CoordinateView{}, {}, labels.fragments[1]);
  ASSERT_TRUE(inside) << inside.error().message();
  // The two are the group on atoms 2 and 3 and the group without members; the spanning group has
  // no atom here.
  ASSERT_EQ(inside->topology.substance_groups.size(), 2u);
  const model::SubstanceGroup& kept = inside->topology.substance_groups[0];
  EXPECT_EQ(kept.atoms, (std::vector<model::AtomId>{model::AtomId(0), model::AtomId(1)}));
  // Source bond 1 is the only bond of component 1, so it becomes bond 0, and the role below is
  // found under that new id.
  EXPECT_EQ(kept.bonds, (std::vector<model::BondId>{model::BondId(0)}));
  EXPECT_EQ(kept.bond_roles.at(model::BondId(0)), model::SGroupBondRole::Contained);
}

TEST(FragmentsTest, StereoGroupsAreTrimmedToEachPart) {
  // Two stereo centres in two components, held by one "and" group.
  core_test::Rows rows = core_test::rows("C C O F C C O Cl", "0-1 1-2 1-3 4-5 5-6 5-7");
  rows.atoms[1].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  rows.atoms[5].body.chiral_tag = model::ChiralTag::TetrahedralCcw;
  // The group names one centre in each component, so neither part can hold it whole; each keeps
  // its kind and its own centre.
  model::StereoGroup group{3, 8, model::StereoGroupKind::And, {model::AtomId(1), model::AtomId(5)},
                           {}};
  auto topology = model::topology_from_rows(rows.atoms, rows.bonds, {}, {group});
  ASSERT_TRUE(topology);
  const std::vector<FragmentOutput> parts = split(*topology);
  ASSERT_EQ(parts.size(), 2u);
  for (const FragmentOutput& part : parts) {
    ASSERT_EQ(part.part.topology.stereo_groups.size(), 1u);
    const model::StereoGroup& kept = part.part.topology.stereo_groups[0];
    // Component 1 starts at source atom 4, so its centre, atom 5, becomes atom 1. The centre of
    // component 0 is atom 1 already, and one check serves both parts.
    EXPECT_EQ(kept.atoms, (std::vector<model::AtomId>{model::AtomId(1)}));
    EXPECT_EQ(kept.kind, model::StereoGroupKind::And);
    // Sanitising must not take the tags away. Each centre has three different neighbours and room
    // for one hydrogen, so it is a real stereo centre.
    EXPECT_NE(part.part.topology.atoms[1].body.chiral_tag, model::ChiralTag::Unspecified);
  }
}

// Builds every component that more than one strategy can build in each way
// and compares the finished parts, their molecule properties included.
void expect_strategies_agree(const model::TopologyBlock& topology,
                             const model::CoordinateBlock& coordinates) {
  const FragmentIds labels = atom_fragment_ids(topology);
  const CoordinateView view = coordinate_view(coordinates);
  const model::MoleculeProperties properties = salt_properties(topology.atoms.size());
  // Sanitises a built part and removes its computed entries before comparing. Unlike in a survey
  // of real molecules, every part here is expected to sanitise, so a failure is reported.
  auto finish = [](FragmentPart part) {
    auto sanitized = sanitize_topology(std::move(part.topology), sanitize_operations::all);
    EXPECT_TRUE(sanitized);
    part.topology = sanitized ? std::move(sanitized->topology) : model::TopologyBlock{};
    EXPECT_TRUE(model::clear_computed_props(part.properties.props));
    return part;
  };
  for (std::size_t f = 0; f < labels.fragments.size(); ++f) {
    std::vector<bool> membership(topology.atoms.size(), false);
    // The flags and the atom list passed to the full copy must name the same atoms; the flags have
    // one entry per source atom.
    for (const std::uint64_t atom : labels.fragments[f]) membership[atom] = true;
    auto full = build_full_copy_part(topology, view, properties, labels.fragments[f], membership);
    auto fast = build_fast_subset_part(topology, view, properties, labels.fragments[f]);
    ASSERT_TRUE(full) << full.error().message();
    ASSERT_TRUE(fast) << fast.error().message();
    const FragmentPart a = finish(std::move(*full));
    const FragmentPart b = finish(std::move(*fast));
    // The molecules used below carry no bond stereo that row selection could restate, so the
    // topologies are compared directly and not as SMILES.
    EXPECT_EQ(a.topology, b.topology) << "component " << f;
    EXPECT_EQ(a.maps, b.maps);
    EXPECT_EQ(a.properties, b.properties);
    // Only the rows are compared. Row selection leaves the conformer's property map empty while
    // the full copy keeps "origin", so comparing whole conformers would fail.
    EXPECT_EQ(a.coordinates.conformers_2d[0].coordinates, b.coordinates.conformers_2d[0].coordinates);
    // Only a connected molecule can also be taken whole, and then all three ways must give the
    // same part.
    if (labels.fragments.size() == 1) {
      const FragmentPart whole = finish(whole_molecule_part(topology, view, properties));
      EXPECT_EQ(whole.topology, a.topology);
      EXPECT_EQ(whole.maps, a.maps);
      EXPECT_EQ(whole.properties, a.properties);
    }
  }
}

TEST(FragmentsTest, StrategiesAgreeWhereSeveralApply) {
  // Eleven atoms in three components: the ring with its oxygen (0-6), the chain 7-8-9 ending in
  // the charged nitrogen, and the lone chloride (10). The chloride also goes through the full copy
  // here, which a split would not choose for it.
  expect_strategies_agree(molecule("c c c c c c O C C N+ Cl-", core_test::ring_bonds(6, ':') +
                                                                   " 0-6 7-8 8-9"),
                          numbered_rows(11));
  // A connected molecule, so this call also reaches the comparison with the whole-molecule
  // builder.
  expect_strategies_agree(molecule("C C O", "0-1 1-2"), numbered_rows(3));
}

}  // namespace
}  // namespace tarvex::core
