/*
 * Lets an atropisomer entry override a bond's stored direction and ends.
 */
#include "core/stereo/wedge_records.hpp"

namespace tarvex::core {

WedgedBondView wedged_bond_view(const model::Bond& bond, const WedgeSelection& selection) {
  const WedgeChoice* choice = selection.find(bond.id.value);
  // A chiral-centre choice has kind -1 and no ends of its own, so it must not reach the cast
  // below.
  if (choice == nullptr || choice->is_chiral_center()) {
    return WedgedBondView{bond.direction, bond.begin.value, bond.end.value};
  }
  return WedgedBondView{static_cast<model::BondDirection>(choice->kind), choice->begin,
                        choice->end};
}

}  // namespace tarvex::core
