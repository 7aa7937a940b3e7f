// SD records: data fields, property lists, indexed and forward reading, and
// the messages of the reader's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/interrupt.hpp"
#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

SdfParseOptions raw_options(bool strict = true) {
  SdfParseOptions options;
  options.strict_parsing = strict;
  options.postprocess.reset();
  return options;
}

const std::string kMethane =
    v2000_block({atom_line("C")}, {});

ReadResult<ParsedSdfRecord> record_with(const std::string& data, bool strict = true) {
  return parse_sdf_record(kMethane + data, raw_options(strict));
}

std::vector<std::pair<std::string, std::string>> fields_of(const std::string& data) {
  auto record = record_with(data);
  EXPECT_TRUE(record) << record.error().message();
  return record ? record->data_fields : std::vector<std::pair<std::string, std::string>>{};
}

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(SdfRecords, DataFieldValues) {
  EXPECT_EQ(fields_of("> <NAME>\na\nb\n\n"), (Fields{{"NAME", "a\nb"}}));
  EXPECT_EQ(fields_of("> <NAME>\n  \nx\n\n"), (Fields{{"NAME", "  \nx"}}));
  EXPECT_EQ(fields_of("> <EMPTY>\n\n> <NEXT>\n1\n"), (Fields{{"EMPTY", ""}, {"NEXT", "1"}}));
  // A "$$$$" line inside a value is value text.
  EXPECT_EQ(fields_of("> <V>\nx\n$$$$\n\n"), (Fields{{"V", "x\n$$$$"}}));
  EXPECT_EQ(fields_of("> <>\n\n> <A>\n1\n\n"), (Fields{{"A", "1"}}));
  EXPECT_EQ(fields_of(""), Fields{});
  EXPECT_EQ(fields_of("> <A>\r\n1\r\n\r\n$$$$\r\n"), (Fields{{"A", "1"}}));

  auto repeated = record_with("> <A>\n1\n\n> <A>\n2\n\n");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->data_fields, (Fields{{"A", "1"}, {"A", "2"}}));
  EXPECT_EQ(text_prop(repeated->properties.props, "A"), "2");
  EXPECT_EQ(repeated->properties.sdf_data_fields.size(), 2u);

  EXPECT_EQ(message_of(record_with("> <>\n$$$$\n")), "End of data field name not found");
  EXPECT_EQ(message_of(record_with("stray\n> <A>\n1\n\n")), "Problems encountered parsing data fields");
  auto lenient = record_with("stray\n> <A>\n1\n\n", false);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->data_fields, (Fields{{"A", "1"}}));

  // A data field may set the header's chiral flag only to a number the
  // writers read as one; any other text stays a data field alone.
  for (const auto& [value, flag] :
       {std::pair{"1", "1"}, std::pair{"46.07", "0"}, std::pair{"", "0"}, std::pair{" 1", "0"},
        std::pair{"4294967296", "0"}}) {
    SCOPED_TRACE(value);
    auto record = record_with(std::string("> <_MolFileChiralFlag>\n") + value + "\n\n");
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(text_prop(record->properties.props, "_MolFileChiralFlag"), flag);
    EXPECT_EQ(record->data_fields, (Fields{{"_MolFileChiralFlag", value}}));
    ASSERT_EQ(record->properties.sdf_data_fields.size(), 1u);
    EXPECT_EQ(record->properties.sdf_data_fields[0].second.view(), value);
  }
}

// The data fields start right after the molblock's last line whatever the
// line ends, the CTAB version or the finishing, and a record read from its
// text gives the fields the forward reader gives.
TEST(SdfRecords, DataFieldsFollowTheMolblock) {
  const std::string v3000 =
      "name\n  tarvex  01012500002D\n\n  0  0  0     0  0            999 V3000\n"
      "M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\n"
      "M  V30 1 C 0 0 0 0\nM  V30 END ATOM\nM  V30 END CTAB\nM  END\n";
  const auto crlf = [](std::string text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  std::string unterminated = kMethane;
  unterminated.pop_back();
  struct Case {
    std::string text;
    Fields fields;
  };
  const Case cases[] = {
      {kMethane + "> <A>\n1\n\n> <B>\nx y\n\n$$$$\n", {{"A", "1"}, {"B", "x y"}}},
      {crlf(kMethane + "> <A>\n1\n\n$$$$\n"), {{"A", "1"}}},
      {kMethane + "\n> <A>\n1\n\n$$$$\n", {{"A", "1"}}},
      {kMethane + "> <A>\n1", {{"A", "1"}}},
      {unterminated, {}},
      {v3000 + "> <A>\n1\n\n$$$$\n", {{"A", "1"}}},
      {crlf(v3000 + "> <A>\n1\n\n$$$$\n"), {{"A", "1"}}},
  };
  for (const Case& c : cases) {
    for (const bool finish : {false, true}) {
      SdfParseOptions options = raw_options();
      if (finish) options.postprocess = MolfileFinalizeOptions{};
      auto record = parse_sdf_record(c.text, options);
      ASSERT_TRUE(record) << c.text << ": " << record.error().message();
      EXPECT_EQ(record->data_fields, c.fields) << c.text;

      SdfStreamReader reader;
      reader.options = options;
      reader.source = std::make_unique<TextLineSource>(c.text);
      auto streamed = read_next_sdf_record(reader);
      ASSERT_TRUE(streamed && *streamed) << c.text;
      EXPECT_EQ((*streamed)->record.data_fields, c.fields) << c.text;
    }
  }
}

TEST(SdfRecords, PropertyLists) {
  const std::string water = v2000_block({atom_line("O"), atom_line("H", 1), atom_line("H", 0, 1)},
                                        {bond_line(1, 2, 1), bond_line(1, 3, 1)});
  const auto read = [&](const std::string& data, bool strict = true) {
    return parse_sdf_record(water + data, raw_options(strict));
  };
  auto charges = read("> <atom.dprop.PartialCharge>\n0.1 -0.2 0.1\n\n");
  ASSERT_TRUE(charges);
  const auto& atoms = std::get<MolGraph>(charges->graph).topology.atoms;
  EXPECT_EQ(*atoms[1].body.props.get("PartialCharge"), model::PropertyValue::float64(-0.2));
  ASSERT_EQ(charges->properties.sdf_property_lists.size(), 1u);
  EXPECT_EQ(charges->properties.sdf_property_lists[0].name, model::PropertyText("PartialCharge"));

  auto missing = read("> <atom.iprop.Idx>\n[NA] 1 NA 3\n\n");
  ASSERT_TRUE(missing);
  const auto& values = missing->properties.sdf_property_lists[0].values;
  EXPECT_EQ(values[0], model::PropertyValue::int32(1));
  EXPECT_FALSE(values[1]);
  EXPECT_EQ(values[2], model::PropertyValue::int32(3));

  EXPECT_EQ(message_of(read("> <atom.prop.X>\na b c \n\n")),
            "SDF atom property list 'atom.prop.X' has 4 values, expected 3");
  auto ignored = read("> <atom.prop.X>\na b c \n\n", false);
  ASSERT_TRUE(ignored);
  EXPECT_TRUE(ignored->properties.sdf_property_lists.empty());

  auto flags = read("> <atom.bprop.F>\n1 0 yes\n\n");
  const auto& bools = flags->properties.sdf_property_lists[0].values;
  EXPECT_EQ(bools[0], model::PropertyValue::boolean(true));
  EXPECT_FALSE(bools[2]);
  auto plain = read("> <atom.prop.>\nanything\n\n");
  EXPECT_TRUE(plain->properties.sdf_property_lists.empty());
  auto lines = read("> <atom.iprop.N>\n1 2\n3\n\n");
  EXPECT_EQ(lines->properties.sdf_property_lists[0].values[2], model::PropertyValue::int32(3));
  auto bonds = read("> <bond.prop.Kind>\nsingle single\n\n");
  EXPECT_EQ(text_prop(std::get<MolGraph>(bonds->graph).topology.bonds[1].properties, "Kind"),
            "single");
}

TEST(SdfRecords, ErrorMessages) {
  const errors::MolfileReadError record = errors::MolfileReadError::Record{
      3, 1200, 57, errors::MolfileReadError(errors::MolfileReadError::Empty{})};
  EXPECT_EQ(record.message(), "SDF record 3 at byte 1200, line 57 failed: empty molfile block");
  const errors::MolfileReadError field =
      errors::MolfileReadError::Field{"bond endpoint", 7, "  1  9  1  0"};
  EXPECT_EQ(field.message(), "invalid bond endpoint field on line 7:   1  9  1  0");
  const errors::MolfileReadError post = errors::MolfileReadError::MolPost{
      errors::MolfileFinalizeError::Processing{errors::MolfilePostprocessCause::Valence{
          model::AtomValenceError::AtomOutOfRange{model::AtomId(4), 2}}}};
  EXPECT_EQ(post.message(),
            "MolBlock finalization before SDF properties failed: Molfile postprocessing failed: "
            "atom 4 is out of range for 2 atoms");
  EXPECT_EQ(errors::MolfileReadError(errors::MolfileReadError::RecordIndexOutOfRange{5, 2}).message(),
            "ERROR: Index error (idx = 5) :  we do not have enough mol blocks (2 records)");
}

// Records of one stream that repeat, change and drop their header lines:
// each keeps its own program line, comment line (a carriage return
// excluded) and chiral flag.
TEST(SdfRecords, HeaderLinesFollowEachRecord) {
  struct Header {
    std::string program;
    std::string comment;
    std::string chiral;
  };
  const std::string program = "  tarvex  01012500002D";
  const std::vector<Header> headers = {
      {program, "comment", "0"}, {program, "comment", "0"},       {"", "comment", "0"},
      {program, "", "0"},        {program, "other\r", "0"},       {program, "other", "1"},
      {program, "other", "0"},   {"  other   01012500003D\r", "", "0"},
      {program, "comment", "0"}, {program.substr(0, 20), "comment", "0"}};
  std::string text;
  for (const Header& header : headers) {
    std::string block = v2000_block({atom_line("C")}, {}, {}, header.program);
    block.replace(block.find("\ncomment\n"), 9, "\n" + header.comment + "\n");
    // The chiral flag is the fifth field of the counts line.
    const std::size_t counts = block.find("  1  0  0  0  0");
    block[counts + 14] = header.chiral[0];
    text += block + "$$$$\n";
  }
  SdfStreamReader reader;
  reader.source = std::make_unique<TextLineSource>(text);
  const auto without_cr = [](const std::string& line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
  };
  for (const Header& header : headers) {
    auto next = read_next_sdf_record(reader);
    ASSERT_TRUE(next) << next.error().message();
    ASSERT_TRUE(*next);
    const model::PropertyStore& props = (*next)->record.properties.props;
    EXPECT_EQ(text_prop(props, "_MolFileInfo"), without_cr(header.program));
    EXPECT_EQ(text_prop(props, "_MolFileComments"), without_cr(header.comment));
    EXPECT_EQ(text_prop(props, "_MolFileChiralFlag"), header.chiral);
  }
}

// The records of records.sdf: a good one, one whose bond names a missing
// atom, a V3000 one with property lists, and a last one without "$$$$".
TEST(SdfRecords, ForwardReaderGoesPastBadRecords) {
  const std::string text = fixture("records.sdf");
  SdfStreamReader reader;
  reader.source = std::make_unique<TextLineSource>(text);
  reader.options.strict_parsing = true;
  // The property lists of the third record cover its hydrogens.
  reader.options.postprocess->remove_hs = false;

  auto first = read_next_sdf_record(reader);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(*first);
  EXPECT_EQ((*first)->index, 0u);
  EXPECT_EQ((*first)->record.data_fields,
            (Fields{{"NAME", "ethanol"}, {"MW", "46.07"}, {"NOTES", "first line\n  indented second line"},
                    {"EMPTY", ""}}));

  auto second = read_next_sdf_record(reader);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(),
            "SDF record 1 at byte " + std::to_string(text.find("broken")) +
                ", line 23 failed: invalid bond endpoint field on line 7:   1  9  1  0");

  auto third = read_next_sdf_record(reader);
  ASSERT_TRUE(third) << third.error().message();
  EXPECT_EQ((*third)->index, 2u);
  EXPECT_EQ((*third)->record.properties.sdf_property_lists.size(), 2u);

  auto fourth = read_next_sdf_record(reader);
  ASSERT_TRUE(fourth) << fourth.error().message();
  ASSERT_TRUE(*fourth);
  EXPECT_EQ((*fourth)->record.data_fields, (Fields{{"NAME", "benzene"}}));
  EXPECT_TRUE(reader.finished);
  auto end = read_next_sdf_record(reader);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
  EXPECT_EQ(reader.records_consumed, 4u);
  EXPECT_EQ(reader.bytes_consumed, text.size());
}

TEST(SdfRecords, ForwardReaderEnds) {
  const auto count = [](const std::string& text) {
    SdfStreamReader reader;
    reader.source = std::make_unique<TextLineSource>(text);
    std::vector<std::string> outcomes;
    for (int guard = 0; guard < 10; ++guard) {
      auto next = read_next_sdf_record(reader);
      if (!next) {
        outcomes.push_back(next.error().message());
        continue;
      }
      if (!*next) break;
      outcomes.push_back("record");
    }
    return outcomes;
  };
  const std::string methane = kMethane + "$$$$\n";
  EXPECT_EQ(count(methane + "\n\r\n"), (std::vector<std::string>{"record"}));
  // White space after the last "$$$$" line is no record, as in the index
  // and in SD text cut in memory; closed by a "$$$$" line it is one.
  EXPECT_EQ(count(methane + "   \n\t\n"), (std::vector<std::string>{"record"}));
  EXPECT_EQ(count(methane + "   \n$$$$\n"),
            (std::vector<std::string>{"record", "SDF record 1 at byte " +
                                                    std::to_string(methane.size()) +
                                                    ", line 7 failed: empty molfile block"}));
  EXPECT_EQ(count(""), std::vector<std::string>{});
  // A record without "M  END" is reported, and the next one is read.
  const std::string unfinished = "x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") +
                                 "\nM  CHG  1   1   1\n$$$$\n";
  EXPECT_EQ(count(unfinished + methane),
            (std::vector<std::string>{
                "SDF record 0 at byte 0, line 0 failed: Problems encountered parsing Mol data, M  END missing",
                "record"}));
  // A line that is not UTF-8 fails its record, in its place, and the next
  // record is read.
  EXPECT_EQ(count(std::string("\xff\xfe\n") + methane + methane),
            (std::vector<std::string>{
                "SDF record 0 at byte 0, line 0 failed: stream did not contain valid UTF-8",
                "record"}));
}

// A source that gives its text and then fails to read, every time it is
// asked again.
class FailingSource final : public SdfLineSource {
 public:
  explicit FailingSource(std::string text) : text_(std::move(text)) {}
  std::expected<bool, std::string> next_line(std::string&) override { return false; }
  std::expected<std::size_t, std::string> read_bytes(std::span<char> out) override {
    if (given_) return std::unexpected(std::string("Input/output error"));
    given_ = true;
    std::copy_n(text_.data(), text_.size(), out.data());
    return text_.size();
  }

 private:
  std::string text_;
  bool given_ = false;
};

// A file that cannot be read is reported once, at the record it stops, and
// ends the reading: a loop that reads to the end comes to it.
TEST(SdfRecords, AFailingSourceEndsTheReader) {
  const std::string methane = kMethane + "$$$$\n";
  for (const std::int32_t jobs : {1, 3}) {
    SdfStreamReader reader;
    reader.source = std::make_unique<FailingSource>(methane + methane.substr(0, 9));
    const auto steps = read_next_sdf_records(reader, 10, jobs);
    ASSERT_EQ(steps.size(), 2u) << jobs;
    EXPECT_TRUE(steps[0].read && *steps[0].read);
    ASSERT_FALSE(steps[1].read);
    EXPECT_EQ(steps[1].read.error().message(), "Input/output error");
    EXPECT_EQ(steps[1].index, 1u);
    EXPECT_TRUE(reader.finished);
    auto after = read_next_sdf_record(reader);
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
    EXPECT_EQ(reader.records_consumed, 1u);
  }
}

// The lines a source gives, each with its line ending.
std::vector<std::string> lines_from(SdfLineSource& source) {
  std::vector<std::string> lines;
  for (;;) {
    std::string line;
    auto got = source.next_line(line);
    EXPECT_TRUE(got);
    if (!got || !*got) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A stream read in blocks gives the lines a text gives, whatever the line
// lengths (longer than a block too), line endings and bytes.
TEST(SdfRecords, StreamAndTextSourcesGiveTheSameLines) {
  std::mt19937 random(5);
  const std::string alphabet = std::string("ab \r\0\xc3\xa9$M") + "\n\n";
  std::vector<std::string> texts = {"", "\n", "abc", "abc\n", "\n\n", "a\r\nb\r\n",
                                    std::string(70000, 'x'), std::string(65536, 'y') + "\n",
                                    std::string(65535, 'z') + "\nq"};
  for (int i = 0; i < 60; ++i) {
    const std::size_t length = i < 40 ? random() % 300 : random() % 200000;
    std::string text;
    for (std::size_t k = 0; k < length; ++k) {
      // Long runs without line feeds now and then.
      text.push_back(i % 7 == 0 && k % 1000 != 0 ? 'w' : alphabet[random() % alphabet.size()]);
    }
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    TextLineSource in_memory(text);
    StreamLineSource streamed(std::make_unique<std::istringstream>(text));
    const auto expected = lines_from(in_memory);
    ASSERT_EQ(lines_from(streamed), expected) << text.size();
    std::string joined;
    for (const auto& line : expected) joined += line;
    EXPECT_EQ(joined, text);
  }
}

// A source that gives its text in pieces of random sizes, from one byte to
// more than the reader's block.
class PieceSource final : public SdfLineSource {
 public:
  PieceSource(std::string text, unsigned seed) : text_(std::move(text)), random_(seed) {}
  std::expected<bool, std::string> next_line(std::string&) override { return false; }
  std::expected<std::size_t, std::string> read_bytes(std::span<char> out) override {
    const std::size_t sizes[] = {1, 2, 7, 64, 1000, 70000};
    const std::size_t want = std::min({out.size(), text_.size() - position_,
                                       1 + random_() % sizes[random_() % std::size(sizes)]});
    std::copy_n(text_.data() + position_, want, out.data());
    position_ += want;
    return want;
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
  std::mt19937 random_;
};

// Everything a forward reader reports over a text: each record's index and
// fields or the error's message, and the counters after each step.
std::vector<std::string> forward_outcomes(std::unique_ptr<SdfLineSource> source) {
  SdfStreamReader reader;
  reader.source = std::move(source);
  reader.options = raw_options(false);
  std::vector<std::string> outcomes;
  for (int guard = 0; guard < 1000; ++guard) {
    auto next = read_next_sdf_record(reader);
    std::string outcome;
    if (!next) {
      outcome = next.error().message();
    } else if (!*next) {
      outcome = "end";
    } else {
      outcome = std::to_string((*next)->index);
      for (const auto& [name, value] : (*next)->record.data_fields) outcome += " " + name + "=" + value;
    }
    outcomes.push_back(outcome + " | " + std::to_string(reader.records_consumed) + " " +
                       std::to_string(reader.bytes_consumed) + " " +
                       std::to_string(reader.lines_consumed) + " " + std::to_string(reader.finished));
    if (next && !*next) break;
  }
  return outcomes;
}

// The forward reader cuts lines from blocks of the source: what it reports
// (records, errors with their byte and line numbers, lines that are not
// UTF-8, the counters) does not depend on where the blocks end, for texts
// of good and bad records, CRLF lines, lines longer than a block and a
// last line without a line feed.
TEST(SdfRecords, ForwardReaderIgnoresBlockBoundaries) {
  const std::string records = fixture("records.sdf");
  const std::string methane = kMethane + "> <A>\n1\n\n$$$$\n";
  const std::string pieces[] = {
      methane,
      records,
      kMethane + "> <V>\nx\n$$$$\n\n$$$$\n",
      kMethane + "> <LONG>\n" + std::string(70000, 'v') + "\n\n$$$$\n",
      "x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n$$$$\n",
      "bad \xff title\n" + methane,
      kMethane + "> <U>\n\xc3\xa9t\xc3\n\n$$$$\n",
      kMethane + "> <U>\n\xe2\x82\xac\n\n$$$$\n",
      "\n\r\n",
      "   \n",
  };
  const auto crlf = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t count = 1 + random() % 8;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    if (round % 4 == 1) text = crlf(text);
    if (round % 5 == 2) text.resize(text.size() - 1 - random() % 40);
    const auto expected = forward_outcomes(std::make_unique<TextLineSource>(text));
    EXPECT_EQ(forward_outcomes(std::make_unique<PieceSource>(text, round)), expected) << round;
    EXPECT_EQ(forward_outcomes(std::make_unique<StreamLineSource>(std::make_unique<std::istringstream>(text))),
              expected)
        << round;
  }
}

// Everything a forward reader reports over a text read in batches of the
// given sizes on `n_jobs` threads: each step as above, and the counters and
// the unread text after each batch. On threads, every other batch's steps
// go back to the reader, as they are, as room for the batch after.
std::vector<std::string> batched_outcomes(std::unique_ptr<SdfLineSource> source,
                                          std::span<const std::size_t> sizes, std::int32_t n_jobs) {
  SdfStreamReader reader;
  reader.source = std::move(source);
  reader.options = raw_options(false);
  std::vector<std::string> outcomes;
  for (std::size_t batch = 0; batch < 1000; ++batch) {
    auto steps = read_next_sdf_records(reader, sizes[batch % sizes.size()], n_jobs);
    bool ended = steps.empty();
    for (const SdfStreamStep& step : steps) {
      std::string outcome = std::to_string(step.index) + ": ";
      if (!step.read) {
        outcome += step.read.error().message();
      } else if (!*step.read) {
        outcome += "end";
        ended = true;
      } else {
        outcome += std::to_string((*step.read)->index);
        for (const auto& [name, value] : (*step.read)->record.data_fields) outcome += " " + name + "=" + value;
      }
      outcomes.push_back(outcome);
    }
    outcomes.push_back("| " + std::to_string(reader.records_consumed) + " " +
                       std::to_string(reader.bytes_consumed) + " " +
                       std::to_string(reader.lines_consumed) + " " + std::to_string(reader.finished));
    if (n_jobs > 1 && batch % 2 == 1) reader.spare_steps = std::move(steps);
    if (ended || reader.finished) break;
  }
  // What a reader reads after the batches is what it would have read.
  auto next = read_next_sdf_record(reader);
  outcomes.push_back(next ? (*next ? "record" : "end") : next.error().message());
  return outcomes;
}

// Batches read on several threads report exactly what reading one record at
// a time does, for the mixed good and bad records above, whatever the batch
// sizes, thread counts and block boundaries of the source.
TEST(SdfRecords, BatchesOnThreadsReadAsOneAtATime) {
  const std::string records = fixture("records.sdf");
  const std::string methane = kMethane + "> <A>\n1\n\n$$$$\n";
  const std::string pieces[] = {
      methane,
      records,
      kMethane + "> <V>\nx\n$$$$\n\n$$$$\n",
      kMethane + "> <V>\n$$$$ in a value\n\n$$$$\n",
      // '$' inside lines and lines of fewer than four '$' close nothing.
      kMethane + "> <V>\nx$$$$\n$$$\n$\n\n$$$$  \n",
      kMethane + "> <LONG>\n" + std::string(70000, 'v') + "\n\n$$$$\n",
      kMethane + "> <LONG>\n" + std::string(300000, '$') + "\n\n$$$$\n",
      "x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n$$$$\n",
      "bad \xff title\n" + methane,
      kMethane + "> <U>\n\xc3\xa9t\xc3\n\n$$$$\n",
      "$$$$\n",
      "\n\r\n",
  };
  std::mt19937 random(5);
  // Runs of one size > 1 read each batch from the pieces cut while the one
  // before it was parsed; a change of size cuts afresh.
  const std::size_t size_sets[][3] = {{1, 1, 1}, {2, 3, 1},   {7, 1, 4},
                                      {1000, 1000, 1000}, {2, 2, 2}, {3, 3, 5}};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const std::size_t count = 1 + random() % 12;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    if (round % 5 == 2) text.resize(text.size() - 1 - random() % 40);
    const auto& sizes = size_sets[round % std::size(size_sets)];
    const auto expected = batched_outcomes(std::make_unique<TextLineSource>(text), sizes, 1);
    for (const std::int32_t jobs : {2, 3, 8}) {
      EXPECT_EQ(batched_outcomes(std::make_unique<TextLineSource>(text), sizes, jobs), expected)
          << round << " " << jobs;
      EXPECT_EQ(batched_outcomes(std::make_unique<PieceSource>(text, round), sizes, jobs), expected)
          << round << " " << jobs;
    }
  }
}

// Where the records of an interruptible batch arrive: the interrupt flag is
// set as position `at` is taken.
struct InterruptingSink {
  std::size_t at = 0;
  static void reserve(void*, std::size_t) {}
  static void take(void* context, std::size_t position, SdfStreamStep&) {
    if (position == static_cast<InterruptingSink*>(context)->at) request_interrupt();
  }
};

// A Ctrl-C ends an interruptible batch between two records, before the end
// of the input, the reader just past the records given; the next batch reads
// on from there, so the two together hold every record once, in order. A
// batch read while the flag is set reads nothing, unless it ignores the flag.
TEST(SdfRecords, AnInterruptEndsABatchBetweenRecordsAndTheNextReadsOn) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += kMethane + "> <I>\n" + std::to_string(i) + "\n\n$$$$\n";
  const auto open_reader = [&] {
    SdfStreamReader reader;
    reader.source = std::make_unique<TextLineSource>(text);
    reader.options = raw_options(false);
    return reader;
  };
  for (const std::int32_t jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    SdfStreamReader reader = open_reader();
    std::vector<SdfStreamStep> first;
    {
      const InterruptScope scope;
      InterruptingSink sink{40};
      const SdfStepSink interrupting{&sink, &InterruptingSink::reserve, &InterruptingSink::take};
      first = read_next_sdf_records(reader, 300, jobs, interrupting, true);
    }
    EXPECT_FALSE(interrupt_requested());
    ASSERT_LT(first.size(), 300u);
    EXPECT_FALSE(reader.finished);
    EXPECT_EQ(reader.records_consumed, first.size());
    std::vector<SdfStreamStep> rest = read_next_sdf_records(reader, 300, jobs);
    std::vector<std::string> values;
    for (const std::vector<SdfStreamStep>* steps : {&first, &rest}) {
      for (const SdfStreamStep& step : *steps) {
        ASSERT_TRUE(step.read);
        if (!*step.read) break;
        EXPECT_EQ(step.index, values.size());
        values.push_back((*step.read)->record.data_fields.at(0).second);
      }
    }
    ASSERT_EQ(values.size(), 300u);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], std::to_string(i));

    SdfStreamReader idle = open_reader();
    const InterruptScope scope;
    request_interrupt();
    EXPECT_TRUE(read_next_sdf_records(idle, 300, jobs, SdfStepSink{}, true).empty());
    EXPECT_EQ(idle.records_consumed, 0u);
    EXPECT_EQ(read_next_sdf_records(idle, 300, jobs).size(), 300u);
  }
}

// The UTF-8 check decides a sequence the same wherever it stands among
// ASCII bytes (the check takes ASCII bytes in blocks of 8 to 64), and the
// valid start of a text ends right before its first bad character.
TEST(SdfRecords, Utf8CheckAtEveryOffset) {
  const struct {
    std::string bytes;
    bool valid;
    std::size_t bad = 0;  // where the bad character starts in `bytes`
  } pieces[] = {{"\xc3\xa9", true},         {"\xe2\x82\xac", true}, {"\xf0\x9f\x98\x80", true},
                {"\xff", false},             {"\xc3", false},         {"\xed\xa0\x80", false},
                {"\xe0\x80\x80", false},     {"\x80", false},         {"\xf4\x90\x80\x80", false},
                {"\xc3\xa9\xc3", false, 2},  {"", true},              {"\x7f", true}};
  for (const auto& piece : pieces) {
    // Offsets past one and two blocks of 64 bytes too.
    for (std::size_t offset = 0; offset < 140; ++offset) {
      for (std::size_t tail = 0; tail < 10; ++tail) {
        const std::string text = std::string(offset, 'a') + piece.bytes + std::string(tail, 'b');
        EXPECT_EQ(is_valid_utf8(text), piece.valid) << offset << " " << tail;
        // The valid start ends right before the bad character.
        EXPECT_EQ(valid_utf8_length(text), piece.valid ? text.size() : offset + piece.bad)
            << offset << " " << tail;
      }
    }
  }
}

// A record reads the same whether it is the first its thread reads or
// follows larger ones (the reader keeps its working rows from one record to
// the next): drug records read on one thread in order of falling size match
// each record read on a thread of its own.
TEST(SdfRecords, RecordsReadAlikeAfterLargerOnes) {
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  std::vector<std::string> records;
  std::size_t seen = 0;
  for (const auto& [id, text] : drug_smiles()) {
    if (seen++ % 50 != 0) continue;
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto record = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{});
    if (record) records.push_back(std::move(*record));
  }
  ASSERT_GT(records.size(), 100u);
  std::ranges::stable_sort(records, [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
  const auto summary = [](const std::string& text) -> std::string {
    auto molecule = ops::molecule_from_sdf_text(text, SdfParseOptions{});
    if (!molecule) return "error: " + molecule.error().message();
    auto written = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{});
    return (written ? *written : std::string("not written")) +
           canonical_smiles(*molecule).value_or("no SMILES");
  };
  std::vector<std::string> in_turn;
  for (const std::string& record : records) in_turn.push_back(summary(record));
  for (std::size_t i = 0; i < records.size(); i += 5) {
    std::string alone;
    std::thread([&] { alone = summary(records[i]); }).join();
    EXPECT_EQ(in_turn[i], alone) << i;
  }
}

TEST(SdfRecords, IndexedReading) {
  const std::string text = fixture("records.sdf");
  const auto path = tarvex::testing::private_temp_path("molfile_indexed_test.sdf");
  std::ofstream(path, std::ios::binary) << text;
  SdfDataset dataset{path, {}};
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  std::istringstream lines(text);
  std::string current;
  std::uint64_t record_start = 0;
  std::uint64_t record_line = 0;
  while (std::getline(lines, current)) {
    offset += current.size() + 1;
    ++line;
    if (current == "$$$$") {
      dataset.entries.push_back({record_start, offset - record_start, record_line});
      record_start = offset;
      record_line = line;
    }
  }
  dataset.entries.push_back({record_start, text.size() - record_start, record_line});

  auto first = read_indexed_sdf_record(dataset, 0, raw_options());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->data_fields.size(), 4u);
  auto bad = read_indexed_sdf_record(dataset, 1, raw_options());
  EXPECT_EQ(message_of(bad), "SDF record 1 at byte " + std::to_string(dataset.entries[1].byte_offset) +
                                 ", line 23 failed: invalid bond endpoint field on line 7:   1  9  1  0");
  EXPECT_EQ(message_of(read_indexed_sdf_record(dataset, 9, raw_options())),
            "ERROR: Index error (idx = 9) :  we do not have enough mol blocks (4 records)");
  std::filesystem::remove(path);
  EXPECT_FALSE(read_indexed_sdf_record(dataset, 0, raw_options()));
}

}  // namespace
}  // namespace tarvex::molfile::testing

namespace tarvex::molfile::testing {
namespace {

// What a read of an indexed record gave, as a user sees it: the molecule
// written back with its data fields, or the failure's text.
std::string indexed_summary(std::expected<ParsedSdfRecord, errors::MolfileReadError> read) {
  if (!read) return "error: " + read.error().message();
  std::string fields;
  for (const auto& [name, value] : read->data_fields) fields += name + "=" + value + ";";
  if (!std::holds_alternative<MolGraph>(read->graph)) return "query " + fields;
  auto molecule = ops::molecule_from_sdf_record(std::move(*read));
  if (!molecule) return "error: " + molecule.error().message();
  auto written = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{});
  return (written ? *written : std::string("not written")) + fields;
}

// Records read in runs, with one read of the file per run, give what each
// record read alone gives: over drug records and bad ones, a record too
// long for a run, runs cut where records do not lie end to end, ranges past
// the last record, and a file that changed after it was indexed.
TEST(SdfRecords, IndexedRunsReadAsOneAtATime) {
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  std::string text = fixture("records.sdf");
  if (!text.ends_with("$$$$\n")) text += "\n$$$$\n";
  std::size_t seen = 0;
  for (const auto& [id, smiles] : drug_smiles()) {
    if (seen++ % 40 != 0) continue;
    auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto record = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{});
    if (record) text += *record;
    if (seen % 1000 == 1) text += kMethane + "> <LONG>\n" + std::string(1200000, 'v') + "\n\n$$$$\n";
  }
  text += fixture("records.sdf");
  const auto path = tarvex::testing::private_temp_path("molfile_runs_test.sdf");
  std::ofstream(path, std::ios::binary) << text;
  auto indexed = index_sdf_file(path);
  ASSERT_TRUE(indexed) << indexed.error().message();
  SdfDataset& dataset = *indexed;
  const std::uint64_t n = dataset.entries.size();
  ASSERT_GT(n, 150u);
  const SdfParseOptions options;
  const auto one_at_a_time = [&](const SdfDataset& set, std::uint64_t first, std::uint64_t count) {
    std::vector<std::string> out;
    for (std::uint64_t i = first; i < first + count; ++i) {
      out.push_back(indexed_summary(read_indexed_sdf_record(set, i, options)));
    }
    return out;
  };
  const auto in_runs = [&](const SdfDataset& set, std::uint64_t first, std::uint64_t count) {
    std::vector<std::string> out;
    for (auto& read : read_indexed_sdf_records(set, first, count, options)) {
      out.push_back(indexed_summary(std::move(read)));
    }
    return out;
  };
  const auto check = [&](const SdfDataset& set, const std::string& label) {
    const std::uint64_t size = set.entries.size();
    const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
        {0, size}, {1, 16}, {size / 2, 64}, {size - 3, 8}, {size + 2, 2}};
    for (const auto& [first, count] : ranges) {
      EXPECT_EQ(in_runs(set, first, count), one_at_a_time(set, first, count))
          << label << " " << first << " " << count;
    }
  };
  check(dataset, "whole");
  // Entries out of file order: each run stops where the next record does not
  // follow the one before it.
  SdfDataset shuffled{dataset.path, dataset.entries};
  std::mt19937 random(7);
  for (std::size_t i = 0; i + 4 < shuffled.entries.size(); i += 5) {
    std::swap(shuffled.entries[i], shuffled.entries[i + 1 + random() % 4]);
  }
  check(shuffled, "shuffled");
  // A byte that is not UTF-8 written in place, then the file cut short in
  // the middle of a record.
  const std::uint64_t spoiled = dataset.entries[n / 3].byte_offset + 2;
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(spoiled));
    file.put('\xff');
  }
  check(dataset, "spoiled");
  std::filesystem::resize_file(path, dataset.entries[n / 2].byte_offset + 100);
  check(dataset, "cut");
  std::filesystem::remove(path);
  check(dataset, "gone");
}

}  // namespace
}  // namespace tarvex::molfile::testing
