// The molblock writer against the reader: molecules written as V2000 and
// V3000 blocks and SD records read back to the same canonical SMILES.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "molfile/mol_write.hpp"
#include "molfile/mol_write_lines.hpp"
#include "molfile/sdf.hpp"
#include "molfile/sgroups.hpp"
#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::molfile::testing {
namespace {

std::optional<ops::Molecule> from_smiles(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!molecule) return std::nullopt;
  return std::move(*molecule);
}

// The canonical SMILES of `molecule` with the tags cleared that no drawing
// can give back: a centre with a bond that is neither single nor aromatic
// (a metal held by dative bonds, say) gets no tag from its wedges unless it
// is phosphorus or sulfur, so such a tag does not survive a MOL block.
std::optional<std::string> canonical_smiles_as_drawn(const ops::Molecule& molecule) {
  auto topology = std::make_shared<model::TopologyBlock>(molecule.topology());
  std::vector<bool> other_bond(topology->atoms.size(), false);
  for (const model::Bond& bond : topology->bonds) {
    if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Aromatic) continue;
    other_bond[bond.begin.index()] = true;
    other_bond[bond.end.index()] = true;
  }
  for (model::Atom& atom : topology->atoms) {
    if (other_bond[atom.id.index()] && atom.atomic_number != 15 && atom.atomic_number != 16) {
      atom.body.chiral_tag = model::ChiralTag::Unspecified;
    }
  }
  ops::MoleculeBlocks blocks = *molecule.blocks();
  blocks.topology = std::move(topology);
  return canonical_smiles(ops::Molecule(std::make_shared<const ops::MoleculeBlocks>(std::move(blocks))));
}

struct RoundTrip {
  std::string expected;
  std::string actual;
  std::string failure;
};

// Writes `molecule` with `params`, reads the text back and compares the
// canonical SMILES of both.
RoundTrip round_trip(const ops::Molecule& molecule, const MolBlockWriteParams& params) {
  RoundTrip result;
  result.expected = canonical_smiles(molecule).value_or("<unwritable>");
  auto text = ops::molecule_to_sdf_record(molecule, params);
  if (!text) {
    result.failure = "write: " + text.error().message();
    return result;
  }
  auto back = ops::molecule_from_sdf_text(*text, SdfParseOptions{});
  if (!back) {
    result.failure = "read: " + back.error().message() + "\n" + *text;
    return result;
  }
  result.actual = canonical_smiles(*back).value_or("<unwritable>");
  if (result.actual != result.expected &&
      result.actual != canonical_smiles_as_drawn(molecule).value_or("<unwritable>")) {
    result.failure = *text;
  }
  return result;
}

// Every `step`-th drug, V2000 and V3000, through generated 2D coordinates.
void check_drug_round_trips(std::size_t step) {
  const auto drugs = drug_smiles();
  ASSERT_FALSE(drugs.empty()) << "drug set not found";
  std::size_t index = 0;
  std::size_t checked = 0;
  std::vector<std::string> failures;
  for (const auto& [id, smiles] : drugs) {
    if (index++ % step != 0) continue;
    auto molecule = from_smiles(smiles);
    if (!molecule) continue;
    for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
      MolBlockWriteParams params;
      params.format = format;
      const RoundTrip trip = round_trip(*molecule, params);
      if (!trip.failure.empty()) {
        failures.push_back(id + (format == SdfFormat::V2000 ? " V2000 " : " V3000 ") +
                           trip.expected + " -> " + trip.actual + "\n" + trip.failure);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, drugs.size() / step / 2);
  for (const auto& failure : failures) ADD_FAILURE() << failure.substr(0, failure.find("\n\n"));
}

TEST(MolWriteRoundTrip, DrugSample) { check_drug_round_trips(7); }

// Cage molecules (ginkgolides), where neighbouring centres compete for the
// same bonds: each centre still gets a wedge or hash starting at it.
TEST(MolWriteRoundTrip, EveryCentreOfACageGetsAMark) {
  const std::vector<std::string> cages = {
      "C[C@@H]1C(=O)O[C@H]2C[C@@]34[C@H]5C[C@@H](C(C)(C)C)[C@@]33[C@@H](O)C(=O)O[C@H]3O[C@@]4("
      "C(=O)O5)[C@@]12O",
      "C[C@@H]1C(=O)O[C@H]2[C@H](O)[C@]34[C@@H]5OC(=O)[C@]3(O[C@@H]3OC(=O)[C@H](O)[C@]43[C@@H]([C@"
      "H]5O)C(C)(C)C)[C@@]12O",
  };
  for (const std::string& smiles : cages) {
    auto molecule = from_smiles(smiles);
    ASSERT_TRUE(molecule.has_value()) << smiles;
    std::set<std::uint64_t> centres;
    for (const model::Atom& atom : molecule->topology().atoms) {
      if (atom.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
          atom.body.chiral_tag == model::ChiralTag::TetrahedralCcw) {
        centres.insert(atom.id.value + 1);
      }
    }
    auto text = ops::molecule_to_mol_block(*molecule, MolBlockWriteParams{});
    ASSERT_TRUE(text.has_value()) << text.error().message();
    // Bond lines follow the counts line and the atom lines.
    std::istringstream lines(*text);
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(lines, line);
    const std::size_t atoms = std::stoul(line.substr(0, 3));
    const std::size_t bonds = std::stoul(line.substr(3, 3));
    for (std::size_t i = 0; i < atoms; ++i) std::getline(lines, line);
    std::set<std::uint64_t> marked;
    for (std::size_t i = 0; i < bonds; ++i) {
      std::getline(lines, line);
      const int stereo = std::stoi(line.substr(9, 3));
      if (stereo == 1 || stereo == 6) marked.insert(std::stoul(line.substr(0, 3)));
    }
    EXPECT_EQ(marked, centres) << smiles;
  }
}

// A molblock read, written in `format` (V3000 when the molecule needs it),
// read again and written once more: what went wrong, or nothing when the
// written text reads back to a molecule that writes the same text.
std::string written_block_reads_back(const std::string& bytes, SdfFormat format) {
  auto molecule = ops::molecule_from_record_text(bytes, SdfParseOptions{});
  if (!molecule) return {};
  MolBlockWriteParams params;
  params.format = format;
  auto text = ops::molecule_to_mol_block(*molecule, params);
  // A label a V3000 SAP field cannot carry is refused, not written badly.
  if (!text && text.error().message().find("cannot be written as a V3000 SAP field") !=
                   std::string::npos) {
    return {};
  }
  if (!text) return "write: " + text.error().message();
  auto again = ops::molecule_from_record_text(*text, SdfParseOptions{});
  if (!again && again.error().variant_name() == "QueryRecord") return {};
  if (!again) return "read back: " + again.error().message() + "\n" + *text;
  if (again->topology().substance_groups.size() != molecule->topology().substance_groups.size()) {
    return "substance groups read back: " +
           std::to_string(again->topology().substance_groups.size()) + "\n" + *text;
  }
  auto rewritten = ops::molecule_to_mol_block(*again, params);
  if (!rewritten) return "write again: " + rewritten.error().message();
  if (*rewritten != *text) return "written again differently:\n" + *text + "\n" + *rewritten;
  return {};
}

// Texts of substance groups read from V2000 lines, written as V3000 (a
// coordinate beyond the V2000 range forces it): each reads back whole,
// whatever white space, quotes, dashes or bytes beyond ASCII it holds, and
// the class of a repeat unit is free text.
TEST(MolWriteRoundTrip, SubstanceGroupTextsSurviveV3000) {
  const std::vector<std::string> texts = {
      "a\tb", "'quoted", "ends-", "-", "tail\v", "x\"y", "(z", "caf\xE9", "\xFF\xFF",
      std::string("nul\0byte", 8)};
  for (const std::string& text : texts) {
    const std::string block = v2000_block(
        {"    150000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
         atom_line("C", 1.5), atom_line("O", 3.0)},
        {bond_line(1, 2, 1), bond_line(2, 3, 1)},
        {"M  STY  3   1 SRU   2 SUP   3 DAT", "M  SAL   1  1   1", "M  SCL   1 " + text,
         "M  SAL   2  1   2", "M  SMT   2 " + text, "M  SAL   3  1   3",
         "M  SDT   3 " + text, "M  SED   3 " + text});
    auto molecule = ops::molecule_from_record_text(block, SdfParseOptions{});
    ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
    auto written = ops::molecule_to_mol_block(*molecule, MolBlockWriteParams{});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    ASSERT_NE(written->find("V3000"), std::string::npos);
    auto back = ops::molecule_from_record_text(*written, SdfParseOptions{});
    ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << *written;
    const auto& groups = back->topology().substance_groups;
    ASSERT_EQ(groups.size(), 3u) << *written;
    EXPECT_EQ(groups[0].class_name, text);
    EXPECT_EQ(groups[1].label, text);
    // The name column and the value lose their trailing white space.
    const std::string trimmed(trim_ascii_end(text));
    EXPECT_EQ(groups[2].data->field_name, trimmed);
    EXPECT_EQ(groups[2].data->values, std::vector<std::string>{trimmed});
  }
}

// Atom texts from SD property lists on V3000 atom lines: a value ending in
// "-" (which would continue the line) or in a carriage return (which would
// be taken for the line end) reads back whole.
TEST(MolWriteRoundTrip, AtomTextsEndingTheLineSurviveV3000) {
  const std::string record =
      v2000_block({"    150000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
                   atom_line("O", 1.5)},
                  {bond_line(1, 2, 1)}) +
      "> <atom.prop.molAtomClass>\nx\r y-\n\n> <atom.prop.molAtomSeqName>\nA- B\n\n$$$$\n";
  auto molecule = ops::molecule_from_record_text(record, SdfParseOptions{});
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  auto written = ops::molecule_to_mol_block(*molecule, MolBlockWriteParams{});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  auto back = ops::molecule_from_record_text(*written, SdfParseOptions{});
  ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << *written;
  const auto& atoms = back->topology().atoms;
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(text_prop(atoms[0].body.props, "molAtomClass"), "x\r");
  EXPECT_EQ(text_prop(atoms[1].body.props, "molAtomClass"), "y-");
  EXPECT_EQ(text_prop(atoms[0].body.props, "molAtomSeqName"), "A-");
  EXPECT_EQ(text_prop(atoms[1].body.props, "molAtomSeqName"), "B");
}

// Attachment-point labels of a V2000 superatom written as V3000 (a
// coordinate beyond the V2000 range forces it): a label that is one word
// once its padding blanks are gone reads back as that word, whatever bytes it
// holds; one with white space or "(" inside cannot end a V3000 SAP field and
// is refused by the writer rather than written in a form that does not read.
TEST(MolWriteRoundTrip, AttachmentLabelsReadBackOrAreRefusedAsV3000) {
  struct Case {
    std::string label;    // the two label columns of the SAP line
    std::string back;     // what reads back, when the label can be written
    bool written;
  };
  const std::vector<Case> cases = {
      {"1 ", "1", true},           {" 2", "2", true},
      {"x)", "x)", true},          {"\xE9\xE9", "\xE9\xE9", true},
      {std::string("\x01\0", 2), std::string("\x01\0", 2), true},
      {"  ", "", true},            {"a\t", "", false},
      {"\tb", "", false},          {std::string("\0\t", 2), "", false},
      {"(x", "", false},           {"\r1", "", false},
  };
  for (const Case& c : cases) {
    const std::string block = v2000_block(
        {"    150000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
         atom_line("C", 1.5)},
        {bond_line(1, 2, 1)},
        {"M  STY  1   1 SUP", "M  SAL   1  1   2", "M  SBL   1  1   1",
         "M  SAP   1  1   2   1 " + c.label});
    auto molecule = ops::molecule_from_record_text(block, SdfParseOptions{});
    ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
    ASSERT_EQ(molecule->topology().substance_groups.at(0).attach_points.at(0).label, c.label);
    auto written = ops::molecule_to_mol_block(*molecule, MolBlockWriteParams{});
    if (!c.written) {
      ASSERT_FALSE(written.has_value()) << *written;
      EXPECT_EQ(written.error().variant_name(), "Detached") << written.error().message();
      EXPECT_NE(written.error().message().find("cannot be written as a V3000 SAP field"),
                std::string::npos)
          << written.error().message();
      continue;
    }
    ASSERT_TRUE(written.has_value()) << written.error().message();
    ASSERT_NE(written->find("V3000"), std::string::npos);
    auto back = ops::molecule_from_record_text(*written, SdfParseOptions{});
    ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << *written;
    const auto& points = back->topology().substance_groups.at(0).attach_points;
    ASSERT_EQ(points.size(), 1u) << *written;
    EXPECT_EQ(points[0].label, c.back) << *written;
    EXPECT_EQ(points[0].atom, model::AtomId(1));
    EXPECT_EQ(points[0].leaving_atom, model::AtomId(0));
  }
  // The kept input: a label of a NUL byte and a tab, in a block written as
  // V3000; the writer refuses it instead of writing a block that fails to read.
  std::ifstream in(tarvex::testing::test_data_path(
                       "fuzz/molfile_v2000/attachment_label_with_tab_refused_as_v3000.mol"),
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto kept = ops::molecule_from_record_text(bytes.str(), SdfParseOptions{});
  ASSERT_TRUE(kept.has_value()) << kept.error().message();
  auto refused = ops::molecule_to_mol_block(*kept, MolBlockWriteParams{});
  ASSERT_FALSE(refused.has_value()) << *refused;
  EXPECT_NE(refused.error().message().find("\"\\x00\\x09\" holds white space"), std::string::npos)
      << refused.error().message();
}

// Molblocks the fuzzer kept (tests/data/fuzz/molfile_v2000 and _v3000), with
// substance groups, classes and texts that broke the written form.
TEST(MolWriteRoundTrip, FuzzFindingsReadBackToTheSameBlock) {
  for (const auto& [folder, format] : {std::pair{"fuzz/molfile_v2000", SdfFormat::V2000},
                                       std::pair{"fuzz/molfile_v3000", SdfFormat::V3000}}) {
    const auto dir = tarvex::testing::test_data_path(folder);
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string failure = written_block_reads_back(bytes.str(), format);
      EXPECT_EQ(failure, "") << entry.path().filename();
    }
  }
}

// Where a text goes in a written record: a header line, a V2000 property
// line of atom 0, a data field's name or value, a text of substance group 0
// (a property of the group, which the writers take before its field), a
// data value or attachment-point label of that group, a V3000 field of atom
// 0 or bond 0, or the comment line of an XYZ text (written from the name).
enum class Slot : std::uint8_t {
  Header,
  AtomLine,
  FieldName,
  FieldValue,
  GroupText,
  GroupValue,
  AttachLabel,
  AtomField,
  BondField,
  XyzComment
};

// The block formats that write a slot's text.
enum class Formats : std::uint8_t { Both, V2000, V3000 };

struct SlotRow {
  std::string_view name;
  Slot slot;
  std::string_view key;  // the property ("" for the title and the slots without one)
  bool whole_line;       // the text fills its line from the start
  // The type code of the group that holds the text.
  std::string_view group = "";
  Formats formats = Formats::Both;
};

constexpr SlotRow kSlots[] = {
    {"title", Slot::Header, "", true},
    {"program line", Slot::Header, "_MolFileInfo", true},
    {"comment line", Slot::Header, "_MolFileComments", true},
    {"alias", Slot::AtomLine, "molFileAlias", true, "", Formats::V2000},
    {"value line", Slot::AtomLine, "molFileValue", false, "", Formats::V2000},
    {"PXA line", Slot::AtomLine, "_MolFile_PXA", false, "", Formats::V2000},
    {"field name", Slot::FieldName, "", false},
    {"field value", Slot::FieldValue, "", false},
    {"group type", Slot::GroupText, "TYPE", false, "DAT"},
    {"subtype", Slot::GroupText, "SUBTYPE", false, "COP"},
    {"connection", Slot::GroupText, "CONNECT", false, "SRU"},
    {"label", Slot::GroupText, "LABEL", false, "DAT"},
    {"multiplier", Slot::GroupText, "MULT", false, "MUL"},
    {"data field name", Slot::GroupText, "FIELDNAME", false, "DAT"},
    // A V3000 group has no field type.
    {"data field type", Slot::GroupText, "FIELDTYPE", false, "DAT", Formats::V2000},
    {"data field information", Slot::GroupText, "FIELDINFO", false, "DAT"},
    {"query type", Slot::GroupText, "QUERYTYPE", false, "DAT"},
    {"query operator", Slot::GroupText, "QUERYOP", false, "DAT"},
    {"data field display", Slot::GroupText, "FIELDDISP", false, "DAT"},
    {"class", Slot::GroupText, "CLASS", false, "DAT"},
    {"superatom class", Slot::GroupText, "CLASS", false, "SUP"},
    // V2000 holds only the expanded state, and only two bracket types,
    // refused otherwise by a check of its own.
    {"expansion state", Slot::GroupText, "ESTATE", false, "SUP", Formats::V3000},
    {"bracket type", Slot::GroupText, "BRKTYP", false, "SRU", Formats::V3000},
    {"data value", Slot::GroupValue, "", false, "DAT"},
    // A V3000 label has a check of its own (AttachmentLabelsReadBackOrAreRefusedAsV3000).
    {"attachment label", Slot::AttachLabel, "", false, "SUP", Formats::V2000},
    {"atom SEQNAME", Slot::AtomField, "molAtomSeqName", false, "", Formats::V3000},
    {"atom CLASS", Slot::AtomField, "molAtomClass", false, "", Formats::V3000},
    {"bond ATTACH", Slot::BondField, "_MolFileBondAttach", false, "", Formats::V3000},
    {"bond ENDPTS", Slot::BondField, "_MolFileBondEndPts", false, "", Formats::V3000},
    {"XYZ comment", Slot::XyzComment, "", true},
};

bool is_group_slot(Slot slot) {
  return slot == Slot::GroupText || slot == Slot::GroupValue || slot == Slot::AttachLabel;
}

// Substance group 0 of the row's type on atom 0, with the row's text in
// its place; a data group also has a field name and one value.
model::SubstanceGroup group_with_text(const SlotRow& row, const std::string& text) {
  model::SubstanceGroup group = new_substance_group(0, 1, row.group);
  group.atoms = {model::AtomId(0)};
  if (row.group == "DAT") {
    group.data = model::SGroupData{};
    group.data->field_name = "F";
    group.data->values = {"v"};
  }
  const auto stored = model::PropertyValue::string(model::PropertyText(text));
  if (row.slot == Slot::GroupText) {
    EXPECT_TRUE(group.props.insert(model::PropertyText(row.key), stored));
  }
  if (row.slot == Slot::GroupValue) group.data->values = {text};
  if (row.slot == Slot::AttachLabel) group.attach_points.push_back({model::AtomId(0), {}, text});
  return group;
}

// Ethanol with `text` in the row's place (and a field Z after the one
// tested).
ops::Molecule molecule_with_text(const SlotRow& row, const std::string& text) {
  const ops::Molecule ethanol = *from_smiles("CCO");
  model::TopologyBlock topology = ethanol.topology();
  model::MoleculeProperties properties = ethanol.properties();
  const auto stored = model::PropertyValue::string(model::PropertyText(text));
  if (row.slot == Slot::Header && row.key.empty()) properties.name = model::PropertyText(text);
  if (row.slot == Slot::Header && !row.key.empty()) {
    EXPECT_TRUE(properties.props.insert(model::PropertyText(row.key), stored));
  }
  if (row.slot == Slot::AtomLine || row.slot == Slot::AtomField) {
    EXPECT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText(row.key), stored));
  }
  if (row.slot == Slot::BondField) {
    EXPECT_TRUE(topology.bonds[0].properties.insert(model::PropertyText(row.key), stored));
  }
  // SEQNAME and ENDPTS are followed on their line by a further field.
  const auto plain = model::PropertyValue::string(model::PropertyText("c"));
  if (row.key == "molAtomSeqName") {
    EXPECT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText("molAtomClass"), plain));
  }
  if (row.key == "_MolFileBondEndPts") {
    EXPECT_TRUE(
        topology.bonds[0].properties.insert(model::PropertyText("_MolFileBondAttach"), plain));
  }
  model::CoordinateBlock coordinates = ethanol.coordinates();
  if (row.slot == Slot::XyzComment) {
    properties.name = model::PropertyText(text);
    model::Conformer3D conformer;
    conformer.coordinates = {{0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.0, 1.2, 0.0}};
    coordinates.conformers_3d.push_back(conformer);
  }
  if (is_group_slot(row.slot)) topology.substance_groups.push_back(group_with_text(row, text));
  if (row.slot == Slot::FieldName) properties.sdf_data_fields.emplace_back(text, "v");
  if (row.slot == Slot::FieldValue) properties.sdf_data_fields.emplace_back("F", text);
  properties.sdf_data_fields.emplace_back("Z", "z");
  return ops::molecule_from_parts(topology, coordinates, properties);
}

// A group's text as the writers take it: its property, else its field.
std::string group_text(const model::SubstanceGroup& group, std::string_view key) {
  if (const model::PropertyValue* value = group.props.get(key)) {
    return write_detail::property_text(*value);
  }
  const std::optional<std::string>* field = nullptr;
  if (key == "LABEL") field = &group.label;
  if (key == "SUBTYPE") field = &group.subtype;
  if (key == "CLASS") field = &group.class_name;
  if (key == "ESTATE") field = &group.expansion_state;
  if (field != nullptr) return field->value_or("");
  if (!group.data) return "";
  if (key == "FIELDNAME") return group.data->field_name;
  if (key == "FIELDTYPE") return group.data->field_type;
  if (key == "FIELDINFO") return group.data->field_info;
  if (key == "QUERYTYPE") return group.data->query_type;
  if (key == "QUERYOP") return group.data->query_op;
  if (key == "FIELDDISP") return group.data->field_display;
  return "";
}

// An attachment-point label without the blanks that fill its columns.
std::string_view label_text(std::string_view label) {
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

// What the molecule read back holds in the row's place, in the form
// `molecule_with_text` was given it: "<absent>" when nothing in a header,
// property line or data field, "" for an empty or absent text elsewhere.
// An SD record read back must hold the field Z alone beside the one tested.
std::string text_read_back(const SlotRow& row, const ops::Molecule& back, bool sd) {
  const model::MoleculeProperties& properties = back.properties();
  const auto& fields = properties.sdf_data_fields;
  const bool z_last = !fields.empty() && fields.back().first.view() == "Z" &&
                      fields.back().second.view() == "z";
  switch (row.slot) {
    case Slot::Header:
      if (!row.key.empty()) return text_prop(properties.props, row.key);
      return properties.name ? properties.name->str() : "<absent>";
    case Slot::AtomLine:
      return text_prop(back.topology().atoms[0].body.props, row.key);
    case Slot::FieldName:
    case Slot::FieldValue:
      if (fields.size() != 2 || !z_last) return "<fields broken>";
      return row.slot == Slot::FieldName ? fields[0].first.str() : fields[0].second.str();
    case Slot::XyzComment: {
      const std::string text = text_prop(properties.props, "_FileComments");
      return text == "<absent>" ? "" : text;
    }
    case Slot::AtomField:
    case Slot::BondField: {
      const model::PropertyStore& store = row.slot == Slot::AtomField
                                              ? back.topology().atoms[0].body.props
                                              : back.topology().bonds[0].properties;
      const std::string text = text_prop(store, row.key);
      return text == "<absent>" ? "" : text;
    }
    case Slot::GroupText:
    case Slot::GroupValue:
    case Slot::AttachLabel: {
      const auto& groups = back.topology().substance_groups;
      if (groups.size() != 1 || fields.size() != (sd ? 1u : 0u) || (sd && !z_last)) {
        return "<groups broken>";
      }
      const model::SubstanceGroup& group = groups[0];
      if (row.slot == Slot::GroupText) return group_text(group, row.key);
      if (row.slot == Slot::AttachLabel) {
        if (group.attach_points.size() != 1) return "<points broken>";
        return std::string(label_text(group.attach_points[0].label));
      }
      if (!group.data || group.data->values.size() != 1) return "<values broken>";
      return group.data->values[0];
    }
  }
  return "<absent>";
}

// The text `text_read_back` gives for `text` when it reads back.
std::string as_read_back(const SlotRow& row, const std::string& text) {
  // An empty alias is left out, and reads back as none.
  if (row.key == "molFileAlias" && text.empty()) return "<absent>";
  if (row.slot == Slot::AttachLabel) return std::string(label_text(text));
  return text;
}

// Whether `written` reads back as one record with the row's text.
::testing::AssertionResult reads_back(const SlotRow& row, const std::string& text,
                                      const std::string& written, bool sd) {
  // The records every SD reader cuts an SD text into; a MOL block is read
  // whole.
  const std::vector<std::string> records =
      sd ? sdf_record_texts(written) : std::vector<std::string>{written};
  if (records.size() != 1) return ::testing::AssertionFailure() << records.size() << " records";
  std::optional<ops::Molecule> back;
  if (row.slot == Slot::XyzComment) {
    auto read = ops::molecule_from_xyz_text(records[0]);
    if (!read) return ::testing::AssertionFailure() << "read: " << read.error().message();
    back = std::move(*read);
  } else {
    auto read = ops::molecule_from_record_text(records[0], SdfParseOptions{});
    if (!read) return ::testing::AssertionFailure() << "read: " << read.error().message();
    back = std::move(*read);
  }
  const std::string found = text_read_back(row, *back, sd);
  if (found != as_read_back(row, text)) {
    return ::testing::AssertionFailure() << "read back " << ::testing::PrintToString(found);
  }
  return ::testing::AssertionSuccess();
}

enum class Line : std::uint8_t { Kept, RefusedInSd, Refused };

struct TextCase {
  std::string text;
  Line line;        // in a header or V2000 property line
  bool name_kept;   // as a data field's name
  bool value_kept;  // as a data field's value
};

// Whether the case's text is written in the row's place, of an SD record
// or a MOL block: a line beginning with "$$$$" ends only an SD record.
bool kept_in(const TextCase& c, const SlotRow& row, bool sd) {
  if (row.slot == Slot::FieldName) return c.name_kept;
  if (row.slot == Slot::FieldValue) return c.value_kept;
  return c.line == Line::Kept || (c.line == Line::RefusedInSd && !(sd && row.whole_line));
}

// Every text a molblock or SD record takes from a value, in every place it
// goes, V2000 and V3000: the record written reads back as one record with
// that text, or the writer refuses it with `UnwritableText`; never another
// text, a lost field or group, or other records. A text that reads back is
// written: the header, atom and data field lines refuse only line feeds, a
// carriage return at a line's end (which reading drops), a line beginning
// with "$$$$" in an SD record, and in a data value the lines that end it
// (empty ones, white space after a carriage return); blanks, tabs, carriage
// returns inside, NUL and bytes beyond UTF-8 are kept. In the other places
// (substance groups, V3000 atom and bond fields) each rule follows its
// reader, and the test holds the writer to it by the reader itself: a text
// refused is one that the same block written without the check does not
// give back.
TEST(MolWriteRoundTrip, EveryValueLineReadsBackOrIsRefused) {
  using enum Line;
  const std::vector<TextCase> cases = {
      {"plain", Kept, true, true},
      {"", Kept, false, true},
      {" blanks around ", Kept, true, true},
      {"\ttabs\t", Kept, true, true},
      {" ", Kept, true, true},
      {"\v", Kept, true, true},
      {"a\rb", Kept, true, true},
      {std::string("nul\0byte", 8), Kept, true, true},
      {"caf\xE9", Kept, true, true},
      {"M  END", Kept, true, true},
      {">  <X>  ", Kept, true, true},
      {"<a>b<", Kept, true, true},
      {"$$$", Kept, true, true},
      {"x $$$$", Kept, true, true},
      {"$$$$", RefusedInSd, true, false},
      {"$$$$ x", RefusedInSd, true, false},
      {"a\r", Refused, true, false},
      {"\r", Refused, true, false},
      {"a\r\r", Refused, true, false},
      {"a\nb", Refused, false, true},
      {"a\n \nb", Refused, false, true},
      {"a\n\t\nb", Refused, false, true},
      {"a\n$$$", Refused, false, true},
      {"a\n>  <Y>\nb", Refused, false, true},
      {"a\n", Refused, false, false},
      {"\na", Refused, false, false},
      {"\n", Refused, false, false},
      {"a\n\nb", Refused, false, false},
      {"a\r\nb", Refused, false, false},
      {"a\n\r \nb", Refused, false, false},
      {"a\n$$$$", Refused, false, false},
      {"a\n$$$$ x\nb", Refused, false, false},
  };
  // More texts for the other places, where the reader decides alone: codes
  // that reading accepts, white space at the end, bytes inside a character,
  // texts as long as a column or longer, the line breaks of a data value,
  // and the signs that split a V3000 atom field.
  const std::vector<std::string> more = {
      "DAT", "SUP", "GEN", "ALT", "HH", "AA", "E", "BRACKET", "1", "R1", "a ", " a", "ab\t",
      "\x80" "a", "a\x80", "\xC3\xA9", std::string(2, 'x'), std::string(3, 'x'),
      std::string(15, 'q'), std::string(16, 'q'), std::string(20, 'i'), std::string(21, 'i'),
      std::string(30, 'n'), std::string(31, 'n'), std::string(69, 'l'), std::string(70, 'l'),
      std::string(68, 'a') + "\rb", std::string(69, 'a') + "\x80" "b", std::string(200, 'd'),
      std::string(201, 'd'), "x-", "a=b", "a\"b", "a\"\"b", "a(b", "a(b c)", "(1 2)", "a)b",
      "'a",
  };
  std::vector<std::pair<std::string, const TextCase*>> texts;
  for (const TextCase& c : cases) texts.emplace_back(c.text, &c);
  for (const std::string& text : more) texts.emplace_back(text, nullptr);
  // Each slot beyond the first ones both keeps and refuses some text.
  std::map<std::string_view, std::pair<int, int>> outcomes;
  for (const auto& [text, listed] : texts) {
    for (const SlotRow& row : kSlots) {
      const ops::Molecule molecule = molecule_with_text(row, text);
      if (row.slot == Slot::XyzComment) {
        SCOPED_TRACE(::testing::Message() << row.name << " " << ::testing::PrintToString(text));
        auto written = ops::molecule_to_xyz(molecule, XyzWriteParams{});
        if (!written) {
          ++outcomes[row.name].second;
          // The XYZ entry refuses a text beyond UTF-8 on its own.
          if (written.error().message().starts_with("XYZ output is not UTF-8")) {
            EXPECT_FALSE(is_utf8(text));
            continue;
          }
          EXPECT_TRUE(written.error().message().starts_with(
              "XYZ write: XYZ comment line cannot be written: "))
              << written.error().message();
          // The same text with that comment line does not give it back.
          auto nameless = ops::molecule_to_xyz(molecule_with_text(row, ""), XyzWriteParams{});
          ASSERT_TRUE(nameless.has_value());
          EXPECT_FALSE(reads_back(row, text, nameless->insert(2, text), false));
          continue;
        }
        ++outcomes[row.name].first;
        EXPECT_TRUE(reads_back(row, text, *written, false)) << *written;
        continue;
      }
      for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
        if (row.formats == (format == SdfFormat::V2000 ? Formats::V3000 : Formats::V2000)) continue;
        for (const bool sd : {false, true}) {
          const bool field = row.slot == Slot::FieldName || row.slot == Slot::FieldValue;
          if (!sd && field) continue;
          SCOPED_TRACE(::testing::Message()
                       << row.name << " " << ::testing::PrintToString(text)
                       << (format == SdfFormat::V2000 ? " V2000" : " V3000")
                       << (sd ? " SD" : " MOL"));
          MolBlockWriteParams params;
          params.format = format;
          // The program line holds a value only in a block without coordinates.
          params.include_coordinates = false;
          auto written = sd ? ops::molecule_to_sdf_record(molecule, params)
                            : ops::molecule_to_mol_block(molecule, params);
          const bool ours = row.slot <= Slot::FieldValue && listed != nullptr;
          if (!written) {
            ++outcomes[row.name].second;
            // A V2000 data value beyond 200 bytes has a refusal of its own.
            if (written.error().message().ends_with("is longer than 200 bytes")) {
              EXPECT_TRUE(row.slot == Slot::GroupValue && format == SdfFormat::V2000);
              EXPECT_GT(text.size(), 200u);
              continue;
            }
            EXPECT_EQ(written.error().variant_name(), "UnwritableText")
                << written.error().message();
            if (ours) {
              EXPECT_FALSE(kept_in(*listed, row, sd)) << written.error().message();
            }
            if (field) continue;
            // The block the check refused does not give the text back.
            auto unchecked = ops::molecule_to_unchecked_mol_block(molecule, params);
            ASSERT_TRUE(unchecked.has_value()) << unchecked.error().message();
            const std::string record = sd ? *unchecked + ">  <Z>  \nz\n\n$$$$\n" : *unchecked;
            EXPECT_FALSE(reads_back(row, text, record, sd))
                << written.error().message() << "\n" << record;
            continue;
          }
          ++outcomes[row.name].first;
          if (ours) {
            EXPECT_TRUE(kept_in(*listed, row, sd)) << *written;
          }
          EXPECT_TRUE(reads_back(row, text, *written, sd)) << *written;
        }
      }
    }
  }
  for (const SlotRow& row : kSlots) {
    EXPECT_GT(outcomes[row.name].first, 0) << row.name;
    EXPECT_GT(outcomes[row.name].second, 0) << row.name;
  }
}

// Several groups of one block keep their connections: the reader takes a
// connection for two columns, so the blank that fills the third of a
// V2000 entry would shift every later one of its line.
TEST(MolWriteRoundTrip, EveryGroupKeepsItsConnection) {
  const ops::Molecule ethanol = *from_smiles("CCO");
  model::TopologyBlock topology = ethanol.topology();
  const std::vector<std::string> connections = {"HH", "HT", "EU"};
  for (std::size_t g = 0; g < connections.size(); ++g) {
    model::SubstanceGroup group = new_substance_group(g, static_cast<std::uint32_t>(g + 1), "SRU");
    group.atoms = {model::AtomId(g)};
    ASSERT_TRUE(group.props.insert(model::PropertyText("CONNECT"),
                                   model::PropertyValue::string(connections[g])));
    topology.substance_groups.push_back(std::move(group));
  }
  const ops::Molecule molecule =
      ops::molecule_from_parts(topology, ethanol.coordinates(), ethanol.properties());
  for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
    MolBlockWriteParams params;
    params.format = format;
    auto written = ops::molecule_to_mol_block(molecule, params);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    auto back = ops::molecule_from_record_text(*written, SdfParseOptions{});
    ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << *written;
    std::vector<std::string> read;
    for (const auto& group : back->topology().substance_groups) {
      read.push_back(text_prop(group.props, "CONNECT"));
    }
    EXPECT_EQ(read, connections) << *written;
  }
}

// The data groups a V3000 block adds for zero-order bonds hold one entry
// per atom in one value, which a chain of 110 atoms makes longer than the
// 200 bytes a value of the molecule's own may hold: the writer checks
// only the texts it takes from the molecule.
TEST(MolWriteRoundTrip, ZeroOrderGroupsOfAnyLengthAreWritten) {
  std::vector<std::string> atoms, bonds, zero_orders;
  for (int a = 0; a < 110; ++a) atoms.push_back(atom_line(a % 2 == 0 ? "Fe" : "Cl", 1.5 * a));
  for (int b = 1; b < 110; ++b) {
    bonds.push_back(bond_line(b, b + 1, 1));
    zero_orders.push_back("M  ZBO  1 " + std::string(b < 10 ? "  " : b < 100 ? " " : "") +
                          std::to_string(b) + "   0");
  }
  auto molecule = ops::molecule_from_record_text(v2000_block(atoms, bonds, zero_orders),
                                                 SdfParseOptions{});
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  MolBlockWriteParams params;
  params.format = SdfFormat::V3000;
  auto written = ops::molecule_to_mol_block(*molecule, params);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_NE(written->find("FIELDNAME=HYD"), std::string::npos);
  auto back = ops::molecule_from_record_text(*written, SdfParseOptions{});
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(canonical_smiles(*back), canonical_smiles(*molecule));
}

// The whole drug set (slow: every molecule gets a 2D layout).
TEST(MolWriteRoundTrip, DISABLED_WholeDrugSet) { check_drug_round_trips(1); }

}  // namespace
}  // namespace tarvex::molfile::testing
