// Conformer embedding and stereoisomer enumeration.
//
// - Distance bounds (bounds/distance_bounds_matrix.hpp): the n x n matrix of
//   lower and upper interatomic distance bounds, with the merge rule by
//   which bound-setting steps widen a pair's interval and the typed errors
//   of impossible requests (`BoundsStorageError`, `BoundsError`).
// - Bounds from the molecular graph (bounds/topological_bounds.hpp): 1-2
//   bounds from UFF rest lengths, 1-3 from ring and hybridization angles,
//   1-4 from torsion paths held cis, trans (amides and esters), at a
//   dihedral or free, 1-5 from extended paths, van der Waals lower bounds,
//   triangle smoothing and coordinate-map pinning; the entries
//   (bounds/bounds_entry.hpp): a molecule's smoothed matrix
//   (`compute_dg_bounds_matrix`) and an embedding run's initial bounds with
//   its forced torsions and bond and angle lists (`setup_initial_bounds`).
// - Embedding parameters (embed_params.hpp): `EmbedParams` with its
//   defaults, the presets dg, kdg, etdg, etdg_v2, etkdg, etkdg_v2, etkdg_v3
//   and sr_etkdg_v3, and its JSON form (`with_json`, `to_json`).
// - Stereo constraints (stereo_constraints.hpp): chiral sets, tetrahedral
//   centres and atropisomer axes with their volume bounds, linear-check
//   triples and stereo double bonds, derived from a fragment's stereo.
// - Run records (embed_records.hpp): the experimental-torsion details, the
//   read-only inputs shared by the lanes of a run, and the failure counters
//   with their locks.
// - Distance-geometry force field (distance_geometry/): the distance-
//   violation, chiral-volume and fourth-dimension terms, the force field
//   built from a bounds matrix and the chiral sets, the fourth-dimension
//   minimisation stage, and the geometry checks of an embedded conformer
//   (tetrahedral centres, linear double-bond neighbourhoods, chiral volumes
//   and distances, double-bond stereo); their error, `DistanceGeometryError`.
// - Experimental-torsion force fields (torsions/fourier_torsion.hpp,
//   torsions/torsion_force_field.hpp): the six-term Fourier torsion that
//   biases a bond towards its preferred profile, the three-dimensional
//   refinement that holds bonds, angles and bounds while the torsions and
//   the impropers of planar centres act, and its planarity check.
// - Embedding (embedding/): the starting coordinates of an attempt (metric
//   matrix or random box, initial_coordinates.hpp) from a minimal-standard
//   generator per conformer (random_source.hpp), one attempt through every
//   stage and check (attempt.hpp), the worker lanes with their per-conformer
//   seeds (lanes.hpp), RMS pruning over symmetric atom maps (pruning.hpp),
//   and the driver `embed_conformers` (driver.hpp): fragments, coordinate
//   maps, deadlines, interruption, pruning, conformer ids and warnings.
// - Stereoisomers (stereoisomers.hpp): the stereo flippers of a molecule
//   (unassigned tetrahedral centres and double bonds, enhanced-stereo
//   groups), the count 2^n of their configurations as an exact integer of
//   any size (big_unsigned.hpp), and the isomers one at a time, counted in
//   order or sampled without repetition (a seeded Mersenne Twister that
//   draws as Python's random module does, mersenne_twister.hpp, or a
//   caller's bit provider), unique by canonical isomeric SMILES on request.
//   Embedding each isomer in 3D (`try_embedding`) goes through an embedder
//   hook whose default is the embedding driver (one conformer).
// - Torsion preferences (torsions/torsion_tables.hpp): four shipped tables
//   of SMARTS rows with six-term Fourier coefficients (bonds outside rings
//   in two versions, small-ring and macrocycle ring bonds), the text of one
//   run assembled from them in priority order, parsed once per process into
//   rows with compiled queries and kept in a shared cache. The tables are
//   fitted to MMFF94 torsion scans by data/tools/torsion_tables/.
// - Torsion selection (torsions/torsion_selection.hpp,
//   `find_experimental_torsions`): a run's forced amide and ester torsions,
//   one table torsion per central bond (the first usable row wins), the
//   improper records of trigonal centres and the terms that keep small
//   unsaturated rings flat.
// - Errors: `EnumerationError` (enumeration_errors.hpp), wrapping the
//   valence, ring, stereo, SMILES, hydrogen and embedding errors below it;
//   `EmbeddingError`, `DgBoundsError` and the rest of the embedding
//   vocabulary (conformer_errors.hpp).
//
// Nothing here changes the caller's molecule. The bounds builders are pure
// functions of their inputs and may run on many molecules at once; an
// enumeration runs on the calling thread, and a shared bit provider is
// called under its own mutex.
#pragma once

#include "conformers/big_unsigned.hpp"
#include "conformers/bounds/bounds_entry.hpp"
#include "conformers/bounds/distance_bounds_matrix.hpp"
#include "conformers/bounds/topological_bounds.hpp"
#include "conformers/conformer_errors.hpp"
#include "conformers/distance_geometry/dg_errors.hpp"
#include "conformers/distance_geometry/dg_force_field.hpp"
#include "conformers/distance_geometry/dg_terms.hpp"
#include "conformers/distance_geometry/geometry_checks.hpp"
#include "conformers/embedding/attempt.hpp"
#include "conformers/embedding/driver.hpp"
#include "conformers/embedding/initial_coordinates.hpp"
#include "conformers/embedding/lanes.hpp"
#include "conformers/embedding/pruning.hpp"
#include "conformers/embedding/random_source.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embed_records.hpp"
#include "conformers/enumeration_errors.hpp"
#include "conformers/mersenne_twister.hpp"
#include "conformers/stereo_constraints.hpp"
#include "conformers/stereoisomers.hpp"
#include "conformers/torsions/fourier_torsion.hpp"
#include "conformers/torsions/torsion_force_field.hpp"
#include "conformers/torsions/torsion_selection.hpp"
#include "conformers/torsions/torsion_tables.hpp"
