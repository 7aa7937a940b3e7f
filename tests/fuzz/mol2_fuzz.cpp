// Tripos mol2 reading as Molecule.from_mol2_block does it: the first
// molecule's MOLECULE, ATOM and BOND sections, Tripos atom types turned into
// elements, charges and bond orders, then substructure clean-up, stereo from
// the 3D coordinates and sanitization. A molecule read must write a molblock
// that reads again, unless an atom of phosphorus or beyond has a bonded
// neighbour nearer than the molblock's four decimals tell apart: written,
// the two share a position, whose direction the molfile reader's 3D stereo
// perception cannot take, and it refuses the record with its own error.
#include "fuzz_support.hpp"
#include "ops/molfile_op.hpp"
#include "unwritable_text.hpp"

namespace tarvex::fuzz::mol2_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(mol2) {
  auto molecule = ops::molecule_from_mol2_text(fuzz::input_text(data, size), molfile::Mol2ReadParams{});
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  const molfile::MolBlockWriteParams params;
  auto text = ops::molecule_to_mol_block(*molecule, params);
  if (!fuzz::written_unless_unwritable(text, *molecule, params, {},
                                       "a molecule read from mol2 writes a molblock")) {
    return 0;
  }
  fuzz::require_ok_unless(ops::molecule_from_record_text(*text, molfile::SdfParseOptions{}),
                          {"QueryRecord", "cannot normalize zero-length vector"},
                          "a molblock written from mol2 reads again");
  return 0;
}

}  // namespace tarvex::fuzz::mol2_target
