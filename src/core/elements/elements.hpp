// Elements and what follows from them, in one include.
//
// - The periodic table (periodic_table.hpp): valences, outer electrons,
//   radii, masses and isotopes of every element, read once from the tables
//   built into the library.
// - Valence assignment (valence.hpp): the explicit valence and implicit
//   hydrogen count of every atom, strict or lenient, and the per-atom facts
//   that atom views show (valence_facts.hpp).
// - Radical electrons of atoms that take no implicit hydrogens
//   (radicals.hpp), and the hybridization of every atom
//   (hybridization.hpp).
//
// Every function is a pure function of its inputs and the read-only element
// table, and may run on any number of threads at once; bad rows come back as
// typed errors.
#pragma once

#include "core/elements/hybridization.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/radicals.hpp"
#include "core/elements/valence.hpp"
#include "core/elements/valence_facts.hpp"
