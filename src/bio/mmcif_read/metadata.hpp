// The experiment metadata of an mmCIF block, read right after the cell:
// the refinements of `_refine` (with the structure's resolution, the
// smallest positive high-resolution limit, else an electron-microscopy
// reconstruction's), their TLS groups and residue selections, the
// experiments, crystals and diffraction set-ups of `_exptl`,
// `_exptl_crystal`, `_diffrn` and its detector, radiation and source, the
// reflection statistics of `_reflns` (row i to experiment i) and the
// software list. Records start with NaN for numbers and -1 for counts the
// file does not give. Only 32-bit integer cells, TLS ids and selections
// that do not fit fail; references that lead nowhere are passed over.
#pragma once

#include <expected>
#include <vector>

#include "bio/cif_values.hpp"
#include "bio/mmcif_errors.hpp"
#include "bio/records.hpp"

namespace tarvex::bio {

std::expected<void, errors::CifReadError> read_refinement(const CifBlock& block, BioMetadata& metadata,
                                                          BioStructureSourceState& state);
// Nothing is read without a refinement to attach the groups to.
std::expected<void, errors::MmcifTlsError> read_tls(const CifBlock& block, BioMetadata& metadata);
std::expected<void, errors::CifReadError> read_experiments(const CifBlock& block, BioMetadata& metadata);
std::expected<void, errors::CifReadError> read_reflections(const CifBlock& block,
                                                           std::vector<BioExperimentInfo>& experiments);
std::expected<void, errors::CifReadError> read_software(const CifBlock& block, BioMetadata& metadata);

}  // namespace tarvex::bio
