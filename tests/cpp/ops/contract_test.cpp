/*
 * Pins the static tables that describe each molecule operation: its contract record, its support
 * and invariant rows and, where a parity policy applies, its parity row. Some tests compare chosen
 * records field by field, by position or by name, while others walk the whole table for rules that
 * each record must keep. The matrices are tied to the operation table by address, so rows have to
 * follow its order. The last tests cover the walk over distinct features, the lookups by exact
 * name and the names of enumerators.
 */
#include "ops/contract.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvex::ops {
namespace {

TEST(OperationContract, TableSizes) {
  EXPECT_EQ(operation_specs().size(), 46u);
  EXPECT_EQ(support_matrix().size(), 46u);
  EXPECT_EQ(operation_invariant_matrix().size(), 46u);
  // The six operations whose parity policy is NotApplicable have no row here: 46 - 6 = 40.
  EXPECT_EQ(parity_matrix().size(), 40u);
}

TEST(OperationContract, IdentityColumnsByPosition) {
  struct Case {
    std::size_t index;
    std::string_view method, impl_fn, result_type;
    OperationOutput output;
  };
  // These records are reached by table position, so inserting or reordering operations breaks the
  // rows even when each record is intact. Texts are compared byte for byte, and the spacing
  // differs between "Vec<Molecule>" and "Vec < Vec < crate :: Molecule > >".
  const Case cases[] = {
      {0, "with_atom_property", "crate :: ops :: atom_properties :: with_atom_property_impl",
       "Molecule", OperationOutput::Single},
      {1, "fragments", "crate :: ops :: fragments :: fragments_impl", "Vec<Molecule>",
       OperationOutput::Multiple},
      {7, "enumerate_stereoisomers_with_random_bits",
       "crate :: ops :: stereoisomers :: enumerate_stereoisomers_with_random_bits_impl",
       "StereoisomerIterator", OperationOutput::LazyMultiple},
      {9, "run", "crate :: ops :: reaction :: run_impl", "Vec < Vec < crate :: Molecule > >",
       OperationOutput::Multiple},
      {12, "with_alignment_to_with_params", "crate :: ops :: alignment :: with_alignment_to_impl",
       "(Molecule, crate :: AlignmentResult)", OperationOutput::Single},
      {32, "with_installed_tautomer_score_cache",
       "crate :: ops :: tautomer :: install_tautomer_score_cache_impl", "Molecule",
       OperationOutput::Single},
      {45, "with_2d_coordinates_with_params", "crate :: ops :: depict :: with_2d_coordinates_impl",
       "Molecule", OperationOutput::Single},
  };
  for (const Case& c : cases) {
    const MoleculeOpSpec& spec = operation_specs()[c.index];
    EXPECT_EQ(spec.method, c.method);
    EXPECT_EQ(spec.impl_fn, c.impl_fn);
    EXPECT_EQ(spec.result_type, c.result_type);
    EXPECT_EQ(spec.output, c.output) << c.method;
  }
}

TEST(OperationContract, ContractColumnsOfSampleRecords) {
  using CS = CipStateTransition;
  using MR = MappingRequirement;
  using PP = ParityPolicy;
  using SK = FunctionStatus::Kind;
  struct Case {
    std::string_view method;
    OperationDomain domain;
    OperationKind kind;
    // Bit masks over the molecule's blocks; in auto_remap, 0x6 combines 0x2 for coordinates with
    // 0x4 for properties.
    BlockSet read, write, auto_remap;
    DerivedEffects effects;
    CS cip;
    MR mapping;
    SK status;
    PP parity;
    bool io_roundtrip;
  };
  constexpr auto T = OperationDomain::Topology;
  constexpr auto C = OperationDomain::Coordinate;
  constexpr auto W = OperationKind::Weak;
  constexpr auto S = OperationKind::Strong;
  // Unlike the rows of the test above, these are found by method name, so they survive a
  // reordering of the table but not a renamed method.
  const Case cases[] = {
      {"with_atom_property", T, W, 0x0, 0x9, 0x0, {0x00, 0x3f, 0xc0, 0x00}, CS::Preserve, MR::None,
       SK::Native, PP::NotApplicable, true},
      {"murcko_decompose", T, S, 0x0, 0xf, 0x6, {0x00, 0x00, 0xff, 0x00},
       CS::ScaffoldSourceTransition, MR::Required, SK::Experimental, PP::RequiredNow, false},
      {"run", T, S, 0x0, 0xf, 0x0, {0x05, 0x00, 0xfa, 0x00}, CS::ReactionSourceTransition,
       MR::Reconstruction, SK::Experimental, PP::RequiredNow, false},
      {"enumerate_tautomers_with_params", T, W, 0x0, 0xf, 0x0, {0x3d, 0x00, 0xc2, 0x00},
       CS::TautomerSourceTransition, MR::Identity, SK::Experimental, PP::RequiredNow, false},
      {"with_atom_pair_atom_code", T, W, 0x0, 0xd, 0x0, {0x00, 0x2f, 0xd0, 0x00}, CS::Assign,
       MR::None, SK::Experimental, PP::RequiredNow, false},
      {"with_uff_optimized_with_params", C, W, 0xd, 0x2, 0x0, {0x00, 0xff, 0x00, 0x00},
       CS::Preserve, MR::None, SK::Experimental, PP::RequiredNow, false},
      {"sanitize_with_params", T, W, 0x0, 0xd, 0x0, {0x01, 0x20, 0xda, 0x04}, CS::ClearComputed,
       MR::None, SK::Experimental, PP::RequiredNow, true},
      {"with_assigned_valence_with_params", T, W, 0x1, 0x8, 0x0, {0x04, 0x11, 0x00, 0x00},
       CS::Preserve, MR::None, SK::Experimental, PP::RequiredNow, false},
      {"with_hydrogens_with_params", T, S, 0x0, 0xf, 0x6, {0x00, 0x03, 0xd8, 0x04},
       CS::ClearComputed, MR::Required, SK::Experimental, PP::RequiredNow, false},
      {"with_cleared_3d_conformers", C, W, 0x1, 0xa, 0x0, {0x00, 0x9f, 0x40, 0x00}, CS::Preserve,
       MR::None, SK::Native, PP::NotApplicable, true},
      {"with_2d_coordinates_with_params", C, W, 0x5, 0xa, 0x0, {0x00, 0x8f, 0x50, 0x00},
       CS::Preserve, MR::None, SK::Experimental, PP::RequiredWhenSupported, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method));
    const MoleculeOpSpec* spec = operation_spec(c.method);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->domain, c.domain);
    EXPECT_EQ(spec->kind, c.kind);
    EXPECT_EQ(spec->access.read, c.read);
    EXPECT_EQ(spec->access.write, c.write);
    EXPECT_EQ(spec->auto_remap, c.auto_remap);
    EXPECT_EQ(spec->derived_effects.recompute, c.effects.recompute);
    EXPECT_EQ(spec->derived_effects.preserve, c.effects.preserve);
    EXPECT_EQ(spec->derived_effects.invalidate, c.effects.invalidate);
    EXPECT_EQ(spec->derived_effects.operation_defined, c.effects.operation_defined);
    EXPECT_EQ(spec->cip_state, c.cip);
    EXPECT_EQ(spec->requires_mapping, c.mapping);
    EXPECT_EQ(spec->status.kind, c.status);
    EXPECT_TRUE(spec->status.reference.empty());
    EXPECT_EQ(spec->parity, c.parity);
    EXPECT_EQ(spec->io_roundtrip, c.io_roundtrip);
  }
}

TEST(OperationContract, RecordInvariants) {
  std::set<std::string_view> methods;
  // Each counter is raised by adding a bool, which counts as 0 or 1, and is compared with a fixed
  // total after the loop. Adding or reclassifying an operation therefore means updating the totals
  // too.
  int covering_all = 0, without_0x20 = 0, native = 0, experimental = 0, roundtrip = 0;
  int coordinate = 0, strong = 0;
  for (const MoleculeOpSpec& spec : operation_specs()) {
    SCOPED_TRACE(std::string(spec.method));
    EXPECT_TRUE(methods.insert(spec.method).second) << "method listed twice";
    EXPECT_EQ(spec.may_mutate, spec.access.write);
    EXPECT_EQ(spec.semantic_preconditions, 0);
    const DerivedEffects& e = spec.derived_effects;
    // The four effect sets must not overlap in any of their six pairs, so a kind of derived state
    // has at most one fate per operation. For sanitize_with_params, 0x01, 0x20, 0xda and 0x04
    // share no bit and together make 0xff.
    EXPECT_EQ(e.recompute & e.preserve, 0);
    EXPECT_EQ(e.recompute & e.invalidate, 0);
    EXPECT_EQ(e.recompute & e.operation_defined, 0);
    EXPECT_EQ(e.preserve & e.invalidate, 0);
    EXPECT_EQ(e.preserve & e.operation_defined, 0);
    EXPECT_EQ(e.invalidate & e.operation_defined, 0);
    const int all = e.recompute | e.preserve | e.invalidate | e.operation_defined;
    EXPECT_EQ(all & ~0xff, 0);
    covering_all += all == 0xff;
    // Every other record names all kinds but 0x20.
    without_0x20 += all == 0xdf;
    // NotApplicable parity goes exactly with the Native status.
    EXPECT_EQ(spec.parity == ParityPolicy::NotApplicable,
              spec.status.kind == FunctionStatus::Kind::Native);
    native += spec.status.kind == FunctionStatus::Kind::Native;
    experimental += spec.status.kind == FunctionStatus::Kind::Experimental;
    roundtrip += spec.io_roundtrip;
    coordinate += spec.domain == OperationDomain::Coordinate;
    strong += spec.kind == OperationKind::Strong;
  }
  // The 32 full records, the 13 without 0x20 and the single one checked below add up to 46.
  // Likewise 6 native and 40 experimental records leave no room for another status.
  EXPECT_EQ(covering_all, 32);
  EXPECT_EQ(without_0x20, 13);
  EXPECT_EQ(native, 6);
  EXPECT_EQ(experimental, 40);
  EXPECT_EQ(roundtrip, 11);
  EXPECT_EQ(coordinate, 15);
  EXPECT_EQ(strong, 11);
  // The one record that names only three kinds of derived state.
  const DerivedEffects& v = operation_spec("with_assigned_valence_with_params")->derived_effects;
  // 0x04 recomputed and 0x11 preserved give 0x15, so this record is in neither of the two counts
  // above.
  EXPECT_EQ(v.recompute | v.preserve | v.invalidate | v.operation_defined, 0x15);
  // The named bits are exactly the recompute sets of the cache-assigning operations.
  EXPECT_EQ(operation_spec("with_assigned_rings")->derived_effects.recompute, derived::ring_info);
  EXPECT_EQ(operation_spec("with_assigned_ring_families_with_params")->derived_effects.recompute,
            derived::ring_families);
  EXPECT_EQ(operation_spec("with_assigned_valence_with_params")->derived_effects.recompute,
            derived::valence);
}

TEST(OperationContract, MatricesFollowTheOperationTable) {
  const auto ops = operation_specs();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // Addresses are compared, not contents: a matrix row must point into the operation table
    // itself, at its own index.
    EXPECT_EQ(support_matrix()[i].operation, &ops[i]);
    EXPECT_EQ(operation_invariant_matrix()[i].operation, &ops[i]);
  }
  // One parity row per operation whose policy applies, in table order, with
  // the feature of that operation's support row.
  std::size_t next = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // Skipping leaves next where it is, so it falls behind i. with_atom_property at index 0 has no
    // parity row, and parity row 0 therefore belongs to operation 1, fragments.
    if (ops[i].parity == ParityPolicy::NotApplicable) continue;
    // Checked before indexing, so that a parity table that is too short ends the test instead of
    // being read past its end. The comparison after the loop catches one that is too long.
    ASSERT_LT(next, parity_matrix().size());
    const ParityMatrixEntry& row = parity_matrix()[next++];
    EXPECT_EQ(row.operation, &ops[i]);
    EXPECT_EQ(row.feature, support_matrix()[i].feature);
    EXPECT_FALSE(row.orvane_version.has_value());
  }
  EXPECT_EQ(next, parity_matrix().size());
}

TEST(OperationContract, MatrixRowSamples) {
  const auto& support = support_matrix();
  EXPECT_EQ(support[0].feature->name, "cap-transforms");
  EXPECT_EQ(support[22].feature->name, "cap-fingerprints");
  EXPECT_EQ(support[31].feature->name, "cap-tautomer");
  EXPECT_EQ(support[44].feature->name, "cap-transforms");
  EXPECT_EQ(support[45].feature->name, "cap-depict");
  // Rows share the one feature record.
  EXPECT_EQ(support[0].feature, support[39].feature);

  EXPECT_EQ(operation_invariant_matrix()[14].profile, "conformer77_preserve_2d_and_chemistry");
  EXPECT_EQ(operation_invariant_matrix()[36].profile, "weak_cip_label_assignment");
  EXPECT_EQ(parity_matrix()[1].profile, "largest_fragment_source_order_last_tie");
  EXPECT_EQ(parity_matrix()[30].operation->method, "with_assigned_symm_sssr");
  EXPECT_EQ(parity_matrix()[30].feature->name, "cap-tautomer");
  // Row 39 is the last parity row and belongs to operation 45, the last in the operation table;
  // the six operations without parity make up the difference.
  EXPECT_EQ(parity_matrix()[39].profile, "compute_2d_coordinates_orvane");
}

TEST(OperationContract, DistinctFeaturesInFirstOccurrenceOrder) {
  std::vector<const FeatureSpec*> walked;
  const auto rows = support_matrix();
  // Each call returns the first row at or after its argument whose feature did not appear in an
  // earlier row, or the row count when there is none. The walk resumes at i + 1, since passing i
  // again would return the same row. Row 39 shares the feature of row 0 and is skipped.
  for (std::size_t i = next_distinct_feature_row(0); i < rows.size();
       i = next_distinct_feature_row(i + 1)) {
    walked.push_back(rows[i].feature);
  }
  ASSERT_EQ(walked.size(), 18u);
  EXPECT_EQ(walked.front()->name, "cap-transforms");
  EXPECT_EQ(walked[7]->name, "cap-forcefields");
  EXPECT_EQ(walked.back()->name, "cap-depict");
  EXPECT_EQ(walked[1]->docs,
            "Source-distinct Murcko, ExtendedMurcko and MurckoDecompose scaffolds.");
  EXPECT_EQ(walked[7]->category, "forcefields");
  std::set<std::string_view> names;
  for (const FeatureSpec* f : walked) EXPECT_TRUE(names.insert(f->name).second);
  // Exhausted stays exhausted.
  EXPECT_EQ(next_distinct_feature_row(rows.size()), rows.size());
  EXPECT_EQ(next_distinct_feature_row(rows.size() + 5), rows.size());
}

TEST(OperationContract, LookupsMatchExactBytes) {
  for (const MoleculeOpSpec& spec : operation_specs()) {
    EXPECT_EQ(operation_spec(spec.method), &spec);
    EXPECT_EQ(operation_invariant(spec.method)->operation, &spec);
    EXPECT_EQ(&require_operation_spec(spec.method), &spec);
  }
  // Near misses of the real method "run", and the empty name: a lookup neither folds case nor
  // trims spaces, and it reports a miss as a null pointer.
  for (std::string_view miss : {"Run", "run ", " run", ""}) {
    EXPECT_EQ(operation_spec(miss), nullptr) << miss;
    EXPECT_EQ(operation_invariant(miss), nullptr) << miss;
  }
  // The length 4 takes in the NUL, so this name differs from "run"; a comparison that stopped at
  // the terminator would accept it.
  EXPECT_EQ(operation_spec(std::string_view("run\0", 4)), nullptr);

  for (std::string_view native :
       {"with_atom_property", "with_2d_coordinate_block_with_params",
        "with_3d_coordinates_with_params", "with_added_3d_conformer_with_params",
        "with_only_3d_conformer_with_params", "with_cleared_3d_conformers"}) {
    // These operations have an invariant row but no parity row, so a caller has to expect null
    // from operation_parity even for a known method.
    EXPECT_EQ(operation_parity(native), nullptr) << native;
    EXPECT_NE(operation_invariant(native), nullptr) << native;
  }
  EXPECT_EQ(operation_invariant("with_cleared_3d_conformers")->profile, "manual_coordinate_input");
  EXPECT_EQ(operation_parity("run")->profile, "reaction_runner_orvane_multiple_inputs");

  EXPECT_EQ(feature_spec("cap-depict")->category, "coordinates");
  EXPECT_EQ(feature_spec("cap-io"), nullptr);
  EXPECT_EQ(feature_spec("Cap-depict"), nullptr);
}

TEST(OperationContract, VariantNames) {
  // The expected texts repeat the enumerators' own spelling, so renaming an enumerator calls for a
  // change to its text as well.
  EXPECT_EQ(variant_name(OperationOutput::LazyMultiple), "LazyMultiple");
  EXPECT_EQ(variant_name(OperationDomain::Coordinate), "Coordinate");
  EXPECT_EQ(variant_name(OperationKind::Strong), "Strong");
  EXPECT_EQ(variant_name(CipStateTransition::FragmentSourceTransition), "FragmentSourceTransition");
  EXPECT_EQ(variant_name(MappingRequirement::None), "None");
  EXPECT_EQ(variant_name(ParityPolicy::RequiredWhenSupported), "RequiredWhenSupported");
  EXPECT_EQ(variant_name(FunctionStatus::Kind::ParityWithDifferences), "ParityWithDifferences");
}

}  // namespace
}  // namespace tarvex::ops
