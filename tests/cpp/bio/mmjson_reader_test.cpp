/*
 * Reads mmJSON text and compares what comes out with exact expectations. The large entry is read
 * twice, from mmCIF and from mmJSON, and the two structures are compared part by part. Small
 * inputs go through read_mmjson_document and are flattened to one string, so a case is just JSON
 * next to its expected items. Faulty inputs must fail with an exact message, and the deep or
 * repetitive ones must fail without exhausting stack or memory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// A file that cannot be opened gives an empty string, not an error, so the caller asserts that the
// text is not empty. Binary mode keeps the bytes as stored.
std::string mmjson_fixture_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A document's items as "tag=value" lines (loops: "loop tag,tag: v v v v").
std::string mmjson_items_text(const CifDocument& document) {
  std::string out;
  for (const CifBlock& block : document.blocks) {
    out += "block " + block.name + "\n";
    for (const CifItem& item : block.items) {
      if (const auto* pair = std::get_if<CifPair>(&item.value)) {
        // The text is taken as stored, quotes included, which lets the expectations tell a quoted
        // '?' from a bare ?.
        out += pair->tag + "=" + std::string(pair->value->text(block.source)) + "\n";
      } else if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
        out += "loop";
        for (const std::string& tag : loop->tags) out += " " + tag;
        out += ":";
        // Loop values lie row by row: columns a = 1, 2 and b = x, y come out as "1 x 2 y".
        for (std::size_t i = 0; i < loop->values.size(); ++i) out += " " + std::string(loop->text(i));
        out += "\n";
      }
    }
  }
  return out;
}

// The entry's mmJSON rendering (tests/data/bio/make_mmjson.py wrote it from
// the mmCIF file) reads to the structure the mmCIF text gives.
TEST(MmjsonRead, EntryReadsAsItsMmcifFile) {
  const std::string cif = mmjson_fixture_text(testing::data_file("structures/1A8O.cif"));
  const std::string json = mmjson_fixture_text(testing::test_data_path("bio/1A8O.json"));
  ASSERT_FALSE(cif.empty());
  ASSERT_FALSE(json.empty());
  const auto from_cif = read_mmcif_text(cif);
  ASSERT_TRUE(from_cif.has_value()) << from_cif.error().message();
  const auto from_json = read_structure_text(json, "1A8O.json", BioCoordinateFormat::Detect);
  ASSERT_TRUE(from_json.has_value()) << from_json.error().message();
  const BioStructureParts a = from_cif->into_parts();
  const BioStructureParts b = from_json->into_parts();
  // The fixed count stops two equally empty structures from passing the comparisons below.
  ASSERT_EQ(a.atoms.size(), 644u);
  EXPECT_EQ(a.models, b.models);
  EXPECT_EQ(a.chains, b.chains);
  EXPECT_EQ(a.residues, b.residues);
  EXPECT_EQ(a.atoms, b.atoms);
  EXPECT_EQ(a.coordinates.positions, b.coordinates.positions);
  EXPECT_EQ(a.entities, b.entities);
  EXPECT_EQ(a.connections, b.connections);
  EXPECT_EQ(a.helices, b.helices);
  EXPECT_EQ(a.sheets, b.sheets);
  EXPECT_EQ(a.mod_residues, b.mod_residues);
  EXPECT_EQ(a.metadata.authors, b.metadata.authors);
  EXPECT_EQ(a.source_state.info, b.source_state.info);
  EXPECT_EQ(a.source_state.name, b.source_state.name);
  // Both crystals are dereferenced next, so a missing one has to end the test here.
  ASSERT_TRUE(a.crystal && b.crystal);
  EXPECT_EQ(a.crystal->cell, b.crystal->cell);
}

TEST(MmjsonRead, CategoriesBecomePairsAndLoops) {
  // One row gives pairs, more rows give a loop, and a category with no rows leaves nothing. null
  // becomes ? while the string "?" is quoted, and 1.0e+05 keeps its spelling. An array cell
  // repeats its first element: three elements starting with 3.5 give '3.5 3.5 3.5'.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({})", ""},
      {R"({"data_x": {}})", "block x\n"},
      {R"({"data_": {}})", "block \n"},
      {R"({"data_x": {"cat": {"a": [1, 2], "b": ["x", "y"]}}})", "block x\nloop _cat.a _cat.b: 1 x 2 y\n"},
      {R"({"data_x": {"c": {"n": [null], "t": [true], "f": [false]}}})", "block x\n_c.n=?\n_c.t=YES\n_c.f=NO\n"},
      {R"({"data_x": {"c": {"a": [], "b": []}, "d": {"e": [1.0e+05]}}})", "block x\n_d.e=1.0e+05\n"},
      {R"({"data_x": {"c": {"q": ["?"], "s": ["two words"], "e": [""]}}})",
       "block x\n_c.q='?'\n_c.s='two words'\n_c.e=''\n"},
      {R"({"data_x": {"c": {"a": [[3.5, "s", null]], "b": [[]], "u": ["\u00e9"]}}})",
       "block x\n_c.a='3.5 3.5 3.5'\n_c.b=''\n_c.u='\xc3\xa9'\n"},
      {R"({"data_a": {"k": {"v": [1]}}, "data_b": {"k": {"v": [2]}}})", "block a\n_k.v=1\nblock b\n_k.v=2\n"},
  };
  for (const auto& [json, expected] : cases) {
    const auto document = read_mmjson_document(json, "t.json");
    ASSERT_TRUE(document.has_value()) << json << ": " << document.error().message();
    EXPECT_EQ(mmjson_items_text(*document), expected) << json;
    EXPECT_EQ(document->source_name, "t.json");
  }
}

TEST(MmjsonRead, FaultsAreTypedAndLocated) {
  // A million unclosed brackets must end in an ordinary parse error; a parser that recursed per
  // bracket could run out of stack.
  std::string deep_open(1000000, '[');
  // Here the brackets balance, so parsing succeeds and the fault has to come from converting the
  // cell.
  std::string deep_cell = R"({"data_x": {"c": {"a": [)" + std::string(100000, '[') + std::string(100000, ']') + "]}}}";
  // Keys, blocks, categories and columns count from 0, lines from 1. Byte 25 is the zero-based
  // offset of the backslash that begins the lone surrogate, which has no UTF-8 form.
  const std::pair<std::string, std::string_view> cases[] = {
      {"[]", "t.json: not mmJSON - the root is not of type object"},
      {R"({"DATA_x": {}})", "t.json: top-level key 0 should start with data_"},
      {R"({"data_x": {}, "x": {}})", "t.json: top-level key 1 should start with data_"},
      {R"({"data_x": 1})", "t.json: block 0 is not an object"},
      {R"({"data_x": {"a": {"b": [1]}, "c": {}}})", "t.json: invalid category 1 in block 0"},
      {R"({"data_x": {"c": {"b": 1}}})", "t.json: invalid category 0 in block 0"},
      {R"({"data_x": {"c": [1]}})", "t.json: invalid category 0 in block 0"},
      {R"({"data_x": {"c": {"a": [], "b": [1]}}})", "t.json: column 1: Expected array of length 0 not 1"},
      {R"({"data_x": {"c": {"a": [1], "b": 5}}})", "t.json: column 1: Expected array, got <double>"},
      {R"({"data_x": {"c": {"a": [[null]]}}})", "t.json: array element <null> has no source-defined as_string value"},
      {R"({"data_x": {"c": {"a": [{}]}}})", "t.json: Unexpected <object> as value in JSON."},
      {R"({"data_x": {"c": {"a": ["\udc00"]}}})", "t.json: invalid UTF-8 in mmJSON value at byte 25"},
      {"{\n\n\"data_x\" {}}", "t.json:3 error: expected :"},
      {"", "t.json:1 error: missing root element"},
      {R"({"data_x": {"c": {"a": ["open]}}})", "t.json:1 error: unexpected end of input"},
      {deep_open, "t.json:1 error: unexpected end of input"},
      {deep_cell, "t.json: array element <array> has no source-defined as_string value"},
  };
  for (const auto& [json, message] : cases) {
    const auto document = read_mmjson_document(json, "t.json");
    // Only the first 80 characters are printed, as one input is a million characters long.
    ASSERT_FALSE(document.has_value()) << json.substr(0, 80);
    EXPECT_EQ(document.error().message(), message) << json.substr(0, 80);
  }
  // Column 6 counts from 1 and is the digit standing where the colon was expected.
  const auto parse = read_mmjson_document("{\"a\" 1}", "t.json");
  ASSERT_TRUE(parse.error().get_if<errors::MmjsonReadError::Parse>() != nullptr);
  EXPECT_EQ(parse.error().get_if<errors::MmjsonReadError::Parse>()->error.column, 6u);
}

// An array cell repeats its first element once per element: a long text
// and many elements must not turn a small input into a huge document.
TEST(MmjsonRead, RepeatedArrayCellsAreBounded) {
  // The cell holds 100001 elements and its first is 100000 characters long. Repeating it would
  // take about ten billion characters from an input of roughly 300 kB, so the read has to stop
  // with an error.
  std::string json = R"({"data_x": {"c": {"a": [[")" + std::string(100000, 'x') + "\"";
  for (int i = 0; i < 100000; ++i) json += ",0";
  json += "]]}}}";
  const auto document = read_mmjson_document(json, "t.json");
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().message(), "t.json: mmJSON row count overflow");
}

}  // namespace
}  // namespace tarvex::bio
