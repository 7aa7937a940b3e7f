/*
 * Tests the steps that prepare a UFF force field: building one for a stored conformer, computing
 * the rest length of each bond, and checking that every atom has parameters. The input helper
 * derives rings and valences from a parsed topology and invents a conformer, so most tests begin
 * with consistent data. They then break one piece at a time, such as a row length, a bond order or
 * a valence, and compare the error. Where an input is reused, it is restored before the next break
 * so that each error has a single cause.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// The rings and valences describe this topology atom by atom. Editing atoms or bonds afterwards
// leaves them as they were, which the rest-length test relies on when it changes bond orders
// alone.
struct UffSetupInput {
  model::TopologyBlock topology;
  core::RingInfo rings;
  core::ValenceRows valences;
  model::CoordinateBlock coordinates;
};

UffSetupInput uff_setup_input(const std::string& smiles, bool hydrogens = true) {
  smiles::SmilesParseParams params;
  // With hydrogens kept, those written in the SMILES become atoms of their own and count in every
  // per-atom row.
  params.remove_hs = !hydrogens;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  UffSetupInput in{molecule->topology(), {}, {}, {}};
  in.rings = *core::new_sssr_ring_info(core::ring_graph_view(in.topology));
  in.valences = *core::assign_valences_strict(in.topology);
  model::Conformer3D conformer;
  // The single conformer has id 7, so 7 selects it and 8 is a miss, although its index is 0.
  conformer.id = 7;
  for (std::size_t a = 0; a < in.topology.atoms.size(); ++a) {
    // Atom 2, for example, lands at (2.4, sin 3.4, cos 2.6). The x step of 1.2 prevents coincident
    // atoms, while sine and cosine bend the chain so the start is strained.
    const double t = static_cast<double>(a);
    conformer.coordinates.push_back({1.2 * t, std::sin(1.7 * t), std::cos(1.3 * t)});
  }
  in.coordinates.conformers_3d.push_back(std::move(conformer));
  return in;
}

UffDerivedFacts uff_setup_facts(const UffSetupInput& in) {
  return {in.valences.explicit_valence, in.valences.implicit_hydrogens};
}

TEST(UffSetup, ForceFieldsOfAConformer) {
  UffSetupInput in = uff_setup_input("[H]OC(=O)C([H])([H])[H]");
  const auto before = in.coordinates.conformers_3d[0].coordinates;
  auto field = setup_uff_force_field_for_conformer(in.topology, in.coordinates, 7, uff_setup_facts(in),
                                                   in.rings, in.valences, 10.0, true);
  ASSERT_TRUE(field.has_value()) << field.error().message();
  // Initialisation consumes the field and hands back one ready for minimising, so `field` must not
  // be used after this.
  auto ready = force_field_initialize(std::move(*field));
  ASSERT_TRUE(ready.has_value());
  ASSERT_TRUE(force_field_minimize_bfgs(*ready, 200, 1e-4).has_value());
  // Only the field was passed to the minimiser, yet the stored conformer moved: the field works on
  // the coordinates of the block itself. The block must therefore outlive the field.
  EXPECT_NE(in.coordinates.conformers_3d[0].coordinates, before);

  auto missing = setup_uff_force_field_for_conformer(in.topology, in.coordinates, 8, uff_setup_facts(in),
                                                     in.rings, in.valences, 10.0, true);
  EXPECT_EQ(missing.error().message(), "SelectedThreeDimensionalConformerNotFound { conformer_id: 8 }");

  // One entry short of the eight atoms. The error must name the total valence with both lengths
  // instead of reading past the end of the row.
  const std::vector<std::int32_t> valence(in.topology.atoms.size() - 1, 1);
  const std::vector<std::uint8_t> conjugated(in.topology.atoms.size(), 0);
  auto short_facts = setup_uff_force_field_for_conformer(in.topology, in.coordinates, 7,
                                                         UffSuppliedFacts{valence, conjugated}, in.rings,
                                                         in.valences, 10.0, true);
  EXPECT_EQ(short_facts.error().message(),
            "Typing(PreparedStateLength { input: TotalValence, expected: 8, actual: 7 })");

  // A molecule too large for the minimiser still gets its force field
  // (energies and gradients need no Hessian).
  std::string many = "C";
  // One carbon plus 2048 separate ones gives 2049 atoms, or 6147 coordinates. They share no bonds,
  // and the field is built but never minimised here.
  for (int m = 0; m < 2048; ++m) many += ".C";
  UffSetupInput large = uff_setup_input(many, false);
  auto built = setup_uff_force_field_for_conformer(large.topology, large.coordinates, 7,
                                                   uff_setup_facts(large), large.rings, large.valences,
                                                   10.0, true);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(built->points.size(), 2049u);
}

// The texts of the rest-length error, the bond order written as the
// shortest decimal that reads back, with a digit after the point and an
// exponent only for the very large and the very small.
TEST(UffSetup, RestLengthErrorTexts) {
  struct Case {
    UffRestLengthError error;
    std::string_view variant;
    std::string text;
  };
  // The pairs bracket where the notation changes: 0.0001 stays decimal while 1e-5 takes an
  // exponent, and 1234567890123456.0 stays decimal while 1e16 does not. Whole numbers keep their
  // `.0`.
  const Case cases[] = {
      {UffRestLengthError::assignment_length("hybridization", 3, 5), "AssignmentLength",
       "hybridization assignment has 3 rows; expected 5"},
      {UffRestLengthError::bond_math(0.0), "BondMath", "InvalidBondOrder { bond_order: 0.0 }"},
      {UffRestLengthError::bond_math(1.5), "BondMath", "InvalidBondOrder { bond_order: 1.5 }"},
      {UffRestLengthError::bond_math(2.0), "BondMath", "InvalidBondOrder { bond_order: 2.0 }"},
      {UffRestLengthError::bond_math(-3.25), "BondMath", "InvalidBondOrder { bond_order: -3.25 }"},
      {UffRestLengthError::bond_math(1e-5), "BondMath", "InvalidBondOrder { bond_order: 1e-5 }"},
      {UffRestLengthError::bond_math(1e16), "BondMath", "InvalidBondOrder { bond_order: 1e16 }"},
      {UffRestLengthError::bond_math(0.0001), "BondMath", "InvalidBondOrder { bond_order: 0.0001 }"},
      {UffRestLengthError::bond_math(1234567890123456.0), "BondMath",
       "InvalidBondOrder { bond_order: 1234567890123456.0 }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.variant_name(), c.variant);
    EXPECT_EQ(c.error.message(), c.text);
    // These errors describe the problem themselves, so there is no inner error to point to.
    EXPECT_EQ(c.error.source(), nullptr);
  }
  // This order has no numeric value, which provides a real inner error to wrap. The wrapper must
  // repeat its text and expose it as the source.
  auto order = uff_bond_order_value(model::BondOrder::Other);
  ASSERT_FALSE(order.has_value());
  const UffRestLengthError wrapped = UffRestLengthError::invalid_order(order.error());
  EXPECT_EQ(wrapped.message(), order.error().message());
  ASSERT_NE(wrapped.source(), nullptr);
}

TEST(UffSetup, RestLengthsAndParameterCoverage) {
  UffSetupInput ethane = uff_setup_input("[H]C([H])([H])C([H])([H])[H]");
  std::vector<model::Hybridization> hybridization;
  // Hybridization has one entry per atom, eight for ethane, while conjugation has one per bond,
  // seven. The length checks further down depend on this difference.
  for (const model::Atom& atom : ethane.topology.atoms) hybridization.push_back(atom.body.hybridization);
  std::vector<std::uint8_t> conjugated(ethane.topology.bonds.size(), 0);
  auto lengths = uff_bond_rest_lengths(ethane.topology, ethane.valences, {hybridization, conjugated});
  ASSERT_TRUE(lengths.has_value()) << lengths.error().message();
  ASSERT_EQ(lengths->size(), 7u);
  // The C-H length is the sum of the two radii, 1.111, less an electronegativity correction of
  // about 0.0016, giving roughly 1.1094. No bond-order term appears because it vanishes for single
  // bonds.
  const double ch = 0.757 + 0.354 -
                    0.757 * 0.354 * std::pow(std::sqrt(5.343) - std::sqrt(4.528), 2) /
                        (5.343 * 0.757 + 4.528 * 0.354);
  for (std::size_t b = 0; b < 7; ++b) {
    const model::Bond& bond = ethane.topology.bonds[b];
    const bool carbons = ethane.topology.atoms[bond.begin.value].atomic_number == 6 &&
                         ethane.topology.atoms[bond.end.value].atomic_number == 6;
    ASSERT_TRUE((*lengths)[b].has_value());
    // Two carbons have equal electronegativity, so the correction is zero and the length is 2 *
    // 0.757 = 1.514.
    EXPECT_NEAR(*(*lengths)[b], carbons ? 1.514 : ch, 1e-12) << b;
  }
  // Zero and ionic bonds have no rest length. Their entries stay in the list but are empty, so
  // positions still match the bonds.
  ethane.topology.bonds[1].order = model::BondOrder::Zero;
  ethane.topology.bonds[2].order = model::BondOrder::Ionic;
  lengths = uff_bond_rest_lengths(ethane.topology, ethane.valences, {hybridization, conjugated});
  ASSERT_TRUE(lengths.has_value());
  EXPECT_FALSE((*lengths)[1].has_value());
  EXPECT_FALSE((*lengths)[2].has_value());
  // An order without a numeric value fails the whole call, unlike the empty entries above.
  ethane.topology.bonds[2].order = model::BondOrder::Other;
  EXPECT_EQ(uff_bond_rest_lengths(ethane.topology, ethane.valences, {hybridization, conjugated}).error().variant_name(),
            "BondOrder");
  // Back to a valid order first; otherwise the bond order could be what fails instead of the row
  // length.
  ethane.topology.bonds[2].order = model::BondOrder::Single;
  hybridization.pop_back();
  EXPECT_EQ(uff_bond_rest_lengths(ethane.topology, ethane.valences, {hybridization, conjugated})
                .error()
                .message(),
            "hybridization assignment has 7 rows; expected 8");
  // Restores the eighth entry. The last two atoms are both hydrogens, so copying the remaining
  // last value gives the same row as before.
  hybridization.push_back(hybridization.back());
  conjugated.push_back(0);
  EXPECT_EQ(uff_bond_rest_lengths(ethane.topology, ethane.valences, {hybridization, conjugated})
                .error()
                .message(),
            "conjugation assignment has 8 rows; expected 7");
  conjugated.pop_back();
  core::ValenceRows short_rows = ethane.valences;
  // Both assignments have valid lengths again, so the short valence row is the only fault. It is
  // found while parameters are assigned, hence the `Parameter` variant, whose message is the debug
  // text of its source.
  short_rows.explicit_valence.pop_back();
  auto preparation = uff_bond_rest_lengths(ethane.topology, short_rows, {hybridization, conjugated});
  ASSERT_FALSE(preparation.has_value());
  EXPECT_EQ(preparation.error().variant_name(), "Parameter");
  EXPECT_NE(preparation.error().source(), nullptr);
  EXPECT_EQ(preparation.error().message(), preparation.error().source()->debug());

  EXPECT_TRUE(*uff_has_all_params(uff_setup_input("c1ccccc1").topology,
                                  uff_setup_input("c1ccccc1").valences));
  // A dummy atom has no UFF parameters. That is an ordinary false answer, not an error.
  const UffSetupInput dummy = uff_setup_input("*C");
  EXPECT_FALSE(*uff_has_all_params(dummy.topology, dummy.valences));
  core::ValenceRows negative = dummy.valences;
  // Index 1 is the carbon. Its negative count must be reported as an error even though the dummy
  // at index 0 already makes the answer false.
  negative.explicit_valence[1] = -2;
  EXPECT_EQ(uff_has_all_params(dummy.topology, negative).error().message(),
            "SourceValencePrecondition { atom: 1, count: Explicit, value: -2 }");
}

}  // namespace
}  // namespace tarvex::forcefield
