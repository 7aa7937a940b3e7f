/*
 * Turns the atoms of a typed molecule into MMFF94 parameters for bonds, angles, stretch-bends,
 * out-of-plane centres and torsions. mmff_tables gathers the parameter tables first, and the
 * lookups take them as an argument and keep no state of their own. A lookup puts its types in the
 * order of the stored rows and narrows a row range column by column; on a miss, bonds, angles and
 * torsions turn to empirical rules and stretch-bends to a coarser table. Angle lookups call the
 * bond lookup for rest lengths, and stretch-bend lookups need the angle and bond types found
 * before. Errors report bad indices or missing data, while an empty optional means that there is
 * no parameter.
 */
#include "forcefield/mmff/mmff_lookup.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "forcefield/mmff/mmff_search.hpp"

namespace tarvex::forcefield {

namespace {

using model::AdjacencyEntry;

MmffLookupError lookup_table_error(const MmffParamParseError& error) {
  return MmffPropertiesError::Params{MmffParamsError::Table{error}};
}

// An index past the end becomes an error carrying the index and the atom count, so callers need no
// bounds check of their own.
std::expected<std::uint8_t, MmffLookupError> lookup_type(const MmffMolProperties& mol,
                                                         std::uint64_t atom) {
  if (atom >= mol.atoms.size()) {
    return std::unexpected(MmffPropertiesError::AtomIndexOutOfRange{atom, mol.atoms.size()});
  }
  return mol.atoms[atom].atom_type;
}

// On success the pointer refers into the property table and is never null, which lets callers
// dereference it without a further test.
std::expected<const MmffProp*, MmffLookupError> lookup_prop(const MmffTables& tables,
                                                            std::uint8_t type) {
  const MmffProp* row = tables.prop->find(type);
  if (row == nullptr) return std::unexpected(MmffPropertiesError::AtomTypePropertiesMissing{type});
  return row;
}

// Gives 0 rather than an error for an index past the end. The element switches below have no case
// for 0, so such an atom gets their zero defaults.
std::uint8_t lookup_element(const MmffMolProperties& mol, std::uint64_t atom) {
  return atom < mol.topology.atoms.size() ? mol.topology.atoms[atom].atomic_number : 0;
}

// The bond list is indexed without a bounds check, so the number must come from mmff_bond_between,
// which returns only numbers inside that list.
std::expected<std::uint32_t, MmffLookupError> lookup_bond_type(const MmffTables& tables,
                                                               const MmffMolProperties& mol,
                                                               std::uint64_t bond) {
  auto type = mmff_bond_type_of(*tables.prop, mol.topology.bonds[bond], mol.atoms);
  if (!type) return std::unexpected(type.error());
  return *type;
}

// Gives 3 when i and k are bonded and 4 when they share a neighbour other than j, as the atom
// opposite j in cyclobutane. Open angles and larger rings give no value, and neither does a triple
// that lacks one of its two bonds.
std::optional<std::uint32_t> lookup_angle_ring_size(const MmffMolProperties& mol, std::uint64_t i,
                                                    std::uint64_t j, std::uint64_t k) {
  // These tests ask whether the optional holds a bond, not what its number is, so bond 0 counts as
  // present.
  if (!mmff_bond_between(mol, i, j) || !mmff_bond_between(mol, j, k)) return std::nullopt;
  if (mmff_bond_between(mol, k, i)) return 3;
  for (const AdjacencyEntry& x : model::adjacency_neighbors(mol.topology.adjacency, i)) {
    // The apex j neighbours both ends, so without leaving it out an open angle would pass for a
    // four-membered ring.
    if (x.neighbor.value == j) continue;
    for (const AdjacencyEntry& y : model::adjacency_neighbors(mol.topology.adjacency, k)) {
      if (y.neighbor.value != j && y.neighbor.value == x.neighbor.value) return 4;
    }
  }
  return std::nullopt;
}

// Factor of an end atom in the empirical bending constant. An unlisted element gives 0, which
// makes the whole product in empirical_angle 0.
double angle_outer_parameter(std::uint8_t z) {
  switch (z) {
    case 1: return 1.395;
    case 6: return 2.494;
    case 7: return 2.711;
    case 8: return 3.045;
    case 9: return 2.847;
    case 14: return 2.35;
    case 15: return 2.35;
    case 16: return 2.98;
    case 17: return 2.909;
    case 35: return 3.017;
    case 53: return 3.086;
    default: return 0.0;
  }
}

// Hydrogen, fluorine, bromine and iodine have a factor as end atoms but none here, so an angle
// centred on one of them gets an empirical constant of 0.
double angle_apex_parameter(std::uint8_t z) {
  switch (z) {
    case 6: return 1.016;
    case 7: return 1.113;
    case 8: return 1.337;
    case 14: return 0.811;
    case 15: return 1.068;
    case 16: return 1.249;
    case 17: return 1.078;
    default: return 0.0;
  }
}

// Derives the bending constant from the two rest lengths r1 and r2, and the rest angle as well
// when record is null. A record that is given supplies only its theta0; its ka is not read.
MmffAngleParams empirical_angle(const MmffMolProperties& mol, const MmffAngleParams* record,
                                const MmffProp& apex, double r1, double r2, std::uint64_t i,
                                std::uint64_t j, std::uint64_t k) {
  const std::uint8_t zi = lookup_element(mol, i);
  const std::uint8_t zj = lookup_element(mol, j);
  const std::uint8_t zk = lookup_element(mol, k);
  const std::optional<std::uint32_t> ring = lookup_angle_ring_size(mol, i, j, k);
  // The 120 degrees stay for a centre that no branch below matches, such as a three-coordinate one
  // with a nonzero mltb outside small rings.
  double theta0 = 120.0;
  if (record != nullptr) {
    theta0 = record->theta0;
  } else {
    if (apex.crd == 2) {
      if (zj == 8) {
        theta0 = 105.0;
      } else if (apex.lin == 1) {
        theta0 = 180.0;
      }
    } else if (apex.crd == 3 && apex.val == 3 && apex.mltb == 0) {
      theta0 = zj == 7 ? 107.0 : 92.0;
    } else if (apex.crd == 4) {
      theta0 = 109.45;
    }
    // The ring size overrides the angle chosen by coordination, so these tests must come after it:
    // a four-coordinate apex in a three-membered ring gets 109.45 first and then 60. A tabulated
    // rest angle is left alone.
    if (ring == 3) theta0 = 60.0;
    if (ring == 4) theta0 = 90.0;
  }
  double beta = 1.75;
  // Small rings lower the 1.75 prefactor to 5% for size 3 and to 85% for size 4. Unlike the ring
  // angles above, this also applies when a record supplied theta0.
  if (ring == 3) beta = 0.08750000000000001;
  if (ring == 4) beta = 1.4875;
  const double sum = r1 + r2;
  const double dd = (r1 - r2) * (r1 - r2) / (sum * sum);
  const double theta = theta0 * 0.017453292519943295;
  // The angle enters in radians. For three carbons with both lengths 1.5 and theta0 109.45, dd is
  // 0, the numerator 1.75 * 2.494 * 1.016 * 2.494 is about 11.06 and the denominator 3 * 3.649
  // about 10.95, so ka is about 1.01.
  const double ka = beta * angle_outer_parameter(zi) * angle_apex_parameter(zj) *
                    angle_outer_parameter(zk) / (sum * theta * theta * std::exp(2.0 * dd));
  return {ka, theta0};
}

// The periodic-table row of an element as Badger's rule groups them: 1 for
// hydrogen and helium, 2 to 6 for the main-group elements of the later rows.
// Transition metals (40, 50, 60) and anything heavier (0) have no row of
// parameters, so a bond to them without a reference bond is refused.
std::uint32_t herschbach_laurie_code(std::uint8_t z) {
  if (z >= 1 && z <= 2) return 1;
  if (z >= 3 && z <= 10) return 2;
  if (z >= 11 && z <= 18) return 3;
  // The transition-metal ranges lie inside the wider row ranges, so each must be tested before its
  // row: 26 gives 40 here, but would give 4 if the next line came first.
  if (z >= 21 && z <= 30) return 40;
  if (z >= 19 && z <= 36) return 4;
  if (z >= 39 && z <= 48) return 50;
  if (z >= 37 && z <= 54) return 5;
  if (z >= 57 && z <= 80) return 60;
  if (z >= 55 && z <= 86) return 6;
  return 0;
}

// Row numbers for the default stretch-bend table, which differ from the codes above: carbon is 1
// here and 2 there. Hydrogen and helium give 0, and so does anything beyond 54.
std::uint32_t periodic_row(std::uint8_t z) {
  if (z >= 3 && z <= 10) return 1;
  if (z >= 11 && z <= 18) return 2;
  if (z >= 19 && z <= 36) return 3;
  if (z >= 37 && z <= 54) return 4;
  return 0;
}

struct TorsionEmpiricalElement {
  double u = 0.0;
  double v = 0.0;
  double w = 0.0;
};

// The barrier terms are square roots of products of these values, so one unlisted element makes
// them 0. Only oxygen and sulfur have a nonzero w, the value used for bonds between two such
// atoms.
TorsionEmpiricalElement torsion_element(std::uint8_t z) {
  switch (z) {
    case 6: return {2.0, 2.12, 0.0};
    case 7: return {2.0, 1.5, 0.0};
    case 8: return {2.0, 0.2, 2.0};
    case 14: return {1.25, 1.22, 0.0};
    case 15: return {1.25, 2.4, 0.0};
    case 16: return {1.25, 0.49, 8.0};
    default: return {};
  }
}

// Takes numeric MMFF atom types, not atomic numbers. The aromatic torsion rule also requires the
// central bond itself to be flagged aromatic, so a single bond joining two aromatic rings does not
// qualify by its types alone.
bool torsion_aromatic_type(std::uint8_t t) {
  switch (t) {
    case 37: case 38: case 39: case 44: case 58: case 59: case 63: case 64: case 65: case 66:
    case 69: case 76: case 78: case 79: case 80: case 81: case 82: return true;
    default: return false;
  }
}

// A null row means that no step matched. The flag marks a match found only with both ends at their
// most general level, which mmff_torsion_params may not accept as final.
struct TorsionRow {
  const MmffTorParams* row = nullptr;
  bool at_last_step = false;
};

// Searches the rows of one torsion type with the central types tb and tc fixed, while the two end
// types are replaced step by step by more general ones. The first match wins, so the order of the
// steps decides the result.
TorsionRow torsion_pass(const MmffTorTable& tor, const std::array<std::uint8_t, 4>& def_a,
                        const std::array<std::uint8_t, 4>& def_d, std::uint8_t tb, std::uint8_t tc,
                        std::uint32_t torsion_type_value) {
  // Each pair holds one-based columns of def_a and def_d: {2, 4} reads def_a[1] and def_d[3]. One
  // end is generalised fully before the other, and both only in the last step.
  static constexpr std::array<std::array<int, 2>, 4> kSteps{{{1, 1}, {2, 4}, {4, 2}, {4, 4}}};
  for (std::size_t s = 0; s < kSteps.size(); ++s) {
    const std::uint8_t a = def_a[static_cast<std::size_t>(kSteps[s][0] - 1)];
    const std::uint8_t d = def_d[static_cast<std::size_t>(kSteps[s][1] - 1)];
    std::uint8_t i = a, j = tb, k = tc, l = d;
    // Rows are looked up with the smaller central type first, or the smaller end type when the
    // central types are equal. The whole torsion is reversed, never one pair alone: ends 6 and 5
    // around centres 2 and 1 become 5, 1, 2, 6. This is redone at each step because the replaced
    // end types may compare differently.
    if (tb > tc || (tb == tc && a > d)) {
      i = d;
      j = tc;
      k = tb;
      l = a;
    }
    MmffRowRange r = mmff_narrow(tor.j, mmff_all_rows(tor.j), j);
    r = mmff_narrow(tor.k, r, k);
    r = mmff_narrow(tor.i, r, i);
    r = mmff_narrow(tor.l, r, l);
    r = mmff_narrow(tor.type_index, r, static_cast<std::uint8_t>(torsion_type_value));
    if (!r.empty()) return {&tor.params[r.lo], s + 1 == kSteps.size()};
  }
  return {};
}

// Estimates the torsion from the central bond j-k alone; the end atoms play no part. The rules are
// tried in order and the first that applies returns, setting at most one of v2 and v3.
std::expected<MmffTorsionParamsFound, MmffLookupError> empirical_torsion(const MmffTables& tables,
                                                                         const MmffMolProperties& mol,
                                                                         std::uint64_t j,
                                                                         std::uint64_t k) {
  auto tj = lookup_type(mol, j);
  if (!tj) return std::unexpected(tj.error());
  auto tk = lookup_type(mol, k);
  if (!tk) return std::unexpected(tk.error());
  auto pj_found = lookup_prop(tables, *tj);
  if (!pj_found) return std::unexpected(pj_found.error());
  auto pk_found = lookup_prop(tables, *tk);
  if (!pk_found) return std::unexpected(pk_found.error());
  const MmffProp& pj = **pj_found;
  const MmffProp& pk = **pk_found;
  const auto bond = mmff_bond_between(mol, j, k);
  if (!bond) return MmffTorsionParamsFound{};
  const model::Bond& central = mol.topology.bonds[*bond];
  const std::uint8_t zj = lookup_element(mol, j);
  const std::uint8_t zk = lookup_element(mol, k);
  const TorsionEmpiricalElement ej = torsion_element(zj);
  const TorsionEmpiricalElement ek = torsion_element(zk);
  const double n = (static_cast<double>(pj.crd) - 1.0) * (static_cast<double>(pk.crd) - 1.0);
  const double u = std::sqrt(ej.u * ek.u);
  // The barrier is shared among n paths across the bond. Two four-coordinate carbons give n = 3 *
  // 3 = 9 and 2.12 / 9, about 0.236.
  const double v3_default = std::sqrt(ej.v * ek.v) / n;
  MmffTorsionParamsFound out;
  // A linear centre defines no torsion, so this comes before any rule and leaves the result at its
  // defaults.
  if (pj.lin != 0 || pk.lin != 0) return out;
  if (torsion_aromatic_type(*tj) && torsion_aromatic_type(*tk) && central.is_aromatic) {
    double beta = ((pj.val == 4 && pk.val == 3) || (pj.val == 3 && pk.val == 4)) ? 3.0 : 6.0;
    // Two aromatic carbons with val 4 and pilp 0 give 6 * 0.5 = 3, and with u = 2 a v2 of 6. The
    // valence pair 4 and 3 halves that.
    beta *= (pj.pilp == 0 && pk.pilp == 0) ? 0.5 : 0.3;
    out.v2 = beta * u;
    return out;
  }
  // This test must follow the aromatic one, because an aromatic bond may also carry a double
  // order. For two carbons with mltb 2, v2 is 6 * 2 = 12.
  if (central.order == model::BondOrder::Double) {
    out.v2 = ((pj.mltb == 2 && pk.mltb == 2) ? 6.0 : 2.4000000000000004) * u;
    return out;
  }
  // Tells whether the partner of a four-coordinate atom allows a threefold barrier. A two- or
  // three-coordinate partner with a nonzero mltb does not, so a methyl group on a carbonyl carbon
  // keeps the defaults; a four-coordinate partner is accepted.
  const auto four_connected = [&](const MmffProp& other) {
    if (other.crd == 2) {
      if (other.val == 3 || other.mltb != 0) return false;
    } else if (other.crd == 3) {
      if (other.val == 4 || other.val == 34 || other.mltb != 0) return false;
    }
    return true;
  };
  if (pj.crd == 4) {
    if (four_connected(pk)) out.v3 = v3_default;
    return out;
  }
  if (pk.crd == 4) {
    if (four_connected(pj)) out.v3 = v3_default;
    return out;
  }
  // Four-coordinate centres have returned by now, so the conjugation rules see only centres with
  // another coordination number.
  const bool single = central.order == model::BondOrder::Single;
  const bool conjugated = (single && pj.mltb != 0 && pk.mltb != 0) ||
                          (pj.mltb != 0 && pk.pilp != 0) || (pj.pilp != 0 && pk.mltb != 0);
  const double beta_row = (zj >= 11 && zj <= 18 && zk >= 11 && zk <= 18) ? 1.7999999999999998
                                                                         : 0.8999999999999999;
  if (conjugated) {
    // When both atoms have a nonzero pilp the result stays at its defaults. The branches below can
    // therefore assume that at most one does.
    if (pj.pilp != 0 && pk.pilp != 0) return out;
    if (pj.pilp != 0) {
      out.v2 = (pj.mltb == 1 ? 3.0 : beta_row) * u;
    } else if (pk.pilp != 0) {
      out.v2 = (pk.mltb == 1 ? 3.0 : beta_row) * u;
    } else if (pj.mltb == 1 || pk.mltb == 1) {
      out.v2 = ((zj == 6 && zk == 6) ? 0.8999999999999999 : 2.4000000000000004) * u;
    } else {
      out.v2 = 0.8999999999999999 * u;
    }
    return out;
  }
  // Bonds between oxygen and sulfur atoms get a negative twofold term, which favours a
  // perpendicular arrangement: -2 for O-O, -4 for O-S and -8 for S-S.
  if ((zj == 8 || zj == 16) && (zk == 8 || zk == 16)) {
    out.v2 = -std::sqrt(ej.w * ek.w);
  } else {
    out.v3 = v3_default;
  }
  return out;
}

}  // namespace

// Collects pointers to the tables and stops at the first one that failed to load. The variant
// selects only the out-of-plane and torsion tables; the others are common to all variants.
std::expected<MmffTables, MmffPropertiesError> mmff_tables(MmffVariant variant) {
  MmffTables tables;
// The stored pointer refers to the object inside the accessor's result, so an accessor must return
// a reference to something that outlives MmffTables. A result returned by value would die at the
// end of the block and leave the pointer dangling.
#define TARVEX_MMFF_TABLE(field, accessor)                                        \
  {                                                                               \
    const auto& cell = accessor;                                                  \
    if (!cell) return std::unexpected(lookup_table_error(cell.error()));          \
    tables.field = &*cell;                                                        \
  }
  TARVEX_MMFF_TABLE(prop, mmff_prop_table());
  TARVEX_MMFF_TABLE(def, mmff_def_table());
  TARVEX_MMFF_TABLE(bond, mmff_bond_table());
  TARVEX_MMFF_TABLE(bndk, mmff_bndk_table());
  TARVEX_MMFF_TABLE(stbn, mmff_stbn_table());
  TARVEX_MMFF_TABLE(dfsb, mmff_dfsb_table());
  TARVEX_MMFF_TABLE(angle, mmff_angle_table());
  TARVEX_MMFF_TABLE(oop, mmff_oop_table(variant));
  TARVEX_MMFF_TABLE(tor, mmff_tor_table(variant));
  TARVEX_MMFF_TABLE(herschbach_laurie, mmff_herschbach_laurie_table());
  TARVEX_MMFF_TABLE(cov_rad_pau_ele, mmff_cov_rad_pau_ele_table());
#undef TARVEX_MMFF_TABLE
  return tables;
}

// Scans the neighbours of a for b and gives the bond's index, or nothing when the atoms are not
// bonded. Entries whose bond index lies outside the bond list are skipped, which is what allows
// callers to index that list directly.
std::optional<std::uint64_t> mmff_bond_between(const MmffMolProperties& mol, std::uint64_t a,
                                               std::uint64_t b) {
  for (const AdjacencyEntry& e : model::adjacency_neighbors(mol.topology.adjacency, a)) {
    if (e.neighbor.value == b && e.bond.value < mol.topology.bonds.size()) return e.bond.value;
  }
  return std::nullopt;
}

// Computes the rest length from covalent radii and electronegativities, then the force constant
// from a reference bond of the same elements or, failing that, from the row pair of the two
// elements. Both elements must be in the radii table even when a reference bond exists.
std::expected<MmffBondParams, MmffLookupError> mmff_empirical_bond_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t i, std::uint64_t j) {
  const std::uint8_t zi = lookup_element(mol, i);
  const std::uint8_t zj = lookup_element(mol, j);
  auto ti = lookup_type(mol, i);
  if (!ti) return std::unexpected(ti.error());
  auto tj = lookup_type(mol, j);
  if (!tj) return std::unexpected(tj.error());
  const MmffBndkTable& bndk = *tables.bndk;
  // The reference rows are looked up with the lower atomic number first, so C-H and H-C both
  // search for 1 and 6.
  MmffRowRange ref = mmff_narrow(bndk.species_i, mmff_all_rows(bndk.species_i), std::min(zi, zj));
  ref = mmff_narrow(bndk.species_j, ref, std::max(zi, zj));
  const MmffCovRadPauEleTable& radii = *tables.cov_rad_pau_ele;
  const MmffRowRange ri = mmff_narrow(radii.atomic_number, mmff_all_rows(radii.atomic_number), zi);
  if (ri.empty()) {
    return std::unexpected(MmffPropertiesError::Params{
        MmffParamsError::MissingDefaultData{"defaultMMFFCovRadPauEle atom 1"}});
  }
  const MmffRowRange rj = mmff_narrow(radii.atomic_number, mmff_all_rows(radii.atomic_number), zj);
  if (rj.empty()) {
    return std::unexpected(MmffPropertiesError::Params{
        MmffParamsError::MissingDefaultData{"defaultMMFFCovRadPauEle atom 2"}});
  }
  if (auto p = lookup_prop(tables, *ti); !p) return std::unexpected(p.error());
  if (auto p = lookup_prop(tables, *tj); !p) return std::unexpected(p.error());
  const MmffCovRadPauEle& a = radii.params[ri.lo];
  const MmffCovRadPauEle& b = radii.params[rj.lo];
  // Polarity shortens the bond: an electronegativity difference of 1 takes off 0.085, or 0.05 when
  // one atom is hydrogen.
  const double c = (zi == 1 || zj == 1) ? 0.05 : 0.085;
  const double r0 = a.cov_rad + b.cov_rad - c * std::pow(std::abs(a.pau_ele - b.pau_ele), 1.4);
  if (!ref.empty()) {
    const MmffBondParams& row = bndk.params[ref.lo];
    // Squared here and cubed below, the length ratio enters as its sixth power. A reference length
    // of 1.5 against r0 = 1.6 scales the reference constant by 0.9375 to the sixth, about 0.68.
    const double ratio = (row.r0 / r0) * (row.r0 / r0);
    return MmffBondParams{ratio * ratio * ratio * row.kb, r0};
  }
  const MmffHerschbachLaurieTable& hl = *tables.herschbach_laurie;
  const std::uint32_t ci = herschbach_laurie_code(zi);
  const std::uint32_t cj = herschbach_laurie_code(zj);
  MmffRowRange row = mmff_narrow(hl.i, mmff_all_rows(hl.i), static_cast<std::uint8_t>(std::min(ci, cj)));
  row = mmff_narrow(hl.j, row, static_cast<std::uint8_t>(std::max(ci, cj)));
  if (row.empty()) {
    return std::unexpected(MmffPropertiesError::Params{
        MmffParamsError::MissingDefaultData{"defaultMMFFHerschbachLaurie row pair"}});
  }
  // Badger's rule: the force constant grows as the cube of (a - d) / (r - d).
  const MmffHerschbachLaurie& p = hl.params[row.lo];
  const double ratio = (p.a_ij - p.d_ij) / (r0 - p.d_ij);
  return MmffBondParams{ratio * ratio * ratio, r0};
}

// Gives no value for an invalid molecule or an unbonded pair. For a bonded pair the table is tried
// first and the empirical rule second, and the bond type is reported either way.
std::expected<std::optional<MmffBondParamsFound>, MmffLookupError> mmff_bond_stretch_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t i, std::uint64_t j) {
  if (!mol.is_valid) return std::nullopt;
  auto ti = lookup_type(mol, i);
  if (!ti) return std::unexpected(ti.error());
  auto tj = lookup_type(mol, j);
  if (!tj) return std::unexpected(tj.error());
  const auto bond = mmff_bond_between(mol, i, j);
  if (!bond) return std::nullopt;
  auto bond_type = lookup_bond_type(tables, mol, *bond);
  if (!bond_type) return std::unexpected(bond_type.error());
  const MmffBondTable& table = *tables.bond;
  MmffRowRange r = mmff_narrow(table.i, mmff_all_rows(table.i), std::min(*ti, *tj));
  r = mmff_narrow(table.j, r, std::max(*ti, *tj));
  r = mmff_narrow(table.type_index, r, static_cast<std::uint8_t>(*bond_type));
  if (!r.empty()) return MmffBondParamsFound{*bond_type, table.params[r.lo].kb, table.params[r.lo].r0};
  auto empirical = mmff_empirical_bond_params(tables, mol, i, j);
  if (!empirical) return std::unexpected(empirical.error());
  return MmffBondParamsFound{*bond_type, empirical->kb, empirical->r0};
}

// Finds the angle type, then tries the table at four levels of generality, and computes what the
// table does not give. The result is empty when the molecule is invalid or one of the two bonds is
// absent.
std::expected<std::optional<MmffAngleParamsFound>, MmffLookupError> mmff_angle_bend_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t i, std::uint64_t j,
    std::uint64_t k) {
  if (!mol.is_valid) return std::nullopt;
  const auto ij = mmff_bond_between(mol, i, j);
  const auto jk = mmff_bond_between(mol, j, k);
  if (!ij || !jk) return std::nullopt;
  auto b1 = lookup_bond_type(tables, mol, *ij);
  if (!b1) return std::unexpected(b1.error());
  auto b2 = lookup_bond_type(tables, mol, *jk);
  if (!b2) return std::unexpected(b2.error());
  const std::uint32_t s = *b1 + *b2;
  const std::optional<std::uint32_t> ring = lookup_angle_ring_size(mol, i, j, k);
  // Merges the sum of the bond types with the ring size into one code. In a three-membered ring,
  // sums 0, 1 and 2 give 3, 5 and 6; in a four-membered ring they give 4, 7 and 8.
  const std::uint32_t angle_type = !ring ? s : (s == 0 ? *ring : s + 2 * *ring - 2);
  auto ti = lookup_type(mol, i);
  if (!ti) return std::unexpected(ti.error());
  auto tj = lookup_type(mol, j);
  if (!tj) return std::unexpected(tj.error());
  auto tk = lookup_type(mol, k);
  if (!tk) return std::unexpected(tk.error());

  const MmffAngleTable& table = *tables.angle;
  const MmffRowRange central = mmff_narrow(table.j, mmff_all_rows(table.j), *tj);
  const MmffAngleParams* record = nullptr;
  if (!central.empty()) {
    const auto* def_i = tables.def->find(*ti);
    if (def_i == nullptr) {
      return std::unexpected(MmffPropertiesError::Params{MmffParamsError::Angle{*ti}});
    }
    const auto* def_k = tables.def->find(*tk);
    if (def_k == nullptr) {
      return std::unexpected(MmffPropertiesError::Params{MmffParamsError::Angle{*tk}});
    }
    // Both end types move to the next level together and the first match wins. Smaller and larger
    // are chosen anew at each level, since the replaced types can compare the other way round.
    for (std::size_t level = 0; level < 4 && record == nullptr; ++level) {
      const std::uint8_t a = (*def_i)[level];
      const std::uint8_t c = (*def_k)[level];
      MmffRowRange r = mmff_narrow(table.i, central, std::min(a, c));
      r = mmff_narrow(table.k, r, std::max(a, c));
      r = mmff_narrow(table.type_index, r, static_cast<std::uint8_t>(angle_type));
      if (!r.empty()) record = &table.params[r.lo];
    }
  }
  auto apex = lookup_prop(tables, *tj);
  if (!apex) return std::unexpected(apex.error());
  // A row whose constant is practically 0 still counts as a source of the rest angle: it is passed
  // on as record, and only ka is computed.
  if (record != nullptr && std::abs(record->ka) >= 1e-10) {
    return MmffAngleParamsFound{angle_type, record->ka, record->theta0};
  }
  auto bond_ij = mmff_bond_stretch_params(tables, mol, i, j);
  if (!bond_ij) return std::unexpected(bond_ij.error());
  auto bond_jk = mmff_bond_stretch_params(tables, mol, j, k);
  if (!bond_jk) return std::unexpected(bond_jk.error());
  if (!*bond_ij || !*bond_jk) return std::nullopt;
  const MmffAngleParams found =
      empirical_angle(mol, record, **apex, (*bond_ij)->r0, (*bond_jk)->r0, i, j, k);
  return MmffAngleParamsFound{angle_type, found.ka, found.theta0};
}

// Angle types 1, 5 and 7 arise from a bond type sum of 1, so they split by which of the two bonds
// carries it. The small-ring numbers cross over: 3 becomes 5, while 4 stays 4.
std::uint32_t mmff_stretch_bend_type(std::uint32_t angle_type, std::uint32_t first,
                                     std::uint32_t second) {
  const bool plain = first != 0 || second == 0;
  switch (angle_type) {
    case 1: return plain ? 1 : 2;
    case 2: return 3;
    case 3: return 5;
    case 4: return 4;
    case 5: return plain ? 6 : 7;
    case 6: return 8;
    case 7: return plain ? 9 : 10;
    case 8: return 11;
    default: return 0;
  }
}

// Returns the two constants in the order of the caller's atoms a and c, whichever way round the
// matching row was looked up. No value means that neither table has a row.
std::expected<std::optional<MmffStbnParams>, MmffLookupError> mmff_stretch_bend_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t a, std::uint64_t j,
    std::uint64_t c, std::uint32_t angle_type, std::uint32_t bond_type_aj, std::uint32_t bond_type_jc) {
  auto ta = lookup_type(mol, a);
  if (!ta) return std::unexpected(ta.error());
  auto tj = lookup_type(mol, j);
  if (!tj) return std::unexpected(tj.error());
  auto tc = lookup_type(mol, c);
  if (!tc) return std::unexpected(tc.error());
  std::uint32_t first = bond_type_aj;
  std::uint32_t second = bond_type_jc;
  if (*ta > *tc) {
    first = bond_type_jc;
    second = bond_type_aj;
  } else if (*ta == *tc) {
    second = bond_type_aj;
  }
  const std::uint32_t sb_type = mmff_stretch_bend_type(angle_type, first, second);
  const MmffStbnTable& table = *tables.stbn;
  MmffRowRange r = mmff_narrow(table.j, mmff_all_rows(table.j), *tj);
  r = mmff_narrow(table.i, r, std::min(*ta, *tc));
  r = mmff_narrow(table.k, r, std::max(*ta, *tc));
  r = mmff_narrow(table.type_index, r, static_cast<std::uint8_t>(sb_type));
  if (!r.empty()) {
    // With types 6 and 1 for a and c, the row is found under 1 and 6, so its constants must be
    // exchanged to fit the caller's order.
    const bool swapped = *ta > *tc || (*ta == *tc && bond_type_aj < bond_type_jc);
    const MmffStbnParams& p = table.params[r.lo];
    return swapped ? MmffStbnParams{p.kba_kji, p.kba_ijk} : p;
  }
  const std::uint32_t row_a = periodic_row(lookup_element(mol, a));
  const std::uint32_t row_j = periodic_row(lookup_element(mol, j));
  const std::uint32_t row_c = periodic_row(lookup_element(mol, c));
  // The fallback knows only periodic rows. For a carbon, a carbon centre and a hydrogen the key is
  // 0, 1, 1, and as row_a = 1 exceeds row_c = 0, the constants are exchanged on return.
  const MmffStbnParams* fallback =
      tables.dfsb->find(std::min(row_a, row_c), row_j, std::max(row_a, row_c));
  if (fallback == nullptr) return std::nullopt;
  return row_a > row_c ? MmffStbnParams{fallback->kba_kji, fallback->kba_ijk} : *fallback;
}

std::expected<std::optional<double>, MmffLookupError> mmff_oop_params(
    const MmffTables& tables, std::uint8_t t_u, std::uint8_t t_v, std::uint8_t t_w, std::uint8_t t_j) {
  const MmffOopTable& table = *tables.oop;
  const MmffRowRange central = mmff_narrow(table.j, mmff_all_rows(table.j), t_j);
  // A central type without rows ends the search before the outer types are checked, so an outer
  // type missing from the definitions is an error only when the centre has rows.
  if (central.empty()) return std::nullopt;
  std::array<const std::array<std::uint8_t, 4>*, 3> defs{};
  const std::array<std::uint8_t, 3> outer{t_u, t_v, t_w};
  for (std::size_t n = 0; n < 3; ++n) {
    defs[n] = tables.def->find(outer[n]);
    if (defs[n] == nullptr) {
      return std::unexpected(MmffPropertiesError::Params{MmffParamsError::Oop{outer[n]}});
    }
  }
  for (std::size_t level = 0; level < 4; ++level) {
    // The outer atoms have no order of their own, so their types are sorted to fit the i, k, l
    // columns: 5, 1, 3 is looked up as 1, 3, 5. Sorting is repeated at each level because the
    // types change.
    std::array<std::uint8_t, 3> key{(*defs[0])[level], (*defs[1])[level], (*defs[2])[level]};
    std::sort(key.begin(), key.end());
    MmffRowRange r = mmff_narrow(table.i, central, key[0]);
    r = mmff_narrow(table.k, r, key[1]);
    r = mmff_narrow(table.l, r, key[2]);
    if (!r.empty()) return table.koop[r.lo];
  }
  return std::nullopt;
}

// Returns the type to search first and one to fall back on. Small rings put 4 or 5 first and keep
// the basic type second; other torsions have the basic type first and 0 second.
std::expected<MmffTorsionTypes, MmffLookupError> mmff_torsion_type(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t a, std::uint64_t b,
    std::uint64_t c, std::uint64_t d) {
  const auto bc = mmff_bond_between(mol, b, c);
  const auto ab = mmff_bond_between(mol, a, b);
  const auto cd = mmff_bond_between(mol, c, d);
  if (!bc || !ab || !cd) return MmffTorsionTypes{};
  auto t_ab = lookup_bond_type(tables, mol, *ab);
  if (!t_ab) return std::unexpected(t_ab.error());
  auto t_bc = lookup_bond_type(tables, mol, *bc);
  if (!t_bc) return std::unexpected(t_bc.error());
  auto t_cd = lookup_bond_type(tables, mol, *cd);
  if (!t_cd) return std::unexpected(t_cd.error());
  std::uint32_t basic = 0;
  if (*t_bc == 1) {
    basic = 1;
  } else if (mol.topology.bonds[*bc].order == model::BondOrder::Single && (*t_ab == 1 || *t_cd == 1)) {
    basic = 2;
  }
  // Ring size of the torsion: 4 when d closes onto a, 5 when a and d share a
  // neighbour.
  std::optional<std::uint32_t> ring;
  if (mmff_bond_between(mol, d, a)) {
    ring = 4;
  } else {
    for (const AdjacencyEntry& x : model::adjacency_neighbors(mol.topology.adjacency, a)) {
      if (x.neighbor.value == b) continue;
      for (const AdjacencyEntry& y : model::adjacency_neighbors(mol.topology.adjacency, d)) {
        // Leaving out b and c ensures that the shared neighbour is a fifth atom, not one of the
        // torsion's own.
        if (y.neighbor.value != c && y.neighbor.value == x.neighbor.value) ring = 5;
      }
    }
  }
  // A bond across the ring, a-c or b-d, rules out type 4, and such a torsion falls through to its
  // basic type.
  if (ring == 4 && !mmff_bond_between(mol, a, c) && !mmff_bond_between(mol, b, d)) {
    return MmffTorsionTypes{4, basic};
  }
  if (ring == 5) {
    // A five-membered ring gets type 5 only if at least one of the four atoms has numeric type 1;
    // otherwise the basic type is used.
    for (std::uint64_t x : {a, b, c, d}) {
      auto t = lookup_type(mol, x);
      if (!t) return std::unexpected(t.error());
      if (*t == 1) return MmffTorsionTypes{5, basic};
    }
  }
  return MmffTorsionTypes{basic, 0};
}

// Searches with the primary type, then if needed with the secondary one, and estimates from the
// central bond b-c as the last resort. Both end types must have a definition row, even if the
// estimate would not use them.
std::expected<MmffTorsionParamsFound, MmffLookupError> mmff_torsion_params(
    const MmffTables& tables, const MmffMolProperties& mol, std::uint64_t a, std::uint64_t b,
    std::uint64_t c, std::uint64_t d) {
  auto types = mmff_torsion_type(tables, mol, a, b, c, d);
  if (!types) return std::unexpected(types.error());
  std::array<std::uint8_t, 4> t{};
  const std::array<std::uint64_t, 4> atoms{a, b, c, d};
  for (std::size_t n = 0; n < 4; ++n) {
    auto found = lookup_type(mol, atoms[n]);
    if (!found) return std::unexpected(found.error());
    t[n] = *found;
  }
  const auto* def_a = tables.def->find(t[0]);
  if (def_a == nullptr) {
    return std::unexpected(MmffPropertiesError::Params{MmffParamsError::TorsionMissingDefinition{t[0]}});
  }
  const auto* def_d = tables.def->find(t[3]);
  if (def_d == nullptr) {
    return std::unexpected(MmffPropertiesError::Params{MmffParamsError::TorsionMissingDefinition{t[3]}});
  }
  const TorsionRow first = torsion_pass(*tables.tor, *def_a, *def_d, t[1], t[2], types->primary);
  // For type 5 with a nonzero secondary type, a match at the most general step does not settle the
  // search, so the secondary type is tried too. Any other match is returned at once.
  const bool second_needed = first.row == nullptr ||
                             (types->primary == 5 && types->secondary != 0 && first.at_last_step);
  if (!second_needed) return MmffTorsionParamsFound{first.row->v1, first.row->v2, first.row->v3};
  const TorsionRow second = torsion_pass(*tables.tor, *def_a, *def_d, t[1], t[2], types->secondary);
  if (second.row != nullptr) return MmffTorsionParamsFound{second.row->v1, second.row->v2, second.row->v3};
  if (types->primary == 5 && types->secondary != 0) {
    return std::unexpected(MmffPropertiesError::Params{MmffParamsError::TorsionInvalidEquivalentLevel{4}});
  }
  return empirical_torsion(tables, mol, b, c);
}

}  // namespace tarvex::forcefield
