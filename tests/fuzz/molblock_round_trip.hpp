// The molblock targets' one body: a record read as Molecule.from_mol_block
// reads it (the reader takes either version, whichever the seeds lead with),
// written back in `format`, read again and written once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "ops/molfile_op.hpp"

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
  // Open faults (tests/data/fuzz/molfile_v2000): a bond a substance group
  // lists though neither end is in it, an atom whose element the writer
  // cannot find, and a number read as a double that the writer takes for an
  // integer, all refused by the writer; an "L" atom read as a plain atom and
  // written back as a query.
  auto text = ops::molecule_to_mol_block(*molecule, params);
  if (!require_ok_unless(text, {"neither endpoint of bond", "Atomic number not found", "bad_any_cast"},
                         written)) {
    return 0;
  }
  auto again = ops::molecule_from_record_text(*text, options);
  if (!require_ok_unless(again, {"QueryRecord"}, "a written molblock reads again")) {
    return 0;
  }
  require_ok(ops::molecule_to_mol_block(*again, params), "a molblock read back writes again");
  return 0;
}

}  // namespace tarvex::fuzz
