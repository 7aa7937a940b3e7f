/*
 * Streams stereoisomers out of a conformers enumeration state as finished molecules, one per call.
 * The factory moves a new state into a source together with a snapshot of the input and its
 * contract; next() then draws an isomer, derives its valences and rings, and materialises it
 * against that snapshot. Holding a state is what marks a source as live, so both exhaustion and
 * failure reset it and later calls return nothing. Skipping is built on next(), so a skipped
 * isomer costs as much as a returned one.
 */
#include "ops/stereoisomers_op.hpp"

#include <utility>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "ops/outputs.hpp"

namespace tarvex::ops {
namespace {

constexpr std::string_view kWithOptions = "enumerate_stereoisomers_with_options";
constexpr std::string_view kWithRandomBits = "enumerate_stereoisomers_with_random_bits";

OperationError enumeration_failure(errors::EnumerationError error) {
  return OperationError::Enumeration{errors::AnyError(std::move(error))};
}

conformers::IsomerParts working_copy(const Molecule& molecule) {
  return {molecule.topology(), molecule.coordinates(), molecule.properties()};
}

// Whether two topologies have the same atoms joined by the same bonds.
bool same_graph(const model::TopologyBlock& a, const model::TopologyBlock& b) {
  // Atoms are compared by number alone, which is enough here because ring rows depend on indices
  // and bond ends. Dropping one hydrogen, say 12 atoms to 11, already answers false.
  if (a.atoms.size() != b.atoms.size() || a.bonds.size() != b.bonds.size()) return false;
  for (std::size_t i = 0; i < a.bonds.size(); ++i) {
    // Order matters: the same bond stored as 3-4 and 4-3 counts as different, which costs a ring
    // search but never reuses rings wrongly.
    if (a.bonds[i].begin != b.bonds[i].begin || a.bonds[i].end != b.bonds[i].end) return false;
  }
  return true;
}

// The isomer with its valences and rings, as one output of the operation.
// Stereo perception rarely changes the graph (it may drop a hydrogen that
// only carried a tag): while it has not, the enumeration's rings serve.
std::expected<OperationOutputParts, OperationError> prepared_isomer(
    conformers::IsomerParts isomer, const conformers::StereoisomerEnumeration& state) {
  const model::TopologyBlock& topology = isomer.topology;
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!valences) {
    return std::unexpected(
        enumeration_failure(errors::EnumerationError::Valence{std::move(valences.error())}));
  }
  OutputDerivedFacts facts;
  if (state.rings && same_graph(topology, state.working.topology)) {
    facts.ring_info = state.rings;
  } else {
    auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
    if (!rings) {
      return std::unexpected(
          enumeration_failure(errors::EnumerationError::Rings{std::move(rings.error())}));
    }
    facts.ring_info = std::make_shared<const core::RingInfo>(std::move(*rings));
  }
  // The cache stores unsigned values, so a negative entry wraps: -1 becomes 4294967295, which a
  // signed read of the cache turns back into -1.
  for (std::int32_t v : valences->explicit_valence) {
    facts.valence_cache.explicit_valence.push_back(static_cast<std::uint32_t>(v));
  }
  for (std::int32_t h : valences->implicit_hydrogens) {
    facts.valence_cache.implicit_hydrogens.push_back(static_cast<std::uint32_t>(h));
  }
  OperationOutputParts parts;
  // Moved last, since `topology` refers to this object and the valence and ring steps above read
  // through it.
  parts.topology = std::move(isomer.topology);
  // Left unset without embedding, so the isomer's own coordinate block is dropped.
  if (state.try_embedding) parts.coordinates = std::move(isomer.coordinates);
  parts.properties = std::move(isomer.properties);
  parts.derived = std::move(facts);
  return parts;
}

}  // namespace

std::optional<std::expected<Molecule, OperationError>> StereoisomerSource::next() {
  if (!state_) return std::nullopt;
  // Takes the error by value, so it outlives the state that is reset before the return.
  auto end_with = [&](OperationError error) {
    state_.reset();
    return std::optional<std::expected<Molecule, OperationError>>(std::unexpected(std::move(error)));
  };
  auto isomer = conformers::next_stereoisomer(*state_);
  if (!isomer) return end_with(enumeration_failure(std::move(isomer.error())));
  if (!*isomer) {
    // The flag lives in the state and must be copied out before the reset.
    interrupted_ = state_->interrupted;
    state_.reset();
    return std::nullopt;
  }
  auto parts = prepared_isomer(std::move(**isomer), *state_);
  if (!parts) return end_with(std::move(parts.error()));
  auto blocks = materialize_op_output(snapshot_, *contract_, std::move(*parts));
  if (!blocks) return end_with(std::move(blocks.error()));
  return std::expected<Molecule, OperationError>(Molecule(std::move(*blocks)));
}

std::uint64_t StereoisomerSource::advance_by(std::uint64_t count) {
  // With 3 isomers left and a count of 5, steps 0 to 2 succeed and step 3 finds nothing, giving 5
  // - 3 = 2. A failing step counts as not made, and its error is dropped.
  for (std::uint64_t step = 0; step < count; ++step) {
    auto output = next();
    if (!output || !*output) return count - step;
  }
  return 0;
}

std::optional<std::expected<Molecule, OperationError>> StereoisomerSource::nth(std::uint64_t index) {
  // An index of 0 skips nothing and equals next(). A failure among the skipped steps comes back as
  // nothing, not as an error.
  if (advance_by(index) != 0) return std::nullopt;
  return next();
}

std::expected<StereoisomerSource, OperationError> enumerate_stereoisomers_op(
    const Molecule& source, const StereoisomerOptions& options, SharedRandomBits provider) {
  // Chosen before the provider is moved from below; a test after the move could pick the wrong
  // name.
  const MoleculeOpSpec& contract = require_operation_spec(provider ? kWithRandomBits : kWithOptions);
  auto state = conformers::new_stereoisomer_enumeration(working_copy(source), options,
                                                        std::move(provider));
  if (!state) return std::unexpected(enumeration_failure(std::move(state.error())));
  StereoisomerSource lazy;
  lazy.state_ = std::make_unique<conformers::StereoisomerEnumeration>(std::move(*state));
  lazy.snapshot_ = source;
  lazy.contract_ = &contract;
  return lazy;
}

std::expected<BigUnsigned, errors::EnumerationError> stereoisomer_count_op(
    const Molecule& molecule, bool only_unassigned, bool only_stereo_groups) {
  // The remaining options keep their defaults, and no enumeration state is built for a count.
  StereoisomerOptions options;
  options.only_unassigned = only_unassigned;
  options.only_stereo_groups = only_stereo_groups;
  return conformers::stereoisomer_count(molecule.topology(), options);
}

}  // namespace tarvex::ops
