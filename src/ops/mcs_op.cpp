/*
 * Builds one view per molecule, in input order, and runs the substructure search over all of them
 * in a single call.
 */
#include "ops/mcs_op.hpp"

#include <vector>

#include "ops/substruct_op.hpp"

namespace tarvex::ops {

std::expected<mcs::McsResult, mcs::McsError> find_mcs_for_molecules(
    std::span<const Molecule* const> molecules, const mcs::McsParameters& parameters) {
  std::vector<mcs::McsInputView> views;
  views.reserve(molecules.size());
  for (const Molecule* molecule : molecules) {
    // The view borrows the molecule's blocks, so the pointer must not be null and the molecule
    // must outlive the search.
    views.push_back(mcs::McsInputView{&molecule->topology(), &molecule->coordinates(),
                                      cached_ring_info(*molecule), cached_valences(*molecule)});
  }
  return mcs::find_mcs(views, parameters);
}

}  // namespace tarvex::ops
