// The connections of an mmCIF block (`_struct_conn`): covalent links,
// disulfide bridges, hydrogen bonds and metal coordination between two
// partner atoms, each kept as source addresses with the reported distance,
// the symmetry relation of the partners (same or another asymmetric unit,
// the operator number and the unit-cell translation between them when the
// symmetry texts are of the n_xyz form) and the link identifier. A partner
// is addressed by its author chain and number when the table has those
// columns; otherwise its label subchain and number are resolved in the first
// staged model (a label that matches no residue leaves the partner without
// a number). Partners are not checked to exist. A missing category or
// required column reads as no connections; the first row that cannot be
// read is a `MmcifStructConnError`.
#pragma once

#include <expected>
#include <vector>

#include "bio/cif_values.hpp"
#include "bio/mmcif_atom_sites.hpp"
#include "bio/mmcif_read/reader_errors.hpp"
#include "bio/records.hpp"

namespace tarvex::bio {

std::expected<std::vector<BioConnection>, errors::MmcifStructConnError> read_connections(
    const CifBlock& block, const std::vector<StagedModel>& models);

}  // namespace tarvex::bio
