// Small row builders shared by the model tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"

namespace model_test {

// Ids run from 0 and match positions, the numbering topology_from_rows insists on; atoms(3) gives
// carbons with ids 0, 1 and 2.
inline std::vector<tarvex::model::Atom> atoms(std::uint64_t count) {
  std::vector<tarvex::model::Atom> rows(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    rows[i].id = tarvex::model::AtomId(i);
    rows[i].atomic_number = 6;
  }
  return rows;
}

// The ends are stored unchecked, so a test can build a bad row on purpose: bond(3, 4, 4) is the
// self-loop case in the topology tests.
inline tarvex::model::Bond bond(std::uint64_t id, std::uint64_t begin, std::uint64_t end) {
  tarvex::model::Bond row;
  row.id = tarvex::model::BondId(id);
  row.begin = tarvex::model::AtomId(begin);
  row.end = tarvex::model::AtomId(end);
  row.order = tarvex::model::BondOrder::Single;
  return row;
}

// Bonds with ids equal to their positions.
inline std::vector<tarvex::model::Bond> chain(
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ends) {
  std::vector<tarvex::model::Bond> rows;
  for (std::uint64_t i = 0; i < ends.size(); ++i) {
    rows.push_back(bond(i, ends[i].first, ends[i].second));
  }
  return rows;
}

}  // namespace model_test
