/*
 * Labels atoms of small molecules with UFF atom types and looks those labels up in the parameter
 * table. A SMILES text becomes a topology with strictly assigned valences, both held in one
 * struct. The derived facts taken from that struct feed the labelling and typing calls, so edits
 * made to the topology afterwards change hybridization, tags or properties but not the valences.
 * Other checks replace the derived facts with supplied lists or pass overrides, and confirm that
 * wrong lengths and indices come back as errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// The rows are computed once from the topology. A test that later edits atoms still labels them
// with the valences assigned before the edit.
struct UffTyped {
  model::TopologyBlock topology;
  core::ValenceRows valences;
};

// Uses EXPECT because the ASSERT macros return without a value and so need a void function. The
// topology is copied into the result and outlives the local molecule.
UffTyped uff_molecule(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  UffTyped out{molecule->topology(), {}};
  auto rows = core::assign_valences_strict(out.topology);
  EXPECT_TRUE(rows.has_value()) << smiles;
  // When valence assignment fails the rows stay empty, and the failure is already recorded above.
  if (rows) out.valences = std::move(*rows);
  return out;
}

UffDerivedFacts uff_facts_of(const UffTyped& m) {
  return UffDerivedFacts{m.valences.explicit_valence, m.valences.implicit_hydrogens};
}

// The labels of every atom, separated by spaces.
std::string uff_labels(const UffTyped& m, const UffTypingOverrides* overrides = nullptr) {
  std::string out;
  for (std::size_t a = 0; a < m.topology.atoms.size(); ++a) {
    // The facts are rebuilt from the struct for each atom, so edits to the topology need no
    // refresh here.
    auto label = uff_atom_label(m.topology, a, uff_facts_of(m), overrides);
    // The streamed part runs only on failure, so error() is not called on a result that holds a
    // label.
    EXPECT_TRUE(label.has_value()) << label.error().message();
    if (!out.empty()) out += ' ';
    // A failed label becomes "?", which keeps the later labels in their places in the comparison.
    out += label.value_or("?");
  }
  return out;
}

TEST(UffTyping, LabelsByHybridizationValenceAndElement) {
  // The number after the plus follows the valence: sulfur in CS(C)=O has 1 + 1 + 2 = 4 and gives
  // S_3+4, while the sulfone has 1 + 1 + 2 + 2 = 6. Aromatic sulfur is labelled S_R with no
  // number.
  const struct {
    const char* smiles;
    const char* labels;
    // False where a label can be built but the table has no entry for it, as with Pb3+3 and *_.
    // The empty molecule counts as all found.
    bool all_found;
  } cases[] = {
      {"CC", "C_3 C_3", true},
      {"c1ccccc1", "C_R C_R C_R C_R C_R C_R", true},
      {"CC(C)=O", "C_3 C_2 C_3 O_2", true},
      {"C=CC=C", "C_R C_R C_R C_R", true},
      {"C#N", "C_1 N_1", true},
      {"CO", "C_3 O_3", true},
      {"CSC", "C_3 S_3+2 C_3", true},
      {"CS(C)=O", "C_3 S_3+4 C_3 O_2", true},
      {"CS(C)(=O)=O", "C_3 S_3+6 C_3 O_2 O_2", true},
      {"c1ccsc1", "C_R C_R C_R S_R C_R", true},
      {"CP(C)C", "C_3 P_3+3 C_3 C_3", true},
      {"OP(O)(O)=O", "O_3 P_3+5 O_3 O_3 O_2", true},
      {"[H][H]", "H_ H_", true},
      {"F.Cl.Br.I.[Na+].[K+]", "F_ Cl Br I_ Na K_", true},
      {"C[Si](C)(C)C", "C_3 Si3 C_3 C_3 C_3", true},
      {"C[Hg]C", "C_3 Hg1+2 C_3", true},
      {"[Pb](C)(C)(C)C", "Pb3+3 C_3 C_3 C_3 C_3", false},
      {"*C", "*_ C_3", false},
      {"", "", true},
  };
  const auto table = uff_parameter_table();
  ASSERT_TRUE(table.has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    const UffTyped m = uff_molecule(c.smiles);
    EXPECT_EQ(uff_labels(m), c.labels);
    // A missing parameter entry is not an error: the call still succeeds and reports it through
    // all_found. The first star on table unwraps the result, the second the pointer inside it.
    auto typing = assign_uff_atom_types(m.topology, uff_facts_of(m), **table, nullptr);
    ASSERT_TRUE(typing.has_value()) << typing.error().message();
    EXPECT_EQ(typing->all_found, c.all_found);
    // There is one entry per atom even when a label was not found, so params can be indexed by
    // atom.
    ASSERT_EQ(typing->params.size(), m.topology.atoms.size());
  }
}

TEST(UffTyping, DummyLabelsOverridesAndSuppliedFacts) {
  const auto table = uff_parameter_table();
  ASSERT_TRUE(table.has_value());
  UffTyped dummy = uff_molecule("*C");
  // The property replaces the star atom's own label *_, which the table lacks, so typing that
  // failed to find all entries for "*C" now finds them.
  ASSERT_TRUE(dummy.topology.atoms[0].body.props.insert(model::PropertyText("dummyLabel"),
                                                        model::PropertyValue::string("C_3"))
                  .has_value());
  auto typed = assign_uff_atom_types(dummy.topology, uff_facts_of(dummy), **table, nullptr);
  ASSERT_TRUE(typed.has_value());
  EXPECT_TRUE(typed->all_found);
  EXPECT_EQ(typed->params[0], (*table)->find("C_3"));

  // An atom stored without hybridization has no digit, unless an override
  // gives one; the sulfur suffix follows the overriding hybridization.
  UffTyped sulfide = uff_molecule("CSC");
  // Only the hybridization is cleared. The valences were assigned earlier, so sulfur keeps its +2.
  for (model::Atom& atom : sulfide.topology.atoms) atom.body.hybridization = model::Hybridization::Unspecified;
  EXPECT_EQ(uff_labels(sulfide), "C_ S_+2 C_");
  const std::vector<model::Hybridization> hybridization = {
      model::Hybridization::Sp3, model::Hybridization::Sp2, model::Hybridization::Sp3};
  // Two entries, as many as the molecule has bonds, beside three hybridizations for its three
  // atoms.
  const std::vector<std::uint8_t> conjugated = {0, 0};
  const UffTypingOverrides overrides{hybridization, conjugated};
  EXPECT_EQ(uff_labels(sulfide, &overrides), "C_3 S_2 C_3");

  // Supplied facts: the valence and conjugation as given.
  const UffTyped phosphorus = uff_molecule("CP(C)C");
  // Atom 1 is given valence 5 although its three single bonds make 3, so P_3+5 shows that the
  // supplied number wins over the derived P_3+3.
  const std::vector<std::int32_t> valence = {4, 5, 4, 4};
  const std::vector<std::uint8_t> none = {0, 0, 0, 0};
  EXPECT_EQ(*uff_atom_label(phosphorus.topology, 1, UffSuppliedFacts{valence, none}, nullptr), "P_3+5");
  // Two valences for four atoms must be refused by the length check before any atom is typed.
  const std::vector<std::int32_t> short_list = {4, 5};
  auto refused = assign_uff_atom_types(phosphorus.topology, UffSuppliedFacts{short_list, none}, **table,
                                       nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "PreparedStateLength { input: TotalValence, expected: 4, actual: 2 }");
  EXPECT_EQ(uff_atom_label(phosphorus.topology, 9, uff_facts_of(phosphorus), nullptr).error().message(),
            "AtomIndexOutOfBounds { index: 9, atom_count: 4 }");
}

}  // namespace
}  // namespace tarvex::forcefield

namespace tarvex::forcefield {
namespace {

// A geometry tag read off distorted coordinates calls a four-orbital centre
// sp3d, sp2d or sp3d2; its label follows its orbitals instead, so a
// sulfone does not lose its type when an O=S=O angle opens. A centre that
// fills more orbitals keeps what its tag says (square-planar XeF4).
TEST(UffTyping, GeometryTagsDoNotRetypeFourOrbitalCentres) {
  // The first row is the untagged control that the tagged sulfur rows must match. Sulfur here has
  // four neighbours and no lone pair; xenon has four bonds and two lone pairs, six orbitals, so
  // its digit comes from the tag.
  const struct {
    const char* smiles;
    std::size_t atom;
    model::ChiralTag tag;
    model::Hybridization hybridization;
    const char* label;
  } cases[] = {
      {"OS(=O)(=O)O", 1, model::ChiralTag::Unspecified, model::Hybridization::Sp3, "S_3+6"},
      {"OS(=O)(=O)O", 1, model::ChiralTag::TrigonalBipyramidal, model::Hybridization::Sp3d, "S_3+6"},
      {"OS(=O)(=O)O", 1, model::ChiralTag::SquarePlanar, model::Hybridization::Sp2d, "S_3+6"},
      {"CS(C)(=O)=O", 1, model::ChiralTag::Octahedral, model::Hybridization::Sp3d2, "S_3+6"},
      {"F[Xe](F)(F)F", 1, model::ChiralTag::SquarePlanar, model::Hybridization::Sp2d, "Xe4+4"},
  };
  for (const auto& c : cases) {
    UffTyped m = uff_molecule(c.smiles);
    // Tag and hybridization are written by hand after the valences are known, so the +6 and +4
    // suffixes cannot shift with them.
    m.topology.atoms[c.atom].body.chiral_tag = c.tag;
    m.topology.atoms[c.atom].body.hybridization = c.hybridization;
    auto label = uff_atom_label(m.topology, c.atom, uff_facts_of(m), nullptr);
    ASSERT_TRUE(label.has_value()) << c.smiles;
    EXPECT_EQ(*label, c.label) << c.smiles << " tag " << static_cast<int>(c.tag);
  }
}

}  // namespace
}  // namespace tarvex::forcefield
