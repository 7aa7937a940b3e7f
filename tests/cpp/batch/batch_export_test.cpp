/*
 * Writes batches of molecules into a temporary folder as one SD file, one SD file per record or
 * one image per record, then compares the files on disk with the batch and the returned report.
 * Several batches carry a broken entry on purpose, which tells the modes apart: Keep counts the
 * failure and writes the rest, while Raise makes the call fail. The naming rules and the report
 * form are also tested on their own, without an export around them. An ExportFolder has to live as
 * long as a test uses its files, because its end removes them.
 */
#include "batch/batch_export.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_outputs.hpp"
#include "batch/batch_sdf_read.hpp"
#include "batch_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::batch {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed when it ends.
class ExportFolder {
 public:
  // The process id keeps test processes running at the same time apart, and the name keeps the
  // tests of one process apart. Only leftovers are cleared here. The folder itself is not created,
  // so a test that writes into it directly must create it first.
  explicit ExportFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("tarvex_export_" + std::to_string(::getpid()) + "_" + name)) {
    fs::remove_all(path_);
  }
  ~ExportFolder() { fs::remove_all(path_); }
  // Two copies would share one path, and the first to end would remove the folder under the other.
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps line ends as they are on disk, so texts and sizes compare exactly. A file that
// cannot be opened reads as an empty string, just as an empty file does.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every `stride`-th drug read back from SD text with two data fields each,
// and a failure record in slot 1, under Keep.
MoleculeBatch exportable_drugs(std::size_t stride) {
  std::string text;
  const MoleculeBatch& drugs = batch_test::drug_batch();
  std::size_t n = 0;
  for (std::size_t i = 0; i < drugs.records.size(); i += stride) {
    // The counter holds the good records appended so far, not the position in the drug batch, so
    // the broken text follows the first good record and lands at index 1 whatever the stride.
    if (n == 1) text += "not a record\n$$$$\n";
    if (!drugs.records[i]) continue;
    auto record = ops::molecule_to_sdf_2d_record(*drugs.records[i], {});
    if (!record) continue;
    // An SD record ends with the five characters "$$$$\n", so inserting at size minus 5 puts the
    // fields just before the terminator. The blank line after each value closes its field, and
    // NOTE has two lines to show that a value may span lines.
    record->insert(record->size() - 5, "> <ID>\nD" + std::to_string(i) + "\n\n> <NOTE>\nline one\nline two\n\n");
    text += *record;
    ++n;
  }
  // A failed read becomes an empty batch instead of an error, and the caller notices it through
  // its check on the number of records.
  auto read = read_sdf_records_from_str(text, {}, BatchErrorMode::Keep, 4);
  return read ? std::move(*read) : MoleculeBatch{};
}

// Canonical SMILES and SD fields of every record; failure records as "!".
std::vector<std::string> smiles_and_fields(const MoleculeBatch& batch) {
  // One line per record, failures included, so an index here is also an index into the batch. A
  // record whose SMILES cannot be written gives "?" and still lists its fields.
  std::vector<std::string> out;
  for (const BatchRecord& record : batch.records) {
    if (!record) {
      out.push_back("!");
      continue;
    }
    std::string line = to_smiles_op(*record, {}).value_or("?");
    for (const auto& [name, value] : record->properties().sdf_data_fields) {
      line += " | " + std::string(name.view()) + "=" + std::string(value.view());
    }
    out.push_back(line);
  }
  return out;
}

TEST(BatchExport, OneFileReadsBackWithTheSameSmilesAndFields) {
  ASSERT_FALSE(batch_test::drug_batch().records.empty()) << "drugbank_7236.smi not found";
  // A stride of 40 tries drugs 0, 40, 80 and so on, which keeps the test short. The two checks
  // below make sure that enough records remain and that slot 1 really failed, since the later
  // counts rest on both.
  const MoleculeBatch source = exportable_drugs(40);
  ASSERT_GT(source.records.size(), 100u);
  ASSERT_FALSE(source.records[1].has_value());
  const ExportFolder folder("one_file");
  const fs::path out = folder.path() / "deeper" / "drugs.sdf";  // the parents are made
  const std::string report_path = (folder.path() / "REPORT.CSV").string();
  // Both formats go to the same path, so the second round also shows that an existing file is
  // replaced.
  for (molfile::SdfFormat format : {molfile::SdfFormat::V2000, molfile::SdfFormat::V3000}) {
    auto report = write_sdf_batch(source, out.string(), {format, BatchErrorMode::Keep, 8, std::nullopt},
                                  report_path);
    ASSERT_TRUE(report.has_value()) << report.error().error.message();
    // The one failure in slot 1 is counted apart: with N slots the report gives N - 1 written and
    // 1 failed, and the error it lists is the one already stored in the batch.
    EXPECT_EQ(report->written, source.records.size() - 1);
    EXPECT_EQ(report->failed, 1u);
    ASSERT_EQ(report->errors.size(), 1u);
    EXPECT_EQ(report->errors[0].error.message(), source.records[1].error().error.message());
    // The report comes out as CSV although its extension is in capitals.
    EXPECT_EQ(file_text(report_path), "written,failed\n" + std::to_string(report->written) + ",1\n");
    EXPECT_EQ(file_text(out).find("V3000") != std::string::npos, format == molfile::SdfFormat::V3000);

    // Reading under Raise accepts no broken record, so this also shows that the failure left no
    // trace in the file.
    auto back = read_sdf_batch(out.string(), {}, BatchErrorMode::Raise, std::nullopt, false);
    ASSERT_TRUE(back.has_value()) << back.error().error.message();
    std::vector<std::string> expected = smiles_and_fields(source);
    // Slot 1 wrote nothing, so its "!" is dropped and the later records move up by one to match
    // what was read back.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(smiles_and_fields(*back), expected);
  }
  // Under Raise the failure refuses the export and the file keeps its text.
  const std::string before = file_text(out);
  // (the batch itself is under Keep; the call's mode wins)
  auto refused = write_sdf_batch(source, out.string(), {molfile::SdfFormat::V2000, BatchErrorMode::Raise, {}, {}},
                                 std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(file_text(out), before);
  // All failures under Keep: an empty file, 0 written.
  MoleculeBatch failures;
  // The same failure taken twice gives a batch with no molecule at all.
  failures.records = {source.records[1], source.records[1]};
  failures.error_mode = BatchErrorMode::Keep;
  auto empty = write_sdf_batch(failures, out.string(), {}, std::nullopt);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->written, 0u);
  EXPECT_EQ(empty->failed, 2u);
  EXPECT_EQ(file_text(out), "");
}

// The file holds every written record's text in order, byte for byte, across
// the groups of records handed to the system together (failed records
// between them write nothing).
TEST(BatchExport, OneFileHoldsEveryRecordTextInOrder) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 700; ++i) {
    // An unclosed ring fails to parse at i = 5, 102, 199 and so on up to 684, which is 8 of 700
    // and leaves 692 valid. The chain length changes from each record to the next, so swapped
    // neighbours would alter the file.
    texts.push_back(i % 97 == 5 ? "C1CC" : std::string(1 + i % 13, 'C') + (i % 3 == 0 ? "O" : "N"));
  }
  // The views point into the strings above, so that vector must not change while they are in use.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  auto made = batch_from_smiles_list(views, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(made.has_value());
  std::string expected;
  std::size_t valid = 0;
  for (const BatchRecord& record : made->records) {
    if (!record) continue;
    auto text = ops::molecule_to_sdf_record(*record, {});
    ASSERT_TRUE(text.has_value());
    expected += *text;
    ++valid;
  }
  // Guards the comparison below, which would prove little if most of the records had failed to
  // parse.
  ASSERT_GT(valid, 600u);
  const ExportFolder folder("in_order");
  const fs::path out = folder.path() / "all.sdf";
  auto report = write_sdf_batch(*made, out.string(), {molfile::SdfFormat::V2000, BatchErrorMode::Keep, 1, {}},
                                std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error().error.message();
  EXPECT_EQ(report->written, valid);
  EXPECT_EQ(report->failed, texts.size() - valid);
  EXPECT_EQ(file_text(out), expected);
}

TEST(BatchExport, OneFilePerRecordUnderDefaultAndGivenNames) {
  // The middle entry has an unclosed ring, so record 1 is the failure in a batch of three.
  const std::vector<std::string_view> texts{"CCO", "C1CC", "c1ccncc1"};
  auto made = batch_from_smiles_list(texts, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(made.has_value());
  const ExportFolder folder("files");
  const fs::path out = folder.path() / "records";

  // A wrong-length name list fails before the folder is made.
  auto wrong = write_sdf_files_batch(*made, out.string(), {}, std::vector<std::optional<std::string>>{"a"},
                                     std::nullopt);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().error.message(),
            "batch validation failed with 1 errors; first error at filenames: filenames length must "
            "match batch length: expected 3, got 1");
  EXPECT_FALSE(fs::exists(out));

  // Default names follow the position in the batch, not the number of files written: the third
  // record stays mol_2 although only one file comes before it.
  auto kept = write_sdf_files_batch(*made, out.string(), {}, std::nullopt, (folder.path() / "r.json").string());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->written, 2u);
  EXPECT_EQ(kept->failed, 1u);
  EXPECT_TRUE(fs::exists(out / "mol_0.sdf"));
  EXPECT_FALSE(fs::exists(out / "mol_1.sdf"));  // the failed record's name, no file
  EXPECT_TRUE(fs::exists(out / "mol_2.sdf"));
  EXPECT_EQ(file_text(folder.path() / "r.json"), "{\n  \"written\": 2,\n  \"failed\": 1\n}\n");

  // Under Raise the good records are written, then the call fails.
  const std::vector<std::optional<std::string>> names{"first", std::nullopt, " third.SDF "};
  // The three names cover the three cases: "first" gains the extension, the absent one falls back
  // to its default, and the last loses its outer spaces but keeps the capitals of its extension.
  auto raised = write_sdf_files_batch(*made, out.string(), {molfile::SdfFormat::V2000, BatchErrorMode::Raise, 2, {}},
                                      names, std::nullopt);
  ASSERT_FALSE(raised.has_value());
  EXPECT_TRUE(fs::exists(out / "first.sdf"));
  EXPECT_TRUE(fs::exists(out / "third.SDF"));
  // Shows that a file written during the failed call is complete: it reads back to the same SMILES
  // as record 0.
  auto again = read_sdf_batch((out / "first.sdf").string(), {}, BatchErrorMode::Raise, std::nullopt, false);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*to_smiles_op(*again->records.at(0), {}), *to_smiles_op(*made->records[0], {}));
}

TEST(BatchExport, OutputNamesAreCheckedAndCompleted) {
  const fs::path dir = "out";
  auto defaults = batch_output_paths(dir, 12, "sdf", std::nullopt);
  ASSERT_TRUE(defaults.has_value());
  // The index is not padded with zeros, even when the batch has more than ten records.
  EXPECT_EQ((*defaults)[0], dir / "mol_0.sdf");
  EXPECT_EQ((*defaults)[10], dir / "mol_10.sdf");

  // A name as the caller gives it, and the file name expected inside the output folder.
  struct Accepted {
    std::string given;
    std::string name;
  };
  // Names are trimmed first, the multi-byte spaces around z included, and completed afterwards. A
  // leading dot starts a name and not an extension, so ".sdf" gains a second one, while a trailing
  // slash is simply dropped.
  for (const Accepted& c : {Accepted{"a", "a.sdf"}, Accepted{"  b.SDF\t", "b.SDF"}, Accepted{".sdf", ".sdf.sdf"},
                            Accepted{"a.sdf/", "a.sdf"}, Accepted{"\xC2\xA0z\xE3\x80\x80", "z.sdf"}}) {
    auto one = batch_output_paths(dir, 1, "sdf", std::vector<std::optional<std::string>>{c.given});
    ASSERT_TRUE(one.has_value()) << c.given;
    EXPECT_EQ((*one)[0], dir / c.name) << c.given;
  }
  struct Refused {
    std::string given;
    std::string message;
  };
  const std::string separators = "filename must not include path separators or '..'";
  // The message depends on the form of the path: a drive letter followed by a backslash is refused
  // as not relative, but "C:a.sdf" and "/a.sdf" are refused for their separators. "x." counts as
  // having the extension ".", so it is refused and not completed the way "a" is.
  for (const Refused& c : {Refused{"sub/a.sdf", separators}, Refused{"sub\\a.sdf", separators},
                           Refused{"..", separators}, Refused{"./a.sdf", separators}, Refused{"C:a.sdf", separators},
                           Refused{"/a.sdf", separators},
                           Refused{"C:\\a.sdf", "filename must be relative to the output directory"},
                           Refused{"x.txt", "filename extension '.txt' does not match expected '.sdf'"},
                           Refused{"x.", "filename extension '.' does not match expected '.sdf'"},
                           Refused{"   ", "filename must not be empty"}, Refused{"", "filename must not be empty"},
                           Refused{"\xFF.sdf", "filename must be valid UTF-8"}}) {
    // The bad name stands second, after a default one, so the index 1 expected below shows that
    // the error points at the name's own position.
    auto refused = batch_output_paths(dir, 2, "sdf", std::vector<std::optional<std::string>>{std::nullopt, c.given});
    ASSERT_FALSE(refused.has_value()) << c.given;
    const auto& record = refused.error().error.record().record_errors.at(0).record();
    EXPECT_EQ(record.message, c.message) << c.given;
    EXPECT_EQ(record.index, 1u) << c.given;
    EXPECT_EQ(record.operation, "batch.output_paths");
  }
  // Default names take part in the comparison: in the second pair the given "mol_1.sdf" meets the
  // default name of slot 1. Both pairs are reported at index 0.
  for (const auto& names : {std::vector<std::optional<std::string>>{"a.sdf", "a.sdf"},
                            std::vector<std::optional<std::string>>{"mol_1.sdf", std::nullopt}}) {
    auto duplicate = batch_output_paths(dir, 2, "sdf", names);
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error().error.record().record_errors[0].message(),
              "batch.output_paths at 0: duplicate output filename");
  }
  // Names that differ only in case count as different.
  EXPECT_TRUE(batch_output_paths(dir, 2, "sdf", std::vector<std::optional<std::string>>{"A.sdf", "a.sdf"}));
}

TEST(BatchExport, ReportFormByExtensionAndItsFailures) {
  const ExportFolder folder("reports");
  // The report writer makes no parent folders, so the test has to create this one itself.
  fs::create_directories(folder.path());
  BatchExportReport report;
  report.written = 3;
  report.failed = 1;
  struct Case {
    std::string name;
    bool csv;
  };
  // Only the last extension decides, in any case of letters, and whatever is not CSV becomes JSON.
  // ".csv" alone is a name without an extension, so it gives JSON too.
  for (const Case& c : {Case{"REPORT.CSV", true}, Case{"report.csv.json", false}, Case{"report", false},
                        Case{".csv", false}, Case{"report.", false}, Case{"r.Csv", true}}) {
    const fs::path path = folder.path() / c.name;
    // The older text is longer than either report, so a write that did not truncate would leave a
    // visible tail. The temporary stream closes at the end of this statement, before the report is
    // written.
    std::ofstream(path) << "an older and much longer text that must go away completely\n";
    ASSERT_TRUE(write_batch_error_report(path.string(), report).has_value()) << c.name;
    const std::string text = file_text(path);
    EXPECT_EQ(text, c.csv ? "written,failed\n3,1\n" : "{\n  \"written\": 3,\n  \"failed\": 1\n}\n") << c.name;
    // For CSV the header line has 15 characters and "3,1\n" has 4, giving 19. For JSON the four
    // lines have 2, 16, 14 and 2, giving 34.
    EXPECT_EQ(text.size(), c.csv ? 19u : 34u);
  }
  // The first path lies in a folder that does not exist, and the second is itself a folder, so
  // neither can be opened for writing.
  for (const fs::path& bad : {folder.path() / "missing" / "r.json", folder.path()}) {
    auto failed = write_batch_error_report(bad.string(), report);
    ASSERT_FALSE(failed.has_value()) << bad;
    const auto& record = failed.error().error.record().record_errors.at(0).record();
    EXPECT_EQ(record.operation, "write error report");
    EXPECT_EQ(record.index, 0u);
    EXPECT_FALSE(record.message.empty());
  }
}

// The width and height a PNG file's header gives.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  // Reads four bytes with the highest first, as PNG stores its numbers: 00 00 01 2C gives 1 * 256
  // + 44 = 300. The cast stops bytes above 127 from being sign-extended, and at() throws if the
  // file is too short.
  auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes.at(at + k));
    return value;
  };
  // The 8-byte signature and the length and type of the first chunk, 4 bytes each, come before the
  // width at 16 and the height at 20.
  return {be32(16), be32(20)};
}

TEST(BatchExport, ImagesOnePerRecordWithTheirReport) {
  const std::vector<std::string_view> texts{"c1ccccc1O", "C1CC", "CC(=O)Nc1ccc(O)cc1"};
  auto made = batch_from_smiles_list(texts, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(made.has_value());
  const ExportFolder folder("images");
  const fs::path out = folder.path() / "pictures";
  BatchImageParams params;
  params.execution.n_jobs = 3;
  params.report_path = (folder.path() / "report.csv").string();
  auto kept = batch_write_images(*made, out.string(), params);
  ASSERT_TRUE(kept.has_value()) << kept.error().error.message();
  // Only one entry is broken, so three failures mean that the valid molecules could not be drawn
  // either, and the test is skipped with that reason.
  if (kept->failed == 3) GTEST_SKIP() << "this build draws no PNG: " << kept->errors[0].error.message();
  EXPECT_EQ(kept->written, 2u);
  EXPECT_EQ(kept->failed, 1u);
  EXPECT_EQ(kept->errors.at(0).error.message(), made->records[1].error().error.message());
  EXPECT_FALSE(fs::exists(out / "mol_1.png"));
  for (const char* name : {"mol_0.png", "mol_2.png"}) {
    const std::string bytes = file_text(out / name);
    ASSERT_TRUE(bytes.starts_with("\x89PNG")) << name;
    // No size is set in the parameters, so this is the default one.
    EXPECT_EQ(png_size(bytes), (std::pair<std::uint32_t, std::uint32_t>{300, 300})) << name;
  }
  EXPECT_EQ(file_text(folder.path() / "report.csv"), "written,failed\n2,1\n");

  params.execution.errors = BatchErrorMode::Raise;
  params.format = "svg";
  auto raised = batch_write_images(*made, out.string(), params);
  ASSERT_FALSE(raised.has_value());
  // Raise still works through the whole batch before it fails: the error counts the one bad
  // record, and the picture after it exists.
  EXPECT_EQ(raised.error().error.record().errors, 1u);
  EXPECT_NE(file_text(out / "mol_2.svg").find("<svg"), std::string::npos);  // written all the same

  params.execution.errors = BatchErrorMode::Keep;
  // An unknown format does not refuse the call under Keep. The folder is made and each record
  // fails on its own, so the report lists three errors and nothing written.
  params.format = "jpg";
  auto jpg = batch_write_images(*made, (folder.path() / "jpg").string(), params);
  ASSERT_TRUE(jpg.has_value());
  EXPECT_TRUE(fs::is_directory(folder.path() / "jpg"));
  EXPECT_EQ(jpg->written, 0u);
  ASSERT_EQ(jpg->errors.size(), 3u);
  EXPECT_EQ(jpg->errors[2].error.message(),
            "batch.write_images at 2: unsupported image format 'jpg', expected 'png' or 'svg'");
}

TEST(BatchExport, ImageArgumentsAndFoldersAreCheckedFirst) {
  const std::vector<std::string_view> texts{"CCO", "CCN"};
  auto made = batch_from_smiles_list(texts, {}, {});
  ASSERT_TRUE(made.has_value());
  const ExportFolder folder("image_arguments");
  struct Case {
    std::vector<std::optional<std::string>> names;
    const char* operation;
    const char* message;
  };
  // "a" is completed to "a.png" before names are compared, hence the duplicate in the second case.
  // In the third the bad name stands at position 1, yet the error has index 0 and a short message,
  // unlike the detailed one from batch_output_paths.
  for (const Case& c : {Case{{"a"}, "filenames", "filenames length must match batch length"},
                        Case{{"a", "a.png"}, "batch.output_paths", "duplicate output filename"},
                        Case{{std::nullopt, "x.txt"}, "batch.output_paths", "invalid filename"}}) {
    BatchImageParams params;
    params.filenames = c.names;
    auto refused = batch_write_images(*made, (folder.path() / "never").string(), params);
    ASSERT_FALSE(refused.has_value()) << c.message;
    const auto& record = refused.error().error.record().record_errors.at(0).record();
    EXPECT_EQ(record.operation, c.operation);
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.index, 0u);
  }
  EXPECT_FALSE(fs::exists(folder.path() / "never" / "a.png"));
  BatchImageParams zero;
  // Zero workers are refused before the output folder is made.
  zero.execution.n_jobs = 0;
  auto no_workers = batch_write_images(*made, (folder.path() / "zero").string(), zero);
  ASSERT_FALSE(no_workers.has_value());
  EXPECT_FALSE(fs::exists(folder.path() / "zero"));
  std::ofstream(folder.path() / "plain_file") << "x";
  auto on_file = batch_write_images(*made, (folder.path() / "plain_file").string(), {});
  ASSERT_FALSE(on_file.has_value());
  // A plain file in the folder's place fails the whole call, reported under the export's own
  // operation name.
  EXPECT_EQ(on_file.error().error.record().record_errors.at(0).record().operation, "batch.write_images");
  // An empty batch is no error: the folder is still made and both counts stay at zero.
  auto empty = batch_write_images(MoleculeBatch{}, (folder.path() / "empty").string(), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->written + empty->failed, 0u);
  EXPECT_TRUE(fs::is_directory(folder.path() / "empty"));
}

}  // namespace
}  // namespace tarvex::batch
