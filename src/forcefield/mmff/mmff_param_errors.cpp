/*
 * Maps the table and variant enumerators to fixed label text and places the definitions of the two
 * error types, whose messages name a table by its label.
 */
#include "base/error_type_impl.hpp"
#include "forcefield/mmff/mmff_params.hpp"

namespace tarvex::forcefield {

std::string_view name(MmffParamTable table) {
  switch (table) {
    case MmffParamTable::Def: return "Def";
    case MmffParamTable::Prop: return "Prop";
    case MmffParamTable::Pbci: return "PBCI";
    case MmffParamTable::Chg: return "Chg";
    case MmffParamTable::Bond: return "Bond";
    case MmffParamTable::Bndk: return "Bndk";
    case MmffParamTable::Stbn: return "Stbn";
    case MmffParamTable::Dfsb: return "Dfsb";
    case MmffParamTable::Angle: return "Angle";
    case MmffParamTable::Oop: return "Oop";
    case MmffParamTable::Tor: return "Tor";
    case MmffParamTable::Vdw: return "VdW";
    case MmffParamTable::HerschbachLaurie: return "HerschbachLaurie";
    case MmffParamTable::CovRadPauEle: return "CovRadPauEle";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // warn when a new table has no label.
  return "CovRadPauEle";
}

std::string_view name(MmffVariant variant) {
  return variant == MmffVariant::Mmff94s ? "MMFF94s" : "MMFF94";
}

TARVEX_DEFINE_ERROR_TYPE(MmffParamParseError);
TARVEX_DEFINE_ERROR_TYPE(MmffVdwSourceError);

}  // namespace tarvex::forcefield
