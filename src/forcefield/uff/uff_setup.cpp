#include "forcefield/uff/uff_setup.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "errors/error_type_impl.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffSetupError);

namespace {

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

std::expected<void, UffSetupError> check_uff_count(std::uint64_t atom, std::string_view count,
                                                   std::int64_t value) {
  if (value < 0) return std::unexpected(UffSetupError::SourceValencePrecondition{atom, count, value});
  if (value > 127) return std::unexpected(UffSetupError::SourceValenceOutOfRange{atom, count, value});
  return {};
}

// Every atom's explicit valence and counted implicit hydrogens within 0 to 127.
std::expected<void, UffSetupError> check_uff_valence_values(const model::TopologyBlock& topology,
                                                            const core::ValenceRows& valences) {
  if (auto ok = check_uff_valence_rows(topology, valences); !ok) return ok;
  for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) {
    if (auto ok = check_uff_count(a, "Explicit", valences.explicit_valence[a]); !ok) return ok;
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

std::expected<ForceField, UffSetupError> setup_uff_force_field(
    const model::TopologyBlock& topology, std::uint64_t conformer_id, std::vector<double*> points,
    const UffTypingFacts& facts, const core::RingInfo& rings, const core::ValenceRows& valences,
    double vdw_threshold, bool ignore_interfragment_interactions) {
  const std::uint64_t atoms = topology.atoms.size();
  auto table = uff_table();
  if (!table) return std::unexpected(std::move(table.error()));
  auto typing = assign_uff_atom_types(topology, facts, **table, nullptr);
  if (!typing) return std::unexpected(UffSetupError::Typing{std::move(typing.error())});
  if (typing->params.size() != atoms) {
    return std::unexpected(
        UffSetupError::Construction{UffBuildError::ParamsLengthMismatch{atoms, typing->params.size()}});
  }
  if (valences.implicit_hydrogens.size() != atoms) {
    return std::unexpected(UffSetupError::ValenceAssignmentLengthMismatch{
        "ImplicitHydrogen", valences.implicit_hydrogens.size(), atoms});
  }
  // Up to the first atom that carries hydrogens.
  for (std::uint64_t a = 0; a < atoms; ++a) {
    const model::Atom& atom = topology.atoms[a];
    const std::int32_t implicit = valences.implicit_hydrogens[a];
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
  for (auto& row : chosen->coordinates) points.push_back(row.data());
  return setup_uff_force_field(topology, conformer_id, std::move(points), facts, rings, valences,
                               vdw_threshold, ignore_interfragment_interactions);
}

namespace {

// The shortest decimal that reads back as the same double, with at least one
// digit after the point, in exponent form at 1e16 and above or below 1e-4.
std::string rest_length_order_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const double magnitude = std::abs(value);
  std::array<char, 64> buffer{};
  if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific);
    std::string text(buffer.data(), written.ptr);
    // "1e-05" reads "1e-5", "1e+16" reads "1e16".
    const std::size_t e = text.find('e');
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '+' || negative) exponent.erase(0, 1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return text.substr(0, e) + "e" + (negative ? "-" : "") + exponent;
  }
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::fixed);
  std::string text(buffer.data(), written.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

constexpr std::string_view kRestLengthKinds[] = {"Parameter", "BondOrder", "BondMath", "AssignmentLength"};

}  // namespace

UffRestLengthError UffRestLengthError::parameter(UffSetupError error) {
  UffRestLengthError out;
  out.kind = Kind::Parameter;
  out.cause = AnyError(std::move(error));
  return out;
}

UffRestLengthError UffRestLengthError::invalid_order(model::AtomValenceError error) {
  UffRestLengthError out;
  out.kind = Kind::BondOrder;
  out.cause = AnyError(std::move(error));
  return out;
}

UffRestLengthError UffRestLengthError::bond_math(double order) {
  UffRestLengthError out;
  out.kind = Kind::BondMath;
  out.bond_order = order;
  return out;
}

UffRestLengthError UffRestLengthError::assignment_length(std::string field, std::uint64_t actual,
                                                         std::uint64_t expected) {
  UffRestLengthError out;
  out.kind = Kind::AssignmentLength;
  out.field = std::move(field);
  out.actual = actual;
  out.expected = expected;
  return out;
}

std::string_view UffRestLengthError::variant_name() const { return kRestLengthKinds[static_cast<std::size_t>(kind)]; }

std::string UffRestLengthError::message() const {
  switch (kind) {
    case Kind::Parameter: {
      const Error& setup = cause->get();
      // The table error shows its own text; typing and preparation errors
      // their structured rendering.
      if (const auto* wrapped = dynamic_cast<const UffSetupError*>(&setup)) {
        if (const auto* table = wrapped->get_if<UffSetupError::ParameterTable>()) return table->inner.get().message();
        if (const auto* typing = wrapped->get_if<UffSetupError::Typing>()) return typing->inner.get().debug();
      }
      return setup.debug();
    }
    case Kind::BondOrder:
      return cause->get().message();
    case Kind::BondMath:
      return "InvalidBondOrder { bond_order: " + rest_length_order_text(bond_order) + " }";
    case Kind::AssignmentLength:
      return field + " assignment has " + std::to_string(actual) + " rows; expected " + std::to_string(expected);
  }
  return {};
}

std::string UffRestLengthError::debug() const { return std::string(variant_name()) + "(" + message() + ")"; }

const Error* UffRestLengthError::source() const { return cause ? &cause->get() : nullptr; }

std::vector<ErrorField> UffRestLengthError::fields() const {
  switch (kind) {
    case Kind::BondMath:
      return {{"bond_order", bond_order}};
    case Kind::AssignmentLength:
      return {{"field", field}, {"actual", actual}, {"expected", expected}};
    default:
      return {};
  }
}

std::expected<std::vector<std::optional<double>>, UffRestLengthError> uff_bond_rest_lengths(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const UffTypingOverrides& overrides) {
  auto table = uff_table();
  if (!table) return std::unexpected(UffRestLengthError::parameter(std::move(table.error())));
  if (auto ok = check_uff_valence_values(topology, valences); !ok) {
    return std::unexpected(UffRestLengthError::parameter(std::move(ok.error())));
  }
  if (overrides.hybridization.size() != topology.atoms.size()) {
    return std::unexpected(UffRestLengthError::assignment_length("hybridization", overrides.hybridization.size(),
                                                                 topology.atoms.size()));
  }
  if (overrides.bond_conjugated.size() != topology.bonds.size()) {
    return std::unexpected(UffRestLengthError::assignment_length("conjugation", overrides.bond_conjugated.size(),
                                                                 topology.bonds.size()));
  }
  auto typing = assign_uff_atom_types(
      topology, UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens}, **table, &overrides);
  if (!typing) return std::unexpected(UffRestLengthError::parameter(UffSetupError::Typing{std::move(typing.error())}));
  std::vector<std::optional<double>> lengths;
  lengths.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    auto order = uff_bond_order_value(bond.order);
    if (!order) return std::unexpected(UffRestLengthError::invalid_order(std::move(order.error())));
    if (!std::isfinite(*order) || *order < 0.0) return std::unexpected(UffRestLengthError::bond_math(*order));
    const std::uint64_t a = bond.begin.value;
    const std::uint64_t b = bond.end.value;
    const bool typed = a < typing->params.size() && b < typing->params.size() &&
                       typing->params[a] != nullptr && typing->params[b] != nullptr;
    if (*order > 0.0 && typed) {
      lengths.emplace_back(uff_bond_rest_length(*typing->params[a], *typing->params[b], *order));
    } else {
      lengths.emplace_back(std::nullopt);
    }
  }
  return lengths;
}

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
