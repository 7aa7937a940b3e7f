// Malformed input: every failure is a typed error with its message, never a
// crash or a hang. A seeded mutation fuzz over valid molblocks and SD files
// runs for a bounded time (longer under TARVEX_MOLFILE_FUZZ_SECONDS).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "drawn_molecules.hpp"
#include "molfile_test_support.hpp"
#include "ops/molfile_op.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

// `message` is compared in full, so line numbers, padding and trailing newlines all count; `what`
// only labels a failure.
struct Malformed {
  const char* what;
  std::string text;
  std::string message;
};

std::string methane_with(const std::string& properties) {
  return "m\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n" + properties;
}

TEST(BadInput, MalformedMolblocksGiveTypedErrors) {
  const std::string two_atoms = "m\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") +
                                "\n" + atom_line("O", 1.5) + "\n";
  const Malformed cases[] = {
      {"empty text", "", "empty molfile block"},
      {"short counts line", "a\nb\nc\n 1\n", "invalid V2000 counts line"},
      {"letters in the counts", "a\nb\nc\n  a  0  0  0  0  0\n",
       "Cannot convert '  a' to unsigned int on line 4"},
      {"short atom line", "m\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n    1.0000\nM  END\n",
       "Atom line too short: '    1.0000' on line 5"},
      {"bad coordinate", "m\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" +
                             std::string("    1.0e00") + atom_line("C").substr(10) + "\nM  END\n",
       "Cannot process coordinates on line 5"},
      {"bond to a missing atom", two_atoms + bond_line(1, 7, 1) + "\nM  END\n",
       "invalid bond endpoint field on line 7:   1  7  1  0  0  0  0"},
      {"atoms missing", "m\n\n\n  3  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n",
       "EOF hit while reading atoms"},
      {"bonds missing", two_atoms, "EOF hit while reading bonds"},
      {"no M  END", methane_with("M  CHG  1   1   1\n"),
       "Problems encountered parsing Mol data, M  END missing"},
      {"charge of a missing atom", methane_with("M  CHG  1   2   1\nM  END\n"),
       "Atom index 2 out of range on line 6"},
      {"bad number", methane_with("M  ISO  1   1  1x\nM  END\n"),
       "Cannot convert '  1x' to int on line 6"},
      {"unterminated V3000 block",
       "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\n"
       "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\n",
       "Line 9 does not start with 'M  V30 '\n"},
      {"V3000 line continued past the end",
       "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0 -\n",
       "Line 7 does not start with 'M  V30 '\n"},
  };
  for (const Malformed& c : cases) {
    auto parsed = read_block(c.text);
    // A parse that succeeds ends the test here, because the next line needs an error to read.
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error().message(), c.message) << c.what;
  }
}

TEST(BadInput, HundredMegabyteLine) {
  std::string text = "m\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n";
  text.append(100u << 20, 'x');
  text += "\nM  END\n";
  EXPECT_EQ(message_of(parse_sdf_record(text, SdfParseOptions{})), "Cannot process coordinates on line 5");

  // As a data value the line is kept whole.
  std::string record = methane_with("M  END\n> <BIG>\n");
  record.append(100u << 20, 'y');
  record += "\n\n$$$$\n";
  SdfStreamReader reader;
  reader.source = std::make_unique<TextLineSource>(record);
  auto next = read_next_sdf_record(reader);
  ASSERT_TRUE(next) << next.error().message();
  // Two layers are checked: the call succeeded, and it returned a record. An empty optional in a
  // successful result means the end of the input.
  ASSERT_TRUE(*next);
  // The size equals the appended bytes exactly, so neither the line end nor the blank line after
  // it belongs to the value.
  EXPECT_EQ((*next)->record.data_fields[0].second.size(), 100u << 20);
}

TEST(BadInput, GarbageAndMissingTerminators) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937_64 rng(42);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(rng() & 0xff);
  EXPECT_FALSE(parse_sdf_record(garbage, SdfParseOptions{}));

  // A forward reader over garbage reports and goes on to the end.
  SdfStreamReader reader;
  reader.source = std::make_unique<TextLineSource>(garbage + "\n" + methane_with("M  END\n$$$$\n"));
  int calls = 0;
  bool ended = false;
  // Errors do not leave the loop; only a successful empty result does. The cap of 200 calls turns
  // a reader that never reaches the end into a failed test instead of a hang.
  while (calls++ < 200) {
    auto next = read_next_sdf_record(reader);
    if (next && !*next) {
      ended = true;
      break;
    }
  }
  EXPECT_TRUE(ended);

  // A last record without "$$$$" is read; without "M  END" it is reported.
  SdfStreamReader open_end;
  open_end.source = std::make_unique<TextLineSource>(methane_with("M  END\n> <A>\n1\n"));
  auto last = read_next_sdf_record(open_end);
  ASSERT_TRUE(last && *last);
  // The flag is already set by the call that returned the last record, with no further call
  // needed.
  EXPECT_TRUE(open_end.finished);
  SdfStreamReader no_end;
  no_end.source = std::make_unique<TextLineSource>(methane_with("M  CHG  1   1   1\n"));
  auto missing = read_next_sdf_record(no_end);
  ASSERT_FALSE(missing);
  // The stream reader puts the record's index and starting position in front of the parser's own
  // message.
  EXPECT_EQ(missing.error().message(),
            "SDF record 0 at byte 0, line 0 failed: Problems encountered parsing Mol data, M  END missing");
}

// Valid inputs to mutate: the fixtures and a few written here.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const char* name : {"charges_isotopes.mol", "radical_alias.mol", "atom_list.mol", "rgroup.mol",
                           "zero_order_dative.mol", "query_bonds.mol", "sgroups.mol",
                           "v3000_features.mol", "v3000_query.mol", "enhanced_stereo.mol",
                           "sgroups_v3000.mol", "records.sdf"}) {
    out.push_back(fixture(name));
  }
  // Wedge drawings of two drugs with stereocentres and a stereo double bond.
  const auto drugs = drug_smiles();
  for (const char* id : {"dbrow_00973", "dbrow_05346"}) {
    const auto found = drugs.find(id);
    // Each failed step skips its drug quietly; the count of seeds in fuzz_for is what exposes a
    // loss.
    if (found == drugs.end()) continue;
    auto molecule = ops::molecule_from_smiles(found->second, smiles::SmilesParseParams{});
    if (!molecule) continue;
    // Kekulizing comes before drawing because wedges go only on single bonds, and the coordinates
    // and wedges are indexed by the same topology that is then written out.
    auto kekule = kekule_form(molecule->topology());
    if (!kekule) continue;
    auto drawing = draw(*kekule, 5);
    if (!drawing) continue;
    for (const bool v3000 : {false, true}) {
      // The fixed seeds, 2 here and 7 for the writer, give both formats the same atom order, bond
      // order and bond directions.
      const auto order = shuffled_order(kekule->atoms.size(), 2);
      out.push_back(write_molblock(*kekule, drawing->xy, drawing->wedges, false, order, v3000, id, 7));
    }
  }
  return out;
}

// Applies one to four random edits to its own copy of the text. The loop stops early once the text
// is empty, since a position modulo size 0 would be undefined.
std::string mutate(std::string text, std::mt19937_64& rng) {
  static const char* kPieces[] = {"-", "+", "0", "999", "-1", " ", "\n", "M  END", "$$$$", "M  V30 ",
                                  "(", ")", "\"", "=", "-\n", "4294967296", "99999999999", "\r", "\t",
                                  "M  CHG  1", "M  STY  1   1 SUP", "BEGIN SGROUP", "END", "V3000"};
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t at = rng() % text.size();
    switch (rng() % 6) {
      case 0:
        text[at] = static_cast<char>(rng() & 0xff);
        break;
      case 1:
        // May ask for more characters than are left; erase stops at the end of the text.
        text.erase(at, 1 + rng() % 8);
        break;
      case 2:
        text.insert(at, kPieces[rng() % std::size(kPieces)]);
        break;
      case 3: {
        // Duplicate or drop a whole line.
        const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::size_t end = text.find('\n', at);
        // The line is taken with its newline. In "ab\ncd\n" with `at` 4, `start` is 3 and `end` is
        // 5, so three characters, "cd\n", are copied. A last line without a newline runs to the
        // end of the text.
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        if (rng() % 2) {
          text.insert(start, line);
        } else {
          text.erase(start, line.size());
        }
        break;
      }
      case 4:
        // Cuts the text off at a random point, as a truncated file would be; position 0 leaves
        // nothing and ends the edits.
        text.resize(at);
        break;
      default:
        text[at] = static_cast<char>('0' + rng() % 10);
        break;
    }
  }
  return text;
}

// The clock is read only between mutations, so the last one may run past the budget. The seed
// fixes the sequence of mutations, but how many are reached depends on the machine's speed.
void fuzz_for(std::chrono::milliseconds budget, std::uint64_t seed) {
  const auto inputs = seeds();
  // Twelve fixtures, and two wedge drawings of drugs in two formats.
  EXPECT_EQ(inputs.size(), 16u);
  std::mt19937_64 rng(seed);
  const auto stop = std::chrono::steady_clock::now() + budget;
  std::size_t runs = 0;
  SdfParseOptions strict;
  SdfParseOptions lenient;
  lenient.strict_parsing = false;
  // Relies on default options already holding a `postprocess` value.
  lenient.postprocess->expand_attachment_points = true;
  while (std::chrono::steady_clock::now() < stop) {
    const std::string text = mutate(inputs[rng() % inputs.size()], rng);
    for (const SdfParseOptions& options : {strict, lenient}) {
      auto record = parse_sdf_record(text, options);
      if (!record) {
        EXPECT_FALSE(record.error().message().empty());
      } else {
        (void)ops::molecule_from_sdf_record(std::move(*record));
      }
      // The same text also goes through the stream reader, which has to carry on after a bad
      // record where the single-record parser just returns.
      SdfStreamReader reader;
      reader.source = std::make_unique<TextLineSource>(text);
      reader.options = options;
      // Errors are expected and ignored here; the cap keeps one mutation from using up the whole
      // budget.
      for (int calls = 0; calls < 64; ++calls) {
        auto next = read_next_sdf_record(reader);
        if (next && !*next) break;
      }
      EXPECT_TRUE(reader.finished || reader.records_consumed <= 64);
    }
    ++runs;
  }
  // Fails when the budget was too short for even one mutation.
  EXPECT_GT(runs, 0u);
  ::testing::Test::RecordProperty("mutations", static_cast<int>(runs));
}

TEST(BadInput, SeededMutationFuzz) {
  long seconds = 2;
  // Text that is not a number reads as 0 seconds, which leaves no time for a mutation and fails
  // the check on `runs`.
  if (const char* env = std::getenv("TARVEX_MOLFILE_FUZZ_SECONDS")) seconds = std::atol(env);
  std::uint64_t seed = 20240601;
  if (const char* env = std::getenv("TARVEX_MOLFILE_FUZZ_SEED")) seed = std::strtoull(env, nullptr, 10);
  fuzz_for(std::chrono::seconds(seconds), seed);
}

}  // namespace
}  // namespace tarvex::molfile::testing
