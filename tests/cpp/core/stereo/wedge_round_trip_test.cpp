// Wedges chosen for real molecules on a 2D drawing read back, through the
// chirality-from-wedges perception, as the stereo they were chosen for.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "../../smiles/read_data_file.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/chirality_wedges.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "layout_2d.hpp"
#include "model/adjacency.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;

// Accepts just the two tags that state a handedness by themselves. Atoms with other tags are
// neither stripped before the drawing is read nor counted as centres.
bool is_centre_tag(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

bool is_axis(const model::Bond& bond) {
  return bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw;
}

// The marks are keyed by bond index, and each names the atom it starts from. Both members are
// empty when any step of the trip failed.
struct RoundTrip {
  std::map<std::uint64_t, WedgeMark> marks;
  model::TopologyBlock read_back;
};

// Chooses the wedges on `layout`, draws them into a copy stripped of its
// tags and atropisomer labels, and perceives the stereo from the drawing.
RoundTrip round_trip(const model::TopologyBlock& topology, const model::Conformer2D& layout) {
  const ConformerView view = ConformerView::two_d(layout.coordinates);
  auto selected = wedge_molecule_bonds(topology, view, std::nullopt);
  EXPECT_TRUE(selected.has_value()) << selected.error().message();
  if (!selected) return {};
  auto marks = wedge_marks(topology, selected->first, view);
  EXPECT_TRUE(marks.has_value()) << marks.error().message();
  if (!marks) return {};
  // The labels must go before the marks are drawn. If they stayed, perception could hand back the
  // original tags and the comparison would prove nothing about the wedges.
  model::TopologyBlock drawn = topology;
  for (model::Atom& atom : drawn.atoms) {
    if (is_centre_tag(atom.body.chiral_tag)) atom.body.chiral_tag = ChiralTag::Unspecified;
  }
  for (model::Bond& bond : drawn.bonds) {
    if (is_axis(bond)) bond.stereo = BondStereo::None;
    // Single bonds may still hold directions from the input text, such as the slashes beside a
    // double bond. Clearing them leaves the chosen marks as the only directions on single bonds.
    // This has to run before the marks are written, or it would erase them.
    if (bond.order == model::BondOrder::Single) bond.direction = BondDirection::None;
  }
  for (const auto& [b, mark] : *marks) {
    model::Bond& bond = drawn.bonds[b];
    bond.direction = mark.direction;
    // A wedge belongs to the atom at the bond's begin, so a bond stored 1-2 with a mark starting
    // at atom 2 is turned to 2-1. Without the swap the mark would be read at the wrong end. The
    // bond keeps its index, so results can still be compared bond by bond.
    if (bond.begin.value != mark.start) std::swap(bond.begin, bond.end);
  }
  auto read = chiral_tags_from_bond_dirs(std::move(drawn), AtropisomerCoordinates::two_d(layout),
                                         true);
  EXPECT_TRUE(read.has_value()) << read.error().message();
  if (!read) return {};
  return {std::move(*marks), std::move(*read)};
}

// A text that cannot be parsed is recorded as a failure and gives an empty topology. The fatal
// ASSERT macros cannot be used in a function that returns a value.
model::TopologyBlock read_smiles(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles << ": " << molecule.error().message();
  return molecule ? molecule->topology() : model::TopologyBlock{};
}

model::Conformer2D drawing_of(const model::TopologyBlock& topology) {
  model::Conformer2D layout;
  layout.coordinates = stereo_test::layout_2d(topology);
  return layout;
}

// Every centre and axis reads back as it was, every mark starts at a centre
// or an axis atom, and a centre's ring bond is chosen only when each chain
// bond it could have taken leads to a stereo, double-bond or attachment atom.
void expect_round_trip(const std::string& name, const model::TopologyBlock& topology) {
  const model::Conformer2D layout = drawing_of(topology);
  const RoundTrip trip = round_trip(topology, layout);
  // Both ends of each labelled axis are collected first, because the atom checks, the axis checks
  // and the mark checks below all treat these atoms differently from centres.
  std::set<std::uint64_t> axis_atoms;
  for (const model::Bond& bond : topology.bonds) {
    if (!is_axis(bond)) continue;
    axis_atoms.insert(bond.begin.value);
    axis_atoms.insert(bond.end.value);
  }
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    const ChiralTag tag = topology.atoms[a].body.chiral_tag;
    // Axis ends are left out of the tag comparison; their stereo lives on the bond and is compared
    // in the bond loop.
    if (axis_atoms.contains(a)) continue;
    if (is_centre_tag(tag)) {
      EXPECT_EQ(trip.read_back.atoms[a].body.chiral_tag, tag) << name << " atom " << a;
    } else {
      // An untagged atom must stay untagged: a wedge meant for one centre must not create a second
      // centre at an atom it touches.
      EXPECT_EQ(trip.read_back.atoms[a].body.chiral_tag, tag) << name << " untagged atom " << a;
    }
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    if (is_axis(topology.bonds[b])) {
      bool marked = false;
      for (const auto& [m, mark] : trip.marks) marked = marked || axis_atoms.contains(mark.start);
      EXPECT_TRUE(marked) << name << " axis " << b << " has no mark";
      EXPECT_EQ(trip.read_back.bonds[b].stereo, topology.bonds[b].stereo) << name << " axis " << b;
    }
  }
  // Rings are found on the original topology. An empty member list for a bond means that it is a
  // chain bond.
  auto rings = new_sssr_ring_info(ring_graph_view(topology));
  ASSERT_TRUE(rings.has_value());
  for (const auto& [b, mark] : trip.marks) {
    const bool centre = is_centre_tag(topology.atoms[mark.start].body.chiral_tag);
    EXPECT_TRUE(centre || axis_atoms.contains(mark.start)) << name << " mark on bond " << b;
    // The preference for chain bonds is checked for centres alone; a mark that starts at an axis
    // atom without a centre tag is exempt.
    if (!centre) continue;
    if (rings->bond_members[b].empty()) continue;
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, mark.start)) {
      const model::Bond& other = topology.bonds[entry.bond.index()];
      // Only single bonds outside rings count as alternatives the centre could have used.
      if (other.order != model::BondOrder::Single || !rings->bond_members[entry.bond.index()].empty()) {
        continue;
      }
      // A chain bond that already carries a mark was not free for this centre, so passing it over
      // needs no excuse.
      if (trip.marks.contains(entry.bond.value)) continue;
      const model::Atom& neighbour = topology.atoms[entry.neighbor.index()];
      // A neighbour excuses the ring bond if it is a centre itself or has a double bond. In the
      // glucose case a ring mark at a centre whose C-O chain bond is unmarked would fail, since
      // that oxygen is neither. The inner loop also meets the bond back to the centre, which is
      // single and so changes nothing.
      bool costly = is_centre_tag(neighbour.body.chiral_tag);
      for (const auto& far : model::adjacency_neighbors(topology.adjacency, entry.neighbor)) {
        costly = costly || topology.bonds[far.bond.index()].order == model::BondOrder::Double;
      }
      EXPECT_TRUE(costly) << name << ": ring bond " << b << " chosen over chain bond "
                          << entry.bond.value;
    }
  }
}

TEST(WedgeRoundTrip, RealMoleculesKeepTheirStereo) {
  const std::pair<const char*, const char*> molecules[] = {
      {"L-alanine", "N[C@@H](C)C(=O)O"},
      {"L-threonine: adjacent centres", "C[C@@H](O)[C@H](N)C(=O)O"},
      {"D-glucose: ring of centres", "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O"},
      {"trans-1,4-dimethylcyclohexane: ring stereo", "C[C@H]1CC[C@@H](C)CC1"},
      {"cis-1,2-dimethylcyclohexane", "C[C@H]1CCCC[C@@H]1C"},
      {"menthol", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"},
      {"allylic alcohol next to an E double bond", "C/C=C/[C@H](O)CC"},
      {"(Z)-tamoxifen-like double bond and a centre", "CC/C(=C(\\c1ccccc1)c1ccccc1)c1ccc(O[C@@H](C)CN(C)C)cc1"},
      {"sertraline", "CN[C@H]1CC[C@@H](c2ccc(Cl)c(Cl)c2)c2ccccc21"},
      {"quaternary centre", "C[C@](O)(CC)c1ccccc1"},
      {"ephedrine", "CN[C@@H](C)[C@H](O)c1ccccc1"},
      {"chlorinated epoxide", "C[C@@H]1O[C@H]1Cl"},
  };
  for (const auto& [name, smiles] : molecules) expect_round_trip(name, read_smiles(smiles));
}

TEST(WedgeRoundTrip, HinderedBiarylKeepsItsAxis) {
  // Both labels are run on the same skeleton and drawing, so a result that ignored the label could
  // match only one of them.
  for (const BondStereo label : {BondStereo::AtropCw, BondStereo::AtropCcw}) {
    model::TopologyBlock topology = read_smiles("Cc1cccc(O)c1-c1c(C)cccc1[N+](=O)[O-]");
    for (model::Bond& bond : topology.bonds) {
      // The biaryl bond is the only single, non-aromatic bond here with an aromatic atom at each
      // end. The bonds to methyl, oxygen and nitrogen each have an end outside the rings.
      const bool between_rings = bond.order == model::BondOrder::Single && !bond.is_aromatic &&
                                 topology.atoms[bond.begin.value].body.is_aromatic &&
                                 topology.atoms[bond.end.value].body.is_aromatic;
      if (between_rings) bond.stereo = label;
    }
    // A ring carbon with two neighbours gets 1 for its implied hydrogen. A substituted one, such
    // as either axis end with three neighbours, gets 0.
    for (model::Atom& atom : topology.atoms) {
      // The axis ends' ligand counts come from the atoms' valence caches.
      atom.body.source_valence_facts.implicit_valence =
          static_cast<std::int8_t>(atom.body.is_aromatic &&
                                           model::adjacency_neighbors(topology.adjacency, atom.id)
                                                   .size() == 2
                                       ? 1
                                       : 0);
    }
    expect_round_trip(label == BondStereo::AtropCw ? "biaryl cw" : "biaryl ccw", topology);
  }
}

// Over the drug set's stereo molecules, wedges from the drawing read back as
// the tags they were chosen for on nearly every centre; what little remains
// are crowded drawings of the test layout, not wrong choices.
TEST(WedgeRoundTrip, DrugSetCentresReadBack) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::size_t centres = 0;
  std::size_t agreeing = 0;
  std::size_t stray_marks = 0;
  // Takes every 25th line to keep the run short. Lines without '@' state no tetrahedral centre and
  // are dropped before the costlier parsing.
  for (std::size_t i = 0; i < lines.size(); i += 25) {
    if (lines[i].find('@') == std::string::npos) continue;
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    // Texts that do not parse and molecules of more than 60 atoms are passed over without failing
    // the test.
    if (!molecule || molecule->topology().atoms.size() > 60) continue;
    const model::TopologyBlock& topology = molecule->topology();
    const model::Conformer2D layout = drawing_of(topology);
    const RoundTrip trip = round_trip(topology, layout);
    for (const auto& [b, mark] : trip.marks) {
      // Counts marks that start anywhere but at a tagged centre; a single one in the whole sample
      // fails the test.
      stray_marks += is_centre_tag(topology.atoms[mark.start].body.chiral_tag) ? 0 : 1;
    }
    for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
      const ChiralTag tag = topology.atoms[a].body.chiral_tag;
      if (!is_centre_tag(tag)) continue;
      ++centres;
      // The size check comes first because a failed trip returns no atoms. Its centres then count
      // as not agreeing instead of being read past the end.
      agreeing += trip.read_back.atoms.size() > a && trip.read_back.atoms[a].body.chiral_tag == tag;
    }
  }
  std::printf("drug set round trip: %zu of %zu centres\n", agreeing, centres);
  EXPECT_EQ(stray_marks, 0u);
  // A floor on the sample size is needed because the ratio below also holds for nothing at all:
  // with no centres it would compare 0 with 0.
  EXPECT_GT(centres, 100u);
  // The 97 percent limit is kept in whole numbers. With 200 centres, 194 agreeing gives 19400
  // against 19400 and passes, while 193 gives 19300 and fails.
  EXPECT_GE(agreeing * 100, centres * 97) << agreeing << " of " << centres;
}

}  // namespace
}  // namespace tarvex::core
