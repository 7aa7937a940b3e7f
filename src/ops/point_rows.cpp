/*
 * Gives the caller point rows to edit, creating them when null and copying them when shared.
 */
#include "ops/point_rows.hpp"

namespace tarvex::ops {

PointRows& make_mut_point_rows(SharedPointRows& rows) {
  if (!rows) {
    rows = std::make_shared<PointRows>();
  } else if (rows.use_count() != 1) {
    rows = std::make_shared<PointRows>(*rows);
  }
  return *rows;
}

}  // namespace tarvex::ops
