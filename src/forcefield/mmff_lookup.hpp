// MMFF parameter lookups: bond, angle, stretch-bend, out-of-plane and
// torsion constants for typed atoms, found in the tables with canonical key
// order and step-down through equivalent types, or derived by the empirical
// rules where a table has no row.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "forcefield/mmff_params.hpp"
#include "forcefield/mmff_properties.hpp"

namespace tarvex::forcefield {

// Every table a force-field build reads, obtained once.
struct MmffTables {
  const MmffPropTable* prop = nullptr;
  const MmffDefTable* def = nullptr;
  const MmffBondTable* bond = nullptr;
  const MmffBndkTable* bndk = nullptr;
  const MmffStbnTable* stbn = nullptr;
  const MmffDfsbTable* dfsb = nullptr;
  const MmffAngleTable* angle = nullptr;
  const MmffOopTable* oop = nullptr;
  const MmffTorTable* tor = nullptr;
  const MmffHerschbachLaurieTable* herschbach_laurie = nullptr;
  const MmffCovRadPauEleTable* cov_rad_pau_ele = nullptr;
};

// The tables of `variant` (the van der Waals table is read apart).
std::expected<MmffTables, MmffPropertiesError> mmff_tables(MmffVariant variant);

using MmffLookupError = MmffPropertiesError;

struct MmffBondParamsFound {
  std::uint32_t bond_type = 0;
  double kb = 0.0;
  double r0 = 0.0;
};

struct MmffAngleParamsFound {
  std::uint32_t angle_type = 0;
  double ka = 0.0;
  double theta0 = 0.0;
};

struct MmffTorsionParamsFound {
  double v1 = 0.0;
  double v2 = 0.0;
  double v3 = 0.0;
};

// The bond index of a-b when a's neighbour row holds b; none otherwise.
std::optional<std::uint64_t> mmff_bond_between(const MmffMolProperties& mol, std::uint64_t a,
                                               std::uint64_t b);

std::expected<std::optional<MmffBondParamsFound>, MmffLookupError> mmff_bond_stretch_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t i, std::uint64_t j);

std::expected<MmffBondParams, MmffLookupError> mmff_empirical_bond_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t i, std::uint64_t j);

std::expected<std::optional<MmffAngleParamsFound>, MmffLookupError> mmff_angle_bend_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t i, std::uint64_t j,
    std::uint64_t k);

// The stretch-bend type of an angle of `angle_type` whose two bond types are
// given in the order of the outer atoms' MMFF types (first the bond to the
// outer atom of lower type; the bond a-j twice when both outer types are equal).
std::uint32_t mmff_stretch_bend_type(std::uint32_t angle_type, std::uint32_t first,
                                     std::uint32_t second);

// (kba_ijk, kba_kji) of the triple a-j-c, or none.
std::expected<std::optional<MmffStbnParams>, MmffLookupError> mmff_stretch_bend_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t a, std::uint64_t j,
    std::uint64_t c, std::uint32_t angle_type, std::uint32_t bond_type_aj, std::uint32_t bond_type_jc);

std::expected<std::optional<double>, MmffLookupError> mmff_oop_params(
    const MmffTables& tables, std::uint8_t t_u, std::uint8_t t_v, std::uint8_t t_w, std::uint8_t t_j);

// The MMFF torsion type of a-b-c-d (central bond b-c): the primary type 0, 1,
// 2, 4 or 5 and, for the four- and five-membered ring types, the secondary
// type from the bond types; (0, 0) when the four atoms are not a chain.
struct MmffTorsionTypes {
  std::uint32_t primary = 0;
  std::uint32_t secondary = 0;
};

std::expected<MmffTorsionTypes, MmffLookupError> mmff_torsion_type(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t a, std::uint64_t b,
    std::uint64_t c, std::uint64_t d);

std::expected<MmffTorsionParamsFound, MmffLookupError> mmff_torsion_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t a, std::uint64_t b,
    std::uint64_t c, std::uint64_t d);

}  // namespace tarvex::forcefield
