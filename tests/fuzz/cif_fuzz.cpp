// CIF reading of any bytes: the tokenizer and parser (blocks, pairs, loops,
// save frames, quoted values and text fields), then every reader of a parsed
// document: the mmCIF structure reader and, for a chemical-component
// document, the component reader. A document parsed must keep every value
// inside its own text.
#include "base/utf8.hpp"
#include "bio/bio.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::cif_target {

using namespace tarvex;

void check_values_inside(const bio::CifDocument& document) {
  for (const bio::CifBlock& block : document.blocks) {
    for (const bio::CifItem& item : block.items) {
      if (const auto* pair = std::get_if<bio::CifPair>(&item.value)) {
        fuzz::require(pair->value.has_value(), "every pair has a value", pair->tag);
        fuzz::require(std::size_t{pair->value->offset} + pair->value->size <= block.source.size(),
                      "a pair's value lies in the text", pair->tag);
      } else if (const auto* loop = std::get_if<bio::CifLoop>(&item.value)) {
        fuzz::require(!loop->tags.empty() && loop->values.size() % loop->tags.size() == 0,
                      "a loop holds whole rows");
        for (const bio::CifValue& value : loop->values) {
          fuzz::require(std::size_t{value.offset} + value.size <= loop->source.size(), "a loop value lies in the text");
        }
      }
    }
  }
}

TARVEX_FUZZ_TARGET(cif) {
  const std::string_view text = fuzz::input_text(data, size);
  if (!is_utf8(text)) return 0;  // callers check UTF-8 before parsing
  auto document = bio::parse_cif(text, "<fuzz>");
  if (!document) {
    fuzz::check_refusal(document.error());
    return 0;
  }
  check_values_inside(*document);
  if (auto read = bio::structure_from_cif_block(*document); read) {
    fuzz::require_ok(read->validate(), "a structure read is valid");
  } else {
    fuzz::check_refusal(read.error());
  }
  if (bio::find_chem_comp_block(document->blocks)) {
    auto component = bio::read_chem_comp_document(document->blocks);
    if (component) {
      fuzz::require_ok(component->validate(), "a component read is valid");
    } else {
      fuzz::check_refusal(component.error());
    }
  }
  return 0;
}

}  // namespace tarvex::fuzz::cif_target
