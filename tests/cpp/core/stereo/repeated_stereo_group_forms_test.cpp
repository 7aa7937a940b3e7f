// The repeated choice of stereo-group forms against the choice made over
// every group each time: between choices, pieces of the molecule have their
// tags turned (CW and CCW swapped, centres made and unmade, whole groups
// turned over, atropisomer axes turned and cleared) and each change is
// noted; after every choice the topology and the map are those of a fresh
// canonicalize_stereo_groups. The molecules hold many components with AND
// and OR groups, groups over several components, groups written as drawn
// (a ring system with a centre outside the group), groups sharing members,
// ring stereo atoms, a
// square-planar centre that no inversion makes CCW, and atropisomer groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/canon/stereo_group_forms.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "model/groups.hpp"
#include "smiles/smiles_reader.hpp"

namespace {

using tarvex::core::RepeatedStereoGroupForms;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;
using tarvex::model::TopologyBlock;

TopologyBlock read(const std::string& text) {
  auto parsed = tarvex::smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(parsed->topology) : TopologyBlock{};
}

std::string repeated(const std::string& unit, int copies) {
  std::string text;
  for (int k = 0; k < copies; ++k) text += (k == 0 ? "" : ".") + unit;
  return text;
}

// `copies` copies of a diol (7 atoms), each centre pair in a group of its
// own, AND and OR in turn, and every fifth group spanning two copies.
std::string diols(int copies) {
  std::string groups;
  for (int k = 0; k < copies; ++k) {
    groups += (k == 0 ? "" : ",") + std::string(k % 2 == 0 ? "&" : "o") + std::to_string(k + 1) + ":" +
              std::to_string(7 * k + 1);
    if (k % 5 != 4 || k + 1 == copies) {
      groups += "," + std::to_string(7 * k + 4);
    } else {
      groups += "," + std::to_string(7 * (k + 1) + 4);
      ++k;
      groups += ",&" + std::to_string(k + 1) + ":" + std::to_string(7 * (k - 1) + 4) + "," +
                std::to_string(7 * k + 1);
    }
  }
  return repeated("C[C@H](O)C[C@@H](C)O", copies) + " |" + groups + "|";
}

bool centre(ChiralTag tag) { return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw; }

// One piece's worth of changes, made alike on both topologies and noted.
void change_a_piece(TopologyBlock& repeated_choice, TopologyBlock& fresh_choice, RepeatedStereoGroupForms& forms,
                    std::mt19937& random) {
  const std::size_t n = repeated_choice.atoms.size();
  const std::size_t first = random() % n;
  const std::size_t length = 1 + random() % 12;
  for (std::size_t a = first; a < std::min(n, first + length); ++a) {
    const ChiralTag before = repeated_choice.atoms[a].body.chiral_tag;
    ChiralTag after = before;
    switch (random() % 5) {
      case 0:
        if (before == ChiralTag::TetrahedralCw) after = ChiralTag::TetrahedralCcw;
        if (before == ChiralTag::TetrahedralCcw) after = ChiralTag::TetrahedralCw;
        break;
      case 1:
        after = centre(before) ? ChiralTag::Unspecified : ChiralTag::TetrahedralCw;
        break;
      case 2:
        // The piece's centres turn their whole groups over.
        for (const std::uint64_t g : forms.groups_with_atom(a)) {
          const auto group = repeated_choice.stereo_groups[g];
          ASSERT_TRUE(tarvex::core::invert_stereo_group_members(repeated_choice, group));
          ASSERT_TRUE(tarvex::core::invert_stereo_group_members(fresh_choice, group));
          forms.note_members(g);
        }
        break;
      default:
        break;
    }
    repeated_choice.atoms[a].body.chiral_tag = after;
    fresh_choice.atoms[a].body.chiral_tag = after;
    forms.note_tag(a);
    if (centre(before) != centre(after)) forms.note_centre(a);
  }
  for (std::size_t b = 0; b < repeated_choice.bonds.size(); ++b) {
    BondStereo& stereo = repeated_choice.bonds[b].stereo;
    if (stereo != BondStereo::AtropCw && stereo != BondStereo::AtropCcw) continue;
    if (random() % 4 != 0) continue;
    stereo = random() % 3 == 0 ? BondStereo::None
                               : (stereo == BondStereo::AtropCw ? BondStereo::AtropCcw : BondStereo::AtropCw);
    fresh_choice.bonds[b].stereo = stereo;
    forms.note_bond(b);
  }
}

void expect_choices_agree(const TopologyBlock& topology, std::uint32_t seed) {
  SCOPED_TRACE(seed);
  TopologyBlock repeated_choice = topology;
  ASSERT_FALSE(repeated_choice.stereo_groups.empty());
  TopologyBlock fresh_choice = repeated_choice;
  std::mt19937 random(seed);
  std::vector<std::uint64_t> ranks(repeated_choice.atoms.size());
  std::iota(ranks.begin(), ranks.end(), 0);
  std::ranges::shuffle(ranks, random);
  const auto systems = tarvex::core::atom_ring_systems(repeated_choice.atoms.size(), repeated_choice.adjacency);
  RepeatedStereoGroupForms forms;
  for (int piece = 0; piece < 40; ++piece) {
    auto map = forms.choose(repeated_choice, ranks, systems);
    auto expected = tarvex::core::canonicalize_stereo_groups(fresh_choice, ranks, &systems);
    ASSERT_EQ(map.has_value(), expected.has_value()) << "piece " << piece;
    if (!map) return;
    ASSERT_EQ(**map, *expected) << "piece " << piece;
    ASSERT_EQ(repeated_choice, fresh_choice) << "piece " << piece;
    change_a_piece(repeated_choice, fresh_choice, forms, random);
  }
}

TEST(RepeatedStereoGroupForms, EveryChoiceIsTheChoiceOverEveryGroup) {
  const std::vector<std::string> molecules = {
      diols(3),
      diols(40),
      // A group sharing a ring system with a centre outside it is written
      // as drawn; ring stereo atoms orient no group.
      repeated("C[C@@H]1C[C@H]2CC[C@@H]1C2", 6) + " |&1:1,o1:4,&2:10,o2:19,22,&3:31,39|",
      repeated("C[C@H]1CC[C@@H](C)CC1", 8) + " |&1:1,4,o1:9,12,&2:17,o2:20,&3:25,28,36|",
      // Groups sharing members, in a chain over the copies: turning one over
      // turns the atom another group is oriented on.
      repeated("C[C@H](O)C[C@@H](C)O", 5) + " |&1:1,4,o1:4,8,&2:8,11,o2:11,15,&3:15,18,o3:18,22,&4:22,25,29,o4:29,32,1|",
      // A square-planar centre orienting its group: no inversion makes it
      // CCW, so the group turns at every choice.
      "Cl[Pt@SP1](Cl)([NH3])[NH3].C[C@H](O)C[C@@H](C)O.Cl[Pt@SP2](Cl)([NH3])[NH3] |&1:1,6,o1:9,&2:13|",
  };
  std::uint32_t seed = 1;
  for (const std::string& text : molecules) {
    SCOPED_TRACE(text.substr(0, 120));
    for (int run = 0; run < 4; ++run) expect_choices_agree(read(text), seed++);
  }
}

// Biaryl axes: each in a group of bonds alone, or with a centre.
TEST(RepeatedStereoGroupForms, GroupsOfAtropisomerAxesAgreeToo) {
  TopologyBlock topology = read(repeated("Cc1cccc(O)c1-c1c(C)cccc1O.C[C@H](O)CC", 6));
  std::vector<tarvex::model::BondId> axes;
  for (const auto& bond : topology.bonds) {
    const bool biaryl = topology.atoms[bond.begin.index()].body.is_aromatic &&
                        topology.atoms[bond.end.index()].body.is_aromatic && !bond.is_aromatic;
    if (!biaryl) continue;
    topology.bonds[bond.id.index()].stereo = axes.size() % 2 == 0 ? BondStereo::AtropCw : BondStereo::AtropCcw;
    axes.push_back(bond.id);
  }
  ASSERT_EQ(axes.size(), 6u);
  for (std::size_t k = 0; k < axes.size(); ++k) {
    std::vector<tarvex::model::AtomId> atoms;
    // Every other axis shares its group with the copy's centre.
    if (k % 2 == 1) atoms.push_back(tarvex::model::AtomId(21 * k + 17));
    auto group = tarvex::model::new_stereo_group(
        k % 3 == 0 ? tarvex::model::StereoGroupKind::Or : tarvex::model::StereoGroupKind::And, atoms, {axes[k]});
    ASSERT_TRUE(group);
    topology.stereo_groups.push_back(*group);
  }
  for (std::uint32_t seed = 100; seed < 104; ++seed) expect_choices_agree(topology, seed);
}

}  // namespace
