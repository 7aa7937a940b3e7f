// Sanitization, in one include.
//
// - The pipeline (sanitize.hpp): clean-up, valences, Kekulé forms, rings,
//   radicals, aromaticity, conjugation, hybridization, stereo clean-up, the
//   hydrogen adjustment and the final strict valence check, in that fixed
//   order, over the stages a flag set chooses; the first failing stage ends
//   the run with a SanitizeError naming it.
// - The clean-up rules (cleanup.hpp): charge-separated groups drawn in a
//   neutral form that no valence rule accepts, rewritten before valences are
//   checked.
// - Chemistry problems (chem_problems.hpp): the valence and kekulization
//   problems a sanitization would meet, every one of them recorded instead of
//   stopping at the first.
//
// Each entry works on a topology it owns or on a copy, so the caller's
// molecule never changes, and entries may run on several threads at once.
#pragma once

#include "core/sanitize/chem_problems.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"
