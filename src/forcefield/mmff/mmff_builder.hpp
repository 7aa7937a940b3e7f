// The MMFF94 force-field builder: a typed molecule and one point per atom
// give a ready force field whose contributions are, in this order and each
// only when it holds a term, bond stretching, angle bending, stretch-bend,
// out-of-plane bending, torsions and the non-bonded pairs (van der Waals and
// electrostatics of 1-4 and more distant pairs within the threshold).
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "errors/core_errors.hpp"
#include "forcefield/fragment_mapping.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/mmff/mmff_properties.hpp"
#include "forcefield/torsion_bonds.hpp"

namespace tarvex::forcefield {

// The error of MMFF force-field construction.
class MmffSetupError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(MolProperties, Box<MmffPropertiesError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(ForceFieldKernel, "{0}", Box<KernelError>);
  TARVEX_ERROR_TRANSPARENT(TorsionBondQuery, Box<TorsionBondQueryError>);
  TARVEX_ERROR_TRANSPARENT(Fragment, Box<FragmentMappingError>);
  TARVEX_ERROR_TRANSPARENT(Components, Box<errors::CoreOperationError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<errors::RingInfoError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(Missing3dConformer,
                                 "MMFF constructForceField requires a 3D conformer when conf_id={conf_id}",
                                 (std::int64_t, conf_id));
  TARVEX_ERROR_VARIANT_NO_SOURCE(InvalidConformerId,
                                 "MMFF constructForceField conf_id must be >= -1, got {conf_id}",
                                 (std::int64_t, conf_id));
  TARVEX_ERROR_VARIANT_NO_SOURCE(InvalidProperties, "missing atom types - invalid force-field");
  using Variant = std::variant<MolProperties, ForceFieldKernel, TorsionBondQuery, Fragment,
                               Components, Valence, Rings, Missing3dConformer, InvalidConformerId,
                               InvalidProperties>;
  TARVEX_ERROR_TYPE(MmffSetupError);
};

// `points` holds one pointer per atom to its x, y, z; the force field takes
// them over. Pairs farther apart than `nonbonded_threshold` at the
// coordinates evaluated count for nothing: the non-bonded list follows the
// geometry (forcefield/mmff/mmff_pairs.hpp), so that a pair that comes
// within the threshold later is counted then. `ignore_interfragment_interactions`
// drops the pairs between separate fragments. Any number of atoms.
std::expected<ForceField, MmffSetupError> build_mmff_force_field(
    const MmffMolProperties& properties, std::vector<double*> points, double nonbonded_threshold,
    bool ignore_interfragment_interactions);

}  // namespace tarvex::forcefield
