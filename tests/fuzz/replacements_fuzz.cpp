// Replacement tables as SmilesParseParams and SmartsParseParams hand them to
// the readers: text substitutions applied in key order until none applies,
// a cycle or an empty key refused. The input is the table, one "key<TAB>value"
// line per entry, then the text; the first byte picks the SMILES or the
// SMARTS reader. Text that settles holds no key, and is then read with the
// same table.
#include <map>

#include "fuzz_support.hpp"
#include "smarts/smarts_parse.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::fuzz::replacements_target {

using namespace tarvex;

struct TableAndText {
  std::map<std::string, std::string> table;
  std::string_view text;
};

TableAndText split_input(std::string_view input) {
  TableAndText out;
  while (true) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    const std::size_t tab = line.find('\t');
    if (end == std::string_view::npos || tab == std::string_view::npos) break;
    out.table.insert_or_assign(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    input.remove_prefix(end + 1);
  }
  out.text = input;
  return out;
}

template <class Applied>
void check_settled(const Applied& applied, const std::map<std::string, std::string>& table) {
  if (!applied) {
    fuzz::check_refusal(applied.error());
    return;
  }
  for (const auto& [key, value] : table) {
    fuzz::require(applied->find(key) == std::string::npos, "settled text holds no key", key);
  }
}

TARVEX_FUZZ_TARGET(replacements) {
  if (size == 0) return 0;
  const bool for_smarts = (data[0] & 1) != 0;
  const TableAndText input = split_input(fuzz::input_text(data + 1, size - 1));
  if (for_smarts) {
    auto applied = smarts::apply_smarts_replacements(std::string(input.text), input.table);
    check_settled(applied, input.table);
    if (!applied) return 0;
    smarts::SmartsParseParams params;
    params.replacements = input.table;
    auto graph = smarts::parse_smarts_query(input.text, params);
    if (!graph) fuzz::check_refusal(graph.error());
  } else {
    auto applied = smiles::apply_smiles_replacements(std::string(input.text), input.table);
    check_settled(applied, input.table);
    if (!applied) return 0;
    smiles::SmilesParseParams params;
    params.replacements = input.table;
    auto molecule = ops::molecule_from_smiles(input.text, params);
    if (!molecule) fuzz::check_refusal(molecule.error());
  }
  return 0;
}

}  // namespace tarvex::fuzz::replacements_target
