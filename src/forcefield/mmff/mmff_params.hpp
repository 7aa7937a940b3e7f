// The MMFF94 and MMFF94s parameter tables, parsed from the texts the library
// embeds, each once per process on its first request.
//
// Text form: lines end with LF (one CR before it is dropped) and are numbered
// from 1 with comments included; a line starting with "*" is a comment; data
// fields are separated by TAB and empty fields do not count. Each table reads
// a fixed number of leading fields and ignores the rest. Integers are an
// optional sign and digits within 32 bits (stored in the field's width, low
// bits); floats are decimal numbers (also nan, inf, infinity and nan(...)),
// rejected when they overflow.
//
// Every accessor returns the shared read-only table or the parse error kept
// in its cell; a failed parse is never retried. Rows keep the published
// order, which the parameter searches rely on; key columns are separate
// vectors of 8-bit types.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_type.hpp"

namespace tarvex::forcefield {

// Which of the two parameter sets: they differ only in the out-of-plane and
// torsion tables. Named by exactly "MMFF94" or "MMFF94s"; any other text
// (a typo such as "MMFF95" or "mmff94s") names none, so that it cannot pass
// for MMFF94 unnoticed.
enum class MmffVariant : std::uint8_t { Mmff94, Mmff94s };
std::optional<MmffVariant> mmff_variant_from_text(std::string_view text);
std::string_view name(MmffVariant variant);

enum class MmffParamTable : std::uint8_t {
  Def, Prop, Pbci, Chg, Bond, Bndk, Stbn, Dfsb, Angle, Oop, Tor, Vdw, HerschbachLaurie, CovRadPauEle,
};
// The label a table shows in messages ("PBCI", "VdW", otherwise its name).
std::string_view name(MmffParamTable table);

class MmffParamParseError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidUnsigned,
                       "MMFF {table} parse error at physical line {line} token {column}: invalid "
                       "unsigned integer {cell}",
                       (MmffParamTable, table), (std::uint64_t, line), (std::uint64_t, column),
                       (std::string, cell));
  TARVEX_ERROR_VARIANT(InvalidFloat,
                       "MMFF {table} parse error at physical line {line} token {column}: invalid "
                       "floating point number {cell}",
                       (MmffParamTable, table), (std::uint64_t, line), (std::uint64_t, column),
                       (std::string, cell));
  TARVEX_ERROR_VARIANT(MissingToken,
                       "MMFF {table} parse error at physical line {line} token {column}: missing "
                       "token",
                       (MmffParamTable, table), (std::uint64_t, line), (std::uint64_t, column));
  TARVEX_ERROR_VARIANT(EmptyProcessedLine,
                       "MMFF {table} parse error at physical line {line} token {column}: empty "
                       "processed line",
                       (MmffParamTable, table), (std::uint64_t, line), (std::uint64_t, column));
  using Variant = std::variant<InvalidUnsigned, InvalidFloat, MissingToken, EmptyProcessedLine>;
  TARVEX_ERROR_TYPE(MmffParamParseError);
};

// The van der Waals table fails also when its text holds no constants row.
class MmffVdwSourceError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Table, "{0}", Box<MmffParamParseError>);
  TARVEX_ERROR_VARIANT(MissingHeader, "MMFF VdW source has no processed constants record");
  using Variant = std::variant<Table, MissingHeader>;
  TARVEX_ERROR_TYPE(MmffVdwSourceError);
};

// ---- the tables ---------------------------------------------------------------

struct MmffProp {
  std::uint8_t aspec = 0;  // atomic number
  std::uint8_t crd = 0;    // bonded neighbours
  std::uint8_t val = 0;    // valence
  std::uint8_t pilp = 0;   // lone pair available for pi bonding
  std::uint8_t mltb = 0;   // multiple-bond code
  std::uint8_t arom = 0;
  std::uint8_t lin = 0;
  std::uint8_t sbmb = 0;   // single bond between multiple bonds
};

struct MmffPropTable {
  std::vector<std::uint8_t> types;  // ascending
  std::vector<MmffProp> props;
  [[nodiscard]] const MmffProp* find(std::uint8_t type) const;
};

// The four step-down equivalence types of each type (0 = any type).
struct MmffDefTable {
  std::vector<std::optional<std::array<std::uint8_t, 4>>> by_type;  // type t at t - 1
  [[nodiscard]] const std::array<std::uint8_t, 4>* find(std::uint32_t type) const;
};

struct MmffPbci {
  double pbci = 0.0;
  double fcadj = 0.0;
};

struct MmffPbciTable {
  std::vector<MmffPbci> rows;  // type t at t - 1
  [[nodiscard]] const MmffPbci* find(std::uint32_t type) const;
};

struct MmffChgTable {
  std::vector<std::uint8_t> type_index, i, j;  // ascending (i, j, type index), i <= j
  std::vector<double> bci;
};

struct MmffBondParams {
  double kb = 0.0;
  double r0 = 0.0;
};

struct MmffBondTable {
  std::vector<std::uint8_t> type_index, i, j;  // ascending (i, j, type index), i <= j
  std::vector<MmffBondParams> params;
};

struct MmffBndkTable {
  std::vector<std::uint8_t> species_i, species_j;  // atomic numbers, ascending, i <= j
  std::vector<MmffBondParams> params;
};

struct MmffStbnParams {
  double kba_ijk = 0.0;
  double kba_kji = 0.0;
};

struct MmffStbnTable {
  std::vector<std::uint8_t> type_index, i, j, k;  // ascending (j, i, k, type index), i <= k
  std::vector<MmffStbnParams> params;
};

// Default stretch-bend constants by the periodic-table rows (IR, JR, KR).
struct MmffDfsbTable {
  std::map<std::uint32_t, std::map<std::uint32_t, std::map<std::uint32_t, MmffStbnParams>>> rows;
  [[nodiscard]] const MmffStbnParams* find(std::uint32_t ir, std::uint32_t jr,
                                           std::uint32_t kr) const;
};

struct MmffAngleParams {
  double ka = 0.0;
  double theta0 = 0.0;
};

struct MmffAngleTable {
  std::vector<std::uint8_t> type_index, i, j, k;  // ascending (j, i, k, type index), i <= k
  std::vector<MmffAngleParams> params;
};

struct MmffOopTable {
  std::vector<std::uint8_t> i, j, k, l;  // ascending (j, i, k, l), i <= k <= l
  std::vector<double> koop;
};

struct MmffTorParams {
  double v1 = 0.0;
  double v2 = 0.0;
  double v3 = 0.0;
};

struct MmffTorTable {
  // ascending (j, k, i, l, type index), j <= k, i <= l where j == k
  std::vector<std::uint8_t> type_index, i, j, k, l;
  std::vector<MmffTorParams> params;
};

struct MmffVdwConstants {
  double power = 0.0;
  double b = 0.0;
  double beta = 0.0;
  double darad = 0.0;
  double daeps = 0.0;
};

struct MmffVdw {
  double alpha_i = 0.0;
  double n_i = 0.0;
  double a_i = 0.0;
  double g_i = 0.0;
  double r_star = 0.0;  // A-i * alpha-i ^ power
  char da = '-';        // '-', 'A' acceptor or 'D' donor
};

struct MmffVdwTable {
  MmffVdwConstants constants;
  std::vector<std::uint8_t> types;  // ascending
  std::vector<MmffVdw> params;
  [[nodiscard]] const MmffVdw* find(std::uint8_t type) const;
};

// Badger's rule k = ((a_ij - d_ij) / (r - d_ij))^3 for atoms of the
// periodic-table rows i and j.
struct MmffHerschbachLaurie {
  double a_ij = 0.0;
  double d_ij = 0.0;
};

struct MmffHerschbachLaurieTable {
  std::vector<std::uint8_t> i, j;  // periodic-table rows (1 for H and He), ascending, i <= j
  std::vector<MmffHerschbachLaurie> params;
};

struct MmffCovRadPauEle {
  double cov_rad = 0.0;  // covalent radius, angstrom
  double pau_ele = 0.0;  // Allred-Rochow electronegativity
};

struct MmffCovRadPauEleTable {
  std::vector<std::uint8_t> atomic_number;  // ascending
  std::vector<MmffCovRadPauEle> params;
};

// ---- parsing a text -----------------------------------------------------------

template <class T>
using MmffParsed = std::expected<T, MmffParamParseError>;

MmffParsed<MmffPropTable> parse_mmff_prop_table(std::string_view text);
MmffParsed<MmffDefTable> parse_mmff_def_table(std::string_view text);
MmffParsed<MmffPbciTable> parse_mmff_pbci_table(std::string_view text);
MmffParsed<MmffChgTable> parse_mmff_chg_table(std::string_view text);
MmffParsed<MmffBondTable> parse_mmff_bond_table(std::string_view text);
MmffParsed<MmffBndkTable> parse_mmff_bndk_table(std::string_view text);
MmffParsed<MmffStbnTable> parse_mmff_stbn_table(std::string_view text);
MmffParsed<MmffDfsbTable> parse_mmff_dfsb_table(std::string_view text);
MmffParsed<MmffAngleTable> parse_mmff_angle_table(std::string_view text);
MmffParsed<MmffOopTable> parse_mmff_oop_table(std::string_view text);
MmffParsed<MmffTorTable> parse_mmff_tor_table(std::string_view text);
std::expected<MmffVdwTable, MmffVdwSourceError> parse_mmff_vdw_table(std::string_view text);
MmffParsed<MmffHerschbachLaurieTable> parse_mmff_herschbach_laurie_table(std::string_view text);
MmffParsed<MmffCovRadPauEleTable> parse_mmff_cov_rad_pau_ele_table(std::string_view text);

// A float field as the text form reads it; none when it is not one.
std::optional<double> parse_param_float(std::string_view text);

// ---- the process-wide tables ----------------------------------------------------

const MmffParsed<MmffPropTable>& mmff_prop_table();
const MmffParsed<MmffDefTable>& mmff_def_table();
const MmffParsed<MmffPbciTable>& mmff_pbci_table();
const MmffParsed<MmffChgTable>& mmff_chg_table();
const MmffParsed<MmffBondTable>& mmff_bond_table();
const MmffParsed<MmffBndkTable>& mmff_bndk_table();
const MmffParsed<MmffStbnTable>& mmff_stbn_table();
const MmffParsed<MmffDfsbTable>& mmff_dfsb_table();
const MmffParsed<MmffAngleTable>& mmff_angle_table();
const MmffParsed<MmffOopTable>& mmff_oop_table(MmffVariant variant);
const MmffParsed<MmffTorTable>& mmff_tor_table(MmffVariant variant);
const std::expected<MmffVdwTable, MmffVdwSourceError>& mmff_vdw_table();
const MmffParsed<MmffHerschbachLaurieTable>& mmff_herschbach_laurie_table();
const MmffParsed<MmffCovRadPauEleTable>& mmff_cov_rad_pau_ele_table();

}  // namespace tarvex::forcefield
