// SMILES and CX-SMILES, in one include.
//
// - Reading (smiles_reader.hpp, parse_carrier.hpp, parse_finish.hpp): one
//   line of SMILES with an optional CX block and name into the three blocks
//   of a new molecule, then the sanitizing step and stereo completion that
//   every SMILES reader shares.
// - Writing (write.hpp, write_params.hpp): canonical or rooted SMILES, each
//   connected component written from a private copy and joined with ".";
//   CX-SMILES (cx_write.hpp), the SMILES text followed by the CX sections a
//   field mask selects; fragment SMILES of selected atoms and bonds
//   (fragment_write.hpp); randomized SMILES (random_smiles.hpp); the key that
//   tells stereoisomers apart (isomer_key.hpp); the keys that identify one
//   tautomer (smiles_keys.hpp).
// - Errors (smiles_error.hpp): every failure of reading and writing, with
//   the lower-layer error it wraps as its source.
//
// Readers and writers never change the caller's molecule and may run on
// several threads at once; only randomized SMILES shares one generator state
// for the whole process, and its calls are serialised.
#pragma once

#include "smiles/cx_write.hpp"
#include "smiles/fragment_write.hpp"
#include "smiles/isomer_key.hpp"
#include "smiles/parse_carrier.hpp"
#include "smiles/parse_finish.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/smiles_error.hpp"
#include "smiles/smiles_keys.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"
#include "smiles/write_errors.hpp"
#include "smiles/write_params.hpp"
