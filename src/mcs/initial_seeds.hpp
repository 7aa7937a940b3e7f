// Filling the seed queue before the search grows anything.
//
// Without an initial SMARTS every bond of the query becomes a one-bond seed
// (each excluding the bonds before it, which started seeds of their own);
// with one, each match of the SMARTS in the query becomes a seed. Each is
// tested against the targets at once and queued only when it passes. The
// same pass picks the best single atom that enough targets can match: the
// answer when no bond at all is common.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "mcs/seed.hpp"

namespace tarvex::mcs {

struct InitialSeeds {
  SeedQueue queue;
  // One-bond seeds: how many passed; initial SMARTS: the bond count of the
  // last seed that passed. 0: none passed.
  std::uint64_t passed_measure = 0;
  std::optional<std::uint64_t> single_atom;
  std::uint64_t single_atom_count = 0;
};

// `parameters` are the effective ones; with `use_final_check` seeds are
// tested with them as final-check options, otherwise every embedding passes.
std::expected<InitialSeeds, McsError> build_initial_seeds(const McsInputView& query,
                                                          std::span<const McsInputView> targets,
                                                          std::span<const TargetMatchTables> tables,
                                                          std::uint64_t threshold_count,
                                                          const McsParameters& parameters,
                                                          bool use_final_check);

}  // namespace tarvex::mcs
