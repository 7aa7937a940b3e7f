// Molblock reading as Molecule.from_mol_block does it (the V3000 seeds
// and dictionary lead this target; the reader takes either version): the
// header, counts, atom, bond and property lines, post-processed into a
// molecule. A molecule read must write back as a V3000 molblock, and that must read
// again.
#include "fuzz_support.hpp"
#include "ops/molfile_op.hpp"

using namespace tarvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const molfile::SdfParseOptions options;
  auto molecule = ops::molecule_from_record_text(fuzz::input_text(data, size), options);
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  molfile::MolBlockWriteParams params;
  params.format = molfile::SdfFormat::V3000;
  // Open faults (tests/data/fuzz/molfile_v2000): a bond a substance group
  // lists though neither end is in it, an atom whose element the writer
  // cannot find, and a number read as a double that the writer takes for an
  // integer, all refused by the writer; an "L" atom read as a plain atom and
  // written back as a query.
  auto text = ops::molecule_to_mol_block(*molecule, params);
  if (!fuzz::require_ok_unless(text, {"neither endpoint of bond", "Atomic number not found", "bad_any_cast"},
                               "a molecule read from a molblock writes a V3000 molblock")) {
    return 0;
  }
  auto again = ops::molecule_from_record_text(*text, options);
  if (!fuzz::require_ok_unless(again, {"QueryRecord"}, "a written molblock reads again")) {
    return 0;
  }
  fuzz::require_ok(ops::molecule_to_mol_block(*again, params), "a molblock read back writes again");
  return 0;
}
