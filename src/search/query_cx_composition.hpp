// The one CX block of a reaction's templates.
//
// A CX-SMIRKS text carries one CX block whose numbers run over all
// templates in text order (reactants, agents, products). `compose_template_cx`
// joins the templates' query graphs into one graph (atoms, bonds,
// coordinates, stereo and substance groups shifted by the atoms and bonds
// before each template), joins the SMARTS writer's atom and bond output
// orders the same way, and writes the CX block of the joined graph. Link
// nodes and the substance-group hierarchy are not carried over; each is
// reported once per template on standard error ("CX Extensions: ...").
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::search {

using smarts::SmartsWriteError;

// What the SMARTS writer gave for one template.
struct TemplateSmartsOutput {
  std::string smarts;
  std::vector<std::uint64_t> atom_output_order;
  std::vector<std::uint64_t> bond_output_order;
  bool has_output_orders = false;
};

struct ComposedTemplateCx {
  model::QueryGraph graph;
  std::string cx;
  std::vector<std::uint64_t> atom_output_order;
  std::vector<std::uint64_t> bond_output_order;
};

using TemplateCxInput = std::pair<const model::QueryGraph*, const TemplateSmartsOutput*>;

std::expected<ComposedTemplateCx, SmartsWriteError> compose_template_cx(
    std::span<const TemplateCxInput> templates, std::uint32_t fields);

// Records "_smilesBondOutputOrder" among the computed properties.
std::expected<void, model::PropertyStoreError> mark_bond_output_order_computed(
    model::MoleculeProperties& properties);

}  // namespace tarvex::search
