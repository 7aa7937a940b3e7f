// The molecule model, in one include: the blocks a molecule is made of and
// the vocabulary of their rows.
//
// - Topology (topology.hpp): atom and bond rows, substance and stereo
//   groups and the neighbour index, built only through the checked
//   constructor, so a block in hand is always valid; edits copy the rows,
//   mark removals and commit once into a new valid block with the index map
//   that everything else follows (edit.hpp, commit.hpp).
// - Coordinates (coordinates.hpp): 2D and 3D conformers apart from the
//   topology, one row per atom, with the source's conformer order.
// - Properties (property_value.hpp, molecule_properties.hpp): typed values on
//   atoms, bonds and the molecule, the title, SD data fields and SD property
//   lists; stored CIP labels read back (cip_labels.hpp).
// - Queries (query.hpp, query_predicate.hpp, query_validation.hpp): query
//   graphs, whose rows carry predicate trees, and their checks.
// - Vocabulary: row ids, the row enumerations with their member names,
//   elements by number and symbol, and the model's error types.
//
// Blocks are values: they are never changed in place, copies share what they
// hold, and a block may be read from any number of threads at once. Every
// check returns the first violation as a typed error of errors.hpp.
#pragma once

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/cip_labels.hpp"
#include "model/commit.hpp"
#include "model/coordinates.hpp"
#include "model/edit.hpp"
#include "model/element.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"
#include "model/ids.hpp"
#include "model/molecule_properties.hpp"
#include "model/property_text.hpp"
#include "model/property_value.hpp"
#include "model/query.hpp"
#include "model/query_predicate.hpp"
#include "model/query_validation.hpp"
#include "model/topology.hpp"
