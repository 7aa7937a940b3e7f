// CX-SMILES reading as Molecule.from_smiles does it with its default
// parameters: the SMILES, then the "|...|" block (coordinates, stereo
// groups, substance groups, atom labels and values, radicals, links) lowered
// onto the molecule. A molecule read must write back to CX-SMILES, and that
// text must read again.
#include "fuzz_support.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/cx_write.hpp"

namespace tarvex::fuzz::cx_smiles_target {

using namespace tarvex;

std::expected<std::string, smiles::SmilesError> written(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  const core::RingInfo* rings =
      (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  return smiles::write_cx_smiles(molecule.topology(), molecule.coordinates(), molecule.properties(),
                                 rings, smiles::CxSmilesWriteParams{});
}

TARVEX_FUZZ_TARGET(cx_smiles) {
  const smiles::SmilesParseParams params;
  auto molecule = ops::molecule_from_smiles(fuzz::input_text(data, size), params);
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  auto text = written(*molecule);
  // Several conformers of one kind: the writer asks which to write.
  if (!fuzz::require_ok_unless(
          text, {"AmbiguousCoordinateSelection", "unsupported SMILES writer branch"},
          "a molecule read from CX-SMILES writes CX-SMILES")) {
    return 0;
  }
  auto again = ops::molecule_from_smiles(*text, params);
  fuzz::require_ok(again, "written CX-SMILES reads again");
  fuzz::require_ok(written(*again), "CX-SMILES read back writes again");
  return 0;
}

}  // namespace tarvex::fuzz::cx_smiles_target
