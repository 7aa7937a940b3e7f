// Positions for added hydrogens (and attachment dummies placed like them).
//
// A hydrogen goes where the parent's other bonds leave room: straight on from
// a lone neighbour, at the tetrahedral or trigonal angle from one neighbour
// by the parent's hybridization, on the bisector (or out of plane for sp3)
// between two, and opposite three. Hydrogens are placed one at a time in
// addition order, so one placed earlier counts as a neighbour of the next.
// 2D conformers are handled as triples with z = 0.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"
#include "errors/hydrogen_errors.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

using Vec3 = std::array<double, 3>;

// The neighbours of `atom` in adjacency order reached through bonds whose
// index is at most `bond_limit`.
std::vector<std::uint64_t> active_neighbors(const model::TopologyBlock& topology,
                                            std::uint64_t atom, std::uint64_t bond_limit);

// The first active neighbour of `atom` other than `excluded`, else
// InvalidAdditionPlan for the addition row.
std::expected<std::uint64_t, errors::HydrogenError> first_active_neighbor_other_than(
    const model::TopologyBlock& topology, std::uint64_t atom, std::uint64_t excluded,
    std::uint64_t bond_limit, std::uint64_t addition_row);

// Right-handed rotation about the normalised axis; none for an axis shorter
// than machine epsilon.
std::optional<Vec3> rotate_about_axis(const Vec3& vector, double angle, const Vec3& axis);

// The angle between two vectors; none when either is (nearly) zero or a value
// is not finite.
std::optional<double> vector_angle(const Vec3& a, const Vec3& b);

// A unit vector perpendicular to `v`, none for the zero vector.
std::optional<Vec3> perpendicular_axis(const Vec3& v);

// A + B (or A turned a quarter when the sum vanishes), flipped to point along R.
Vec3 bisect_toward(const Vec3& reference, const Vec3& a, const Vec3& b);

// Checks an addition against the topology: distinct atoms in range, a
// terminal hydrogen and the bond joining it to its parent.
std::expected<void, errors::HydrogenError> validate_addition_row(
    const model::TopologyBlock& topology, const HydrogenAddition& addition,
    std::uint64_t addition_row);

// The position of the addition's hydrogen in one conformer. `positions` holds
// every atom's current position (triples); `rules_3d` picks the 3D rules.
std::expected<Vec3, errors::HydrogenError> place_hydrogen(const model::TopologyBlock& topology,
                                                          const HydrogenAddition& addition,
                                                          std::uint64_t addition_row,
                                                          std::string_view dimension,
                                                          std::uint64_t conformer_id, bool rules_3d,
                                                          std::span<const Vec3> positions);

// Validates every addition and places it in every conformer ("2D" ones, then
// "3D" ones with the rules their `is_3d` flag selects). The first failure in
// addition order is returned and the block is then left partly placed: the
// caller drops it.
std::expected<void, errors::HydrogenError> place_added_hydrogens(
    const model::TopologyBlock& topology, std::span<const HydrogenAddition> additions,
    model::CoordinateBlock& coordinates);

}  // namespace tarvex::core
