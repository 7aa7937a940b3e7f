// The molecule value and its operations, in one include.
//
// - The value (molecule.hpp): one shared, immutable set of blocks
//   (topology, coordinates, properties, derived cache) plus a descriptor
//   query cache behind a lock; copying costs one reference count.
// - The runtime (context.hpp, contract.hpp): every operation is one
//   copy-on-write transaction under its static contract, committed as a new
//   molecule or into the caller's; a dropped transaction leaves both
//   untouched. Its one error type (operation_error.hpp) wraps the error of
//   the library step that failed.
// - Building a molecule row by row (molecule_builder.hpp,
//   builder_conformers.hpp), and reading and setting what atoms carry
//   (atom_metadata.hpp, atom_properties.hpp).
// - The chemistry operations: perception (perception_op.hpp), sanitization
//   (sanitize_op.hpp), hydrogens (hydrogen_op.hpp), fragments and Murcko
//   scaffolds (fragments_op.hpp, scaffold_op.hpp), CIP labels, chiral
//   centres and potential stereo (cip_op.hpp, chiral_centers.hpp,
//   potential_stereo_op.hpp), chiral tags from 3D structure
//   (structure_tags_op.hpp); the valence cache a molecule keeps
//   (valence_cache.hpp).
// - The operation registry (operation_registry.hpp): the read-only
//   description of the public surface.
//
// The operations that wrap a domain above the core have a front door each,
// so that a caller pays only for the domain it uses: SMILES
// (smiles_op.hpp), molfiles (molfile_op.hpp), substructure matching
// (substruct_op.hpp), 2D coordinates (coords2d_op.hpp) and stereoisomers
// (stereoisomers_op.hpp). The static tables
// alone, without the molecule, are contract.hpp and operation_registry.hpp.
//
// A molecule may be read from any number of threads at once, and an
// operation never changes a molecule another holder can see.
#pragma once

#include "ops/atom_metadata.hpp"
#include "ops/atom_properties.hpp"
#include "ops/builder_conformers.hpp"
#include "ops/chiral_centers.hpp"
#include "ops/cip_op.hpp"
#include "ops/context.hpp"
#include "ops/contract.hpp"
#include "ops/fragments_op.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/molecule.hpp"
#include "ops/molecule_builder.hpp"
#include "ops/operation_error.hpp"
#include "ops/operation_registry.hpp"
#include "ops/perception_op.hpp"
#include "ops/potential_stereo_op.hpp"
#include "ops/sanitize_op.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/structure_tags_op.hpp"
#include "ops/valence_cache.hpp"
