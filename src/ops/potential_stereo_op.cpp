/*
 * Runs stereo perception on a checked-out topology and turns the outcome into a
 * PotentialStereoOpResult. Control goes straight through one function: open a context, check out
 * the topology, assign valences, find rings, perceive, install a topology, record the effect on
 * derived facts, then finish the context in one of two ways. Each step returns early on failure,
 * so a later step can rely on what the earlier ones produced.
 */
#include "ops/potential_stereo_op.hpp"

#include <string_view>
#include <utility>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/context.hpp"

namespace tarvex::ops {

namespace {

constexpr std::string_view kOperation = "potential_stereo_with_params";
// Derived facts that stereo annotations can change.
constexpr DerivedState kInvalidated = 0xd0;
// Shares no bit with kInvalidated: 0xd0 & 0x2f is 0 and 0xd0 | 0x2f is 0xff. Moving a fact from
// one mask to the other means changing both.
constexpr DerivedState kPreserved = 0x2f;

template <class E>
std::unexpected<OperationError> potential_stereo_fail(E error) {
  return std::unexpected(OperationError(std::move(error)));
}

}  // namespace

std::expected<PotentialStereoOpResult, OperationError> potential_stereo_impl(
    const Molecule& source, const PotentialStereoParams& params) {
  auto context = open_op_context(source, false, require_operation_spec(kOperation));
  if (!context) return std::unexpected(std::move(context.error()));
  auto working = context->checkout_topology();
  if (!working) return std::unexpected(std::move(working.error()));

  auto valences = core::assign_valences(working->atoms, working->bonds, working->adjacency, false);
  if (!valences) return potential_stereo_fail(OperationError::Valence{errors::AnyError(std::move(valences.error()))});
  core::RingInfo rings;
  core::init_ring_info(rings, core::RingFindType::NotSearched, working->atoms.size(),
                       working->bonds.size());
  if (auto found = core::find_symmetrized_sssr(core::ring_graph_view(*working), rings, true, false);
      !found) {
    return potential_stereo_fail(OperationError::Rings{errors::AnyError(std::move(found.error()))});
  }
  auto perceived = core::find_potential_stereo(*working, *valences, rings, params);
  if (!perceived) {
    return potential_stereo_fail(OperationError::PotentialStereo{errors::AnyError(std::move(perceived.error()))});
  }
  // A cleaned topology has to be present exactly when it was asked for. Passing this check is also
  // what allows cleaned_molecule to be dereferenced below.
  if (params.clean && !perceived->cleaned_molecule) {
    return potential_stereo_fail(OperationError::InvalidAlgorithmResult{context->operation(), "cleaned-topology", 0, 1});
  }
  if (!params.clean && perceived->cleaned_molecule) {
    return potential_stereo_fail(OperationError::InvalidAlgorithmResult{context->operation(),
                                                       "unexpected-cleaned-topology", 1, 0});
  }
  // Without cleaning, the checked-out topology itself goes back in. It is moved from in that case,
  // so working must not be read after this line.
  model::TopologyBlock installed =
      params.clean ? std::move(*perceived->cleaned_molecule) : std::move(*working);
  if (auto done = context->install_topology(std::move(installed)); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = context->invalidate_derived(kInvalidated); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = context->record_preserved(kPreserved); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = context->apply_cip_state_effect(); !done) {
    return std::unexpected(std::move(done.error()));
  }

  PotentialStereoOpResult result;
  result.records = std::move(perceived->stereo);
  result.atom_ranks = std::move(perceived->atom_ranks);
  result.ring_relations = std::move(perceived->ring_relations);
  if (params.clean) {
    auto sealed = context->seal_pending_molecule();
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    std::optional<PendingMolecule> pending(std::move(*sealed));
    // The context is given up here, so everything needed from it has to be taken before this call.
    auto cleaned = finalize_pending_molecule(std::move(*context), pending);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    result.cleaned_molecule = std::move(*cleaned);
  } else {
    // The committed molecule is dropped: without cleaning the caller gets only the perceived data,
    // and the commit matters here for the error it can report.
    auto committed = commit_op_context(std::move(*context));
    if (!committed) return std::unexpected(std::move(committed.error()));
  }
  return result;
}

}  // namespace tarvex::ops
