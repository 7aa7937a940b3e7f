// InChI and InChIKey, in one include, through the InChI library.
//
// - Molecule to InChI (to_inchi.hpp): a copy of the molecule prepared in a
//   fixed order (valences, Kekulé forms, perchlorate clean-up, atoms, bonds
//   and 0D stereo records) and handed to the library.
// - InChI to molecule (from_inchi.hpp): the library's atom and stereo
//   records become a perceived molecule with its valence cache and ring
//   information; damaged text the library would misread is refused before it
//   reads it.
// - InChIKey (inchi_key.hpp): of a molecule, or of a caller's InChI text.
// - The library itself (library.hpp): its version and what it can do.
// - Errors (inchi_error.hpp): every failure as one `InchiError`, whose
//   diagnostic holds what the library said.
//
// The library is not re-entrant: every call into it holds one process-wide
// lock, so calls from several threads are safe and run one at a time inside
// the library. The caller's molecule never changes.
#pragma once

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_error.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/library.hpp"
#include "inchi/to_inchi.hpp"
