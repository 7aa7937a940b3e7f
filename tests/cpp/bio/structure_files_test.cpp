/*
 * Checks how structures are read from files and from text: which reader is chosen, and which error
 * variant and message a bad input gives. With an unknown format, files are told apart by their
 * suffix and text by its first meaningful characters. The file tests write their inputs into a
 * folder that the fixture creates and removes around each test, while the text tests pass strings
 * directly. Results hold either a structure or a typed error, so the tests establish which one is
 * there before they look inside.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

using errors::BioReadError;

// A folder of its own under the temporary directory, removed afterwards.
class StructureFilesTest : public ::testing::Test {
 protected:
  // The test's name is part of the path, so tests of this fixture do not share files.
  void SetUp() override {
    folder_ = tarvex::testing::private_temp_path(
        std::string("structure_files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // This runs after a failed ASSERT too, because that only returns from the test body.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& name, std::string_view text) {
    const auto path = folder_ / name;
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // whole text is on disk before the path is handed to a reader. Binary mode keeps the bytes
    // exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::filesystem::path folder_;
};

// A file that cannot be opened gives an empty string and no error, which is why callers check for
// emptiness first.
std::string structure_text_of(const std::string& name) {
  std::ifstream in(testing::data_file("structures/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string_view variant_of(const BioReadError& error) { return error.variant_name(); }

TEST_F(StructureFilesTest, SuffixesChooseTheReader) {
  const std::string cif = structure_text_of("1A8O.cif");
  const std::string pdb = structure_text_of("1A8O.pdb");
  ASSERT_FALSE(cif.empty());
  ASSERT_FALSE(pdb.empty());
  // The case of the suffix must not matter, and both spellings lead to the same reader.
  for (const std::string name : {"model.CIF", "model.mmCIF"}) {
    const auto read = read_structure_file(write(name, cif), BioCoordinateFormat::Unknown);
    ASSERT_TRUE(read.has_value()) << name << ": " << read.error().message();
    EXPECT_EQ(read->num_atoms(), 644u);
    EXPECT_EQ(read->input_format(), BioCoordinateFormat::Mmcif);
  }
  for (const std::string name : {"model.PDB", "pdb1a8o.ent"}) {
    const auto read = read_structure_file(write(name, pdb), BioCoordinateFormat::Unknown);
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(read->input_format(), BioCoordinateFormat::Pdb);
  }
  // Category and item are joined into one tag, so "entry" and "id" are found as _entry.id. A block
  // without atoms is still accepted.
  const auto json = read_structure_file(write("model.JSON", R"({"data_x": {"entry": {"id": ["X"]}}})"),
                                        BioCoordinateFormat::Unknown);
  ASSERT_TRUE(json.has_value()) << json.error().message();
  EXPECT_EQ(json->source_state().info.at("_entry.id"), "X");

  // The file does not exist, yet the error is about the format and not Io, so the suffix is judged
  // before the file is opened.
  const auto unknown = read_structure_file((folder_ / "absent.txt").string(), BioCoordinateFormat::Unknown);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(variant_of(unknown.error()), "UnknownFileFormat");
  EXPECT_EQ(unknown.error().message(), "Unknown format of " + (folder_ / "absent.txt").string() + ".");
  // Only the last suffix counts. The content is plain mmCIF, but .gz is not a known format.
  const auto gz = read_structure_file(write("model.cif.gz", cif), BioCoordinateFormat::Unknown);
  EXPECT_EQ(variant_of(gz.error()), "UnknownFileFormat");
}

// A file whose size the system does not know (here a pipe) is read to its
// end all the same, as a regular file is read in one block of its size.
TEST_F(StructureFilesTest, FilesWithoutASizeAreReadWhole) {
  const std::string pdb = structure_text_of("1A8O.pdb");
  ASSERT_FALSE(pdb.empty());
  const auto expected = read_structure_text(pdb, "<string>", BioCoordinateFormat::Pdb);
  ASSERT_TRUE(expected.has_value());
  tarvex::testing::HeldFifo pipe(folder_ / "pipe.pdb");
  ASSERT_TRUE(pipe.ready());
  // A pipe holds only a limited number of bytes, so writing the text on this thread before reading
  // could block forever. A second thread feeds the pipe while the reader empties it.
  std::thread writer([&] {
    for (std::string_view left = pdb; !left.empty();) {
      // A write may take fewer bytes than offered, so the loop goes on with whatever is left.
      const ssize_t wrote = ::write(pipe.write_end(), left.data(), left.size());
      if (wrote <= 0) break;
      left.remove_prefix(static_cast<std::size_t>(wrote));
    }
    // The reader sees the end of the data only once the write end is closed.
    pipe.close_write_end();
  });
  const auto piped = read_structure_file(pipe.path().string(), BioCoordinateFormat::Unknown);
  // What a reader that stopped early left is drained, so that the writer ends.
  ::fcntl(pipe.read_end(), F_SETFL, 0);
  // Clearing the flags above makes reads block, so this loop lasts until the writer closes its
  // end. A writer stuck on a full pipe would otherwise keep join from returning.
  for (char sink[4096]; ::read(pipe.read_end(), sink, sizeof sink) > 0;) {
  }
  // The join comes before the next ASSERT, as leaving the test with a joinable thread would
  // terminate the program.
  writer.join();
  ASSERT_TRUE(piped.has_value()) << piped.error().message();
  EXPECT_EQ(piped->num_atoms(), expected->num_atoms());
  EXPECT_EQ(piped->into_parts().coordinates.positions, expected->into_parts().coordinates.positions);
  // The same text from a regular file must give the same atoms, which ties both ways of reading to
  // the result from memory.
  const auto regular = read_structure_file(write("regular.pdb", pdb), BioCoordinateFormat::Unknown);
  ASSERT_TRUE(regular.has_value());
  EXPECT_EQ(regular->into_parts().atoms, expected->into_parts().atoms);
}

// The variant tells which stage failed: opening the file, decoding its text, parsing its syntax,
// or interpreting its content.
TEST_F(StructureFilesTest, FileFaultsNameTheirReader) {
  const std::string absent = (folder_ / "absent.cif").string();
  const auto missing = read_structure_file(absent, BioCoordinateFormat::Unknown);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(variant_of(missing.error()), "Io");
  EXPECT_EQ(missing.error().message(), absent + ": No such file or directory");
  // The byte 0xff cannot occur in UTF-8, so the text is refused before any record is interpreted.
  const auto binary = read_structure_file(write("bad.pdb", "ATOM \xff\n"), BioCoordinateFormat::Unknown);
  ASSERT_FALSE(binary.has_value());
  EXPECT_EQ(variant_of(binary.error()), "Utf8");
  const std::string not_cif = write("bad.cif", "data_x\n_a 'open\n");
  const auto syntax = read_structure_file(not_cif, BioCoordinateFormat::Unknown);
  ASSERT_FALSE(syntax.has_value());
  EXPECT_EQ(variant_of(syntax.error()), "Cif");
  // The quote is opened on the second line, and the message leads with the path and that line.
  EXPECT_TRUE(syntax.error().message().starts_with(not_cif + ":2:")) << syntax.error().message();
  // An empty file is a syntax error and not a structure without atoms.
  const auto empty = read_structure_file(write("empty.cif", ""), BioCoordinateFormat::Unknown);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(variant_of(empty.error()), "Cif");
  // The atom sites are in the second block only. That is reported as an error and not read as an
  // empty structure from the first.
  const auto later = read_structure_file(
      write("two.cif", "data_a\n_x.y 1\ndata_b\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1 C\n"),
      BioCoordinateFormat::Mmcif);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(variant_of(later.error()), "Mmcif");
  EXPECT_TRUE(later.error().message().starts_with("mmCIF coordinate block selection failed: "));
  // The block has component atoms but also atom sites, and the latter rule it out as a component.
  const auto not_component =
      read_structure_file(write("c.cif", "data_a\n_chem_comp_atom.atom_id C\n_atom_site.id 1\n"), BioCoordinateFormat::ChemComp);
  ASSERT_FALSE(not_component.has_value());
  EXPECT_EQ(variant_of(not_component.error()), "ChemComp");
  EXPECT_EQ(not_component.error().message(), "Not a chem_comp format.");
  // This is valid JSON, so the failure comes from the shape: the value of a data block must be an
  // object.
  const auto json = read_structure_file(write("bad.json", "{\"data_x\": 1}"), BioCoordinateFormat::Unknown);
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(variant_of(json.error()), "Mmjson");
  EXPECT_NE(json.error().message().find("block 0 is not an object"), std::string::npos);
  // A format given by the caller is not replaced by the one the suffix suggests, so an unsupported
  // code fails even for a .cif file.
  const auto code = read_structure_file(write("x.cif", "data_x\n"), static_cast<BioCoordinateFormat>(9));
  EXPECT_EQ(variant_of(code.error()), "WrongFormat");
}

TEST(StructureText, ContentChoosesTheReader) {
  // The loop describes a single water atom, which lets the test count atoms in each text that
  // contains HOH.
  const std::string sites =
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.label_alt_id\nATOM 1 O O HOH A . 1 2 3 .\n";
  const std::string pdb = "ATOM      1  O   HOH A   1       1.000   2.000   3.000  1.00 20.00           O\n";
  struct Case {
    std::string text;
    BioCoordinateFormat format;
    std::string_view outcome;  // the input format read, or the error's variant
  };
  // Blank lines, comments and indentation before the first word are skipped, and data_ matches in
  // any case. An opening brace means mmJSON, and other content goes to the PDB reader, so a loop_
  // without a data block counts as Pdb. Text that ends right after data_, or holds only a comment,
  // is refused as WrongFormat.
  const Case cases[] = {
      {"\n# a comment line\n  DATA_x\n" + sites, BioCoordinateFormat::Detect, "Mmcif"},
      {"data_x\n" + sites, BioCoordinateFormat::Unknown, "Mmcif"},
      {" {\"data_x\": {\"c\": {\"a\": [1]}}}", BioCoordinateFormat::Detect, "Mmcif"},
      {pdb, BioCoordinateFormat::Detect, "Pdb"},
      {"loop_\n_x.y\n1\n2\n", BioCoordinateFormat::Detect, "Pdb"},
      {"  \n#\n  data_", BioCoordinateFormat::Detect, "WrongFormat"},
      {"# a long comment but nothing after it", BioCoordinateFormat::Unknown, "WrongFormat"},
      {"data_x\n" + sites, BioCoordinateFormat::ChemComp, "WrongFormat"},
      {"data_x\n_a 'open\n", BioCoordinateFormat::Mmcif, "Cif"},
      {"{\"data_x\" 1}", BioCoordinateFormat::Mmjson, "Mmjson"},
      {"data_x\nloop_\n_cell.length_a\n1\n2\n", BioCoordinateFormat::Detect, "Mmcif"},
  };
  for (const Case& c : cases) {
    const auto read = read_structure_text(c.text, "<string>", c.format);
    // Text read as mmJSON also reports Mmcif as its input format, so the cases expect that name
    // for both.
    const std::string outcome =
        read ? (read->input_format() == BioCoordinateFormat::Pdb ? "Pdb" : "Mmcif")
             : std::string(variant_of(read.error()));
    EXPECT_EQ(outcome, c.outcome) << c.text;
    if (read && c.text.find("HOH") != std::string::npos) EXPECT_EQ(read->num_atoms(), 1u) << c.text;
  }
  // The message repeats the name passed in and the format asked for, here Unknown, and not a
  // detected one.
  const auto short_text = read_structure_text("data_", "s.cif", BioCoordinateFormat::Unknown);
  EXPECT_EQ(short_text.error().message(), "wrong format of coordinate file s.cif: Unknown");
  // With the format given, no detection takes place, and a file holding only END is a valid
  // structure.
  const auto as_pdb = read_structure_text("END\n", "s.pdb", BioCoordinateFormat::Pdb);
  EXPECT_TRUE(as_pdb.has_value());
  // Component atoms read as Mmcif are recognised by their content, and the result reports ChemComp
  // instead of the format asked for.
  const auto component = read_structure_text(
      "data_X\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n_chem_comp_atom.x\n_chem_comp_atom.y\n"
      "_chem_comp_atom.z\nC1 C 0 0 0\n",
      "<string>", BioCoordinateFormat::Mmcif);
  ASSERT_TRUE(component.has_value());
  EXPECT_EQ(component->input_format(), BioCoordinateFormat::ChemComp);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// Damaged files give typed errors, never a crash or a partial structure:
// the entry cut short at many places as mmCIF and as mmJSON, a loop of a
// million columns with a value missing, and quotes left open.
TEST(StructureText, DamagedEntriesFailTyped) {
  const std::string cif = structure_text_of("1A8O.cif");
  std::ifstream json_in(testing::test_data_path("bio/1A8O.json"), std::ios::binary);
  const std::string json(std::istreambuf_iterator<char>(json_in), {});
  ASSERT_FALSE(cif.empty());
  ASSERT_FALSE(json.empty());
  std::size_t cif_refused = 0, json_refused = 0;
  // Some cuts fall where the text is still complete CIF, for example between two rows of a loop,
  // so a cut may succeed. What is read must then pass validation.
  for (std::size_t cut = 0; cut < cif.size(); cut += 211) {
    const auto read = read_structure_text(std::string_view(cif).substr(0, cut), "cut.cif", BioCoordinateFormat::Mmcif);
    if (!read) {
      ++cif_refused;
      EXPECT_FALSE(read.error().message().empty());
    } else {
      EXPECT_TRUE(read->validate().has_value());
    }
  }
  for (std::size_t cut = 0; cut < json.size(); cut += 199) {
    const auto read = read_structure_text(std::string_view(json).substr(0, cut), "cut.json", BioCoordinateFormat::Mmjson);
    ASSERT_FALSE(read.has_value()) << cut;  // a cut JSON text never closes its root
    EXPECT_EQ(variant_of(read.error()), "Mmjson") << cut;
    ++json_refused;
  }
  // These counts show that the loops really exercised refusals. With a step of 199, more than 400
  // of them need a JSON text above 79600 bytes, so a nearly empty data file would fail here.
  EXPECT_GT(cif_refused, 0u);
  EXPECT_GT(json_refused, 400u);

  std::string wide = "data_w\nloop_\n";
  for (int c = 0; c < 1000000; ++c) wide += "_w.c" + std::to_string(c) + "\n";
  // One value fewer than there are columns, so the only row is incomplete.
  for (int c = 0; c < 999999; ++c) wide += "1 ";
  const auto columns = read_structure_text(wide, "wide.cif", BioCoordinateFormat::Mmcif);
  ASSERT_FALSE(columns.has_value());
  EXPECT_EQ(variant_of(columns.error()), "Cif");
  EXPECT_NE(columns.error().message().find("wide.cif:2:0: Wrong number of values in loop _w.c*"), std::string::npos)
      << columns.error().message();
  // The text ends in a space, so this adds the one missing value and completes the row. Reading
  // then succeeds with no atoms, because the loop holds no atom sites.
  wide += "1\n";
  const auto full = read_structure_text(wide, "wide.cif", BioCoordinateFormat::Mmcif);
  ASSERT_TRUE(full.has_value()) << full.error().message();
  EXPECT_EQ(full->num_atoms(), 0u);

  // Besides unclosed quotes and text fields, the list has repeated names. CIF tags ignore case, so
  // _a.b and _A.B clash, and a repeated key in a JSON object is refused instead of one value
  // replacing the other.
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"data_x\n_a.b 'open\n", "Cif"},
      {"data_x\n_a.b\n;never closed\n", "Cif"},
      {"data_x\n_a.b 1\n_A.B 2\n", "Cif"},
      {"{\"data_x\": {\"a\": {\"b\": [\"open]}}}", "Mmjson"},
      {"{\"data_x\": {\"a\": {\"b\": [1], \"b\": [2, 3]}}}", "Mmjson"},
  };
  for (const auto& [text, variant] : texts) {
    // Detection has to pick the right reader even for damaged text, since the variant expected is
    // that reader's own.
    const auto read = read_structure_text(text, "t", BioCoordinateFormat::Detect);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(variant_of(read.error()), variant) << text;
  }
}

}  // namespace
}  // namespace tarvex::bio
