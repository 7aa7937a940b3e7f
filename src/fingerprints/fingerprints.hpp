// The fingerprint engine, in one include.
//
// - Values (values.hpp, sparse_counts.hpp): bit fingerprints, sparse bit and
//   count fingerprints with checked count arithmetic.
// - The environment-based routine (generator.hpp) that Morgan (morgan.hpp),
//   atom pair (atom_pair.hpp, atom_code.hpp) and topological torsion
//   (topological_torsion.hpp, torsion_paths.hpp) share: settings checks,
//   count simulation, additional output, stereo preparation, folding.
// - Path fingerprints (path_graph.hpp, topological.hpp, layered.hpp,
//   pattern.hpp), MACCS keys (maccs.hpp) and the molecular hash
//   (molecule_hash.hpp).
// - Shared generators (shared_generators.hpp, settings_json.hpp, bulk.hpp):
//   one settings record behind a lock, its JSON form, and bulk calls that
//   fingerprint many molecules on up to `num_threads` threads, results in
//   input order.
// - Errors (fingerprint_errors.hpp): one type per kind of fingerprint
//   operation, each wrapping the lower-layer errors it meets.
//
// A fingerprint only reads its molecule. The free functions may run on
// several threads at once; a shared generator serialises the operations on
// its settings, and one that failed while holding its lock refuses every
// later operation.
#pragma once

#include "fingerprints/atom_code.hpp"
#include "fingerprints/atom_pair.hpp"
#include "fingerprints/bulk.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/layered.hpp"
#include "fingerprints/maccs.hpp"
#include "fingerprints/molecule_hash.hpp"
#include "fingerprints/morgan.hpp"
#include "fingerprints/path_graph.hpp"
#include "fingerprints/pattern.hpp"
#include "fingerprints/settings_json.hpp"
#include "fingerprints/shared_generators.hpp"
#include "fingerprints/sparse_counts.hpp"
#include "fingerprints/topological.hpp"
#include "fingerprints/topological_torsion.hpp"
#include "fingerprints/torsion_paths.hpp"
#include "fingerprints/values.hpp"
