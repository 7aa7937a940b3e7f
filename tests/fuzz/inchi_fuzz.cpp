// InChI reading as Molecule.from_inchi does it: the text checked before the
// InChI library sees it (the library crashes on some damaged layers), the
// library's structure turned into a molecule, then sanitized and stripped of
// hydrogens. A molecule read must write SMILES; writing InChI again must
// not crash, though the library may refuse what it gave.
#include "fuzz_support.hpp"
#include "inchi/from_inchi.hpp"
#include "inchi/to_inchi.hpp"
#include "smiles/write.hpp"

namespace tarvex::fuzz::inchi_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(inchi) {
  auto molecule = inchi::molecule_from_inchi(fuzz::input_text(data, size), inchi::InchiReadOptions{});
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  fuzz::require_ok(smiles::write_smiles(molecule->topology(), molecule->properties(), nullptr,
                                        smiles::SmilesWriteParams{}),
                   "a molecule read from InChI writes SMILES");
  auto inchi = inchi::molecule_to_inchi(*molecule, "");
  if (!inchi) fuzz::check_refusal(inchi.error());
  return 0;
}

}  // namespace tarvex::fuzz::inchi_target
