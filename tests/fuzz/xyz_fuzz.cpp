// XYZ reading as Molecule.from_xyz_block does it: the atom count, the comment
// line, then one element and three coordinates per atom, kept as a 3D
// conformer without bonds. A molecule read must write back to XYZ, and that
// must read again.
#include "fuzz_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::fuzz::xyz_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(xyz) {
  auto molecule = ops::molecule_from_xyz_text(fuzz::input_text(data, size));
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  auto text = ops::molecule_to_xyz(*molecule, molfile::XyzWriteParams{});
  fuzz::require_ok(text, "a molecule read from XYZ writes XYZ");
  // A molecule without atoms has no conformer, and such a molecule writes no text.
  if (text->empty() && molecule->topology().atoms.empty()) return 0;
  // Open fault (tests/data/fuzz/xyz): a coordinate too large for a double
  // reads as infinity, which is written as "inf" and refused when read.
  auto again = ops::molecule_from_xyz_text(*text);
  if (!fuzz::require_ok_unless(again, {"'inf' to double", "'-inf' to double"},
                               "written XYZ reads again")) {
    return 0;
  }
  fuzz::require(again->topology().atoms.size() == molecule->topology().atoms.size(),
                "XYZ read back keeps the atom count");
  return 0;
}

}  // namespace tarvex::fuzz::xyz_target
