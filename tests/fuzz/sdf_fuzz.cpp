// SD file reading as SdfRecordStream does it: records cut from the text at
// "$$$$", each a molblock with data fields, read one after another, a bad
// record skipped. Each molecule read must write back as an SD record that
// reads again, unless it holds a text no record can carry as it is; the
// reader must come to its end, having given one record or failure for each
// record that cutting the text in memory finds, whatever bytes the records
// hold.
#include <algorithm>
#include <memory>

#include "fuzz_support.hpp"
#include "molfile/sdf.hpp"
#include "ops/molfile_op.hpp"
#include "unwritable_text.hpp"

namespace tarvex::fuzz::sdf_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(sdf) {
  const std::string_view input = fuzz::input_text(data, size);
  molfile::SdfStreamReader reader;
  reader.source = std::make_unique<molfile::TextLineSource>(std::string(input));
  // Each call takes at least one line, so a reader still going after more
  // calls than the text has lines is stuck.
  const std::size_t most_calls = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) + 2;
  std::size_t given = 0;  // records and failures
  for (std::size_t call = 0;; ++call) {
    fuzz::require(call <= most_calls, "the reader ends");
    auto next = molfile::read_next_sdf_record(reader);
    if (!next || *next) ++given;
    if (!next) {
      fuzz::check_refusal(next.error());
      if (reader.finished) break;
      continue;
    }
    if (!*next) break;
    if (!std::holds_alternative<molfile::MolGraph>((*next)->record.graph)) continue;
    auto molecule = ops::molecule_from_sdf_record(std::move((*next)->record));
    if (!molecule) {
      fuzz::check_refusal(molecule.error());
      continue;
    }
    const molfile::MolBlockWriteParams params;
    auto text = ops::molecule_to_sdf_record(*molecule, params);
    if (!fuzz::written_unless_unwritable(text, *molecule, params, {},
                                         "a molecule read from an SD record writes an SD record")) {
      continue;
    }
    auto again = ops::molecule_from_record_text(*text, reader.options);
    if (!fuzz::require_ok_unless(again, {"QueryRecord"}, "a written SD record reads again")) {
      continue;
    }
    fuzz::require(fuzz::same_texts(*molecule, *again, true),
                  "a written SD record reads back with its title and data fields");
    fuzz::require(fuzz::same_written_texts(*molecule, *again, fuzz::is_v3000_block(*text)),
                  "a written SD record reads back with the texts of its groups and fields", *text);
  }
  fuzz::require(reader.finished, "the reader ends finished");
  const std::size_t cut = molfile::sdf_record_texts(input).size();
  fuzz::require(given == cut && reader.records_consumed == cut,
                "the reader finds the records that cutting the text finds");
  return 0;
}

}  // namespace tarvex::fuzz::sdf_target
