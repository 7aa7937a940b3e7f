// The error of stereoisomer enumeration, which embeds the isomers when asked
// and so sits beside conformer embedding, whose error it wraps.
#pragma once

#include <cstdint>
#include <string>

#include "conformers/conformer_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::errors {

// Stereoisomer enumeration. RandomBitsSource carries the failure text of the
// caller-supplied random source.
class EnumerationError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Stereo, Box<StereoError>);
  TARVEX_ERROR_TRANSPARENT(DoubleBond, Box<DoubleBondStereoError>);
  TARVEX_ERROR_TRANSPARENT(SmilesWrite, Box<smiles::SmilesError>);
  TARVEX_ERROR_TRANSPARENT(PotentialStereo, Box<PotentialStereoError>);
  TARVEX_ERROR_TRANSPARENT(Hydrogens, Box<HydrogenError>);
  TARVEX_ERROR_TRANSPARENT(Embedding, Box<EmbeddingError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(AtomProperty, Box<model::AtomPropertyError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(BondProperty, Box<model::BondPropertyError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(MoleculeProperty, Box<model::PropertyStoreError>);
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(Coordinates, Box<model::CoordinateBlockError>);
  TARVEX_ERROR_VARIANT(InvalidFlipperAtom,
                       "stereo flipper atom index {atom} is outside the topology",
                       (model::AtomId, atom));
  TARVEX_ERROR_VARIANT(InvalidFlipperBond,
                       "stereo flipper bond index {bond} is outside the topology",
                       (model::BondId, bond));
  TARVEX_ERROR_VARIANT(RandomBitsSource,
                       "random bit source failed for {bit_count} centers: {message}",
                       (std::uint64_t, bit_count), (std::string, message));
  TARVEX_ERROR_WRAP(RandomSourcePoisoned, "stereoisomer random provider lock poisoned: {0}",
                    Box<LockPoisonError>);
  TARVEX_ERROR_VARIANT(
      EmbeddingCoordinates,
      "successful embedding did not return the required heavy-atom coordinate rows");
  using Variant = std::variant<Valence, Rings, Stereo, DoubleBond, SmilesWrite, PotentialStereo,
                               Hydrogens, Embedding, AtomProperty, BondProperty, MoleculeProperty,
                               Topology, Coordinates, InvalidFlipperAtom, InvalidFlipperBond,
                               RandomBitsSource, RandomSourcePoisoned, EmbeddingCoordinates>;
  TARVEX_ERROR_TYPE(EnumerationError);
};

}  // namespace tarvex::errors
