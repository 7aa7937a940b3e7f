// Shared lists of 3D points, copied only when written while shared.
#pragma once

#include <array>
#include <memory>
#include <vector>

namespace tarvex::ops {

using PointRows = std::vector<std::array<double, 3>>;
using SharedPointRows = std::shared_ptr<PointRows>;

// The list behind `rows`, writable: in place when `rows` is its only holder,
// otherwise a copy that `rows` is pointed at (the other holders keep the old
// list). An empty handle gets a new empty list. Point lists are never handed
// out as weak references, so the strong count alone decides.
PointRows& make_mut_point_rows(SharedPointRows& rows);

}  // namespace tarvex::ops
