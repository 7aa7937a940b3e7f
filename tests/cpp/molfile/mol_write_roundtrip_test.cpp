// The molblock writer against the reader: molecules written as V2000 and
// V3000 blocks and SD records read back to the same canonical SMILES.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "molfile/mol_write.hpp"
#include "molfile/sdf.hpp"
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
// line of atom 0, or a data field's name or value.
enum class Slot : std::uint8_t { Header, AtomLine, FieldName, FieldValue };

struct SlotRow {
  std::string_view name;
  Slot slot;
  std::string_view key;  // the molecule or atom property ("" for the title)
  bool whole_line;       // the text fills its line from the start
};

constexpr SlotRow kSlots[] = {
    {"title", Slot::Header, "", true},
    {"program line", Slot::Header, "_MolFileInfo", true},
    {"comment line", Slot::Header, "_MolFileComments", true},
    {"alias", Slot::AtomLine, "molFileAlias", true},
    {"value line", Slot::AtomLine, "molFileValue", false},
    {"PXA line", Slot::AtomLine, "_MolFile_PXA", false},
    {"field name", Slot::FieldName, "", false},
    {"field value", Slot::FieldValue, "", false},
};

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
  if (row.slot == Slot::AtomLine) {
    EXPECT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText(row.key), stored));
  }
  if (row.slot == Slot::FieldName) properties.sdf_data_fields.emplace_back(text, "v");
  if (row.slot == Slot::FieldValue) properties.sdf_data_fields.emplace_back("F", text);
  properties.sdf_data_fields.emplace_back("Z", "z");
  return ops::molecule_from_parts(topology, ethanol.coordinates(), properties);
}

// What the molecule read back holds in the row's place, in the form
// `molecule_with_text` was given it ("<absent>" when nothing).
std::string text_read_back(const SlotRow& row, const ops::Molecule& back) {
  const model::MoleculeProperties& properties = back.properties();
  switch (row.slot) {
    case Slot::Header:
      if (!row.key.empty()) return text_prop(properties.props, row.key);
      return properties.name ? properties.name->str() : "<absent>";
    case Slot::AtomLine:
      return text_prop(back.topology().atoms[0].body.props, row.key);
    case Slot::FieldName:
    case Slot::FieldValue: {
      const auto& fields = properties.sdf_data_fields;
      if (fields.size() != 2 || fields[1].first.view() != "Z" || fields[1].second.view() != "z") {
        return "<fields broken>";
      }
      return row.slot == Slot::FieldName ? fields[0].first.str() : fields[0].second.str();
    }
  }
  return "<absent>";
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
// text, a lost field or other records. A text that reads back is written:
// only line feeds, a carriage return at a line's end (which reading drops),
// a line beginning with "$$$$" in an SD record, and in a data value the lines
// that end it (empty ones, white space after a carriage return) are refused;
// blanks, tabs, carriage returns inside, NUL and bytes beyond UTF-8 are kept.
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
  for (const TextCase& c : cases) {
    for (const SlotRow& row : kSlots) {
      const ops::Molecule molecule = molecule_with_text(row, c.text);
      for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
        // V3000 blocks write no alias, value or PXA lines.
        if (format == SdfFormat::V3000 && row.slot == Slot::AtomLine) continue;
        for (const bool sd : {false, true}) {
          const bool field = row.slot == Slot::FieldName || row.slot == Slot::FieldValue;
          if (!sd && field) continue;
          SCOPED_TRACE(::testing::Message()
                       << row.name << " " << ::testing::PrintToString(c.text)
                       << (format == SdfFormat::V2000 ? " V2000" : " V3000")
                       << (sd ? " SD" : " MOL"));
          MolBlockWriteParams params;
          params.format = format;
          // The program line holds a value only in a block without coordinates.
          params.include_coordinates = false;
          auto written = sd ? ops::molecule_to_sdf_record(molecule, params)
                            : ops::molecule_to_mol_block(molecule, params);
          if (!written) {
            EXPECT_FALSE(kept_in(c, row, sd)) << written.error().message();
            EXPECT_EQ(written.error().variant_name(), "UnwritableText")
                << written.error().message();
            continue;
          }
          EXPECT_TRUE(kept_in(c, row, sd)) << *written;
          // The records every SD reader cuts an SD text into; a MOL block is
          // read whole.
          const std::vector<std::string> records =
              sd ? sdf_record_texts(*written) : std::vector<std::string>{*written};
          ASSERT_EQ(records.size(), 1u) << *written;
          auto back = ops::molecule_from_record_text(records[0], SdfParseOptions{});
          ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << *written;
          // An empty alias is left out, and reads back as none.
          const bool dropped = row.key == "molFileAlias" && c.text.empty();
          EXPECT_EQ(text_read_back(row, *back), dropped ? "<absent>" : c.text) << *written;
        }
      }
    }
  }
}

// The whole drug set (slow: every molecule gets a 2D layout).
TEST(MolWriteRoundTrip, DISABLED_WholeDrugSet) { check_drug_round_trips(1); }

}  // namespace
}  // namespace tarvex::molfile::testing
