// The detached blocks of a molecule as Python values: TopologyBlock (rows,
// adjacency and groups), CoordinateBlock (2D and 3D conformers) with the
// conformer classes Conformer2D and Conformer3D, and StereoGroup. All are
// immutable and hold their own copies.
#pragma once

#include <optional>
#include <vector>

#include "python/src/machinery/class_machinery.hpp"
#include "model/model.hpp"

namespace tarvex::model {
struct MoleculeProperties;
}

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

// The (topology, coordinates, properties) arguments of the from_parts
// constructors, bound under the name `function` and checked in that order;
// borrowed from the objects. nullopt with the Python error set otherwise.
struct DetachedParts {
  const model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  const model::MoleculeProperties& properties;
};
std::optional<DetachedParts> parts_arguments(const char* function, PyObject* const* args,
                                             Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvex::py
