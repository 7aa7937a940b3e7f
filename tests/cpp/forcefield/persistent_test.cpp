/*
 * Checks that a force field kept alive across many calls stays equal to one built anew at the same
 * coordinates, for both MMFF and UFF. One parsed molecule feeds many builds, and the field under
 * test is moved, given fixed atoms and minimised while a throwaway reference field supplies the
 * expected energies and gradients. The same comparison then judges a field shared by several
 * threads. Refused calls are checked by their typed errors and by the coordinates staying exactly
 * as they were, so later calls on the same field still work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/interrupt.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

using Rows = std::vector<std::array<double, 3>>;

// Everything a build needs, held by value so one parse serves many builds. The molecule properties
// stay default-constructed; only the MMFF path reads them, and only the UFF path reads the valence
// rows.
struct PersistentInput {
  model::TopologyBlock topology;
  core::ValenceRows valences;
  model::MoleculeProperties properties;
  std::vector<model::Conformer3D> conformers;
};

// A molecule with its hydrogens as atoms and one 3D conformer (id 7) on a
// skewed helix, no two atoms at one point.
PersistentInput persistent_input(const std::string& smiles) {
  smiles::SmilesParseParams params;
  // Hydrogens written as [H] must stay atoms, because the atom counts and indices used by the
  // tests include them.
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  PersistentInput in{molecule->topology(), *core::assign_valences_strict(molecule->topology()), {}, {}};
  model::Conformer3D conformer;
  // A nonzero id shows that the field reports the conformer's own id and not its place in the
  // list; the error test asks for id 8 to miss it.
  conformer.id = 7;
  for (std::size_t a = 0; a < in.topology.atoms.size(); ++a) {
    const double t = static_cast<double>(a);
    // Atom 0 lands at (0, 0, 1) and atom 1 at about (1.1, 0.99, 0.27). Since x grows by 1.1 per
    // atom, no pair is ever closer than that.
    conformer.coordinates.push_back({1.1 * t, std::sin(1.7 * t), std::cos(1.3 * t)});
  }
  in.conformers.push_back(std::move(conformer));
  return in;
}

enum class Which { Mmff, Uff };

// Swaps `rows` into a copy of the conformer list, so `in` is unchanged and can be reused for the
// next build. Failure is returned, not asserted, because the bad-input test inspects the error.
std::expected<PersistentForceField, ForceFieldError> build(Which which, const PersistentInput& in,
                                                           const Rows& rows) {
  std::vector<model::Conformer3D> conformers = in.conformers;
  conformers.front().coordinates = rows;
  if (which == Which::Mmff) {
    return PersistentForceField::build_mmff(in.topology, conformers, in.properties, nullptr, {});
  }
  return PersistentForceField::build_uff(in.topology, conformers, &in.valences, nullptr, {});
}

// A field built afresh over `rows` with the same atoms fixed.
PersistentForceField fresh(Which which, const PersistentInput& in, const Rows& rows,
                           const std::vector<std::uint64_t>& fixed) {
  auto field = build(which, in, rows);
  EXPECT_TRUE(field.has_value()) << field.error().message();
  // The list may name an atom twice, as random picks are not filtered, so fixing an already fixed
  // atom has to succeed.
  for (std::uint64_t atom : fixed) EXPECT_TRUE(field->fix_atom(atom).has_value());
  return std::move(*field);
}

// Relative to the reference `b`, but with a divisor of at least 1, so small energies are compared
// absolutely: a difference of 1e-7 gives 5e-10 at b = 200 and 1e-7 at b = 0.5. A not-a-number
// energy yields a not-a-number gap, which fails every less-than check.
double relative_gap(double a, double b) { return std::abs(a - b) / std::max(1.0, std::abs(b)); }

// Gives 20 atoms, six of them hydrogens. The benzene ring's hydrogens are not written out and so
// are not atoms.
constexpr const char* kPersistentMolecule = "[H]OC(=O)C([H])([H])C([H])([H])N([H])C(=O)c1ccccc1";

// State carries over from step to step: each of the 40 actions starts from what the earlier ones
// left, so an error in upkeep shows at the step that causes it.
TEST(PersistentForceField, RandomMovesFixesAndMinimisationsMatchFreshBuilds) {
  const PersistentInput in = persistent_input(kPersistentMolecule);
  const std::uint64_t atoms = in.topology.atoms.size();
  for (Which which : {Which::Mmff, Which::Uff}) {
    SCOPED_TRACE(which == Which::Mmff ? "MMFF" : "UFF");
    auto field = build(which, in, in.conformers.front().coordinates);
    ASSERT_TRUE(field.has_value()) << field.error().message();
    EXPECT_EQ(field->conformer_id(), 7u);
    EXPECT_EQ(field->atom_count(), atoms);
    // Constant seeds make a failing step repeatable with the same standard library, and the two
    // force fields get different action sequences.
    std::mt19937 random(which == Which::Mmff ? 11u : 12u);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    std::uniform_int_distribution<std::uint64_t> pick(0, atoms - 1);
    std::vector<std::uint64_t> fixed;
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE(step);
      // Taken before the action, since the minimisation case needs it twice: as the start of the
      // reference run and as the place where fixed atoms must remain.
      const Rows before = field->positions();
      switch (random() % 4) {
        // The pick can hit a fixed atom, and the move must still succeed: fixing holds an atom
        // during minimisation, not against explicit moves.
        case 0: {
          const std::uint64_t atom = pick(random);
          std::array<double, 3> row = before[atom];
          for (double& v : row) v += shift(random);
          ASSERT_TRUE(field->set_position(atom, row).has_value());
          break;
        }
        case 1: {
          Rows moved = before;
          for (auto& row : moved) {
            // Every atom moves here, so the shift is scaled down to at most 0.09 per axis, against
            // 0.3 for a single atom.
            for (double& v : row) v += 0.3 * shift(random);
          }
          ASSERT_TRUE(field->set_positions(moved).has_value());
          break;
        }
        case 2: {
          const std::uint64_t atom = pick(random);
          ASSERT_TRUE(field->fix_atom(atom).has_value());
          // Mirrors the field's fixed set in pick order, repeats included, so that a fresh field
          // can replay it.
          fixed.push_back(atom);
          break;
        }
        default: {
          const ForceFieldMinimizeParams params{.max_iterations = 15};
          auto outcome = field->minimize(params);
          ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
          // The same minimisation from the same start on a fresh field.
          PersistentForceField reference = fresh(which, in, before, fixed);
          auto expected = reference.minimize(params);
          ASSERT_TRUE(expected.has_value());
          EXPECT_LT(relative_gap(outcome->energy, expected->energy), 1e-9);
          // Equal iteration counts are required as well as close energies, so the kept field
          // cannot reach the same minimum by a different number of steps.
          EXPECT_EQ(outcome->iterations, expected->iterations);
          // The reported energy is the energy of the stored result, to the bit.
          auto stored = field->energy();
          ASSERT_TRUE(stored.has_value());
          EXPECT_EQ(outcome->energy, *stored);
          const Rows after = field->positions();
          const Rows reference_after = reference.positions();
          for (std::uint64_t a = 0; a < atoms; ++a) {
            for (std::size_t d = 0; d < 3; ++d) EXPECT_NEAR(after[a][d], reference_after[a][d], 1e-9);
          }
          // Compared without tolerance and against the start, not the reference: a fixed atom may
          // not drift at all.
          for (std::uint64_t atom : fixed) EXPECT_EQ(after[atom], before[atom]);
          break;
        }
      }
      PersistentForceField reference = fresh(which, in, field->positions(), fixed);
      auto energy = field->energy();
      auto expected = reference.energy();
      ASSERT_TRUE(energy.has_value() && expected.has_value());
      EXPECT_LT(relative_gap(*energy, *expected), 1e-9);
      auto both = field->energy_and_gradient();
      // Asking the reference for zeroed rows means the combined energy and gradient call must also
      // zero the rows of fixed atoms.
      auto expected_gradient = reference.gradient(true);
      ASSERT_TRUE(both.has_value() && expected_gradient.has_value());
      EXPECT_LT(relative_gap(both->energy, *expected), 1e-9);
      for (std::uint64_t a = 0; a < atoms; ++a) {
        for (std::size_t d = 0; d < 3; ++d) {
          // The tolerance is 1e-8 for components up to 1 in size and grows with larger ones, so a
          // component of 50 may differ by 5e-7.
          EXPECT_NEAR(both->gradient[a][d], (*expected_gradient)[a][d],
                      1e-8 * std::max(1.0, std::abs((*expected_gradient)[a][d])));
        }
      }
    }
    // The fixed atoms' rows are zeroed only when asked.
    if (!fixed.empty()) {
      auto zeroed = field->gradient(true);
      auto raw = field->gradient(false);
      ASSERT_TRUE(zeroed.has_value() && raw.has_value());
      EXPECT_EQ((*zeroed)[fixed.front()], (std::array<double, 3>{0.0, 0.0, 0.0}));
      EXPECT_NE((*raw)[fixed.front()], (std::array<double, 3>{0.0, 0.0, 0.0}));
    }
  }
}

TEST(PersistentForceField, ThreadsSharingOneFieldSeeWholeActions) {
  const PersistentInput in = persistent_input(kPersistentMolecule);
  for (Which which : {Which::Mmff, Which::Uff}) {
    SCOPED_TRACE(which == Which::Mmff ? "MMFF" : "UFF");
    // Four coordinate sets and their energies on fresh fields.
    std::vector<Rows> sets;
    std::vector<double> energies;
    for (int s = 0; s < 4; ++s) {
      Rows rows = in.conformers.front().coordinates;
      // Sets 0 and 3 both shift x, but with amplitudes 0.05 and 0.2, so all four sets differ and a
      // mixture of two can be told from any of them.
      for (std::size_t a = 0; a < rows.size(); ++a) rows[a][s % 3] += 0.05 * (s + 1) * std::sin(1.0 + a);
      energies.push_back(*fresh(which, in, rows, {}).energy());
      sets.push_back(std::move(rows));
    }
    auto shared = build(which, in, sets.front());
    ASSERT_TRUE(shared.has_value());
    // One slot per thread, so the threads count failures without a lock; the slots are read only
    // after the joins.
    std::vector<int> torn(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // `t` is captured by value because the loop changes it while threads run. The rest is
      // captured by reference and outlives the threads, which are joined below.
      threads.emplace_back([&, t] {
        for (int round = 0; round < 60; ++round) {
          if (!shared->set_positions(sets[(t + round) % 4]).has_value()) ++torn[t];
          auto energy = shared->energy();
          // Another thread may write between these two calls, so energy and positions can belong
          // to different sets. Each is therefore checked against the known sets on its own, never
          // against the other.
          const Rows rows = shared->positions();
          // Every energy and every position list is that of one whole set.
          const bool known_energy =
              energy.has_value() && std::any_of(energies.begin(), energies.end(), [&](double e) {
                return relative_gap(*energy, e) < 1e-9;
              });
          const bool known_rows = std::find(sets.begin(), sets.end(), rows) != sets.end();
          if (!known_energy || !known_rows) ++torn[t];
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(torn, (std::vector<int>{0, 0, 0, 0}));

    // Concurrent minimisations run one after another: the result is a
    // valid state whose energy a fresh field over it reproduces.
    threads.clear();
    std::vector<int> failed(4, 0);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 5; ++round) {
          if (!shared->minimize({.max_iterations = 10}).has_value()) ++failed[t];
          if (!shared->gradient(true).has_value()) ++failed[t];
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed, (std::vector<int>{0, 0, 0, 0}));
    auto energy = shared->energy();
    ASSERT_TRUE(energy.has_value());
    EXPECT_LT(relative_gap(*energy, *fresh(which, in, shared->positions(), {}).energy()), 1e-9);
    // The minimisations start from whichever set was written last, yet must end below the energy
    // of the first.
    EXPECT_LT(*energy, energies.front());
  }
}

TEST(PersistentForceField, BadInputGivesTypedErrorsAndLeavesTheFieldUsable) {
  using Kind = MolecularForceFieldErrorKind;
  PersistentInput in = persistent_input("[H]C([H])([H])C([H])([H])O[H]");
  const std::uint64_t atoms = in.topology.atoms.size();
  for (Which which : {Which::Mmff, Which::Uff}) {
    SCOPED_TRACE(which == Which::Mmff ? "MMFF" : "UFF");
    // A conformer id nobody has; a not-a-number y on atom 4.
    auto missing = which == Which::Mmff
                       ? PersistentForceField::build_mmff(in.topology, in.conformers, in.properties, nullptr,
                                                          {.conformer_id = 8})
                       : PersistentForceField::build_uff(in.topology, in.conformers, &in.valences, nullptr,
                                                         {.conformer_id = 8});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, Kind::MissingConformer);
    Rows nan_rows = in.conformers.front().coordinates;
    // Atom 4, component 1 (y): the error has to name both indices.
    nan_rows[4][1] = std::numeric_limits<double>::quiet_NaN();
    auto nan = build(which, in, nan_rows);
    ASSERT_FALSE(nan.has_value());
    EXPECT_EQ(nan.error().kind, Kind::NonFiniteCoordinate);
    EXPECT_EQ(nan.error().atom_index, 4u);
    EXPECT_EQ(nan.error().component, 1u);

    auto field = build(which, in, in.conformers.front().coordinates);
    ASSERT_TRUE(field.has_value());
    const Rows start = field->positions();
    const double start_energy = *field->energy();
    auto tolerance = field->minimize({.force_tolerance = 0.0});
    ASSERT_FALSE(tolerance.has_value());
    EXPECT_EQ(tolerance.error().kind, Kind::InvalidTolerance);
    EXPECT_EQ(tolerance.error().component, 0u);
    // Asserted, not merely expected, because the next line dereferences the cause.
    ASSERT_NE(tolerance.error().source(), nullptr);
    EXPECT_EQ(tolerance.error().source()->variant_name(), "OptimizerBadTolerance");
    EXPECT_EQ(field->positions(), start);

    // Zero iterations is a valid request, not an error: it reports the energy at the start and
    // does not claim convergence.
    auto none = field->minimize({.max_iterations = 0});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->iterations, 0u);
    EXPECT_FALSE(none->converged);
    EXPECT_DOUBLE_EQ(none->energy, start_energy);

    auto short_rows = field->set_positions(Rows(atoms - 1));
    ASSERT_FALSE(short_rows.has_value());
    EXPECT_EQ(short_rows.error().message(),
              "force field CoordinateCount: atom=None, component=None, actual=Some(" +
                  std::to_string(atoms - 1) + "), expected=Some(" + std::to_string(atoms) + ")");
    Rows infinite = start;
    infinite[2][2] = std::numeric_limits<double>::infinity();
    auto rejected = field->set_positions(infinite);
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error().kind, Kind::NonFiniteCoordinate);
    // The atom count, 9 here, is the first index out of range. Moving and fixing refuse it with
    // different error kinds.
    EXPECT_EQ(field->set_position(atoms, {0, 0, 0}).error().kind, Kind::InvalidAtomIndex);
    EXPECT_EQ(field->fix_atom(atoms).error().kind, Kind::InvalidFixedAtom);
    EXPECT_EQ(field->positions(), start);
    // Out-of-range atoms name the index met and the atom count.
    const std::string past = "atom=Some(" + std::to_string(atoms) + "), component=None, actual=Some(" +
                             std::to_string(atoms) + "), expected=Some(" + std::to_string(atoms) + ")";
    EXPECT_EQ(field->position(atoms).error().message(), "force field InvalidAtomIndex: " + past);
    EXPECT_EQ(field->position(1).value(), start[1]);

    // The fixed set is replaced whole, sorted without repeats; a bad index keeps the old set.
    const std::vector<std::uint64_t> fixed_in{2, 0, 2};
    ASSERT_TRUE(field->set_fixed_atoms(fixed_in).has_value());
    EXPECT_EQ(field->fixed_atoms(), (std::vector<std::uint64_t>{0, 2}));
    // The valid index comes first, so a list applied piece by piece would leave atom 1 in the set.
    const std::vector<std::uint64_t> bad{1, atoms};
    auto refused = field->set_fixed_atoms(bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "force field InvalidFixedAtom: " + past);
    EXPECT_EQ(field->fixed_atoms(), (std::vector<std::uint64_t>{0, 2}));
    // An empty list frees every atom, which the last minimisation relies on.
    ASSERT_TRUE(field->set_fixed_atoms({}).has_value());
    EXPECT_TRUE(field->fixed_atoms().empty());

    // A Ctrl-C fails the minimisation and leaves the coordinates.
    {
      const InterruptScope scope;
      // Requested before the call and on the same thread, so the outcome does not depend on
      // timing.
      request_interrupt();
      auto interrupted = field->minimize({});
      ASSERT_FALSE(interrupted.has_value());
      EXPECT_EQ(interrupted.error().kind, Kind::Kernel);
      ASSERT_NE(interrupted.error().source(), nullptr);
      EXPECT_EQ(interrupted.error().source()->variant_name(), "Interrupted");
      EXPECT_EQ(field->positions(), start);
    }

    // Runs from the untouched start coordinates after all the refused calls, and has to converge
    // under the default limits.
    auto minimised = field->minimize({});
    ASSERT_TRUE(minimised.has_value());
    EXPECT_TRUE(minimised->converged);
    EXPECT_LT(minimised->energy, start_energy);
  }
  // UFF needs the valence assignment; MMFF reports molecules it cannot type.
  auto unprepared = PersistentForceField::build_uff(in.topology, in.conformers, nullptr, nullptr, {});
  ASSERT_FALSE(unprepared.has_value());
  EXPECT_EQ(unprepared.error().kind, MolecularForceFieldErrorKind::Preparation);
  // The helper expects this SMILES to parse and assigns its valences strictly, so the error
  // checked below comes from the MMFF build.
  PersistentInput lead = persistent_input("[H][Pb]([H])([H])[H]");
  auto untyped = build(Which::Mmff, lead, lead.conformers.front().coordinates);
  ASSERT_FALSE(untyped.has_value());
  EXPECT_EQ(untyped.error().kind, MolecularForceFieldErrorKind::InvalidParameterization);
}

}  // namespace
}  // namespace tarvex::forcefield
