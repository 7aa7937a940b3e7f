/*
 * Builds a UFF force field from a topology, its valence rows and a conformer, and answers two
 * narrower questions from the same typing: a rest length for each bond, and whether the table
 * covers every atom. The work starts by fetching the shared parameter table, then
 * assign_uff_atom_types picks a record per atom, and a failure from a lower layer comes back
 * wrapped in UffSetupError. The table pointer stays in a local throughout, because the records
 * point into it. The two query functions check the valence rows before typing; the force field
 * setup checks the hydrogen counts after it.
 */
#include "forcefield/uff_setup.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffSetupError);

namespace {

// The callers index both rows by atom with no bounds test of their own, so each length must equal
// the atom count exactly; a longer row is refused just as a shorter one is.
std::expected<void, UffSetupError> check_uff_valence_rows(const model::TopologyBlock& topology,
                                                          const core::ValenceRows& valences) {
  const std::uint64_t atoms = topology.atoms.size();
  if (valences.explicit_valence.size() != atoms) {
    return std::unexpected(
        UffSetupError::ValenceAssignmentLengthMismatch{"Explicit", valences.explicit_valence.size(), atoms});
  }
  if (valences.implicit_hydrogens.size() != atoms) {
    return std::unexpected(UffSetupError::ValenceAssignmentLengthMismatch{
        "ImplicitHydrogen", valences.implicit_hydrogens.size(), atoms});
  }
  return {};
}

// Accepts 0 to 127 and reports the two sides apart: -1 gives SourceValencePrecondition, 128 gives
// SourceValenceOutOfRange. `count` only names the row in the error.
std::expected<void, UffSetupError> check_uff_count(std::uint64_t atom, std::string_view count,
                                                   std::int64_t value) {
  if (value < 0) return std::unexpected(UffSetupError::SourceValencePrecondition{atom, count, value});
  if (value > 127) return std::unexpected(UffSetupError::SourceValenceOutOfRange{atom, count, value});
  return {};
}

// Every atom's explicit valence and counted implicit hydrogens within 0 to 127.
std::expected<void, UffSetupError> check_uff_valence_values(const model::TopologyBlock& topology,
                                                            const core::ValenceRows& valences) {
  // Lengths come first, since the loop below reads both rows at every atom.
  if (auto ok = check_uff_valence_rows(topology, valences); !ok) return ok;
  for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) {
    if (auto ok = check_uff_count(a, "Explicit", valences.explicit_valence[a]); !ok) return ok;
    // Typing does not count implicit hydrogens on an atom with this flag, so whatever its row
    // holds cannot fail the check.
    if (topology.atoms[a].body.no_implicit) continue;
    if (auto ok = check_uff_count(a, "ImplicitHydrogen", valences.implicit_hydrogens[a]); !ok) return ok;
  }
  return {};
}

std::expected<std::shared_ptr<const UffParameterTable>, UffSetupError> uff_table() {
  auto table = uff_parameter_table();
  if (!table) return std::unexpected(UffSetupError::ParameterTable{std::move(table.error())});
  return std::move(*table);
}

}  // namespace

// Errors surface in a fixed order: atom count, table, typing, row length, hydrogen counts,
// construction. An atom without a UFF record does not stop the setup here: its null entry in
// typing->params is handed on to build_uff_force_field.
std::expected<ForceField, UffSetupError> setup_uff_force_field(
    const model::TopologyBlock& topology, std::uint64_t conformer_id, std::vector<double*> points,
    const UffTypingFacts& facts, const core::RingInfo& rings, const core::ValenceRows& valences,
    double vdw_threshold, bool ignore_interfragment_interactions) {
  const std::uint64_t atoms = topology.atoms.size();
  // Tested before any per-atom work; a topology of exactly kUffMaxAtoms atoms still passes.
  if (atoms > kUffMaxAtoms) return std::unexpected(UffSetupError::TooManyAtoms{atoms, kUffMaxAtoms});
  auto table = uff_table();
  if (!table) return std::unexpected(std::move(table.error()));
  auto typing = assign_uff_atom_types(topology, facts, **table, nullptr);
  if (!typing) return std::unexpected(UffSetupError::Typing{std::move(typing.error())});
  if (typing->params.size() != atoms) {
    return std::unexpected(
        UffSetupError::Construction{UffBuildError::ParamsLengthMismatch{atoms, typing->params.size()}});
  }
  // The loop below indexes this row by atom, so its length has to be settled first.
  if (valences.implicit_hydrogens.size() != atoms) {
    return std::unexpected(UffSetupError::ValenceAssignmentLengthMismatch{
        "ImplicitHydrogen", valences.implicit_hydrogens.size(), atoms});
  }
  // Up to the first atom that carries hydrogens.
  for (std::uint64_t a = 0; a < atoms; ++a) {
    const model::Atom& atom = topology.atoms[a];
    const std::int32_t implicit = valences.implicit_hydrogens[a];
    // The check precedes the break, so the atom that ends the loop is checked as well. With no
    // explicit hydrogens, no flags set and counts 0, 2, 200, the loop stops at the 2 and does not
    // reach the 200. The raw count is tested even where no_implicit is set.
    if (auto ok = check_uff_count(a, "ImplicitHydrogen", implicit); !ok) return std::unexpected(ok.error());
    if (atom.body.explicit_hydrogens > 0 || (!atom.body.no_implicit && implicit > 0)) break;
  }
  auto field = build_uff_force_field(topology, rings, valences, conformer_id, std::move(points),
                                     typing->params, vdw_threshold, ignore_interfragment_interactions);
  if (!field) return std::unexpected(UffSetupError::Construction{std::move(field.error())});
  return std::move(*field);
}

std::expected<ForceField, UffSetupError> setup_uff_force_field_for_conformer(
    const model::TopologyBlock& topology, model::CoordinateBlock& coordinates, std::uint64_t conformer_id,
    const UffTypingFacts& facts, const core::RingInfo& rings, const core::ValenceRows& valences,
    double vdw_threshold, bool ignore_interfragment_interactions) {
  model::Conformer3D* chosen = nullptr;
  // The first conformer with the id wins if two share it.
  for (model::Conformer3D& conformer : coordinates.conformers_3d) {
    if (conformer.id == conformer_id) {
      chosen = &conformer;
      break;
    }
  }
  if (chosen == nullptr) {
    return std::unexpected(UffSetupError::SelectedThreeDimensionalConformerNotFound{conformer_id});
  }
  std::vector<double*> points;
  points.reserve(chosen->coordinates.size());
  // The loop variable must be a reference: the pointers are addresses inside the caller's rows,
  // and those of a copied row would dangle. They hold only while the rows stay where they are.
  for (auto& row : chosen->coordinates) points.push_back(row.data());
  return setup_uff_force_field(topology, conformer_id, std::move(points), facts, rings, valences,
                               vdw_threshold, ignore_interfragment_interactions);
}

// Returns one entry per bond, in bond order, so that results line up with topology.bonds. An entry
// is empty when the bond counts as order zero or an end has no UFF record; a bond type without a
// numeric order fails the whole call instead.
std::expected<std::vector<std::optional<double>>, UffSetupError> uff_bond_rest_lengths(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const UffTypingOverrides& overrides) {
  auto table = uff_table();
  if (!table) return std::unexpected(std::move(table.error()));
  if (auto ok = check_uff_valence_values(topology, valences); !ok) return std::unexpected(ok.error());
  // Overrides replace the stored values by position, hybridization per atom and conjugation per
  // bond, hence two different expected lengths.
  if (overrides.hybridization.size() != topology.atoms.size()) {
    return std::unexpected(UffSetupError::OverrideLength{"hybridization", topology.atoms.size(),
                                                         overrides.hybridization.size()});
  }
  if (overrides.bond_conjugated.size() != topology.bonds.size()) {
    return std::unexpected(UffSetupError::OverrideLength{"conjugation", topology.bonds.size(),
                                                         overrides.bond_conjugated.size()});
  }
  auto typing = assign_uff_atom_types(
      topology, UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens}, **table, &overrides);
  if (!typing) return std::unexpected(UffSetupError::Typing{std::move(typing.error())});
  std::vector<std::optional<double>> lengths;
  lengths.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    // Read before the records are looked at, so an unsupported bond type is an error even between
    // atoms that have no parameters.
    auto order = uff_bond_order_value(bond.order);
    if (!order) {
      return std::unexpected(UffSetupError::Construction{UffBuildError::Valence{std::move(order.error())}});
    }
    const std::uint64_t a = bond.begin.value;
    const std::uint64_t b = bond.end.value;
    const bool typed = a < typing->params.size() && b < typing->params.size() &&
                       typing->params[a] != nullptr && typing->params[b] != nullptr;
    // An aromatic bond (1.5) between typed atoms gets a length; a hydrogen bond (0.0) gets an
    // empty entry.
    if (*order > 0.0 && typed) {
      lengths.emplace_back(uff_bond_rest_length(*typing->params[a], *typing->params[b], *order));
    } else {
      lengths.emplace_back(std::nullopt);
    }
  }
  return lengths;
}

// False means that some label is absent from the table; errors are kept for valence rows or a
// topology that cannot be typed, and for a table that cannot be had.
std::expected<bool, UffSetupError> uff_has_all_params(const model::TopologyBlock& topology,
                                                      const core::ValenceRows& valences) {
  auto table = uff_table();
  if (!table) return std::unexpected(std::move(table.error()));
  if (auto ok = check_uff_valence_values(topology, valences); !ok) return std::unexpected(ok.error());
  auto typing = assign_uff_atom_types(
      topology, UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens}, **table, nullptr);
  if (!typing) return std::unexpected(UffSetupError::Typing{std::move(typing.error())});
  return typing->all_found;
}

}  // namespace tarvex::forcefield
