// The force fields: the kernel every force field of the toolkit is built on,
// its minimiser and the restraints that join it.
//
// - Kernel (`ForceField`): points over coordinates the caller owns, ordered
//   term lists (`ForceFieldContribution`), fixed points and a cache of pair
//   distances; total energies, the raw gradient for reporting and the scaled
//   gradient for minimisation, each failure a `KernelError`.
// - Minimiser (`force_field_minimize_bfgs`): BFGS with a backtracking line
//   search; converged or iteration limit, the coordinates written back only
//   on success.
// - Restraints (`DistanceConstraintTerms`, `AngleConstraintTerms`):
//   flat-bottom harmonic penalties on a distance or an angle.
//
// Everything runs on the caller's thread; a force field serves one thread at
// a time.
#pragma once

#include "forcefield/conformer_lanes.hpp"
#include "forcefield/constraints.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/kernel_errors.hpp"
#include "forcefield/minimizer.hpp"
#include "forcefield/mmff_builder.hpp"
#include "forcefield/mmff_lookup.hpp"
#include "forcefield/mmff_optimization.hpp"
#include "forcefield/mmff_params.hpp"
#include "forcefield/mmff_properties.hpp"
#include "forcefield/mmff_terms.hpp"
