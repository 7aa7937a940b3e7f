/*
 * Superimposes molecules by moving 3D coordinates: one conformer onto another molecule, or a
 * molecule's conformers onto the first one listed. The entry points at the end run a shared body
 * through the operation runner, either on a source that yields a new molecule or on a target in
 * place. Each body checks out the coordinate block, changes it locally and hands it to finish, the
 * one place where it is installed. A body that fails earlier returns its error without installing
 * anything.
 */
#include "ops/align_op.hpp"

#include <cmath>

#include "ops/substruct_op.hpp"

namespace tarvex::ops {
namespace {

using errors::AlignmentError;

// New 3D coordinates outdate the one derived mark that depends on them.
constexpr DerivedState kMoved3D = 0x40;

const MoleculeOpSpec& alignment_contract() { return require_operation_spec("with_alignment_to_with_params"); }
const MoleculeOpSpec& conformer_alignment_contract() {
  return require_operation_spec("with_aligned_conformers_with_params");
}

OperationError alignment_error(AlignmentError error) { return OperationError::Alignment{std::move(error)}; }

// Last step of both bodies, taking over the block. The steps run in this order and the first
// failure ends them: install the coordinates, drop the mark that depended on the old ones, record
// what the contract preserves, then apply the CIP effect.
std::expected<void, OperationError> finish(OperationContext& context, model::CoordinateBlock block) {
  if (auto done = context.install_coordinates(std::move(block)); !done) return done;
  if (auto done = context.invalidate_derived(kMoved3D); !done) return done;
  if (auto done = context.record_preserved(context.contract().derived_effects.preserve); !done) return done;
  return context.apply_cip_state_effect();
}

void move_rows(const core::AlignmentTransform& transform, std::vector<std::array<double, 3>>& rows) {
  for (auto& row : rows) {
    const core::Point3D moved = core::apply_transform(transform, {row[0], row[1], row[2]});
    row = {moved.x, moved.y, moved.z};
  }
}

// Ids are matched, not positions, and the first match wins if an id occurs twice. The pointer goes
// into the block's own vector; with_aligned_conformers_impl subtracts the vector's start from it
// to get an index, so it must not point to a copy.
model::Conformer3D* conformer_with_id(model::CoordinateBlock& block, std::int64_t id) {
  for (model::Conformer3D& conformer : block.conformers_3d) {
    if (static_cast<std::int64_t>(conformer.id) == id) return &conformer;
  }
  return nullptr;
}

}  // namespace

// The view holds pointers into the molecule, which must therefore stay alive and unchanged while
// the view is used.
align::AlignMolecule alignment_view(const Molecule& molecule) {
  return align::AlignMolecule{&molecule.topology(), &molecule.coordinates(), cached_ring_info(molecule)};
}

std::expected<align::AlignmentResult, OperationError> with_alignment_to_impl(
    OperationContext& context, const Molecule& reference, const align::AlignmentParameters& params) {
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  // Points at the checked-out block, so the fit sees the same rows that are moved afterwards. The
  // block must not be moved away before the fit returns.
  const align::AlignMolecule probe{*topology, &*block, nullptr};
  auto result = align::align_molecule_to_reference(probe, alignment_view(reference), params);
  if (!result) return std::unexpected(alignment_error(std::move(result.error())));
  // Guards the front() call below, which is undefined on an empty vector.
  if (block->conformers_3d.empty()) return std::unexpected(alignment_error(AlignmentError::NoConformers{}));
  model::Conformer3D* moved = &block->conformers_3d.front();
  // A negative id means the first conformer. An id of 2 means the conformer whose id is 2,
  // wherever it stands in the list.
  if (params.probe_conformer_id >= 0) {
    moved = conformer_with_id(*block, params.probe_conformer_id);
    if (moved == nullptr) {
      return std::unexpected(alignment_error(AlignmentError::ConformerNotFound{params.probe_conformer_id}));
    }
  }
  // Only the chosen conformer moves, with all its atoms; the other conformers keep their
  // positions.
  move_rows(result->transform, moved->coordinates);
  if (auto done = finish(context, std::move(*block)); !done) return std::unexpected(std::move(done.error()));
  return std::move(*result);
}

std::expected<ConformerAlignmentReport, OperationError> with_aligned_conformers_impl(
    OperationContext& context, const ConformerAlignmentParameters& params) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  const std::uint64_t atoms = (*topology)->atoms.size();
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  ConformerAlignmentReport report;
  // With nothing to align the operation still succeeds and goes through finish, returning an empty
  // report. The parameters are not checked in this case, so an unknown conformer id passes
  // unnoticed.
  if (block->conformers_3d.empty()) {
    if (auto done = finish(context, std::move(*block)); !done) return std::unexpected(std::move(done.error()));
    return report;
  }
  std::vector<std::uint64_t> indices;
  // An empty list means the same as none: all atoms. A given list is used as it stands, so an
  // index listed twice is gathered twice and also counts twice in the RMSD divisor.
  if (params.atom_indices && !params.atom_indices->empty()) {
    indices = *params.atom_indices;
  } else {
    // Together with the test above this keeps indices from being empty, which the division for the
    // RMSD relies on.
    if (atoms == 0) return std::unexpected(alignment_error(AlignmentError::EmptyAtomMap{}));
    for (std::uint64_t a = 0; a < atoms; ++a) indices.push_back(a);
  }
  for (const std::uint64_t index : indices) {
    if (index >= atoms) return std::unexpected(alignment_error(AlignmentError::ProbeAtomOutOfRange{index, atoms}));
  }
  std::vector<std::size_t> listed;
  // The order given matters, because the first entry is the reference: with ids 5, 2 conformer 5
  // stays and conformer 2 moves onto it. An empty list means all conformers in stored order.
  if (params.conformer_ids && !params.conformer_ids->empty()) {
    for (const std::int32_t id : *params.conformer_ids) {
      model::Conformer3D* found = conformer_with_id(*block, id);
      if (found == nullptr) return std::unexpected(alignment_error(AlignmentError::ConformerNotFound{id}));
      listed.push_back(static_cast<std::size_t>(found - block->conformers_3d.data()));
    }
  } else {
    for (std::size_t c = 0; c < block->conformers_3d.size(); ++c) listed.push_back(c);
  }
  // Weights pair with entries of indices, not with atom numbers: indices 0, 3, 7 need three
  // weights. They are checked only when there is something to fit, so with one listed conformer
  // they are ignored.
  if (listed.size() > 1 && params.weights) {
    if (params.weights->size() != indices.size()) {
      return std::unexpected(alignment_error(AlignmentError::WeightCountMismatch{indices.size(), params.weights->size()}));
    }
    for (std::size_t i = 0; i < params.weights->size(); ++i) {
      // Written as a negated comparison so that NaN is refused along with zero and negative
      // weights.
      if (!((*params.weights)[i] > 0.0)) return std::unexpected(alignment_error(AlignmentError::NonPositiveWeight{i}));
    }
  }
  if (listed.size() > 1) {
    // Copies the selected atoms' positions in the order of indices, so that entry i is the same
    // atom in both point sets. A conformer with too few rows gives nullopt instead of a read past
    // its end.
    const auto gather = [&](const model::Conformer3D& conformer) {
      std::vector<core::Point3D> points;
      points.reserve(indices.size());
      for (const std::uint64_t index : indices) {
        if (index >= conformer.coordinates.size()) return std::optional<std::vector<core::Point3D>>{};
        const auto& row = conformer.coordinates[index];
        points.push_back({row[0], row[1], row[2]});
      }
      return std::optional<std::vector<core::Point3D>>{std::move(points)};
    };
    // Taken once, as a copy, before anything moves. All fits therefore share one target, even if
    // the reference conformer is listed again later and moved itself.
    const auto reference = gather(block->conformers_3d[listed.front()]);
    std::optional<std::span<const double>> weights;
    if (params.weights) weights = std::span<const double>(*params.weights);
    for (std::size_t k = 1; k < listed.size(); ++k) {
      model::Conformer3D& conformer = block->conformers_3d[listed[k]];
      const auto probe = gather(conformer);
      if (!reference || !probe) {
        // Names the conformer that lacks rows, the reference first if both do.
        const model::Conformer3D& short_one = !reference ? block->conformers_3d[listed.front()] : conformer;
        return std::unexpected(alignment_error(AlignmentError::InvalidCoordinates{model::CoordinateBlockError(
            model::CoordinateBlockError::RowCount{"3D", short_one.id, short_one.coordinates.size(), atoms})}));
      }
      auto fit = core::align_points(*reference, *probe, weights, params.reflect, params.max_iterations);
      if (!fit) {
        return std::unexpected(alignment_error(AlignmentError::NumericalPrecondition{core::message(fit.error())}));
      }
      // The divisor is the number of gathered atoms, also when weights are given. A sum of 0.12
      // over 3 atoms gives sqrt(0.04) = 0.2. The reference has no entry, so rmsds[0] belongs to
      // the second listed conformer.
      report.rmsds.push_back(std::sqrt(fit->ssr / static_cast<double>(indices.size())));
      // The fit uses only the selected atoms, but the transform is applied to every atom, so the
      // conformer moves as a whole.
      move_rows(fit->transform, conformer.coordinates);
    }
  }
  if (auto done = finish(context, std::move(*block)); !done) return std::unexpected(std::move(done.error()));
  return report;
}

std::expected<std::pair<Molecule, align::AlignmentResult>, OperationError> with_alignment_to_op(
    const Molecule& source, const Molecule& reference, const align::AlignmentParameters& params) {
  // The callback can return only success or an error, so the result leaves through this captured
  // variable. It is filled only when the body succeeds, and is returned only after the runner has
  // also reported success.
  align::AlignmentResult kept;
  auto molecule = run_operation(source, alignment_contract(), [&](OperationContext& context) -> std::expected<void, OperationError> {
    auto result = with_alignment_to_impl(context, reference, params);
    if (!result) return std::unexpected(std::move(result.error()));
    kept = std::move(*result);
    return {};
  });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return std::pair{std::move(*molecule), std::move(kept)};
}

std::expected<align::AlignmentResult, OperationError> align_to_in_place_op(
    Molecule& target, const Molecule& reference, const align::AlignmentParameters& params) {
  align::AlignmentResult kept;
  // Uses the same contract and body as with_alignment_to_op; only the runner differs, so a change
  // to the body affects both.
  auto done = run_operation_in_place(target, alignment_contract(), [&](OperationContext& context) -> std::expected<void, OperationError> {
    auto result = with_alignment_to_impl(context, reference, params);
    if (!result) return std::unexpected(std::move(result.error()));
    kept = std::move(*result);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return kept;
}

std::expected<std::pair<Molecule, ConformerAlignmentReport>, OperationError> with_aligned_conformers_op(
    const Molecule& source, const ConformerAlignmentParameters& params) {
  ConformerAlignmentReport kept;
  // The report is carried out through kept, as in with_alignment_to_op.
  auto molecule = run_operation(source, conformer_alignment_contract(), [&](OperationContext& context) -> std::expected<void, OperationError> {
    auto report = with_aligned_conformers_impl(context, params);
    if (!report) return std::unexpected(std::move(report.error()));
    kept = std::move(*report);
    return {};
  });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return std::pair{std::move(*molecule), std::move(kept)};
}

std::expected<ConformerAlignmentReport, OperationError> align_conformers_in_place_op(
    Molecule& target, const ConformerAlignmentParameters& params) {
  ConformerAlignmentReport kept;
  auto done = run_operation_in_place(target, conformer_alignment_contract(), [&](OperationContext& context) -> std::expected<void, OperationError> {
    auto report = with_aligned_conformers_impl(context, params);
    if (!report) return std::unexpected(std::move(report.error()));
    kept = std::move(*report);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return kept;
}

}  // namespace tarvex::ops
