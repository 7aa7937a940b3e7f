// Private to the alignment component: the checks and the fit of one atom
// map that the single alignments and the best-over-maps searches share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "align/align.hpp"

namespace tarvex::align {

// The point lists of fits, reused by one thread from fit to fit.
struct FitScratch {
  std::vector<Point3D> probe;
  std::vector<Point3D> reference;
};

// The checks of one map against the row counts and the weights (their
// signs when asked), in the order the errors are reported.
std::expected<void, AlignmentError> check_alignment_map(std::size_t probe_rows, std::size_t reference_rows,
                                                        const AlignmentAtomMap& map,
                                                        const std::optional<std::vector<double>>& weights,
                                                        bool check_signs);

std::expected<void, AlignmentError> check_finite_rows(const model::Conformer3D& conformer);

// The fit of a map already checked, its points gathered into `scratch`.
std::expected<AtomMapFit, AlignmentError> fit_checked_map(std::span<const CoordinateRow> probe,
                                                          std::span<const CoordinateRow> reference,
                                                          const AlignmentAtomMap& map,
                                                          const std::optional<std::vector<double>>& weights,
                                                          bool reflect, std::uint32_t max_iterations,
                                                          FitScratch& scratch);

}  // namespace tarvex::align
