// Canonical CX-SMILES of molecules with AND and OR stereo groups: the text
// does not depend on the atom order nor on which of its two forms each group
// was drawn in, for any number of groups, and it reads back to itself. The
// molecules are drugs whose stereocentres are dealt into 1 to 8 groups, kept
// where the writer may turn over every group; the whole-molecule writer and
// the fragment writer are both checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/canon/canon_class_lists.hpp"
#include "core/canon/stereo_group_forms.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "model/groups.hpp"
#include "read_data_file.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/fragment_write.hpp"
#include "smiles/smiles_reader.hpp"

namespace {

namespace sm = tarvex::smiles;
using tarvex::model::AtomId;
using tarvex::model::ChiralTag;
using tarvex::model::StereoGroupKind;

struct Written {
  std::string text;
  std::string problem;
};

Written cx_text(const sm::ParsedGraphCarrier& read, const sm::CxSmilesWriteParams& params = {}) {
  auto written = sm::write_cx_smiles(read.topology, {}, read.properties, nullptr, params);
  if (!written) return {"", "write error: " + written.error().message()};
  return {*written, ""};
}

Written fragment_cx_text(const sm::ParsedGraphCarrier& read) {
  sm::FragmentSelection selection;
  for (std::uint64_t a = 0; a < read.topology.atoms.size(); ++a) selection.atoms.push_back(a);
  auto written = sm::write_fragment_cx_smiles(read.topology, {}, read.properties, {}, selection, {});
  if (!written) return {"", "fragment write error: " + written.error().message()};
  return {*written, ""};
}

std::size_t tagged_atoms(const tarvex::model::TopologyBlock& topology) {
  return static_cast<std::size_t>(std::ranges::count_if(topology.atoms, [](const auto& atom) {
    return atom.body.chiral_tag == ChiralTag::TetrahedralCw ||
           atom.body.chiral_tag == ChiralTag::TetrahedralCcw;
  }));
}

// The drug's canonical SMILES with its tetrahedral centres dealt at random
// into `groups` OR and AND groups (kinds alternating), those of one ring
// system together, as CX text; empty when there are too few to deal.
std::string grouped_text(const std::string& smiles, std::size_t groups, std::mt19937& random) {
  const auto read = sm::parse_smiles(smiles, {}, true);
  if (!read) return {};
  const Written canonical = cx_text(*read);
  if (!canonical.problem.empty() || canonical.text.find(' ') != std::string::npos) return {};
  // Read alone, the text has its atoms in text order.
  const auto plain = sm::parse_smiles(canonical.text, {}, true);
  if (!plain) return {};
  std::vector<std::uint64_t> centres;
  for (std::uint64_t a = 0; a < plain->topology.atoms.size(); ++a) {
    const ChiralTag tag = plain->topology.atoms[a].body.chiral_tag;
    if (tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw) centres.push_back(a);
  }
  // The centres of one ring system go to one group, so that no group shares
  // a ring system with a centre outside it.
  const std::vector<std::uint64_t> systems =
      tarvex::core::ring_system_numbers(plain->topology.atoms.size(), plain->topology.adjacency);
  std::vector<std::vector<std::uint64_t>> units;
  std::vector<std::uint64_t> unit_systems;
  for (const std::uint64_t centre : centres) {
    const auto found = std::ranges::find(unit_systems, systems[centre]);
    if (found != unit_systems.end()) {
      units[static_cast<std::size_t>(found - unit_systems.begin())].push_back(centre);
      continue;
    }
    unit_systems.push_back(systems[centre]);
    units.push_back({centre});
  }
  if (units.size() < groups) return {};
  std::ranges::shuffle(units, random);
  std::vector<std::vector<std::uint64_t>> members(groups);
  for (std::size_t k = 0; k < units.size(); ++k) {
    members[k % groups].insert(members[k % groups].end(), units[k].begin(), units[k].end());
  }
  std::string block;
  for (std::size_t g = 0; g < groups; ++g) {
    std::ranges::sort(members[g]);
    block += block.empty() ? "" : ",";
    block += (g % 2 == 0 ? "o" : "&") + std::to_string(g / 2 + 1);
    for (std::size_t k = 0; k < members[g].size(); ++k) {
      block += (k == 0 ? ":" : ",") + std::to_string(members[g][k]);
    }
  }
  return canonical.text + " |" + block + "|";
}

struct Counts {
  std::size_t molecules = 0;
  std::size_t inversions = 0;
};

// Empty when the grouped molecule passes, else what went wrong.
std::string group_invariance_problem(const std::string& text, std::mt19937& random, Counts& counts) {
  const auto read = sm::parse_smiles(text, {}, true);
  if (!read) return "read error: " + read.error().message();
  // Groups the writer writes as drawn (a group that shares a ring system
  // with a centre outside it, or holds only ring stereo atoms) are another
  // matter: only molecules whose every group it may turn over are checked.
  const std::vector<std::uint64_t> invertible = tarvex::core::invertible_stereo_groups(read->topology);
  if (invertible.size() != read->topology.stereo_groups.size()) return {};
  const Written reference = cx_text(*read);
  // The fragment writer orders the pieces of a selection over several
  // components by their ranks alone: it is checked on single components.
  const bool one_piece = text.find('.') == std::string::npos;
  const Written fragment = one_piece ? fragment_cx_text(*read) : Written{};
  if (!reference.problem.empty()) return reference.problem;
  if (!fragment.problem.empty()) return fragment.problem;
  const auto again = sm::parse_smiles(reference.text, {}, true);
  if (!again) return "canonical " + reference.text + " does not read: " + again.error().message();
  if (const Written back = cx_text(*again); back.text != reference.text) {
    return "canonical " + reference.text + " reads back as " + back.text + back.problem;
  }
  ++counts.molecules;

  // The same molecule read in other atom orders: texts rooted at random atoms.
  for (int k = 0; k < 3; ++k) {
    sm::CxSmilesWriteParams rooted;
    rooted.smiles.canonical = false;
    rooted.smiles.rooted_at_atom = std::uniform_int_distribution<std::uint64_t>(
        0, read->topology.atoms.size() - 1)(random);
    const Written order = cx_text(*read, rooted);
    if (!order.problem.empty()) return order.problem;
    const auto reordered = sm::parse_smiles(order.text, {}, true);
    if (!reordered) return "reordered " + order.text + " does not read";
    if (const Written back = cx_text(*reordered); back.text != reference.text) {
      return "reordered " + order.text + " gives " + back.text + back.problem;
    }
    if (const Written back = one_piece ? fragment_cx_text(*reordered) : Written{};
        back.text != fragment.text) {
      return "reordered " + order.text + " gives the fragment " + back.text + back.problem +
             ", not " + fragment.text;
    }
  }

  // Each group inverted alone, and all at once.
  std::vector<std::vector<std::uint64_t>> inversions;
  for (const std::uint64_t g : invertible) inversions.push_back({g});
  if (invertible.size() > 1) inversions.push_back(invertible);
  for (const auto& groups : inversions) {
    tarvex::model::TopologyBlock inverted = read->topology;
    for (const std::uint64_t g : groups) {
      if (!tarvex::core::invert_stereo_group_members(inverted, read->topology.stereo_groups[g])) {
        return "group " + std::to_string(g) + " does not invert";
      }
    }
    sm::CxSmilesWriteParams as_drawn;
    as_drawn.smiles.canonical = false;
    auto drawn = sm::write_cx_smiles(inverted, {}, read->properties, nullptr, as_drawn);
    if (!drawn) return "inverted write error: " + drawn.error().message();
    const auto reread = sm::parse_smiles(*drawn, {}, true);
    if (!reread) return "inverted " + *drawn + " does not read";
    // Turning a group over alone can make a centre outside it a non-centre
    // (the middle carbon of a chain of three): that is another molecule.
    if (tagged_atoms(reread->topology) != tagged_atoms(read->topology)) continue;
    ++counts.inversions;
    if (const Written back = cx_text(*reread); back.text != reference.text) {
      return "inverted " + *drawn + " gives " + back.text + back.problem;
    }
    if (const Written back = one_piece ? fragment_cx_text(*reread) : Written{};
        back.text != fragment.text) {
      return "inverted " + *drawn + " gives the fragment " + back.text + back.problem + ", not " +
             fragment.text;
    }
  }
  return {};
}

TEST(CanonicalStereoGroups, DrugsWithOneToEightGroupsHaveOneCanonicalText) {
  const auto path = sm::testing::data_file("drugbank_7236.smi");
  const auto lines = sm::testing::read_lines(path);
  std::mt19937 random(7236);
  for (std::size_t groups = 1; groups <= 8; ++groups) {
    Counts counts;
    std::size_t shown = 0;
    for (std::size_t i = groups; i < lines.size(); i += 3) {
      const std::string smiles = lines[i].substr(0, lines[i].find_first_of(" \t"));
      const std::string text = grouped_text(smiles, groups, random);
      if (text.empty()) continue;
      const std::string problem = group_invariance_problem(text, random, counts);
      if (!problem.empty() && shown++ < 5) ADD_FAILURE() << groups << " groups, " << text << ": " << problem;
    }
    EXPECT_EQ(shown, 0u) << groups << " groups";
    EXPECT_GT(counts.molecules, 8u) << groups << " groups";
    EXPECT_GT(counts.inversions, 8u) << groups << " groups";
  }
}

// Saxagliptin's 1,3-disubstituted adamantane: its two CH bridgeheads are
// mirror images, told apart only by the senses of the group they are in, so
// ranks that do not read those senses tie them. Its centres in one group
// with the chain centre or alone, the bicycle's in another: one canonical
// text from every root atom and for every form, from both writers.
TEST(CanonicalStereoGroups, AdamantanePseudoCentresFollowNeitherOrderNorForm) {
  const std::string saxagliptin =
      "[H][C@]12C[C@]3([H])C[C@](O)(C1)C[C@]([C@]([H])(N)C(=O)N1[C@]([H])(C#N)C[C@]4([H])C[C@]14[H])"
      "(C2)C3";
  const std::string without_hydrogens =
      "N#C[C@H]1C[C@H]2C[C@H]2N1C(=O)[C@H](N)[C@]12C[C@H]3C[C@H](C[C@](O)(C3)C1)C2";
  const std::vector<std::string> cases = {
      saxagliptin + " |o1:1,3,6,10,11,&1:17,22,25|",
      saxagliptin + " |o1:1,3,6,10,&1:11,o2:17,22,25|",
      saxagliptin + " |&1:1,3,6,10,o1:11,17,22,25|",
      without_hydrogens + " |o1:10,12,14,16,18,&1:2,4,6|",
      without_hydrogens + " |&1:12,14,16,18,o1:2,4,6,10|",
  };
  std::mt19937 random(4704);
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Counts counts;
    EXPECT_EQ(group_invariance_problem(text, random, counts), "");
    EXPECT_EQ(counts.molecules, 1u);
    const auto read = sm::parse_smiles(text, {}, true);
    ASSERT_TRUE(read);
    const Written reference = cx_text(*read);
    const Written fragment = fragment_cx_text(*read);
    for (std::uint64_t root = 0; root < read->topology.atoms.size(); ++root) {
      sm::CxSmilesWriteParams rooted;
      rooted.smiles.canonical = false;
      rooted.smiles.rooted_at_atom = root;
      const Written order = cx_text(*read, rooted);
      const auto reordered = sm::parse_smiles(order.text, {}, true);
      ASSERT_TRUE(reordered) << order.text;
      EXPECT_EQ(cx_text(*reordered).text, reference.text) << "from " << order.text;
      EXPECT_EQ(fragment_cx_text(*reordered).text, fragment.text) << "from " << order.text;
    }
  }
}

TEST(CanonicalStereoGroups, ManyGroupsOfAChainFollowNeitherOrderNorForm) {
  // Ten centres of a polyol in ten groups, drawn in two unrelated forms and
  // atom orders: one canonical text.
  std::string chain = "OC";
  for (int k = 0; k < 10; ++k) chain += k % 3 == 0 ? "[C@H](O)" : "[C@@H](O)";
  chain += "CO";
  std::string flipped = "OC";
  for (int k = 0; k < 10; ++k) flipped += k % 2 == 0 ? "[C@@H](O)" : "[C@H](O)";
  flipped += "CO";
  std::string block;
  for (int k = 0; k < 10; ++k) {
    block += (k == 0 ? "|" : ",") + std::string(k % 2 == 0 ? "&" : "o") + std::to_string(k / 2 + 1) +
             ":" + std::to_string(2 + 2 * k);
  }
  block += "|";
  const auto first = sm::parse_smiles(chain + " " + block, {}, true);
  const auto second = sm::parse_smiles(flipped + " " + block, {}, true);
  ASSERT_TRUE(first && second);
  const Written reference = cx_text(*first);
  ASSERT_EQ(reference.problem, "");
  EXPECT_EQ(cx_text(*second).text, reference.text);
  EXPECT_EQ(fragment_cx_text(*second).text, fragment_cx_text(*first).text);
}

// Many groups over many components: the ranking moves only the groups whose
// member classes changed after each tie it breaks, and the writers write
// what they write with every group ordered afresh at every step.
TEST(CanonicalStereoGroups, ManyGroupsOverManyComponentsWriteAsWithEveryGroupOrderedAfresh) {
  const auto copies = [](const std::string& unit, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += (k == 0 ? "" : ".") + unit;
    return text;
  };
  std::string diol_groups;
  for (int k = 0; k < 60; ++k) {
    diol_groups += (k == 0 ? "" : ",") + std::string(k % 2 == 0 ? "&" : "o") + std::to_string(k + 1) + ":" +
                   std::to_string(7 * k + 1) + "," + std::to_string(7 * k + 4);
  }
  const std::string acid = "OC(=O)CC[C@H](CC1=CC=C(OCC2=CC=CC=C2)C=C1)NC(=O)CCCCCCC1=CC=CC=C1";
  const std::string flavanone = "OC1=CC=C(C=C1)[C@@H]1CC(=O)C2=CC=CC=C2O1";
  const std::vector<std::string> molecules = {
      copies("C[C@H](O)C[C@@H](C)O", 60) + " |" + diol_groups + "|",
      acid + "." + acid + "." + acid + "." + flavanone + "." + flavanone + "." + acid + "." + flavanone +
          " |o2:5,115,o4:77,o6:133,41,187,o7:149|",
      copies("C[C@@H]1C[C@H]2CC[C@@H]1C2", 8) + " |&1:1,4,7,o1:10,13,16,&2:19,o2:28,31,&3:46,49,52,o3:64|",
  };
  for (const std::string& text : molecules) {
    SCOPED_TRACE(text.substr(0, 80));
    const auto read = sm::parse_smiles(text, {}, true);
    ASSERT_TRUE(read);
    sm::FragmentSelection every;
    for (std::uint64_t a = 0; a < read->topology.atoms.size(); ++a) every.atoms.push_back(a);
    sm::SmilesWriteParams kekule;
    kekule.kekule = true;
    const auto texts = [&]() {
      std::vector<std::string> out{cx_text(*read).text, fragment_cx_text(*read).text};
      for (const sm::SmilesWriteParams& params : {sm::SmilesWriteParams{}, kekule}) {
        auto written = sm::write_fragment_smiles(read->topology, read->properties, params, every, {});
        out.push_back(written ? written->text : "fragment write error");
      }
      return out;
    };
    const std::vector<std::string> moved = texts();
    const tarvex::core::StereoGroupsOrderedAfresh afresh;
    EXPECT_EQ(moved, texts());
  }
}

}  // namespace
