// The force fields: the kernel every force field of the toolkit is built on,
// its minimiser, the restraints that join it, and MMFF94 / MMFF94s.
//
// - Kernel (`ForceField`): points over coordinates the caller owns, ordered
//   term lists (`ForceFieldContribution`), fixed points and a cache of pair
//   distances (kept up to `kDistanceCacheMaxPoints` points); total energies,
//   the raw gradient for reporting and the scaled gradient for
//   minimisation, each failure a `KernelError`. Term lists that depend on
//   the geometry follow it before every evaluation: the non-bonded pairs of
//   MMFF94 and UFF, found through a cell grid and built again whenever an
//   atom may have come within the cut-off, so that an energy is that of the
//   coordinates evaluated and costs the atoms times their neighbours.
// - Minimiser (`force_field_minimize_bfgs`): BFGS with a backtracking line
//   search; converged or iteration limit, the coordinates written back only
//   on success; the minimisation entry points hold an `InterruptScope`, and
//   a Ctrl-C fails their run with `KernelError::Interrupted`. Its inverse
//   Hessian is dense, so the minimisation entry
//   points refuse molecules above `kMinimizerMaxAtoms` (2,048) atoms
//   (`MinimizerSizeError`); energies and gradients take any size.
//   `optimize_conformers_threaded` minimises many conformers on worker
//   threads, one copy of the force field per thread, each thread taking
//   the next conformer, with the results and errors of fixed lanes.
// - Torsion bonds (`torsion_bond_matches`): the central bonds of torsions
//   by their substructure query, shared by the MMFF and UFF builders.
// - UFF parameters (`uff_parameter_table`): the atomic parameters of every
//   UFF atom label, parsed once per process from the embedded text; UFF
//   atom typing (`assign_uff_atom_types`): a label and its record per atom;
//   the UFF bond-stretch, angle-bend, van der Waals, torsion and inversion
//   terms and the builder of a conformer's UFF force field
//   (`build_uff_force_field`, not yet initialised); the UFF entry points
//   (`setup_uff_force_field_for_conformer`, `uff_bond_rest_lengths` with its
//   `UffRestLengthError`, `uff_has_all_params`);
//   UFF minimisation of one conformer or of every 3D conformer
//   (`uff_optimize_conformer`, `uff_optimize_all_conformers`).
// - Restraints (`DistanceConstraintTerms`, `AngleConstraintTerms`):
//   flat-bottom harmonic penalties on a distance or an angle.
// - MMFF94 and MMFF94s: the parameter tables (parsed once per process from
//   the embedded texts), atom typing with formal and partial charges
//   (`mmff_mol_properties`), parameter lookup with step-down and the
//   empirical rules, the bonded and non-bonded term lists, the builder
//   (`build_mmff_force_field`) and the entry points over a molecule's blocks
//   (`mmff_energy_and_gradient`, `mmff_optimize_conformer`,
//   `mmff_optimize_all_conformers`).
//
// - Persistent force fields (`PersistentForceField`): an MMFF94 or UFF
//   field with its own coordinates, moved, fixed, evaluated and minimised
//   repeatedly behind one lock, so that threads may share it.
//
// Everything but the multi-conformer minimisation runs on the caller's
// thread; a force field serves one thread at a time, a persistent one
// serialises its callers.
#pragma once

#include "forcefield/conformer_lanes.hpp"
#include "forcefield/constraints.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/kernel_errors.hpp"
#include "forcefield/minimizer.hpp"
#include "forcefield/mmff/mmff_builder.hpp"
#include "forcefield/mmff/mmff_lookup.hpp"
#include "forcefield/mmff/mmff_optimization.hpp"
#include "forcefield/mmff/mmff_params.hpp"
#include "forcefield/mmff/mmff_properties.hpp"
#include "forcefield/mmff/mmff_terms.hpp"
#include "forcefield/persistent.hpp"
#include "forcefield/torsion_bonds.hpp"
#include "forcefield/uff/uff_builder.hpp"
#include "forcefield/uff/uff_optimization.hpp"
#include "forcefield/uff/uff_params.hpp"
#include "forcefield/uff/uff_setup.hpp"
#include "forcefield/uff/uff_terms.hpp"
#include "forcefield/uff/uff_typing.hpp"
