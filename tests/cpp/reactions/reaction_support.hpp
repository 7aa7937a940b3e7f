// What the reaction tests share: reactions from SMIRKS, reactants from
// SMILES, and products as canonical SMILES.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"
#include "reactions/reactions.hpp"
#include "smiles/write.hpp"

namespace tarvex::reactions::testing {

// Turns SMIRKS and SMILES text into reactions and molecules, runs reactions on them and turns the
// products back into text a test can compare. Results flow from run_on through sorted_product_sets
// and product_smiles to canonical_smiles, so two products compare equal when their canonical text
// does. A failed parse, write or run is recorded with ADD_FAILURE, because gtest's ASSERT macros
// need a function returning void. The helper then returns an empty value and the test carries on.
inline Reaction reaction_of(std::string_view smirks) {
  auto parsed = parse_reaction_smirks(smirks, {}, false);
  if (!parsed) {
    ADD_FAILURE() << smirks << ": " << parsed.error().message();
    return {};
  }
  return std::move(*parsed);
}

inline ops::Molecule molecule_of(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  return std::move(*parsed);
}

// Holds raw pointers into the molecule, so the molecule must outlive the input and stay where it
// is. run_on meets this by taking pointers only into the vector its caller keeps.
inline ReactantInput input_of(const ops::Molecule& molecule) {
  return ReactantInput{&molecule.topology(), &molecule.coordinates(), &molecule.properties(),
                       molecule.derived().ring_info.get(), nullptr};
}

inline std::string canonical_smiles(const ops::Molecule& molecule) {
  smiles::SmilesWriteParams params;
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr, params);
  if (!written) {
    ADD_FAILURE() << written.error().message();
    return {};
  }
  return written->text;
}

// A product as canonical SMILES: written as it was built (its stereo taken
// as assigned), read back (which perceives aromaticity and stereo) and
// written canonically.
inline std::string product_smiles(const ReactionProduct& product) {
  smiles::SmilesWriteParams params;
  // Canonical order is left to the second write, after the text has been read back.
  params.canonical = false;
  // The product is const, so the mark goes on a copy of its properties.
  model::MoleculeProperties properties = product.properties;
  EXPECT_TRUE(properties.props.insert("_StereochemDone", model::PropertyValue::int32(1)));
  auto raw = smiles::write_smiles(product.topology, properties, nullptr, params);
  if (!raw) {
    ADD_FAILURE() << "product write: " << raw.error().message();
    return {};
  }
  return canonical_smiles(molecule_of(raw->text));
}

// A molecule an operation returned, compared the same way.
inline std::string molecule_smiles(const ops::Molecule& molecule) {
  // Wrapping the molecule as a product sends it through the same write, read and write steps, so
  // both kinds of result end in comparable text.
  ReactionProduct product;
  product.topology = molecule.topology();
  product.properties = molecule.properties();
  return product_smiles(product);
}

inline std::vector<std::string> product_set_smiles(const ProductSet& set) {
  std::vector<std::string> out;
  for (const ReactionProduct& product : set) out.push_back(product_smiles(product));
  return out;
}

// Every product set as the "."-joined SMILES of its products, sorted.
inline std::vector<std::string> sorted_product_sets(const std::vector<ProductSet>& sets) {
  std::vector<std::string> out;
  for (const ProductSet& set : sets) {
    std::string joined;
    for (const std::string& text : product_set_smiles(set)) {
      if (!joined.empty()) joined += '.';
      joined += text;
    }
    out.push_back(std::move(joined));
  }
  // Sorting makes the comparison independent of the order in which the sets were produced; the
  // order of products inside a set still counts.
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<ProductSet> run_on(Reaction& reaction, const std::vector<ops::Molecule>& molecules,
                                      const ReactionRunParams& params = {}) {
  std::vector<ReactantInput> inputs;
  for (const ops::Molecule& molecule : molecules) inputs.push_back(input_of(molecule));
  auto sets = run_reaction(reaction, inputs, params);
  if (!sets) {
    ADD_FAILURE() << sets.error().message();
    return {};
  }
  return std::move(*sets);
}

}  // namespace tarvex::reactions::testing
