// Persistent force fields: an MMFF94 or UFF force field built once for one
// 3D conformer and kept with its own copy of the coordinates, so that a
// caller can move atoms, fix atoms, evaluate and minimise as often as it
// likes without rebuilding the terms or touching the molecule.
//
// Every action takes the field's lock for its whole length, so one field
// may be shared by several threads: their actions run one after another,
// never interleaved. A failed action leaves the stored coordinates as they
// were and the field usable. The distance cache always describes the stored
// coordinates: moving atoms resets it, minimisation resets it before its
// final energy.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/error_type.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

enum class MolecularForceFieldErrorKind : std::uint8_t {
  MissingConformer,
  Parameterization,
  InvalidParameterization,
  InvalidAtomIndex,
  InvalidFixedAtom,
  CoordinateCount,
  CoordinateShape,
  NonFiniteCoordinate,
  InvalidTolerance,
  Preparation,
  Construction,
  Initialization,
  Rings,
  Kernel,
};

std::string_view molecular_force_field_error_kind_name(MolecularForceFieldErrorKind kind);

// The one error of persistent force fields: a kind, up to four numbers and
// an optional cause. With a cause its text is the cause's text; without,
// "force field <kind>: atom=..., component=..., actual=..., expected=...",
// each number written Some(n) or None.
class ForceFieldError final : public Error {
 public:
  MolecularForceFieldErrorKind kind = MolecularForceFieldErrorKind::Kernel;
  std::optional<std::uint64_t> atom_index;
  std::optional<std::uint64_t> component;  // 0, 1, 2 for x, y, z
  std::optional<std::uint64_t> actual;
  std::optional<std::uint64_t> expected;
  std::optional<AnyError> cause;

  explicit ForceFieldError(MolecularForceFieldErrorKind k, std::optional<AnyError> c = std::nullopt)
      : kind(k), cause(std::move(c)) {}

  [[nodiscard]] std::string_view type_name() const override { return "ForceFieldError"; }
  [[nodiscard]] std::string_view variant_name() const override;
  [[nodiscard]] std::string message() const override;
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override { return cause ? &cause->get() : nullptr; }
  [[nodiscard]] std::vector<ErrorField> fields() const override;
};

struct ForceFieldMinimizeParams {
  std::uint32_t max_iterations = 200;
  double force_tolerance = 1e-4;
  double energy_tolerance = 1e-6;  // carried along; the minimiser does not use it
};

struct UffForceFieldParams {
  std::optional<std::uint64_t> conformer_id;  // none: the first 3D conformer
  double vdw_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

struct MmffForceFieldParams {
  std::optional<std::uint64_t> conformer_id;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 100.0;
  bool ignore_interfragment_interactions = true;
};

struct ForceFieldMinimizeOutcome {
  double energy = 0.0;
  std::uint32_t iterations = 0;
  bool converged = false;
};

struct ForceFieldEnergyGradient {
  double energy = 0.0;
  std::vector<std::array<double, 3>> gradient;  // one row per atom, unscaled
};

class PersistentForceField {
 public:
  // MMFF94 (or MMFF94s) of the chosen 3D conformer; `properties` says
  // whether the molecule is already prepared for MMFF ("_MMFFSanitized").
  static std::expected<PersistentForceField, ForceFieldError> build_mmff(
      const model::TopologyBlock& topology, const std::vector<model::Conformer3D>& conformers,
      const model::MoleculeProperties& properties, const core::RingInfo* rings,
      const MmffForceFieldParams& params);

  // UFF of the chosen 3D conformer; `valences` is the molecule's valence
  // assignment (none: `Preparation`), `rings` its ring information (none:
  // perceived here).
  static std::expected<PersistentForceField, ForceFieldError> build_uff(
      const model::TopologyBlock& topology, const std::vector<model::Conformer3D>& conformers,
      const core::ValenceRows* valences, const core::RingInfo* rings, const UffForceFieldParams& params);

  PersistentForceField(PersistentForceField&&) noexcept;
  PersistentForceField& operator=(PersistentForceField&&) noexcept;
  ~PersistentForceField();

  [[nodiscard]] std::uint64_t conformer_id() const;
  [[nodiscard]] std::uint64_t atom_count() const;

  std::expected<double, ForceFieldError> energy();
  // The raw gradient; fixed atoms get zero rows when asked.
  std::expected<std::vector<std::array<double, 3>>, ForceFieldError> gradient(bool zero_fixed_atoms);
  std::expected<ForceFieldEnergyGradient, ForceFieldError> energy_and_gradient();
  [[nodiscard]] std::vector<std::array<double, 3>> positions();
  // One finite row per atom; nothing changes on an error.
  std::expected<void, ForceFieldError> set_positions(std::span<const std::array<double, 3>> rows);
  std::expected<void, ForceFieldError> set_position(std::uint64_t atom, const std::array<double, 3>& row);
  // One atom's row; an atom past the end is `InvalidAtomIndex`.
  std::expected<std::array<double, 3>, ForceFieldError> position(std::uint64_t atom);
  // The atom keeps its place in every later minimisation.
  std::expected<void, ForceFieldError> fix_atom(std::uint64_t atom);
  // The fixed atoms, ascending and without repeats.
  [[nodiscard]] std::vector<std::uint64_t> fixed_atoms();
  // Replaces the fixed atoms by `atoms` (any order, repeats allowed); the
  // first atom past the end is `InvalidFixedAtom` and keeps the old set.
  std::expected<void, ForceFieldError> set_fixed_atoms(std::span<const std::uint64_t> atoms);
  // A Ctrl-C during the minimisation fails it with kind Kernel and the
  // source `KernelError::Interrupted`; the stored coordinates stay as they
  // were.
  std::expected<ForceFieldMinimizeOutcome, ForceFieldError> minimize(const ForceFieldMinimizeParams& params);

 private:
  struct State;
  explicit PersistentForceField(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarvex::forcefield
