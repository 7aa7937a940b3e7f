// The alignment operations: one 3D conformer of a molecule moved onto a
// reference molecule, and the 3D conformers of one molecule superposed onto
// the first of them.
//
// Both change only the coordinate block (and the derived mark that depends
// on 3D coordinates); topology and properties stay shared with the source.
// The rigid transforms come from the alignment domain (align/align.hpp):
// the first form moves the probe conformer the alignment chose by the
// transform it returned; the second takes the rows of the listed atoms of
// the first listed conformer as the reference and moves every further
// listed conformer, all its atoms, onto it, one RMSD per moved conformer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "align/align.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

struct ConformerAlignmentParameters {
  std::optional<std::vector<std::uint64_t>> atom_indices;  // none or empty: every atom
  std::optional<std::vector<std::int32_t>> conformer_ids;  // none or empty: every 3D conformer in stored order
  std::optional<std::vector<double>> weights;
  std::uint32_t max_iterations = 50;
  bool reflect = false;
  friend bool operator==(const ConformerAlignmentParameters&, const ConformerAlignmentParameters&) = default;
};

struct ConformerAlignmentReport {
  std::vector<double> rmsds;  // one per moved conformer, in the order moved
};

// The molecule as the alignment domain reads it: its topology, coordinates
// and ring information when its derived cache holds them.
align::AlignMolecule alignment_view(const Molecule& molecule);

std::expected<align::AlignmentResult, OperationError> with_alignment_to_impl(
    OperationContext& context, const Molecule& reference, const align::AlignmentParameters& params);
std::expected<ConformerAlignmentReport, OperationError> with_aligned_conformers_impl(
    OperationContext& context, const ConformerAlignmentParameters& params);

// New-molecule and in-place forms; an in-place form that fails leaves the
// target as it was.
std::expected<std::pair<Molecule, align::AlignmentResult>, OperationError> with_alignment_to_op(
    const Molecule& source, const Molecule& reference, const align::AlignmentParameters& params = {});
std::expected<align::AlignmentResult, OperationError> align_to_in_place_op(
    Molecule& target, const Molecule& reference, const align::AlignmentParameters& params = {});
std::expected<std::pair<Molecule, ConformerAlignmentReport>, OperationError> with_aligned_conformers_op(
    const Molecule& source, const ConformerAlignmentParameters& params = {});
std::expected<ConformerAlignmentReport, OperationError> align_conformers_in_place_op(
    Molecule& target, const ConformerAlignmentParameters& params = {});

}  // namespace tarvex::ops
