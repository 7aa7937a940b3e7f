// Molecule construction from SMILES and CX-SMILES.
//
// Not an operation on an existing molecule, so no operation context is
// opened: the reader parses the text (without sanitizing, removing
// hydrogens or completing stereo), then hydrogen removal (which sanitizes
// its result when asked) or sanitization runs, then the SMILES stereo
// completion, and the blocks are assembled with the ring info and valence
// cache produced on the way. Sanitization runs at most once.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"
#include "smiles/parse_carrier.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::ops {

// Which step of the construction failed; the step's error is the cause.
class SmilesMoleculeError final : public Error {
 public:
  template <class E>
  using Box = errors::Box<E>;

  TARVEX_ERROR_WRAP(Parse, "SMILES parsing failed: {0}", Box<smiles::SmilesCodecError>);
  TARVEX_ERROR_WRAP(Hydrogen, "SMILES hydrogen removal failed: {0}", Box<errors::HydrogenError>);
  TARVEX_ERROR_WRAP(Sanitize, "SMILES sanitization failed: {0}", Box<errors::SanitizeError>);
  TARVEX_ERROR_WRAP(Stereo, "SMILES stereo completion failed: {0}",
                    Box<smiles::DetachedPreparationError>);
  TARVEX_ERROR_WRAP(Construction, "SMILES molecule construction failed: {0}", Box<OperationError>);
  using Variant = std::variant<Parse, Hydrogen, Sanitize, Stereo, Construction>;
  TARVEX_ERROR_TYPE(SmilesMoleculeError);
};

// A new molecule from one line of SMILES; the text and parameters are only
// read.
std::expected<Molecule, SmilesMoleculeError> molecule_from_smiles(
    std::string_view smiles, const smiles::SmilesParseParams& params);
// The blocks of that molecule, for a caller that makes the value where it
// keeps it (`Molecule(blocks)`) instead of moving a finished one there.
std::expected<std::shared_ptr<const MoleculeBlocks>, SmilesMoleculeError>
molecule_blocks_from_smiles(std::string_view smiles, const smiles::SmilesParseParams& params);

}  // namespace tarvex::ops
