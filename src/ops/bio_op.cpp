/*
 * Builds a molecule in two steps, perceiving the chemistry of a structure and then assembling the
 * parts; the protein form passes its structure through the same path.
 */
#include "ops/bio_op.hpp"

#include <utility>

#include "errors/error_type_impl.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::errors {
TARVEX_DEFINE_ERROR_TYPE(BioMoleculeError);
}  // namespace tarvex::errors

namespace tarvex::ops {

std::expected<Molecule, errors::BioMoleculeError> bio_structure_to_molecule(
    const bio::BioStructure& structure, const bio::BioMoleculeParams& params) {
  auto parts = bio::perceive_pdb_chemistry(structure, params);
  if (!parts) {
    return std::unexpected(
        errors::BioMoleculeError{errors::BioMoleculeError::Conversion{std::move(parts.error())}});
  }
  // Valences are optional in the perceived parts. Without them the cache stays disengaged and is
  // handed on that way, instead of as an empty set of rows.
  std::optional<ValenceCache> cache;
  if (parts->valences) cache = valence_cache_from_rows(*parts->valences);
  // The parts are moved out, so `parts` must not be read after this call. The molecule properties
  // start out default-constructed.
  return assemble_molecule_with_rings(std::move(parts->topology), std::move(parts->coordinates),
                                      model::MoleculeProperties{}, std::move(cache),
                                      std::move(parts->ring_info));
}

std::expected<Molecule, errors::BioMoleculeError> protein_to_molecule(
    const bio::Protein& protein, const bio::BioMoleculeParams& params) {
  return bio_structure_to_molecule(protein.structure, params);
}

}  // namespace tarvex::ops
