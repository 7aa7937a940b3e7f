/*
 * Keeps an MMFF or UFF force field alive over one conformer's coordinates, so that energies,
 * gradients, moves and minimisations can follow one another without a new build. The two build
 * functions check their input, set up and initialise the field, and store it in a State with its
 * points emptied. Later calls that evaluate take the lock, look for coincident atoms where the
 * field refuses them, and lend the coordinates to the field through act. Setting positions drops
 * both the remembered coincidence search and the cached distances, since each describes the old
 * coordinates. Kernel errors leave through kernel_failure.
 */
#include "forcefield/persistent.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numeric>
#include <utility>

#include "base/interrupt.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/minimizer.hpp"
#include "forcefield/mmff/mmff_builder.hpp"
#include "forcefield/mmff/mmff_optimization.hpp"
#include "forcefield/mmff/mmff_properties.hpp"
#include "forcefield/uff/uff_setup.hpp"

namespace tarvex::forcefield {

namespace {

// Looked up by the numeric value of the kind, so the order here must follow the order of the
// enumerators.
constexpr std::string_view kKindNames[] = {
    "MissingConformer", "Parameterization", "InvalidParameterization", "InvalidAtomIndex",
    "InvalidFixedAtom", "CoordinateCount",  "CoordinateShape",         "NonFiniteCoordinate",
    "InvalidTolerance", "Preparation",      "Construction",            "Initialization",
    "Rings",            "Kernel"};

using Kind = MolecularForceFieldErrorKind;

std::string optional_text(const std::optional<std::uint64_t>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

// An absent value becomes an empty entry rather than a missing one, so the list of fields keeps
// its length.
ErrorFieldValue optional_field(const std::optional<std::uint64_t>& value) {
  if (value) return *value;
  return std::monostate{};
}

ForceFieldError kernel_failure(KernelError error) {
  // Must be read before the next line moves the error away. A bad tolerance gets a kind of its
  // own, with component 0; other kernel errors keep the general kind.
  const bool tolerance = error.get_if<KernelError::OptimizerBadTolerance>() != nullptr;
  ForceFieldError out(tolerance ? Kind::InvalidTolerance : Kind::Kernel, AnyError(std::move(error)));
  if (tolerance) out.component = 0;
  return out;
}

ForceFieldError with_atom(Kind kind, std::uint64_t atom, std::optional<std::uint64_t> component = {}) {
  ForceFieldError out(kind);
  out.atom_index = atom;
  out.component = component;
  return out;
}

// An atom index at or past `atoms`: the index, the index again as the
// value met and the atom count as the bound.
ForceFieldError past_end(Kind kind, std::uint64_t atom, std::uint64_t atoms) {
  ForceFieldError out = with_atom(kind, atom);
  out.actual = atom;
  out.expected = atoms;
  return out;
}

// Without an id the first 3D conformer is taken. Conformers that are not 3D are passed over even
// when their id was asked for: with id 0 flat and id 4 in 3D, no id gives 4 and id 0 gives null.
// Among equal ids the first wins. The pointer refers into the caller's vector.
const model::Conformer3D* choose_conformer(const std::vector<model::Conformer3D>& conformers,
                                           std::optional<std::uint64_t> id) {
  for (const model::Conformer3D& conformer : conformers) {
    if (!conformer.is_3d) continue;
    if (!id || conformer.id == *id) return &conformer;
  }
  return nullptr;
}

// The conformer's rows as one flat array: one row per atom, every value finite.
std::expected<std::vector<double>, ForceFieldError> checked_coordinates(const model::Conformer3D& conformer,
                                                                        std::uint64_t atoms) {
  // Comes before the loop, which indexes one row per atom without looking at the size again.
  if (conformer.coordinates.size() != atoms) {
    ForceFieldError out(Kind::CoordinateCount);
    out.actual = conformer.coordinates.size();
    out.expected = atoms;
    return std::unexpected(std::move(out));
  }
  std::vector<double> xyz;
  xyz.reserve(3 * atoms);
  for (std::uint64_t a = 0; a < atoms; ++a) {
    for (std::uint64_t d = 0; d < 3; ++d) {
      const double value = conformer.coordinates[a][d];
      // The component is the axis, so a bad y value on atom 2 is reported as atom 2, component 1.
      if (!std::isfinite(value)) return std::unexpected(with_atom(Kind::NonFiniteCoordinate, a, d));
      xyz.push_back(value);
    }
  }
  return xyz;
}

// The first two atoms (lowest first index, then lowest second) that sit at
// one point, found by sorting the rows instead of comparing every pair.
std::optional<std::pair<std::uint64_t, std::uint64_t>> first_coincident_atoms(std::span<const double> xyz) {
  const std::uint64_t atoms = xyz.size() / 3;
  const auto row = [&](std::uint64_t a) { return std::array{xyz[3 * a], xyz[3 * a + 1], xyz[3 * a + 2]}; };
  std::vector<std::uint64_t> order(atoms);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  // Ordering by row and then by index puts atoms at one point side by side with their lowest
  // indices first. Zero and negative zero compare equal, so they count as the same place.
  std::ranges::sort(order, [&](std::uint64_t a, std::uint64_t b) { return std::pair(row(a), a) < std::pair(row(b), b); });
  std::optional<std::pair<std::uint64_t, std::uint64_t>> first;
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    // Only the first two atoms of a run can form its lowest pair, so later neighbours are skipped.
    // If atoms 1, 3 and 5 share one point and 2 and 4 another, the candidates are (1, 3) and (2,
    // 4), and (1, 3) is returned whichever run comes first in the sorted order.
    const bool opens_run = i == 0 || row(order[i - 1]) != row(order[i]);
    if (!opens_run || row(order[i]) != row(order[i + 1])) continue;
    const std::pair candidate{order[i], order[i + 1]};
    if (!first || candidate < *first) first = candidate;
  }
  return first;
}

}  // namespace

std::string_view molecular_force_field_error_kind_name(MolecularForceFieldErrorKind kind) {
  const auto code = static_cast<std::size_t>(kind);
  // A value past the table falls back to the general name instead of reading outside it.
  return code < std::size(kKindNames) ? kKindNames[code] : "Kernel";
}

std::string_view ForceFieldError::variant_name() const { return molecular_force_field_error_kind_name(kind); }

std::string ForceFieldError::message() const {
  // An underlying error speaks for itself, and the atom, component and counts held here are then
  // left out of the text. They remain available through fields and debug.
  if (cause) return cause->get().message();
  return "force field " + std::string(variant_name()) + ": atom=" + optional_text(atom_index) +
         ", component=" + optional_text(component) + ", actual=" + optional_text(actual) +
         ", expected=" + optional_text(expected);
}

std::string ForceFieldError::debug() const {
  std::string out = "ForceFieldError { kind: " + std::string(variant_name()) +
                    ", atom_index: " + optional_text(atom_index) + ", component: " + optional_text(component) +
                    ", actual: " + optional_text(actual) + ", expected: " + optional_text(expected);
  // Unlike message, this prints the underlying error after the outer fields rather than in their
  // place.
  if (cause) out += ", source: " + cause->get().debug();
  return out + " }";
}

// Gives the same five entries in the same order whatever is set; the underlying error is not among
// them.
std::vector<ErrorField> ForceFieldError::fields() const {
  return {{"kind", std::string(variant_name())},
          {"atom_index", optional_field(atom_index)},
          {"component", optional_field(component)},
          {"actual", optional_field(actual)},
          {"expected", optional_field(expected)}};
}

// The field's points are empty between actions and re-created over the
// stored coordinates at the start of each, so moving the state never leaves
// a point behind.
struct PersistentForceField::State {
  // Not recursive, so a method that holds it must call the helpers ending in _unlocked, never a
  // public method that locks again.
  std::mutex lock;
  // Three values per atom, x, y, z in atom order. The length stays as the build left it, and
  // atom_count and the index checks rely on that.
  std::vector<double> xyz;
  std::uint64_t conformer_id = 0;
  model::ConformerProps conformer_props;
  ForceField field;
  // MMFF evaluates no geometry with two atoms at one point (its angle and
  // out-of-plane terms have no direction there); the energy and gradient
  // of a molecule refuse it, and so does this field, before every
  // evaluation, since moving atoms may bring two together.
  // The search runs once per set of coordinates: again only after they move.
  bool refuses_coincident_atoms = false;
  // True while coincident describes the current xyz. Code that changes the coordinates has to
  // clear it, or check_points would answer for the old ones.
  bool points_checked = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> coincident;

  // An empty coincident after a search means that no two atoms meet, which is why points_checked
  // is kept beside it: the optional alone could not tell "none found" from "not searched yet". The
  // caller must hold the lock.
  std::expected<void, ForceFieldError> check_points() {
    if (!refuses_coincident_atoms) return {};
    if (!points_checked) {
      coincident = first_coincident_atoms(xyz);
      points_checked = true;
    }
    if (!coincident) return {};
    return std::unexpected(ForceFieldError(
        Kind::Kernel, AnyError(MmffOptimizationError(MmffOptimizationError::CoincidentAtoms{
                          conformer_id, coincident->first, coincident->second}))));
  }

  // Points the field at the stored coordinates for one action and empties
  // its points again however the action ends.
  template <class Action>
  auto act(Action&& action) {
    field.points = points_over(xyz);
    struct Restore {
      ForceField& field;
      ~Restore() { field.points.clear(); }
    } restore{field};
    // The result is made before restore empties the points, so an action may read them until it
    // returns, but its result must not refer to them.
    return action(field);
  }

  // Copies the flat array into rows, so what callers receive does not change when the stored
  // coordinates move later.
  std::vector<std::array<double, 3>> rows_of(std::span<const double> flat) const {
    std::vector<std::array<double, 3>> rows(flat.size() / 3);
    for (std::size_t a = 0; a < rows.size(); ++a) rows[a] = {flat[3 * a], flat[3 * a + 1], flat[3 * a + 2]};
    return rows;
  }

  // Expects the lock to be held. The coincidence check comes first, so a refused geometry never
  // reaches the kernel.
  std::expected<std::vector<std::array<double, 3>>, ForceFieldError> gradient_unlocked(bool zero_fixed) {
    if (auto ok = check_points(); !ok) return std::unexpected(std::move(ok.error()));
    std::vector<double> grad(xyz.size(), 0.0);
    auto done = act([&](ForceField& f) { return force_field_calc_finite_grad(f, grad, zero_fixed); });
    if (!done) return std::unexpected(kernel_failure(std::move(done.error())));
    return rows_of(grad);
  }

  // Shares the preconditions and the order of checks of gradient_unlocked.
  std::expected<double, ForceFieldError> energy_unlocked() {
    if (auto ok = check_points(); !ok) return std::unexpected(std::move(ok.error()));
    auto energy = act([](ForceField& f) { return force_field_calc_finite_energy(f); });
    if (!energy) return std::unexpected(kernel_failure(std::move(energy.error())));
    return *energy;
  }
};

// The mutex in State cannot be moved, but the pointer to the State can, so moving the object
// leaves the lock and the coordinates where they are in memory.
PersistentForceField::PersistentForceField(std::unique_ptr<State> state) : state_(std::move(state)) {}
PersistentForceField::PersistentForceField(PersistentForceField&&) noexcept = default;
PersistentForceField& PersistentForceField::operator=(PersistentForceField&&) noexcept = default;
// Defaulted here rather than in the header because destroying the State needs its full definition,
// which only this point of the code has.
PersistentForceField::~PersistentForceField() = default;

std::expected<PersistentForceField, ForceFieldError> PersistentForceField::build_mmff(
    const model::TopologyBlock& topology, const std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const core::RingInfo* rings,
    const MmffForceFieldParams& params) {
  // Only the presence of the property counts, not its value.
  const bool prepared = properties.prop("_MMFFSanitized") != nullptr;
  auto typed = mmff_mol_properties(topology, prepared, params.mmff_variant, rings);
  // Typing is checked before the conformer is chosen, so a molecule that fails both reports the
  // typing error. build_uff looks for the conformer first.
  if (!typed) return std::unexpected(ForceFieldError(Kind::Parameterization, AnyError(std::move(typed.error()))));
  if (!typed->is_valid) return std::unexpected(ForceFieldError(Kind::InvalidParameterization));
  const model::Conformer3D* conformer = choose_conformer(conformers, params.conformer_id);
  if (conformer == nullptr) return std::unexpected(ForceFieldError(Kind::MissingConformer));
  auto xyz = checked_coordinates(*conformer, topology.atoms.size());
  if (!xyz) return std::unexpected(std::move(xyz.error()));
  auto state = std::make_unique<State>();
  // The coordinates move to their final home before any points are made over them; points over the
  // local vector would refer to storage about to be given up.
  state->xyz = std::move(*xyz);
  state->conformer_id = conformer->id;
  state->refuses_coincident_atoms = true;
  auto field = build_mmff_force_field(*typed, points_over(state->xyz), params.non_bonded_threshold,
                                      params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(ForceFieldError(Kind::Construction, AnyError(std::move(field.error()))));
  // Initialised while the field still has its points; they are emptied only after it has moved
  // into the state.
  if (auto done = force_field_initialize_in_place(*field); !done) {
    return std::unexpected(ForceFieldError(Kind::Initialization, AnyError(std::move(done.error()))));
  }
  state->field = std::move(*field);
  state->field.points.clear();
  return PersistentForceField(std::move(state));
}

std::expected<PersistentForceField, ForceFieldError> PersistentForceField::build_uff(
    const model::TopologyBlock& topology, const std::vector<model::Conformer3D>& conformers,
    const core::ValenceRows* valences, const core::RingInfo* rings, const UffForceFieldParams& params) {
  const model::Conformer3D* conformer = choose_conformer(conformers, params.conformer_id);
  if (conformer == nullptr) return std::unexpected(ForceFieldError(Kind::MissingConformer));
  if (valences == nullptr) return std::unexpected(ForceFieldError(Kind::Preparation));
  // Declared outside the branch because rings may point into it until the field has been set up.
  std::optional<core::RingInfo> perceived;
  if (rings == nullptr) {
    auto found = core::symmetrized_sssr_rings(core::ring_graph_view(topology), false);
    if (!found) return std::unexpected(ForceFieldError(Kind::Rings, AnyError(std::move(found.error()))));
    perceived = std::move(*found);
    rings = &*perceived;
  }
  const std::uint64_t atoms = topology.atoms.size();
  // Both rows must have one entry per atom before the loop below indexes them. The explicit row is
  // reported first: with 4 atoms, 4 explicit entries and 3 implicit ones, the error carries actual
  // 3 and expected 4.
  if (valences->explicit_valence.size() != atoms || valences->implicit_hydrogens.size() != atoms) {
    ForceFieldError out(Kind::Preparation);
    out.actual = valences->explicit_valence.size() != atoms ? valences->explicit_valence.size()
                                                            : valences->implicit_hydrogens.size();
    out.expected = atoms;
    return std::unexpected(std::move(out));
  }
  for (std::uint64_t a = 0; a < atoms; ++a) {
    const std::int64_t explicit_valence = valences->explicit_valence[a];
    const std::int64_t implicit = valences->implicit_hydrogens[a];
    const bool implicit_checked = !topology.atoms[a].body.no_implicit;
    // An explicit valence must lie in 0 to 127 for every atom. The implicit count is held to that
    // range only where the atom allows implicit hydrogens, so a count of -1 passes on an atom
    // marked no_implicit and is refused on others.
    if (explicit_valence < 0 || explicit_valence > 127 || (implicit_checked && (implicit < 0 || implicit > 127))) {
      return std::unexpected(with_atom(Kind::Preparation, a));
    }
  }
  auto xyz = checked_coordinates(*conformer, atoms);
  if (!xyz) return std::unexpected(std::move(xyz.error()));
  auto state = std::make_unique<State>();
  state->xyz = std::move(*xyz);
  // refuses_coincident_atoms stays false on this path, so check_points lets atoms at one point
  // through to the kernel.
  state->conformer_id = conformer->id;
  state->conformer_props = conformer->props;
  auto field = setup_uff_force_field(topology, conformer->id, points_over(state->xyz),
                                     UffDerivedFacts{valences->explicit_valence, valences->implicit_hydrogens},
                                     *rings, *valences, params.vdw_threshold,
                                     params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(ForceFieldError(Kind::Construction, AnyError(std::move(field.error()))));
  if (auto done = force_field_initialize_in_place(*field); !done) {
    return std::unexpected(ForceFieldError(Kind::Initialization, AnyError(std::move(done.error()))));
  }
  state->field = std::move(*field);
  state->field.points.clear();
  return PersistentForceField(std::move(state));
}

// Needs no lock, since the id is set during the build and does not change afterwards.
std::uint64_t PersistentForceField::conformer_id() const { return state_->conformer_id; }

std::uint64_t PersistentForceField::atom_count() const { return state_->xyz.size() / 3; }

std::expected<double, ForceFieldError> PersistentForceField::energy() {
  std::lock_guard guard(state_->lock);
  return state_->energy_unlocked();
}

std::expected<std::vector<std::array<double, 3>>, ForceFieldError> PersistentForceField::gradient(
    bool zero_fixed_atoms) {
  std::lock_guard guard(state_->lock);
  return state_->gradient_unlocked(zero_fixed_atoms);
}

// One lock covers both evaluations, so no other thread can move atoms between them and the two
// results belong to the same coordinates. The coincidence search done for the energy serves the
// gradient too. The gradient is requested with zero_fixed set, a choice that gradient leaves to
// its caller.
std::expected<ForceFieldEnergyGradient, ForceFieldError> PersistentForceField::energy_and_gradient() {
  std::lock_guard guard(state_->lock);
  auto energy = state_->energy_unlocked();
  if (!energy) return std::unexpected(std::move(energy.error()));
  auto gradient = state_->gradient_unlocked(true);
  if (!gradient) return std::unexpected(std::move(gradient.error()));
  return ForceFieldEnergyGradient{*energy, std::move(*gradient)};
}

std::vector<std::array<double, 3>> PersistentForceField::positions() {
  std::lock_guard guard(state_->lock);
  return state_->rows_of(state_->xyz);
}

std::expected<void, ForceFieldError> PersistentForceField::set_positions(
    std::span<const std::array<double, 3>> rows) {
  std::lock_guard guard(state_->lock);
  const std::uint64_t atoms = state_->xyz.size() / 3;
  // A different atom count is refused, because the field was built for this one.
  if (rows.size() != atoms) {
    ForceFieldError out(Kind::CoordinateCount);
    out.actual = rows.size();
    out.expected = atoms;
    return std::unexpected(std::move(out));
  }
  // Every row is checked before the first is written, so a refused call leaves the old coordinates
  // whole.
  for (std::uint64_t a = 0; a < atoms; ++a) {
    for (std::uint64_t d = 0; d < 3; ++d) {
      if (!std::isfinite(rows[a][d])) return std::unexpected(with_atom(Kind::NonFiniteCoordinate, a, d));
    }
  }
  for (std::uint64_t a = 0; a < atoms; ++a) {
    for (std::uint64_t d = 0; d < 3; ++d) state_->xyz[3 * a + d] = rows[a][d];
  }
  state_->points_checked = false;
  // Cached distances are reused without being measured again, so without this reset the next
  // evaluation would mix old distances with new coordinates.
  force_field_reset_distances(state_->field);
  return {};
}

std::expected<void, ForceFieldError> PersistentForceField::set_position(std::uint64_t atom,
                                                                        const std::array<double, 3>& row) {
  std::lock_guard guard(state_->lock);
  if (atom >= state_->xyz.size() / 3) {
    return std::unexpected(past_end(Kind::InvalidAtomIndex, atom, state_->xyz.size() / 3));
  }
  // The row is checked in full before any axis is written, so a bad z cannot leave the atom with a
  // new x and y.
  for (std::uint64_t d = 0; d < 3; ++d) {
    if (!std::isfinite(row[d])) return std::unexpected(with_atom(Kind::NonFiniteCoordinate, atom, d));
  }
  for (std::uint64_t d = 0; d < 3; ++d) state_->xyz[3 * atom + d] = row[d];
  state_->points_checked = false;
  // The whole cache starts over even though a single atom moved.
  force_field_reset_distances(state_->field);
  return {};
}

std::expected<void, ForceFieldError> PersistentForceField::fix_atom(std::uint64_t atom) {
  std::lock_guard guard(state_->lock);
  if (atom >= state_->xyz.size() / 3) {
    return std::unexpected(past_end(Kind::InvalidFixedAtom, atom, state_->xyz.size() / 3));
  }
  // Fixing an atom twice stores it twice; fixed_atoms hides the repeat. No reset is needed, as no
  // coordinate changes.
  state_->field.fixed_points.push_back(static_cast<std::uint32_t>(atom));
  return {};
}

std::expected<std::array<double, 3>, ForceFieldError> PersistentForceField::position(std::uint64_t atom) {
  std::lock_guard guard(state_->lock);
  const std::uint64_t atoms = state_->xyz.size() / 3;
  if (atom >= atoms) return std::unexpected(past_end(Kind::InvalidAtomIndex, atom, atoms));
  return std::array<double, 3>{state_->xyz[3 * atom], state_->xyz[3 * atom + 1], state_->xyz[3 * atom + 2]};
}

// Sorts and thins a copy, so the field's own list keeps its order and repeats: stored 5, 2, 5
// comes back as 2, 5.
std::vector<std::uint64_t> PersistentForceField::fixed_atoms() {
  std::lock_guard guard(state_->lock);
  std::vector<std::uint64_t> out(state_->field.fixed_points.begin(), state_->field.fixed_points.end());
  std::ranges::sort(out);
  const auto repeats = std::ranges::unique(out);
  out.erase(repeats.begin(), repeats.end());
  return out;
}

// Replaces the whole set instead of adding to it, so an empty span frees every atom. All checks
// precede the assignment, and a refused call keeps the former set.
std::expected<void, ForceFieldError> PersistentForceField::set_fixed_atoms(std::span<const std::uint64_t> atoms) {
  std::lock_guard guard(state_->lock);
  const std::uint64_t count = state_->xyz.size() / 3;
  constexpr std::uint64_t kLargestIndex = 2147483647;
  for (std::uint64_t atom : atoms) {
    if (atom >= count) return std::unexpected(past_end(Kind::InvalidFixedAtom, atom, count));
  }
  // A second pass, so an index past the atoms is reported first wherever it stands in the list.
  // Here expected is the largest index accepted, whereas past_end above gives the count, one more
  // than the last index. Indices that pass fit the 32-bit conversion below.
  for (std::uint64_t atom : atoms) {
    if (atom > kLargestIndex) return std::unexpected(past_end(Kind::InvalidFixedAtom, atom, kLargestIndex));
  }
  std::vector<std::uint32_t> fixed(atoms.begin(), atoms.end());
  std::ranges::sort(fixed);
  const auto repeats = std::ranges::unique(fixed);
  fixed.erase(repeats.begin(), repeats.end());
  state_->field.fixed_points = std::move(fixed);
  return {};
}

std::expected<ForceFieldMinimizeOutcome, ForceFieldError> PersistentForceField::minimize(
    const ForceFieldMinimizeParams& params) {
  std::lock_guard guard(state_->lock);
  // Energies and gradients take any size; the minimiser's dense inverse
  // Hessian does not.
  if (auto refusal = minimizer_size_refusal(state_->xyz.size() / 3)) {
    ForceFieldError out(Kind::CoordinateCount, AnyError(std::move(*refusal)));
    out.actual = state_->xyz.size() / 3;
    out.expected = kMinimizerMaxAtoms;
    return std::unexpected(std::move(out));
  }
  if (auto ok = state_->check_points(); !ok) return std::unexpected(std::move(ok.error()));
  // The return type is spelled out because the branches return different types, an outcome or an
  // unexpected KernelError, which deduction would reject.
  auto outcome = state_->act([&](ForceField& f) -> std::expected<ForceFieldMinimizeOutcome, KernelError> {
    const InterruptScope interrupt_scope;
    auto minimised = force_field_minimize_bfgs(f, params.max_iterations, params.force_tolerance,
                                               NonFiniteStart::Refuse, {}, OnInterrupt::Fail);
    if (!minimised) return std::unexpected(std::move(minimised.error()));
    if (auto finite = force_field_finite_energy(minimised->energy); !finite) {
      return std::unexpected(std::move(finite.error()));
    }
    if (f.num_points == 0) return std::unexpected(KernelError::NoPoints{});
    if (!f.has_distance_matrix) return std::unexpected(KernelError::NoDistanceMatrix{});
    // The triangle of pairs includes the diagonal: 4 points need 10 entries, and the last pair, 3
    // with 3, sits in slot 3 + 3 * 4 / 2 = 9.
    if (f.num_points * (f.num_points + 1) / 2 > f.matrix_size) {
      return std::unexpected(KernelError::MatrixSizeMismatch{});
    }
    // The minimiser's last evaluation at the position it returns is the
    // final energy (the same terms over the same coordinates); the cache
    // may describe a rejected trial point, so it starts over for the
    // field's next action.
    force_field_reset_distances(f);
    // A nonzero status is not an error: the energy and the iteration count still come back, with
    // the last value false.
    return ForceFieldMinimizeOutcome{minimised->energy, minimised->iterations, minimised->status == 0};
  });
  // Cleared before the outcome is examined, because a run that fails may already have moved atoms.
  state_->points_checked = false;
  if (!outcome) return std::unexpected(kernel_failure(std::move(outcome.error())));
  return *outcome;
}

}  // namespace tarvex::forcefield
