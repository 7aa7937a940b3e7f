/*
 * Reads SD data by its different routes and checks that they agree: a whole file read forward or
 * through an index, a text in memory, and two iterators that hand out batches. The input is mostly
 * built from the drug set, with each record's position written into a ROW field, so that a lost,
 * doubled or reordered record shows up. A broken record is often placed among the good ones to
 * check that its failure keeps its slot and index. The iterators return an empty optional at the
 * end and otherwise a batch or a failure, so both layers are tested before the records are used.
 * Temporary files are removed at the end of each test that writes them.
 */
#include "batch/batch_sdf_read.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::batch {
namespace {

// SD text of every `stride`-th drug with a "ROW" field holding its position,
// and a broken record at position `broken` (none past the end).
std::string drug_sd_text(std::size_t stride, std::size_t broken, std::size_t* records) {
  std::string text;
  std::size_t written = 0;
  const auto& drugs = batch_test::drug_batch();
  for (std::size_t i = 0; i < drugs.records.size(); i += stride) {
    // The broken record is added before the drug of this round, which then takes the next number.
    // With broken = 7 the drugs hold 0 to 6 and 8 onwards, so every ROW still equals its slot.
    if (written == broken) {
      text += "broken\n  no counts line here\n\nnot a molblock\n$$$$\n";
      ++written;
    }
    // A drug that could not be read or written is left out without using up a number, or the ROW
    // values would drift from the slots.
    if (!drugs.records[i]) continue;
    auto record = ops::molecule_to_sdf_2d_record(*drugs.records[i], {});
    if (!record) continue;
    // The record ends with "$$$$" and a line feed, five characters, so the field goes in just
    // before them. The blank line after the value closes the field.
    record->insert(record->size() - 5, "> <ROW>\n" + std::to_string(written) + "\n\n");
    text += *record;
    ++written;
  }
  *records = written;
  return text;
}

std::filesystem::path write_temp(const std::string& name, const std::string& text) {
  // The process id keeps test processes that run at the same time from writing to each other's
  // files.
  const auto path = std::filesystem::temp_directory_path() /
                    ("tarvex_batch_" + std::to_string(::getpid()) + "_" + name);
  // The unnamed stream is closed at the end of this statement, so the text is on file before the
  // path is returned. Binary mode keeps line ends and byte offsets as they were given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(BatchSdfRead, EveryFormGivesTheSameRecordsAndKeepsTheBrokenOneInItsSlot) {
  ASSERT_FALSE(batch_test::drug_batch().records.empty()) << "drugbank_7236.smi not found";
  std::size_t count = 0;
  const std::string text = drug_sd_text(24, 7, &count);
  const auto path = write_temp("drugs.sdf", text);
  struct Form {
    const char* name;
    std::expected<MoleculeBatch, BatchFailure> batch;
    // The operation name that a failure from this route must carry. It differs between the routes,
    // and the file read through an index does not use the name of the forward read.
    std::string_view label;
  };
  std::vector<Form> forms;
  forms.push_back({"stream", read_sdf_batch(path.string(), {}, BatchErrorMode::Keep, 4, false), "read_sdf"});
  forms.push_back({"indexed 1", read_sdf_batch(path.string(), {}, BatchErrorMode::Keep, 1, true),
                   "batch.read_sdf_dataset"});
  forms.push_back({"indexed 8", read_sdf_batch(path.string(), {}, BatchErrorMode::Keep, 8, true),
                   "batch.read_sdf_dataset"});
  forms.push_back({"text 1", read_sdf_records_from_str(text, {}, BatchErrorMode::Keep, std::nullopt),
                   "batch.read_sdf_records_from_str"});
  forms.push_back({"text 15", read_sdf_records_from_str(text, {}, BatchErrorMode::Keep, 15),
                   "batch.read_sdf_records_from_str"});
  for (const Form& form : forms) {
    ASSERT_TRUE(form.batch.has_value()) << form.name;
    const MoleculeBatch& batch = *form.batch;
    ASSERT_EQ(batch.records.size(), count) << form.name;
    ASSERT_FALSE(batch.records[7].has_value()) << form.name;
    EXPECT_EQ(batch.records[7].error().error.record().index, 7u);
    EXPECT_EQ(batch.records[7].error().error.record().operation, form.label) << form.name;
    // The worker count serves the read alone and is not stored in the batch, even where 4 or 8 was
    // passed.
    EXPECT_FALSE(batch.n_jobs.has_value());
    for (std::size_t i = 0; i < count; ++i) {
      if (i == 7) continue;
      ASSERT_TRUE(batch.records[i].has_value()) << form.name << " " << i;
      const auto& fields = batch.records[i]->properties().sdf_data_fields;
      ASSERT_EQ(fields.size(), 1u);
      EXPECT_EQ(fields[0].second.view(), std::to_string(i));
    }
    // A result equal to the record count means no slot differs. Failure texts are left out because
    // the routes use different operation names and only some give a byte position.
    EXPECT_EQ(batch_test::first_difference(batch.records, forms[0].batch->records, false), count)
        << form.name;
  }
  // The parse failures of a file name where the record is; those of a text
  // do not.
  EXPECT_NE(forms[0].batch->records[7].error().error.record().message.find("SDF record 7 at byte"),
            std::string::npos);
  auto raised = read_sdf_batch(path.string(), {}, BatchErrorMode::Raise, std::nullopt, true);
  ASSERT_FALSE(raised.has_value());
  // Raise gives no batch at all for one bad record among many, but the error still tells its slot.
  ASSERT_EQ(raised.error().error.record().errors, 1u);
  EXPECT_EQ(raised.error().error.record().record_errors[0].record().index, 7u);
  std::filesystem::remove(path);
}

// The forward iterator makes each record's molecule (or failure) in the
// task that parsed it: its batches, joined, are the same at every thread
// count, failure texts included, and the same records as a whole read.
TEST(BatchSdfRead, ForwardBatchesAreTheSameRecordsOnAnyThreadCount) {
  ASSERT_FALSE(batch_test::drug_batch().records.empty()) << "drugbank_7236.smi not found";
  std::size_t count = 0;
  const std::string text = drug_sd_text(24, 40, &count);
  const auto path = write_temp("forward.sdf", text);
  auto whole = read_sdf_batch(path.string(), {}, BatchErrorMode::Keep, 1, false);
  ASSERT_TRUE(whole.has_value());
  std::vector<BatchRecord> serial;
  for (const std::size_t jobs : {1, 2, 8}) {
    auto stream = molfile::open_sdf_stream(path, {});
    ASSERT_TRUE(stream.has_value());
    // The iterator takes over the stream and reads it to the end, so each worker count needs a
    // newly opened one.
    SdfReaderBatchIterator forward{jobs, std::move(*stream), 16, BatchErrorMode::Keep};
    std::vector<BatchRecord> joined;
    // An empty optional ends the loop, while the expected inside it tells a batch from a failure,
    // so a failed batch is not mistaken for the end.
    while (auto batch = next_sdf_reader_batch(forward)) {
      ASSERT_TRUE(batch->has_value()) << jobs;
      for (BatchRecord& record : (*batch)->records) joined.push_back(std::move(record));
    }
    ASSERT_EQ(joined.size(), count) << jobs;
    ASSERT_FALSE(joined[40].has_value()) << jobs;
    EXPECT_EQ(joined[40].error().error.record().index, 40u);
    for (std::size_t i = 0; i < count; ++i) {
      if (i == 40) continue;
      ASSERT_TRUE(joined[i].has_value()) << jobs << " " << i;
      EXPECT_EQ(joined[i]->properties().sdf_data_fields[0].second.view(), std::to_string(i));
    }
    // Failure texts are not compared with the whole read, only between the worker counts further
    // down.
    EXPECT_EQ(batch_test::first_difference(joined, whole->records, false), count) << jobs;
    // The first pass, with one worker, becomes the reference for 2 and 8. The records may be moved
    // out because nothing reads them afterwards in this pass.
    if (serial.empty()) {
      serial = std::move(joined);
    } else {
      EXPECT_EQ(batch_test::first_difference(joined, serial), count) << jobs;
    }
  }
  std::filesystem::remove(path);
}

// Batches handed back are released by the iterator (the last one by the
// call that finds the end) and change nothing in the batches after them.
TEST(BatchSdfRead, ForwardBatchesHandedBackAreReleasedAndChangeNoRecord) {
  ASSERT_FALSE(batch_test::drug_batch().records.empty()) << "drugbank_7236.smi not found";
  std::size_t count = 0;
  const std::string text = drug_sd_text(24, 40, &count);
  const auto path = write_temp("handed_back.sdf", text);
  auto whole = read_sdf_batch(path.string(), {}, BatchErrorMode::Keep, 1, false);
  ASSERT_TRUE(whole.has_value());
  for (const std::size_t jobs : {1, 2, 8}) {
    auto stream = molfile::open_sdf_stream(path, {});
    ASSERT_TRUE(stream.has_value());
    SdfReaderBatchIterator forward{jobs, std::move(*stream), 16, BatchErrorMode::Keep};
    // Weak pointers watch the blocks without keeping them alive. A shared pointer here would
    // itself prevent the release that the test looks for.
    std::vector<std::weak_ptr<const ops::MoleculeBlocks>> handed_back;
    std::size_t seen = 0;
    while (auto batch = next_sdf_reader_batch(forward)) {
      ASSERT_TRUE(batch->has_value()) << jobs;
      for (const BatchRecord& record : (*batch)->records) {
        // Stops the test if the iterator gives too many records, before the next line would index
        // past the end of the whole read.
        ASSERT_LT(seen, count) << jobs;
        ASSERT_EQ(record.has_value(), whole->records[seen].has_value()) << jobs << " " << seen;
        if (record) {
          EXPECT_EQ(record->topology().atoms.size(), whole->records[seen]->topology().atoms.size());
          EXPECT_EQ(record->properties().sdf_data_fields[0].second.view(), std::to_string(seen));
          handed_back.push_back(record->blocks());
        } else {
          EXPECT_EQ(record.error().error.record().index, seen) << jobs;
        }
        ++seen;
      }
      // The batch is moved away, so this must come after the loop that reads its records. Values
      // are compared before that point and only weak pointers are kept.
      return_sdf_reader_batch(forward, std::move(**batch));
    }
    EXPECT_EQ(seen, count) << jobs;
    // The call that found the end has emptied the list of returned batches, so the last one is not
    // held until the iterator is destroyed.
    EXPECT_TRUE(forward.returned.empty()) << jobs;
    for (std::size_t i = 0; i < handed_back.size(); ++i) {
      // An expired pointer means that no owner is left anywhere, neither in the iterator nor in a
      // later batch.
      ASSERT_TRUE(handed_back[i].expired()) << jobs << " " << i;
    }
  }
  std::filesystem::remove(path);
}

TEST(BatchSdfRead, WholeInputFailuresAreOneRecordUnderEitherMode) {
  const std::string missing = "/nonexistent/tarvex/none.sdf";
  // Keep holds failures of single records in their slots, but a file that cannot be opened has no
  // slots, so the call itself fails under both modes.
  for (BatchErrorMode mode : {BatchErrorMode::Raise, BatchErrorMode::Keep}) {
    for (bool indexed : {false, true}) {
      auto failed = read_sdf_batch(missing, {}, mode, std::nullopt, indexed);
      ASSERT_FALSE(failed.has_value());
      const auto& listed = failed.error().error.record().record_errors;
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_EQ(listed[0].record().operation, "read_sdf");
      EXPECT_EQ(listed[0].record().index, 0u);
      EXPECT_TRUE(listed[0].record().message.starts_with(missing + ": ")) << listed[0].record().message;
    }
    // The path is missing as well, yet the error names n_jobs: the worker count is tested before
    // the file is opened.
    auto zero = read_sdf_batch(missing, {}, mode, 0, false);
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().error.record().record_errors[0].record().operation, "n_jobs");
    // Zero workers fail even for a text without records, so the test does not depend on there
    // being work to do.
    auto zero_text = read_sdf_records_from_str("", {}, mode, 0);
    ASSERT_FALSE(zero_text.has_value());
    EXPECT_EQ(zero_text.error().error.record().record_errors[0].record().message, "n_jobs must be >= 1");
  }
  // An empty file is a valid input with no records, unlike a missing one, and even Raise gives a
  // batch.
  const auto empty = write_temp("empty.sdf", "");
  for (bool indexed : {false, true}) {
    auto read = read_sdf_batch(empty.string(), {}, BatchErrorMode::Raise, std::nullopt, indexed);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->records.empty());
  }
  std::filesystem::remove(empty);
}

// A FIFO is read by the forward form as the file of what its writer sends;
// the indexed form reads each record again from the path, which a FIFO
// cannot serve, and refuses it at once.
TEST(BatchSdfRead, AFifoIsReadForwardAndRefusedByTheIndex) {
  const std::string carbon =
      "\n  test\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n";
  const std::string text = carbon + "broken\n\n\nnot a molblock\n$$$$\n" + carbon;
  const auto file = write_temp("fifo_source.sdf", text);
  tarvex::testing::HeldFifo fifo(tarvex::testing::private_temp_path("batch_fifo.sdf"));
  ASSERT_TRUE(fifo.ready());
  const std::string pipe = fifo.path().string();
  // Nothing reads the pipe yet, so the whole text must fit in its buffer or this write would
  // block. Three tiny records do.
  ASSERT_EQ(::write(fifo.write_end(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // The reader sees the end of the data only once the write end is closed; left open, the forward
  // read would wait for more.
  fifo.close_write_end();
  const auto piped = read_sdf_batch(pipe, {}, BatchErrorMode::Keep, std::nullopt, false);
  const auto read = read_sdf_batch(file.string(), {}, BatchErrorMode::Keep, std::nullopt, false);
  ASSERT_TRUE(piped.has_value());
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(piped->records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(piped->records[i].has_value(), read->records[i].has_value()) << i;
  }
  EXPECT_FALSE(piped->records[1].has_value());
  // The pipe has been read to its end by now, but the message below shows that the refusal rests
  // on the kind of file and not on its content.
  const auto indexed = read_sdf_batch(pipe, {}, BatchErrorMode::Keep, std::nullopt, true);
  ASSERT_FALSE(indexed.has_value());
  const auto& listed = indexed.error().error.record().record_errors;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].record().message, pipe + ": not a regular file");
  std::filesystem::remove(file);
}

// A record holding a byte that is not UTF-8 (Latin-1 text in a value) fails
// in its own slot on every form that reads a file, and the records after it
// are read where they belong.
TEST(BatchSdfRead, ARecordThatIsNotUtf8FailsInItsOwnSlot) {
  // The data fields go between "M  END" and the closing line, so an empty string gives a plain
  // record with no fields.
  const auto carbon = [](const std::string& data) {
    return "\n  test\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
           "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n" +
           data + "$$$$\n";
  };
  // Neither byte is valid UTF-8 where it stands: 0xE9 starts a sequence of three bytes but a line
  // feed follows, and 0xB5 can only continue a sequence. The escapes end where they should because
  // the line feed and the "g" are not hex digits.
  const std::string text = carbon("") + carbon("> <NAME>\ncaf\xe9\n\n> <DOSE>\n5 \xb5g\n\n") +
                           carbon("") + carbon("");
  const auto path = write_temp("latin1.sdf", text);
  const auto slots = [](std::vector<BatchRecord> records) {
    std::vector<std::string> found;
    for (const BatchRecord& record : records) {
      // A failure is shown by the index it carries, so "1" in the second place checks both the
      // slot and the stored index.
      found.push_back(record ? "molecule" : std::to_string(record.error().error.record().index));
    }
    return found;
  };
  const auto forward = [&](std::size_t jobs) {
    auto stream = molfile::open_sdf_stream(path, {});
    // An ASSERT returns without a value, which a lambda that returns records cannot do, so EXPECT
    // is used here.
    EXPECT_TRUE(stream.has_value());
    // Batches of 3 split the four records after the third, so the bad record and the last good one
    // come in different batches.
    SdfReaderBatchIterator batches{jobs, std::move(*stream), 3, BatchErrorMode::Keep};
    std::vector<BatchRecord> joined;
    while (auto batch = next_sdf_reader_batch(batches)) {
      for (BatchRecord& record : (*batch)->records) joined.push_back(std::move(record));
    }
    return joined;
  };
  const std::vector<std::string> expected = {"molecule", "1", "molecule", "molecule"};
  for (const bool indexed : {false, true}) {
    auto read = read_sdf_batch(path.string(), {}, BatchErrorMode::Keep, 3, indexed);
    ASSERT_TRUE(read.has_value()) << indexed;
    EXPECT_EQ(slots(std::move(read->records)), expected) << indexed;
  }
  EXPECT_EQ(slots(forward(1)), expected);
  EXPECT_EQ(slots(forward(3)), expected);
  std::filesystem::remove(path);
}

TEST(BatchSdfRead, TextIsCutIntoRecordsAtClosingLines) {
  struct Case {
    std::string_view text;
    std::vector<std::string> records;
  };
  // The cases fix the cutting rules. Blank lines after the last closing line make no record, CRLF
  // becomes LF, and text left without a closing line is still a record. Spaces may follow "$$$$"
  // and are kept, but a space before it makes the line ordinary text.
  const Case cases[] = {
      {"", {}},
      {"a\n$$$$\n\n  \r\n", {"a\n$$$$\n"}},
      {"a\r\nb\r\n$$$$\r\nc", {"a\nb\n$$$$\n", "c\n"}},
      {"a\n$$$$   \nb\n", {"a\n$$$$   \n", "b\n"}},
      {"a\n $$$$\nb\n$$$$\n", {"a\n $$$$\nb\n$$$$\n"}},
      {"a\n$$$$\n$$$$\n", {"a\n$$$$\n", "$$$$\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(molfile::sdf_record_texts(c.text), c.records) << c.text;
  // A "$$$$" line alone is a record of its own, which fails as one.
  auto read = read_sdf_records_from_str("$$$$\n", {}, BatchErrorMode::Keep, 2);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->records.size(), 1u);
  EXPECT_FALSE(read->records[0].has_value());
}

TEST(BatchSdfRead, IteratorsReadSlicesWithIndicesThatContinue) {
  ASSERT_FALSE(batch_test::drug_batch().records.empty()) << "drugbank_7236.smi not found";
  std::size_t count = 0;
  const std::string text = drug_sd_text(1500, 99, &count);
  // The slice sizes and positions below are worked out for five records. The broken one was asked
  // for at 99, which is never reached, so all of them are good.
  ASSERT_EQ(count, 5u);
  const auto path = write_temp("five.sdf", text);
  auto dataset = molfile::index_sdf_file(path);
  ASSERT_TRUE(dataset.has_value());
  SdfDatasetBatchIterator slices;
  slices.dataset = std::make_shared<const molfile::SdfDataset>(std::move(*dataset));
  slices.size = 2;
  slices.n_jobs = 3;
  slices.progress = std::make_unique<ProgressBar>(5, "read_sdf_batches", ProgressTarget::Hidden);
  // The iterator owns the bar and drops it at the end, so this pointer may be used only inside the
  // loop.
  const ProgressBar* bar = slices.progress.get();
  std::vector<std::size_t> sizes;
  // Counts on across the slices and is not reset: the second slice must start at 2 and the third
  // at 4.
  std::uint64_t next_index = 0;
  while (auto batch = next_sdf_dataset_batch(slices)) {
    ASSERT_TRUE(batch->has_value());
    sizes.push_back((*batch)->records.size());
    EXPECT_EQ((*batch)->n_jobs, std::optional<std::size_t>(3));
    for (const BatchRecord& record : (*batch)->records) {
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->properties().sdf_data_fields[0].second.view(), std::to_string(next_index++));
    }
    // The third slice completes the count of 5, while the bar itself lives on until the next call
    // finds no more records.
    if (sizes.size() == 3) EXPECT_EQ(bar->position(), 5u);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 1}));
  EXPECT_EQ(slices.progress, nullptr);  // finished by the call that found the end
  // Asking again after the end is allowed and gives an empty optional once more.
  EXPECT_FALSE(next_sdf_dataset_batch(slices).has_value());

  auto stream = molfile::open_sdf_stream(path, {});
  ASSERT_TRUE(stream.has_value());
  SdfReaderBatchIterator forward{2, std::move(*stream), 3, BatchErrorMode::Raise};
  auto first = next_sdf_reader_batch(forward);
  auto second = next_sdf_reader_batch(forward);
  ASSERT_TRUE(first && second && first->has_value() && second->has_value());
  ASSERT_EQ((*second)->records.size(), 2u);
  // Five records in batches of 3 come as 3 and 2, so the second batch opens with the record whose
  // ROW is "3".
  EXPECT_EQ((*second)->records[0]->properties().sdf_data_fields[0].second.view(), "3");
  EXPECT_EQ((*second)->n_jobs, std::optional<std::size_t>(2));
  EXPECT_FALSE(next_sdf_reader_batch(forward).has_value());
  std::filesystem::remove(path);
}

TEST(BatchSdfRead, IteratorFailuresCarryTheRecordErrorText) {
  const std::string text = "broken\n$$$$\n";
  const auto path = write_temp("broken.sdf", text);
  auto stream = molfile::open_sdf_stream(path, {});
  ASSERT_TRUE(stream.has_value());
  // The batch size of 10 is larger than the one record in the file; the iterator then gives a
  // short batch and does not wait or fail.
  SdfReaderBatchIterator forward{std::nullopt, std::move(*stream), 10, BatchErrorMode::Keep};
  auto batch = next_sdf_reader_batch(forward);
  // Under Keep the batch itself succeeds and the parse failure sits in its slot.
  ASSERT_TRUE(batch && batch->has_value());
  ASSERT_EQ((*batch)->records.size(), 1u);
  const auto& failure = (*batch)->records[0].error().error.record();
  EXPECT_EQ(failure.operation, "read_sdf");
  // The text names the record and its byte offset, both 0 for the first record, behind a prefix
  // that tells the reading step.
  EXPECT_TRUE(failure.message.starts_with("SDF reading failed: SDF record 0 at byte 0")) << failure.message;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tarvex::batch
