// The detached blocks of a molecule as Python values: TopologyBlock (rows,
// adjacency and groups), CoordinateBlock (2D and 3D conformers) with the
// conformer classes Conformer2D and Conformer3D, and StereoGroup. All are
// immutable and hold their own copies.
#pragma once

#include <vector>

#include "machinery/class_machinery.hpp"
#include "model/coordinates.hpp"
#include "model/groups.hpp"
#include "model/topology.hpp"

namespace tarvex::py {

ClassTypeCell& topology_block_cell();
ClassTypeCell& coordinate_block_cell();
ClassTypeCell& conformer_2d_cell();
ClassTypeCell& conformer_3d_cell();
ClassTypeCell& stereo_group_cell();

Ref topology_block_object(model::TopologyBlock topology);
Ref coordinate_block_object(model::CoordinateBlock coordinates);
Ref stereo_group_list(const std::vector<model::StereoGroup>& groups);

// The value held by an argument of the class, borrowed from the object;
// TypeError noted with the argument's name otherwise.
const model::TopologyBlock* topology_argument(PyObject* value, const char* argument);
const model::CoordinateBlock* coordinates_argument(PyObject* value, const char* argument);
const model::StereoGroup* stereo_group_argument(PyObject* value, const char* argument);

}  // namespace tarvex::py
