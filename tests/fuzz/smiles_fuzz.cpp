// SMILES reading as Molecule.from_smiles does it (sanitize, remove
// hydrogens, stereo completion), without the CX block. A molecule read must
// write back to SMILES, and that SMILES must read again.
#include "fuzz_support.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/write.hpp"

namespace tarvex::fuzz::smiles_target {

using namespace tarvex;

std::expected<smiles::SmilesWriteResult, smiles::WriterError> written(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  const core::RingInfo* rings =
      (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  return smiles::write_smiles(molecule.topology(), molecule.properties(), rings,
                              smiles::SmilesWriteParams{});
}

TARVEX_FUZZ_TARGET(smiles) {
  smiles::SmilesParseParams params;
  params.allow_cxsmiles = false;
  auto molecule = ops::molecule_from_smiles(fuzz::input_text(data, size), params);
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  // The writer refuses allene stereo, which an allene's middle atom keeps.
  auto text = written(*molecule);
  if (!fuzz::require_ok_unless(text, {"unsupported SMILES writer branch"},
                               "a molecule read from SMILES writes SMILES")) {
    return 0;
  }
  auto again = ops::molecule_from_smiles(text->text, params);
  fuzz::require_ok(again, "written SMILES reads again");
  fuzz::require_ok(written(*again), "SMILES read back writes again");
  return 0;
}

}  // namespace tarvex::fuzz::smiles_target
