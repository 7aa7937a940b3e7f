/*
 * Runs conformer embedding as a molecule operation. Each entry point copies the caller's
 * parameters, wraps embed_conformers_impl in a lambda and passes it with its contract row to the
 * copying or the in-place runner. The shared body checks out the coordinate block, calls the
 * driver, stores the new conformers, installs the block and records the derived effects. The new
 * ids come back through a local vector, from which the result variants build their record once the
 * run has succeeded.
 */
#include "ops/conformer_op.hpp"

#include <cstdio>
#include <utility>

namespace tarvex::ops {
namespace {

// New 3D coordinates outdate the two derived marks that depend on them.
constexpr DerivedState kEmbedded3D = 0x50;

const MoleculeOpSpec& single_contract() { return require_operation_spec("with_3d_conformer_with_params"); }
const MoleculeOpSpec& multiple_contract() { return require_operation_spec("with_3d_conformers_with_params"); }
const MoleculeOpSpec& single_result_contract() {
  return require_operation_spec("with_3d_conformer_result_with_params");
}
const MoleculeOpSpec& multiple_result_contract() {
  return require_operation_spec("with_3d_conformers_result_with_params");
}

// Runs the body with the parameters copied; `ids` receives the new ids.
auto body_of(std::uint32_t count, EmbedParams& params, std::vector<std::int32_t>& ids) {
  // Captures `params` and `ids` by reference, so both must outlive the run; the callers keep them
  // as locals beside the run call. `count` is held by value. The lambda returns no value of its
  // own, which is why the ids leave through the reference.
  return [count, &params, &ids](OperationContext& context) -> std::expected<void, OperationError> {
    auto embedded = embed_conformers_impl(context, count, params);
    if (!embedded) return std::unexpected(std::move(embedded.error()));
    ids = std::move(*embedded);
    return {};
  };
}

// With ids {4, 5} the record gets conf_id 4 and ok true; with no ids it keeps -1 and ok false,
// which is still a successful operation.
EmbedMoleculeResult single_record(Molecule molecule, EmbedParams params, const std::vector<std::int32_t>& ids) {
  EmbedMoleculeResult record{std::move(molecule), std::move(params), -1, false};
  if (!ids.empty()) record.conf_id = ids.front();
  record.ok = record.conf_id >= 0;
  return record;
}

EmbedMultipleConfsResult multiple_record(Molecule molecule, EmbedParams params, std::vector<std::int32_t> ids,
                                         std::uint32_t requested) {
  EmbedMultipleConfsResult record{std::move(molecule), std::move(params), std::move(ids), requested, 0};
  // Counted from the record's own vector, because `ids` has been moved from by now. A request for
  // 10 that yields 7 ids gives requested_num_confs 10 and generated_count 7.
  record.generated_count = record.conf_ids.size();
  return record;
}

}  // namespace

conformers::QueryBuilder embedding_query_builder() { return conformers::default_query_builder(); }

std::expected<std::vector<std::int32_t>, OperationError> embed_conformers_impl(OperationContext& context,
                                                                               std::uint32_t count,
                                                                               EmbedParams& params) {
  // Until install_coordinates below, the slot stays checked out. An error return in between leaves
  // it so, and a commit refuses a context with a checked-out slot, so a half-done embedding cannot
  // be published.
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto properties = context.read_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  // The driver works on the checked-out coordinate copy but reads topology and properties through
  // pointers from the context, hence the double dereference: one for the expected, one for the
  // pointer.
  auto embedded = conformers::embed_conformers(**topology, *block, **properties, count, params,
                                               embedding_query_builder());
  if (!embedded) return std::unexpected(OperationError(OperationError::Conformer{errors::AnyError(std::move(embedded.error()))}));
  for (const conformers::EmbedWarning& warning : embedded->warnings) {
    // The text goes through "%s" so that a percent sign in a warning is printed and not taken as a
    // format directive.
    std::fprintf(stderr, "%s\n", warning.text().c_str());
  }
  model::store_embedded_conformers(*block, embedded->clear_conformers, std::move(embedded->conformers));
  // The block must be back in its slot before the run ends. Moving it is fine because nothing
  // below reads it; the ids are kept separately in `embedded`.
  if (auto done = context.install_coordinates(std::move(*block)); !done) return std::unexpected(std::move(done.error()));
  if (auto done = context.invalidate_derived(kEmbedded3D); !done) return std::unexpected(std::move(done.error()));
  // The preserved mask comes from the contract row and not from a constant here, because four rows
  // share this body.
  if (auto done = context.record_preserved(context.contract().derived_effects.preserve); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = context.apply_cip_state_effect(); !done) return std::unexpected(std::move(done.error()));
  // The ids are a member of `embedded`, not a local, so without the move they would be copied.
  return std::move(embedded->conformer_ids);
}

std::expected<Molecule, OperationError> with_3d_conformer_op(const Molecule& source, const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  return run_operation(source, single_contract(), body_of(1, copy, ids));
}

std::expected<Molecule, OperationError> with_3d_conformers_op(const Molecule& source, std::uint32_t num_confs,
                                                              const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  return run_operation(source, multiple_contract(), body_of(num_confs, copy, ids));
}

std::expected<EmbedMoleculeResult, OperationError> with_3d_conformer_result_op(const Molecule& source,
                                                                              const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  auto molecule = run_operation(source, single_result_contract(), body_of(1, copy, ids));
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  // Built after the run, so `copy` already carries what the driver changed in it. It can be moved
  // now because the lambda holding a reference to it is gone.
  return single_record(std::move(*molecule), std::move(copy), ids);
}

std::expected<EmbedMultipleConfsResult, OperationError> with_3d_conformers_result_op(
    const Molecule& source, std::uint32_t num_confs, const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  auto molecule = run_operation(source, multiple_result_contract(), body_of(num_confs, copy, ids));
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return multiple_record(std::move(*molecule), std::move(copy), std::move(ids), num_confs);
}

std::expected<void, OperationError> embed_3d_conformer_in_place_op(Molecule& target, const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  return run_operation_in_place(target, single_contract(), body_of(1, copy, ids));
}

std::expected<void, OperationError> embed_3d_conformers_in_place_op(Molecule& target, std::uint32_t num_confs,
                                                                    const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  return run_operation_in_place(target, multiple_contract(), body_of(num_confs, copy, ids));
}

std::expected<EmbedMoleculeResult, OperationError> embed_3d_conformer_result_in_place_op(
    Molecule& target, const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  auto done = run_operation_in_place(target, single_result_contract(), body_of(1, copy, ids));
  if (!done) return std::unexpected(std::move(done.error()));
  // `target` is passed as an lvalue, so the record receives a copy of the updated molecule and the
  // caller's object stays usable.
  return single_record(target, std::move(copy), ids);
}

std::expected<EmbedMultipleConfsResult, OperationError> embed_3d_conformers_result_in_place_op(
    Molecule& target, std::uint32_t num_confs, const EmbedParams& params) {
  EmbedParams copy = params;
  std::vector<std::int32_t> ids;
  auto done = run_operation_in_place(target, multiple_result_contract(), body_of(num_confs, copy, ids));
  if (!done) return std::unexpected(std::move(done.error()));
  return multiple_record(target, std::move(copy), std::move(ids), num_confs);
}

}  // namespace tarvex::ops
