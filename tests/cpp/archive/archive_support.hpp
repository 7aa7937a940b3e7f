// Molecules for the archive tests: the drug set as read, and the same
// molecules enriched with what a read molecule lacks (hydrogens placed in a
// 3D conformer, a 2D conformer, ring families, properties of every kind, SD
// data, stereo and substance groups); and the block-by-block comparison of
// two molecules, derived caches included.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "core/rings/ring_info.hpp"
#include "model/template_attachment.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/perception_op.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"
#include "smiles/write.hpp"

namespace tarvex::archive::testing {

// Parses molecules from SMILES, adds data to copies of their blocks, archives them and compares
// two molecules block by block. The additions run in a fixed order in enriched: hydrogens and
// conformers, then ring families, then annotations. Conformers and annotations are put in place by
// with_blocks, which shares every block it is not given with the source molecule. A helper that
// cannot do its work returns a fallback value instead of throwing, and from_smiles,
// with_hydrogens_3d, with_annotations and archive_of also record a test failure.
struct Drug {
  std::string smiles;
  ops::Molecule molecule;
};

inline std::vector<Drug> load_drug_set(std::size_t stride = 1) {
  std::vector<Drug> out;
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  for (std::size_t n = 0; n < lines.size(); n += stride) {
    // A line without a tab is taken whole, because find then gives npos and substr stops at the
    // end.
    std::string text = lines[n].substr(0, lines[n].find('\t'));
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    // Lines that do not parse are dropped silently, so a position in the result need not match a
    // line of the file.
    if (molecule) out.push_back({std::move(text), std::move(*molecule)});
  }
  return out;
}

// The set is read once, on the first call, and the reference stays good for the rest of the run.
inline const std::vector<Drug>& drug_set() {
  static const std::vector<Drug> drugs = load_drug_set();
  return drugs;
}

// What reading `input` says: "accepted", or the error's message.
inline std::string error_of(const std::vector<std::uint8_t>& input) {
  auto molecule = molecule_from_archive(input);
  return molecule ? "accepted" : molecule.error().message();
}

// A text that does not parse fails the test without stopping it, and the caller goes on with an
// empty molecule.
inline ops::Molecule from_smiles(const std::string& text) {
  auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
  EXPECT_TRUE(molecule.has_value()) << text;
  return molecule ? std::move(*molecule) : ops::Molecule();
}

// A molecule over new blocks; null pointers keep the molecule's own.
inline ops::Molecule with_blocks(const ops::Molecule& m,
                                 std::shared_ptr<const model::TopologyBlock> topology,
                                 std::shared_ptr<const model::CoordinateBlock> coordinates,
                                 std::shared_ptr<const model::MoleculeProperties> properties,
                                 std::shared_ptr<const ops::DerivedCache> derived = nullptr) {
  // This copies the pointers to the blocks and not their contents, so m is untouched. The derived
  // cache goes along unless a new one is given, even when the topology is replaced.
  ops::MoleculeBlocks blocks = *m.blocks();
  if (topology) blocks.topology = std::move(topology);
  if (coordinates) blocks.coordinates = std::move(coordinates);
  if (properties) blocks.properties = std::move(properties);
  if (derived) blocks.derived = std::move(derived);
  return ops::Molecule(std::make_shared<const ops::MoleculeBlocks>(std::move(blocks)));
}

// Coordinates that depend only on the atom index: a spiral, so that no two
// atoms coincide.
inline std::array<double, 3> spiral_point(std::size_t i) {
  const double t = static_cast<double>(i);
  // The height alone keeps the points apart, rising 0.37 per atom: atom 0 lies at (1.5, 0, -2) and
  // atom 1 near (0.81, 1.26, -1.63).
  return {1.5 * std::cos(t), 1.5 * std::sin(t), 0.37 * t - 2.0};
}

// Adds to a copy of the conformers m already has, so calling it again adds to what the first call
// made. Each new conformer has one point for every atom m has now.
inline ops::Molecule with_conformers(const ops::Molecule& m, bool two_d, bool three_d) {
  auto coordinates = std::make_shared<model::CoordinateBlock>(m.coordinates());
  const std::size_t n = m.topology().atoms.size();
  if (three_d) {
    model::Conformer3D conformer;
    conformer.id = 0;
    for (std::size_t i = 0; i < n; ++i) conformer.coordinates.push_back(spiral_point(i));
    conformer.props.emplace("energy", "-12.5");
    model::push_conformer_order_entry(*coordinates, model::CoordinateDimension::ThreeD);
    coordinates->conformers_3d.push_back(std::move(conformer));
  }
  if (two_d) {
    model::Conformer2D conformer;
    conformer.id = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto p = spiral_point(i);
      // The spiral's height becomes y, so the points stay distinct in the plane: atom 0 falls at
      // (1.65, -2).
      conformer.coordinates.push_back({p[0] * 1.1, p[2]});
    }
    model::push_conformer_order_entry(*coordinates, model::CoordinateDimension::TwoD);
    coordinates->conformers_2d.push_back(std::move(conformer));
  }
  // 3D wins if both are asked for. The last call decides, so the second call in with_hydrogens_3d
  // leaves TwoD here.
  coordinates->source_coordinate_dim =
      three_d ? model::CoordinateDimension::ThreeD : model::CoordinateDimension::TwoD;
  return with_blocks(m, nullptr, coordinates, nullptr);
}

// Hydrogens placed in a 3D conformer, then a 2D conformer.
inline ops::Molecule with_hydrogens_3d(const ops::Molecule& m) {
  // The 3D conformer has to exist before the hydrogens are added, so that add_coords has one to
  // place them in. The 2D conformer comes afterwards, when with_conformers counts the hydrogens
  // too and gives each a point.
  ops::Molecule placed = with_conformers(m, false, true);
  core::AddHsParams params;
  params.add_coords = true;
  auto added = ops::with_hydrogens_op(placed, params);
  EXPECT_TRUE(added.has_value());
  // The fallback has the 3D conformer but neither hydrogens nor a 2D conformer.
  if (!added) return placed;
  return with_conformers(*added, true, false);
}

// If the assignment fails, m comes back unchanged and no test failure is recorded.
inline ops::Molecule with_ring_families(const ops::Molecule& m) {
  auto families = ops::with_assigned_ring_families_op(m, ops::RingSearchParams{});
  return families ? std::move(*families) : m;
}

// Properties of every kind on atoms, bonds and the molecule, SD data fields
// and an SD property list, a stereo group and two substance groups.
inline ops::Molecule with_annotations(const ops::Molecule& m) {
  model::TopologyBlock topology = m.topology();
  model::MoleculeProperties properties = m.properties();
  const std::size_t n = topology.atoms.size();
  const std::size_t b = topology.bonds.size();
  // Atoms 0 and n - 1 are written below, so at least one atom is needed. With exactly one they are
  // the same atom, which then takes both sets of values.
  if (n == 0) return m;
  // This reference points into topology.atoms and is good only until the rows are moved out below.
  model::PropertyStore& atom_props = topology.atoms[0].body.props;
  (void)atom_props.insert("name", model::PropertyValue::string("first é"));
  (void)atom_props.insert("count", model::PropertyValue::int32(-7));
  (void)atom_props.insert("mask", model::PropertyValue::uint32(4000000000u));
  (void)atom_props.insert("vector", model::PropertyValue::int_vector({1, -2, 300000}));
  (void)atom_props.insert("texts", model::PropertyValue::string_vector({"a", "", "c"}));
  (void)atom_props.insert("charge", model::PropertyValue::float64(-0.0));
  (void)atom_props.insert("flag", model::PropertyValue::boolean(true));
  (void)model::add_computed_prop_entry(atom_props, "score", model::PropertyValue::float64(0.25));
  topology.atoms[0].body.atom_map = 7;
  // Sets the four highest and four lowest bits, so a value cut to 32 bits would show.
  topology.atoms[0].body.temporary_flags = 0xF00000000000000Full;
  topology.atoms[n - 1].body.tracked_isotopic_hydrogens = {2, 3};
  model::AtomPdbResidueInfo residue;
  residue.atom_name = " CA ";
  residue.serial_number = -3;
  residue.residue_name = "GLY";
  residue.residue_number = 12;
  residue.chain_id = "A";
  residue.occupancy = 1.0;
  // A NaN is unequal to itself under plain ==, so comparing this atom with its copy relies on the
  // model's own equality.
  residue.temp_factor = std::nan("");
  residue.is_hetero_atom = true;
  residue.monomer_class = "AA";
  topology.atoms[n - 1].body.pdb_residue_info = residue;
  topology.atoms[0].body.template_attachment_order =
      *model::template_attachment_order_from_entries({{model::AtomId(n - 1), "R1"}});
  // A molecule without bonds, such as a lone ion, gets neither the bond values here nor the
  // generic group below.
  if (b > 0) {
    (void)topology.bonds[0].properties.insert("weight", model::PropertyValue::float64(1.5));
    topology.bonds[0].temporary_flags = 3;
  }
  model::StereoGroup stereo;
  stereo.id = 4;
  stereo.write_id = 2;
  stereo.kind = model::StereoGroupKind::Or;
  stereo.atoms = {model::AtomId(0)};
  topology.stereo_groups.push_back(stereo);

  model::SubstanceGroup data;
  // A group's id is its position in the list, so it is taken just before the group is appended.
  // With no earlier groups, the data group gets 0 and the generic one 1.
  data.id = model::SubstanceGroupId(topology.substance_groups.size());
  data.kind.code = model::SubstanceGroupKindCode::Data;
  data.atoms = {model::AtomId(0)};
  data.label = "label";
  data.data = model::SGroupData{"field", "T", "", "", "mg", "", "", {"1", "2"}};
  data.display = model::SGroupDisplay{
      {model::SGroupBracket{{{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}}}}, std::pair{1.25, -2.5}, "tag"};
  (void)data.props.insert("PARENT", model::PropertyValue::int32(1));
  data.data_fields = {"one", "two"};
  // Copied, not moved, because the generic group still reads data.id for its parent.
  topology.substance_groups.push_back(data);
  if (b > 0) {
    model::SubstanceGroup generic;
    generic.id = model::SubstanceGroupId(topology.substance_groups.size());
    generic.kind = {model::SubstanceGroupKindCode::Generic, "BLOCK"};
    // The group's atoms are the two ends of bond 0, which fits that bond's Contained role.
    generic.atoms = {topology.bonds[0].begin, topology.bonds[0].end};
    generic.bonds = {model::BondId(0)};
    generic.bond_roles = {{model::BondId(0), model::SGroupBondRole::Contained}};
    generic.parent = data.id;
    generic.connection = model::SGroupConnection{model::SGroupConnectionCode::Unknown, "xx"};
    generic.bracket_style = model::SGroupBracketStyle{model::SGroupBracketStyleCode::None, ""};
    generic.attach_points = {{model::AtomId(0), model::AtomId(n - 1), "1", 2}};
    // The 1e300 is beyond the range of a float, and -0.0 equals 0.0 under ==, so these show a loss
    // of width or of sign.
    generic.cstates = {{model::BondId(0), {0.5, -0.0, 1e300}}};
    generic.head_crossing_bonds = {model::BondId(0)};
    generic.component_number = 3;
    topology.substance_groups.push_back(generic);
  }
  // The rows are moved out here, so topology must not be read afterwards; the loop below uses the
  // n taken earlier.
  auto built = model::topology_from_rows(std::move(topology.atoms), std::move(topology.bonds),
                                         std::move(topology.substance_groups),
                                         std::move(topology.stereo_groups));
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message());
  if (!built) return m;

  properties.name = "drug";
  (void)properties.props.insert("source", model::PropertyValue::string("bank"));
  (void)model::add_computed_prop_entry(properties.props, "logp", model::PropertyValue::float64(2.5));
  // The repeated ID is deliberate data: both fields and their order have to survive, which a map
  // by name would not give.
  properties.sdf_data_fields = {{"ID", "1"}, {"ID", "2"}};
  model::SdfPropertyList list;
  list.target = model::SdfPropertyListTarget::Atom;
  list.name = "partial";
  // One entry per atom, hydrogens included, with odd atoms left empty: five atoms give 0, none,
  // 0.2, none, 0.4.
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      list.values.emplace_back(model::PropertyValue::float64(0.1 * static_cast<double>(i)));
    } else {
      list.values.emplace_back(std::nullopt);
    }
  }
  properties.sdf_property_lists.push_back(std::move(list));
  return with_blocks(m, std::make_shared<const model::TopologyBlock>(std::move(*built)), nullptr,
                     std::make_shared<const model::MoleculeProperties>(std::move(properties)));
}

// Everything at once.
inline ops::Molecule enriched(const ops::Molecule& m) {
  // Ring families are assigned once the hydrogens are in, and with_annotations carries the derived
  // cache over, so they reach the result.
  return with_annotations(with_ring_families(with_hydrogens_3d(m)));
}

// Two nulls are equal and a null never equals an object. The decomposition follows the same rule
// and is compared by content, not by address.
inline bool same_ring_info(const core::RingInfo* a, const core::RingInfo* b) {
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a == nullptr) return true;
  if (a->initialized != b->initialized || a->find_type != b->find_type ||
      a->atom_members != b->atom_members || a->bond_members != b->bond_members ||
      a->atom_rings != b->atom_rings || a->bond_rings != b->bond_rings ||
      a->atom_ring_families != b->atom_ring_families ||
      a->bond_ring_families != b->bond_ring_families ||
      a->relevant_cycle_count != b->relevant_cycle_count || a->fused_rings != b->fused_rings ||
      a->num_fused_bonds != b->num_fused_bonds) {
    return false;
  }
  if ((a->decomposition == nullptr) != (b->decomposition == nullptr)) return false;
  return a->decomposition == nullptr || *a->decomposition == *b->decomposition;
}

// Every block equal, derived caches by content.
inline model::TopologyBlock without_source_valences(model::TopologyBlock topology) {
  // The block was passed by value, so only the copy loses these facts.
  for (model::Atom& atom : topology.atoms) atom.body.source_valence_facts = {};
  return topology;
}

// The arguments are not interchangeable: only a has its source valence facts cleared, so b matches
// only if its own are at their defaults. Pass the molecule that was read back as b. Every check is
// an EXPECT, so one call reports all the blocks that differ.
inline void expect_same_molecule(const ops::Molecule& a, const ops::Molecule& b,
                                 const std::string& context = {}) {
  const model::TopologyBlock ta = without_source_valences(a.topology());
  const model::TopologyBlock& tb = b.topology();
  EXPECT_TRUE(ta.atoms == tb.atoms) << context;
  EXPECT_TRUE(ta.bonds == tb.bonds) << context;
  EXPECT_TRUE(ta.adjacency == tb.adjacency) << context;
  EXPECT_TRUE(ta.substance_groups == tb.substance_groups) << context;
  EXPECT_TRUE(ta.stereo_groups == tb.stereo_groups) << context;
  EXPECT_TRUE(a.coordinates() == b.coordinates()) << context;
  EXPECT_TRUE(a.properties() == b.properties()) << context;
  const ops::DerivedCache& x = a.derived();
  const ops::DerivedCache& y = b.derived();
  EXPECT_EQ(x.validity, y.validity) << context;
  EXPECT_TRUE(x.valence_cache == y.valence_cache) << context;
  EXPECT_TRUE(same_ring_info(x.ring_info.get(), y.ring_info.get())) << context;
  EXPECT_TRUE(same_ring_info(x.ring_families.get(), y.ring_families.get())) << context;
}

inline std::string canonical_smiles(const ops::Molecule& m) {
  const ops::DerivedCache& derived = m.derived();
  // Ring info is handed to the writer only while its validity bit is set; otherwise the writer
  // gets null, even if a pointer is still stored.
  const core::RingInfo* rings =
      (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  auto written = smiles::write_smiles(m.topology(), m.properties(), rings, {});
  // The angle brackets mark an error message, as they do not occur in SMILES.
  return written ? written->text : "<" + written.error().message() + ">";
}

// A failed write records a test failure and gives an empty vector.
inline std::vector<std::uint8_t> archive_of(const ops::Molecule& m) {
  auto bytes = molecule_to_archive(m);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Reads digits in pairs, in either case, and drops an odd last digit. The 0 of a 0x prefix counts
// as a digit: "0x1F" gives the byte 0x01 and loses the F.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (const char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    // Skipping leaves a pending high digit in place, so a pair may be split: "1 f" gives 0x1F.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

}  // namespace tarvex::archive::testing
