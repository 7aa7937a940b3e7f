// The UFF force field of one 3D conformer of a typed molecule: one point per
// atom over the conformer's coordinates and one term per interaction, the
// terms of a kind held in one list and the lists in this order: bond
// stretches, angle bends (the angles of trigonal-bipyramidal centres after
// the others), van der Waals pairs, torsions and inversions; a kind without
// terms has no list. Atoms without parameters only lose the terms they would take
// part in. The force field is not yet initialised.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/uff/uff_terms.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

// The angle term i-j-k (j the vertex) for bond orders bo_ij and bo_jk and an
// order code: 0 general, 1 linear, 2 to 4 the n-fold forms; 30, 35, 40 and
// 45 the general form at 150, 60, 135 and 90 degrees (small rings).
std::expected<UffAngleBend, KernelError> uff_angle_term_params(
    std::uint32_t point_count, std::uint32_t i, std::uint32_t j, std::uint32_t k, double bo_ij,
    double bo_jk, const UffAtomParams& pi, const UffAtomParams& pj, const UffAtomParams& pk,
    std::uint32_t order);

// The rest length of a bond of numeric order `bond_order` between two atoms.
double uff_bond_rest_length(const UffAtomParams& a, const UffAtomParams& b, double bond_order);

// `points` holds one pointer per atom to its x, y, z in the conformer (the
// force field takes them over); `params` one entry per atom (null: no
// parameters). Van der Waals pairs are those closer than `vdw_threshold`
// times their distance parameter at these coordinates.
std::expected<ForceField, UffBuildError> build_uff_force_field(
    const model::TopologyBlock& topology, const core::RingInfo& rings,
    const core::ValenceRows& valences, std::uint64_t conformer_id, std::vector<double*> points,
    std::span<const UffAtomParams* const> params, double vdw_threshold,
    bool ignore_interfragment_interactions);

}  // namespace tarvex::forcefield
