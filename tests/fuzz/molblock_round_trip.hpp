// The molblock targets' one body: a record read as Molecule.from_mol_block
// reads it (the reader takes either version, whichever the seeds lead with),
// written back in `format`, read again and written once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "ops/molfile_op.hpp"
#include "unwritable_text.hpp"

namespace tarvex::fuzz {

inline int molblock_round_trip(const std::uint8_t* data, std::size_t size, molfile::SdfFormat format,
                               std::string_view written) {
  const molfile::SdfParseOptions options;
  auto molecule = ops::molecule_from_record_text(input_text(data, size), options);
  if (!molecule) {
    check_refusal(molecule.error());
    return 0;
  }
  molfile::MolBlockWriteParams params;
  params.format = format;
  auto text = ops::molecule_to_mol_block(*molecule, params);
  // A V2000 attachment-point label may hold blanks or control spaces inside;
  // a V3000 SAP field ends its label at the first of them, so such a label
  // is refused when the block must be V3000. A title ending in a carriage
  // return (read from one that ends in several) is refused too, and so is a
  // text of a substance group that the other version holds and this one
  // does not (a V3000 field name longer than its V2000 column, a V2000
  // superatom class that names no template, which V3000 requires).
  if (!written_unless_unwritable(text, *molecule, params,
                                 {"cannot be written as a V3000 SAP field"}, written)) {
    return 0;
  }
  auto again = ops::molecule_from_record_text(*text, options);
  if (!require_ok_unless(again, {"QueryRecord"}, "a written molblock reads again")) return 0;
  require(same_texts(*molecule, *again, false), "a written molblock reads back with its texts");
  require(same_written_texts(*molecule, *again, is_v3000_block(*text)),
          "a written molblock reads back with the texts of its groups and fields", *text);
  require_ok(ops::molecule_to_mol_block(*again, params), "a molblock read back writes again");
  return 0;
}

}  // namespace tarvex::fuzz
