/*
 * Runs each perception step as a body on an operation context and wraps it in a copying and an
 * in-place form. A body reads or checks out the topology, calls the core algorithm, and writes the
 * result to the topology, the derived cache or both. It then tells the context which derived facts
 * are now current, invalid or preserved, and finishes with the CIP-state step. The wrappers find
 * the contract by operation name, and both forms of an operation share one name and one body, so a
 * change to a body affects both.
 */
#include "ops/perception_op.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/aromaticity/aromaticity.hpp"
#include "core/elements/radicals.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/ring_errors.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

namespace op_name {
// Keys for require_operation_spec, so each string has to match the name of its contract record
// exactly. The in-place forms use the same keys.
constexpr std::string_view valence = "with_assigned_valence_with_params";
constexpr std::string_view kekulize = "with_kekulized_bonds_with_params";
constexpr std::string_view aromaticity = "with_assigned_aromaticity_with_params";
constexpr std::string_view radicals = "with_assigned_radicals";
constexpr std::string_view rings = "with_assigned_rings";
constexpr std::string_view ring_families = "with_assigned_ring_families_with_params";
}  // namespace op_name

// Bits the bodies name beyond the three with payloads.
constexpr DerivedState kAromaticityMark = 0x08;

// Lets a body return one specific error kind from a function whose error type is OperationError,
// without spelling out both conversions.
template <class E>
std::unexpected<OperationError> fail(E error) {
  return std::unexpected(OperationError(std::move(error)));
}

// The contract record's name, which lives for the process, for error fields.
OperationError invalid_result(const OperationContext& context, std::string_view field,
                              std::uint64_t actual, std::uint64_t expected) {
  return OperationError::InvalidAlgorithmResult{context.operation(), field, actual, expected};
}

// Valence rows hold counts; a negative row ("not computed") never reaches
// the cache because the assignment fails or stores a computed value.
ValenceCache to_cache(const core::ValenceRows& rows) {
  ValenceCache cache;
  // The clamp comes before the cast because -1 converted straight to uint32_t would become
  // 4294967295; here it becomes 0.
  const auto count = [](std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
  cache.explicit_valence.reserve(rows.explicit_valence.size());
  cache.implicit_hydrogens.reserve(rows.implicit_hydrogens.size());
  for (std::int32_t v : rows.explicit_valence) cache.explicit_valence.push_back(count(v));
  for (std::int32_t v : rows.implicit_hydrogens) cache.implicit_hydrogens.push_back(count(v));
  return cache;
}

// Ring failures are wrapped twice, first as a general library error and then as the Rings kind of
// operation error.
OperationError ring_error(errors::RingInfoError error) {
  return OperationError::Rings{errors::AnyError(std::move(error))};
}

// The fast ring record's shape, checked before it is kept.
std::optional<OperationError> check_fast_rings(const OperationContext& context,
                                               const core::RingInfo& info) {
  // Yes-or-no checks report 0 as the actual value and 1 as the expected one, or the reverse when
  // something is present that should be absent.
  if (!info.initialized) return invalid_result(context, "initialized-ring-info", 0, 1);
  if (info.find_type != core::RingFindType::Fast) {
    return invalid_result(context, "fast-ring-info", 0, 1);
  }
  // Family data has its own slot in the derived cache, filled by assign_ring_families_impl, so an
  // ordinary ring record that carries any is rejected.
  if (info.decomposition != nullptr || !info.atom_ring_families.empty()) {
    return invalid_result(context, "unexpected-ring-family", 1, 0);
  }
  // Row i of both lists describes the same ring, and a closed ring has as many bonds as atoms: six
  // atom ids need six bond ids. Taking the smaller row count keeps the index inside both lists.
  const std::size_t rings = std::min(info.atom_rings.size(), info.bond_rings.size());
  for (std::size_t i = 0; i < rings; ++i) {
    if (info.bond_rings[i].size() != info.atom_rings[i].size()) {
      return invalid_result(context, "ring-bond", info.bond_rings[i].size(),
                            info.atom_rings[i].size());
    }
  }
  return std::nullopt;
}

// The limit is exclusive, as for an index: with 6 atoms, id 5 passes and id 6 is reported with the
// limit 6. The search stops at the first bad id, and empty rows pass.
std::optional<OperationError> first_id_at_or_above(const OperationContext& context,
                                                   std::string_view field,
                                                   const core::RingRows& rows,
                                                   std::uint64_t limit) {
  for (const auto& row : rows) {
    for (std::uint64_t id : row) {
      if (id >= limit) return invalid_result(context, field, id, limit);
    }
  }
  return std::nullopt;
}

}  // namespace

// ---- valence ------------------------------------------------------------------------

std::expected<void, OperationError> assign_valence_impl(OperationContext& context, bool strict) {
  // The topology is only read here, as valences live in the derived cache. A failed assignment,
  // including a strict one, returns before the cache is checked out.
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  const model::TopologyBlock& block = **topology;
  auto rows = core::assign_valences(block.atoms, block.bonds, block.adjacency, strict);
  if (!rows) return fail(OperationError::Valence{errors::AnyError(std::move(rows.error()))});

  // The cache is checked out whole, one field is replaced and the whole is installed again, so its
  // other facts are carried along. The valence bit is set only after the new rows are in place.
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  derived->valence_cache = to_cache(*rows);
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  if (auto done = context.update_derived(derived::valence); !done) return done;
  if (auto done = context.record_preserved(0x11); !done) return done;
  return context.apply_cip_state_effect();
}

// ---- kekulization -----------------------------------------------------------------------

std::expected<void, OperationError> kekulize_bonds_impl(OperationContext& context,
                                                        const KekulizeParams& params) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto cache = context.read_derived_cache();
  if (!cache) return std::unexpected(std::move(cache.error()));
  // Copied by value on entry, because the tests after stage_topology must still see which facts
  // held for the topology that was read.
  const DerivedState validity = (*cache)->validity;

  // Facts already known are handed over so that the kekulizer need not
  // search rings or valences again.
  const core::RingInfo* ring_info = nullptr;
  // Both tests are needed: the bit says that the record is current, the pointer that there is one.
  // A record without its bit is withheld, and the kekulizer gets null instead.
  if ((validity & derived::ring_info) != 0 && (*cache)->ring_info != nullptr) {
    ring_info = (*cache)->ring_info.get();
  }
  // Holds the converted rows in this scope, since the kekulizer receives only a pointer to them.
  // It stays empty when the cache has no current valences.
  std::optional<core::ValenceRows> valences;
  if ((validity & derived::valence) != 0 && (*cache)->valence_cache) {
    valences = valence_rows_from_cache(*(*cache)->valence_cache);
  }
  auto state = core::kekulize_all_with_options(**topology, params, nullptr, ring_info,
                                               valences ? &*valences : nullptr);
  if (!state) return fail(OperationError::Kekulize{errors::AnyError(std::move(state.error()))});

  if (auto done = context.stage_topology(std::move(state->topology)); !done) return done;
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  // Runs before the cache is installed, while the bits are changed after it, so that no bit is set
  // for rows that are not yet stored.
  if (state->valences) derived->valence_cache = to_cache(*state->valences);
  // Three outcomes are told apart. With no ring record returned, the cached one is as current as
  // it was on entry; an initialized record replaces it and is current; an uninitialized one is not
  // stored, and the ring bit is cleared.
  bool ring_current = false;
  if (!state->ring_info) {
    ring_current = (validity & derived::ring_info) != 0;
  } else if (state->ring_info->initialized) {
    derived->ring_info = std::make_shared<const core::RingInfo>(std::move(*state->ring_info));
    ring_current = true;
  }
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  if (ring_current) {
    if (auto done = context.update_derived(derived::ring_info); !done) return done;
  } else {
    if (auto done = context.invalidate_derived(derived::ring_info); !done) return done;
  }
  // Unlike rings, valences do not fall back on their state at entry: if the kekulizer returns
  // none, the bit is cleared even if it was set before.
  if (state->valences) {
    if (auto done = context.update_derived(derived::valence); !done) return done;
  } else {
    if (auto done = context.invalidate_derived(derived::valence); !done) return done;
  }
  // The mask contains kAromaticityMark (0x08), so a molecule that had its aromaticity assigned
  // loses that mark once its bonds are kekulized.
  if (auto done = context.invalidate_derived(0xd8); !done) return done;
  if (auto done = context.record_preserved(0x22); !done) return done;
  return context.apply_cip_state_effect();
}

// ---- aromaticity --------------------------------------------------------------------------

std::expected<void, OperationError> assign_aromaticity_impl(OperationContext& context,
                                                            errors::AromaticityModel model) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto cache = context.read_derived_cache();
  if (!cache) return std::unexpected(std::move(cache.error()));

  // Shared ownership keeps the ring record alive through the assignment and the staging below,
  // whether it came from the cache or was found here.
  std::shared_ptr<const core::RingInfo> rings;
  bool computed = false;
  if (((*cache)->validity & derived::ring_info) != 0 && (*cache)->ring_info != nullptr) {
    rings = (*cache)->ring_info;
  } else {
    // Without current rings a symmetrized SSSR search is run. The record is first sized for this
    // topology's atoms and bonds and marked NotSearched, then filled, and is made const once
    // complete.
    core::RingInfo fresh;
    core::init_ring_info(fresh, core::RingFindType::NotSearched, (*topology)->atoms.size(),
                         (*topology)->bonds.size());
    auto found = core::fill_symmetrized_sssr_rings(core::ring_graph_view(**topology), fresh, false);
    if (!found) return fail(ring_error(std::move(found.error())));
    rings = std::make_shared<const core::RingInfo>(std::move(fresh));
    computed = true;
  }
  auto result = core::assign_aromaticity_model(**topology, *rings, model, nullptr, nullptr);
  if (!result) {
    return fail(OperationError::Aromaticity{errors::AnyError(std::move(result.error()))});
  }

  if (auto done = context.stage_topology(std::move(result->topology)); !done) return done;
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  // Only a record found here is written back; a reused one is already in the checked-out cache.
  if (computed) derived->ring_info = std::move(rings);
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  // Holds for both paths, so a later step that needs rings, such as kekulization, can take them
  // from the cache and skip the search.
  if (auto done = context.update_derived(derived::ring_info); !done) return done;
  // This mask leaves out 0x08, unlike the one used after kekulization, and the next step sets that
  // bit to record that aromaticity has been assigned.
  if (auto done = context.invalidate_derived(0xd4); !done) return done;
  if (auto done = context.update_derived(kAromaticityMark); !done) return done;
  if (auto done = context.record_preserved(0x22); !done) return done;
  return context.apply_cip_state_effect();
}

// ---- radicals --------------------------------------------------------------------------------

std::expected<void, OperationError> assign_radicals_impl(OperationContext& context) {
  // The topology is checked out for editing instead of being staged as a new block, because only
  // one field of each atom changes. It has to be installed again before the derived bits are
  // settled.
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto assignment = core::assign_radicals(*topology);
  if (!assignment) {
    return fail(OperationError::Radical{errors::AnyError(std::move(assignment.error()))});
  }
  const std::vector<std::uint8_t>& counts = assignment->radical_electrons;
  // The counts are matched to atoms by position, so the lengths must agree before the loop indexes
  // the atom rows.
  if (counts.size() != topology->atoms.size()) {
    // Taken before the move, since the topology goes back into the context before the error is
    // built. The counts belong to the assignment and stay readable.
    const std::uint64_t atom_count = topology->atoms.size();
    if (auto done = context.install_topology(std::move(*topology)); !done) return done;
    return std::unexpected(invalid_result(context, "radical-electron", counts.size(), atom_count));
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    topology->atoms[i].body.radical_electrons = counts[i];
  }
  if (auto done = context.install_topology(std::move(*topology)); !done) return done;
  // The mask includes kAromaticityMark, so aromaticity does not count as assigned after the
  // radical counts are rewritten.
  if (auto done = context.invalidate_derived(0xdc); !done) return done;
  if (auto done = context.record_preserved(0x23); !done) return done;
  return context.apply_cip_state_effect();
}

// ---- rings
// ---------------------------------------------------------------------------------------

std::expected<void, OperationError> assign_rings_impl(OperationContext& context) {
  // Uses the fast ring search, not the symmetrized SSSR search of the aromaticity step. The result
  // is checked before the cache is checked out, so a malformed record is not stored.
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto found = core::find_rings_fast(core::ring_graph_view(**topology));
  if (!found) return fail(ring_error(std::move(found.error())));
  if (auto failed = check_fast_rings(context, *found)) return std::unexpected(std::move(*failed));

  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  derived->ring_info = std::make_shared<const core::RingInfo>(std::move(*found));
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  // New ordinary rings drop the ring families, so families wanted together with them have to be
  // assigned afterwards. The reverse does not hold: assigning families leaves ring_info alone.
  if (auto done = context.invalidate_derived(derived::ring_families); !done) return done;
  if (auto done = context.update_derived(derived::ring_info); !done) return done;
  if (auto done = context.record_preserved(0xfc); !done) return done;
  return context.apply_cip_state_effect();
}

// Builds the families in a fresh record that does not touch the cached ring_info. The checks below
// make sure that the record holds families only, with consistent rows and ids within the topology,
// before it is stored.
std::expected<void, OperationError> assign_ring_families_impl(OperationContext& context,
                                                              const RingSearchParams& params) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  const std::uint64_t atom_count = (*topology)->atoms.size();
  const std::uint64_t bond_count = (*topology)->bonds.size();
  core::RingInfo info;
  core::init_ring_info(info, core::RingFindType::NotSearched, atom_count, bond_count);
  auto found =
      core::ensure_ring_decomposition(core::ring_graph_view(**topology), info,
                                      params.include_dative_bonds, params.include_hydrogen_bonds);
  if (!found) return fail(ring_error(std::move(found.error())));

  if (!info.initialized || info.decomposition == nullptr) {
    return std::unexpected(invalid_result(context, "initialized-ring-families", 0, 1));
  }
  // The decomposition must leave the record as it was initialized in this respect: still
  // NotSearched and, by the next check, without ordinary rings.
  if (info.find_type != core::RingFindType::NotSearched) {
    return std::unexpected(invalid_result(context, "ring-family-find-type", 0, 1));
  }
  if (!info.atom_rings.empty() || !info.bond_rings.empty()) {
    return std::unexpected(invalid_result(context, "unexpected-ordinary-rings",
                                          info.atom_rings.size() + info.bond_rings.size(), 0));
  }
  // Each family has one atom row and one bond row, so the two lists must be equally long.
  if (info.bond_ring_families.size() != info.atom_ring_families.size()) {
    return std::unexpected(invalid_result(context, "ring-family-rows",
                                          info.bond_ring_families.size(),
                                          info.atom_ring_families.size()));
  }
  // The count is optional, and its absence is reported as an unsupported branch of the ring
  // library instead of storing a record without it.
  if (!info.relevant_cycle_count) {
    return fail(ring_error(
        errors::RingInfoError::UnsupportedBranch{"URF relevant-cycle data is not modeled"}));
  }
  auto current = context.read_topology();
  if (!current) return std::unexpected(std::move(current.error()));
  // Ids are checked against the topology held by the context, so that code indexing atoms or bonds
  // by a stored id stays in range. The bond rows get the same check next.
  if (auto failed = first_id_at_or_above(context, "ring-family-atom-id", info.atom_ring_families,
                                         (*current)->atoms.size())) {
    return std::unexpected(std::move(*failed));
  }
  if (auto failed = first_id_at_or_above(context, "ring-family-bond-id", info.bond_ring_families,
                                         (*current)->bonds.size())) {
    return std::unexpected(std::move(*failed));
  }

  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  // The slot has the same type as ring_info but a different meaning: its ordinary ring rows are
  // empty, so it cannot stand in for ring_info.
  derived->ring_families = std::make_shared<const core::RingInfo>(std::move(info));
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  if (auto done = context.update_derived(derived::ring_families); !done) return done;
  if (auto done = context.record_preserved(0xfd); !done) return done;
  return context.apply_cip_state_effect();
}

// ---- forms
// -----------------------------------------------------------------------------------------

namespace {

// Leaves the source as it is and returns the result as a new molecule. Taking the body as a
// template parameter lets each form pass its own lambda.
template <class Body>
std::expected<Molecule, OperationError> run_new(const Molecule& source, std::string_view name,
                                                Body body) {
  return run_operation(source, require_operation_spec(name), body);
}

// The counterpart for in-place forms: the result goes into the target, and only success or an
// error is returned.
template <class Body>
std::expected<void, OperationError> run_in_place(Molecule& target, std::string_view name,
                                                 Body body) {
  return run_operation_in_place(target, require_operation_spec(name), body);
}

}  // namespace

// The lambda adapts the body to the one-argument shape that the runner calls. It captures params
// by reference, so it may be used only while this call is running.
std::expected<Molecule, OperationError> with_assigned_valence_op(const Molecule& source,
                                                                 const ValenceParams& params) {
  return run_new(source, op_name::valence,
                 [&](OperationContext& c) { return assign_valence_impl(c, params.strict); });
}
std::expected<void, OperationError> assign_valence_in_place_op(Molecule& target,
                                                               const ValenceParams& params) {
  return run_in_place(target, op_name::valence,
                      [&](OperationContext& c) { return assign_valence_impl(c, params.strict); });
}

std::expected<Molecule, OperationError> with_kekulized_bonds_op(const Molecule& source,
                                                                const KekulizeParams& params) {
  return run_new(source, op_name::kekulize,
                 [&](OperationContext& c) { return kekulize_bonds_impl(c, params); });
}
std::expected<void, OperationError> kekulize_bonds_in_place_op(Molecule& target,
                                                               const KekulizeParams& params) {
  return run_in_place(target, op_name::kekulize,
                      [&](OperationContext& c) { return kekulize_bonds_impl(c, params); });
}

std::expected<Molecule, OperationError> with_assigned_aromaticity_op(
    const Molecule& source, const AromaticityParams& params) {
  return run_new(source, op_name::aromaticity,
                 [&](OperationContext& c) { return assign_aromaticity_impl(c, params.model); });
}
std::expected<void, OperationError> assign_aromaticity_in_place_op(
    Molecule& target, const AromaticityParams& params) {
  return run_in_place(target, op_name::aromaticity, [&](OperationContext& c) {
    return assign_aromaticity_impl(c, params.model);
  });
}

// Radical assignment has no parameters, so the lambda captures nothing; the same goes for the ring
// forms below.
std::expected<Molecule, OperationError> with_assigned_radicals_op(const Molecule& source) {
  return run_new(source, op_name::radicals,
                 [](OperationContext& c) { return assign_radicals_impl(c); });
}
std::expected<void, OperationError> assign_radicals_in_place_op(Molecule& target) {
  return run_in_place(target, op_name::radicals,
                      [](OperationContext& c) { return assign_radicals_impl(c); });
}

std::expected<Molecule, OperationError> with_assigned_rings_op(const Molecule& source) {
  return run_new(source, op_name::rings, [](OperationContext& c) { return assign_rings_impl(c); });
}
std::expected<void, OperationError> assign_rings_in_place_op(Molecule& target) {
  return run_in_place(target, op_name::rings,
                      [](OperationContext& c) { return assign_rings_impl(c); });
}

// Both family forms pass the whole parameter record on, so the choice of dative and hydrogen bonds
// as ring edges reaches the decomposition unchanged.
std::expected<Molecule, OperationError> with_assigned_ring_families_op(
    const Molecule& source, const RingSearchParams& params) {
  return run_new(source, op_name::ring_families,
                 [&](OperationContext& c) { return assign_ring_families_impl(c, params); });
}
std::expected<void, OperationError> assign_ring_families_in_place_op(
    Molecule& target, const RingSearchParams& params) {
  return run_in_place(target, op_name::ring_families,
                      [&](OperationContext& c) { return assign_ring_families_impl(c, params); });
}

}  // namespace tarvex::ops
