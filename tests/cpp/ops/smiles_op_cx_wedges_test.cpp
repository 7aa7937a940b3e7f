// The wedges of a drawn molecule agree between its CX-SMILES and the
// CX-SMARTS of the molecule as a query: both writers choose the same bond for
// each centre and axis, start the mark at the same atom and draw the same
// wedge or hash, whatever order each text writes the atoms and bonds in.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/stereo/atropisomer_wedging.hpp"
#include "ops/coords2d_op.hpp"
#include "ops/smiles_op.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_write.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/write.hpp"

namespace tarvex::ops {
namespace {

// A mark in terms of the source molecule: the bond, the atom the mark
// starts at, and "wU", "wD" or "w".
using Mark = std::tuple<std::uint64_t, std::uint64_t, std::string>;

// The text's CX block without its coordinate item (whose numbers look like
// wedge entries).
std::string block_without_coordinates(const std::string& text) {
  const std::size_t bar = text.find(" |");
  if (bar == std::string::npos) return {};
  std::string block = text.substr(bar + 2);
  if (block.starts_with("(")) {
    const std::size_t close = block.find(')');
    block = block.substr(close + 1);
    if (block.starts_with(",")) block.erase(0, 1);
  }
  return block;
}

// The wedge entries (start position, bond position, code) of a CX block.
std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> wedge_entries(const std::string& block) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> entries;
  std::string code;
  std::size_t at = 0;
  while (at < block.size()) {
    std::size_t next = block.find_first_of(",|", at);
    if (next == std::string::npos) next = block.size();
    std::string token = block.substr(at, next - at);
    at = next + 1;
    const std::size_t colon = token.find(':');
    if (colon != std::string::npos) {
      code = token.substr(0, colon);
      token = token.substr(colon + 1);
    }
    if (code != "wU" && code != "wD" && code != "w") continue;
    const std::size_t dot = token.find('.');
    if (dot == std::string::npos) continue;
    entries.emplace_back(std::stoull(token.substr(0, dot)), std::stoull(token.substr(dot + 1)), code);
  }
  return entries;
}

// The marks of a written text whose numbers are positions in the writer's
// atom and bond output orders.
std::set<Mark> marks_of(const std::string& text, const model::TopologyBlock& topology,
                        std::span<const std::uint64_t> atom_order,
                        std::span<const std::uint64_t> bond_order) {
  std::set<Mark> marks;
  for (const auto& [start, position, code] : wedge_entries(block_without_coordinates(text))) {
    EXPECT_LT(start, atom_order.size()) << text;
    EXPECT_LT(position, bond_order.size()) << text;
    if (start >= atom_order.size() || position >= bond_order.size()) continue;
    const std::uint64_t bond = bond_order[position];
    const std::uint64_t atom = atom_order[start];
    const model::Bond& row = topology.bonds[bond];
    EXPECT_TRUE(row.begin.value == atom || row.end.value == atom) << text << ": " << start << "." << position;
    marks.emplace(bond, atom, code);
  }
  return marks;
}

// The marks of the molecule's CX-SMILES and of the CX-SMARTS of the molecule
// as a query, written with the same item mask.
std::pair<std::set<Mark>, std::set<Mark>> both_marks(const model::TopologyBlock& topology,
                                                     const model::CoordinateBlock& coordinates,
                                                     const model::MoleculeProperties& properties,
                                                     std::uint32_t fields) {
  smiles::CxSmilesWriteParams smiles_params;
  smiles_params.fields = fields;
  auto cx_smiles = smiles::write_cx_smiles(topology, coordinates, properties, nullptr,
                                           smiles_params);
  EXPECT_TRUE(cx_smiles.has_value()) << cx_smiles.error().message();
  auto smiles_orders =
      smiles::write_smiles(topology, properties, nullptr, smiles::SmilesWriteParams{}, true);
  EXPECT_TRUE(smiles_orders.has_value());
  if (!cx_smiles || !smiles_orders) return {};
  EXPECT_EQ(cx_smiles->substr(0, cx_smiles->find(' ')), smiles_orders->text);

  // As the molecule's own CX-SMARTS does, the lowered rows carry the cached
  // implicit-hydrogen counts the axis tests read.
  model::TopologyBlock filled = topology;
  EXPECT_TRUE(core::fill_axis_valence_caches(filled).has_value());
  auto lowered = smarts::query_graph_from_topology(std::move(filled), &coordinates, properties);
  EXPECT_TRUE(lowered.has_value());
  if (!lowered) return {};
  auto smarts_orders = smarts::write_query_graph_smarts(*lowered, smarts::SmartsWriteParams{});
  EXPECT_TRUE(smarts_orders.has_value());
  if (!smarts_orders) return {};
  auto block = smarts::write_query_graph_cxsmarts(*lowered, smarts_orders->atom_output_order,
                                                  smarts_orders->bond_output_order, fields);
  EXPECT_TRUE(block.has_value()) << block.error().message();
  if (!block) return {};
  if (fields == smarts::kCxAllFields) {
    // The same text as the molecule's own CX-SMARTS.
    auto cx_smarts = smarts::molecule_to_smarts(topology, coordinates, properties,
                                                smarts::SmartsWriteParams{}, true);
    EXPECT_TRUE(cx_smarts.has_value());
    if (cx_smarts) {
      EXPECT_EQ(*cx_smarts, smarts_orders->text + (block->empty() ? "" : " " + *block));
    }
  }
  const std::string cx_smarts = smarts_orders->text + " " + *block;
  std::set<Mark> from_smiles = marks_of(*cx_smiles, topology, smiles_orders->atom_order, smiles_orders->bond_order);
  std::set<Mark> from_smarts =
      marks_of(cx_smarts, topology, smarts_orders->atom_output_order, smarts_orders->bond_output_order);
  return {std::move(from_smiles), std::move(from_smarts)};
}

bool has_tetrahedral_centre(const model::TopologyBlock& topology) {
  for (const model::Atom& atom : topology.atoms) {
    const model::ChiralTag tag = atom.body.chiral_tag;
    if (tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw) return true;
  }
  return false;
}

TEST(CxWedgeAgreement, DrugSetSmilesAndSmartsMarkTheSameBonds) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  // Every third drug keeps the run to a few seconds (the layout dominates).
  constexpr std::size_t kStride = 3;
  std::size_t compared = 0;
  std::size_t marks_seen = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    auto molecule = molecule_from_smiles(lines[i], {});
    if (!molecule || !has_tetrahedral_centre(molecule->topology())) continue;
    auto drawn = with_2d_coordinates_op(*molecule);
    ASSERT_TRUE(drawn.has_value()) << lines[i] << ": " << drawn.error().message();
    SCOPED_TRACE(lines[i]);
    const auto [from_smiles, from_smarts] = both_marks(drawn->topology(), drawn->coordinates(), drawn->properties(), smarts::kCxAllFields);
    EXPECT_EQ(from_smiles, from_smarts);
    ++compared;
    marks_seen += from_smiles.size();
  }
  EXPECT_GT(compared, 700u);
  EXPECT_GT(marks_seen, compared);
}

// Hindered biaryls: the axis mark goes to the same bond, from the same atom,
// with the same wedge, drawn or not (without coordinates both writers turn
// the mark to the written order).
TEST(CxWedgeAgreement, AtropisomerMarksAgree) {
  for (const char* text : {"Cc1cccc(O)c1-c1c(C)cccc1Cl", "OC[C@H](N)c1cccc(C)c1-c1c(C)cccc1N",
                           "Cc1cccc(C)c1-c1c(C)cccc1-c1c(C)cccc1C"}) {
    SCOPED_TRACE(text);
    auto molecule = molecule_from_smiles(text, {});
    ASSERT_TRUE(molecule.has_value());
    auto drawn = with_2d_coordinates_op(*molecule);
    ASSERT_TRUE(drawn.has_value());
    for (const model::BondStereo stereo : {model::BondStereo::AtropCw, model::BondStereo::AtropCcw}) {
      model::TopologyBlock topology = drawn->topology();
      std::size_t axes = 0;
      for (model::Bond& bond : topology.bonds) {
        const bool aromatic_ends = topology.atoms[bond.begin.value].body.is_aromatic &&
                                   topology.atoms[bond.end.value].body.is_aromatic;
        if (bond.order != model::BondOrder::Single || !aromatic_ends) continue;
        bond.stereo = stereo;
        ++axes;
      }
      ASSERT_GT(axes, 0u);
      for (const std::uint32_t fields : {smarts::kCxAllFields, smarts::kCxAllButCoords,
                                         smarts::kCxBondAtropisomer}) {
        const auto [from_smiles, from_smarts] =
            both_marks(topology, drawn->coordinates(), drawn->properties(), fields);
        EXPECT_EQ(from_smiles, from_smarts) << fields;
        EXPECT_GE(from_smiles.size(), axes) << fields;
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::ops

