// The fingerprint engine in one include: values and errors, the generator
// routine and every fingerprint kind.
#pragma once

#include "fingerprints/generator.hpp"
#include "fingerprints/morgan.hpp"
#include "fingerprints/values.hpp"
#include "fingerprints/atom_code.hpp"
#include "fingerprints/atom_pair.hpp"
#include "fingerprints/topological_torsion.hpp"
#include "fingerprints/path_graph.hpp"
#include "fingerprints/topological.hpp"
#include "fingerprints/layered.hpp"
#include "fingerprints/molecule_hash.hpp"
#include "fingerprints/maccs.hpp"
#include "fingerprints/pattern.hpp"
#include "fingerprints/shared_generators.hpp"
#include "fingerprints/settings_json.hpp"
#include "fingerprints/bulk.hpp"
