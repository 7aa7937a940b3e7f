/*
 * Writes a reaction's templates back to SMIRKS text. `write_section` turns the templates of one
 * role into joined text and keeps, for each template, the atom and bond order its SMARTS was
 * written in. `write_reaction_smirks` joins the three sections with arrows and, when asked, hands
 * those orders with the graphs to the CX composer.
 */
#include "reactions/smirks_write.hpp"

#include <algorithm>
#include <vector>

#include "search/query_cx_composition.hpp"
#include "search/query_fragments.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::reactions {
namespace {

// `text` may be sorted, but `outputs` stays in stored template order: entry i belongs to graph i
// of the role.
struct WrittenSection {
  std::string text;
  std::vector<search::TemplateSmartsOutput> outputs;
};

std::expected<WrittenSection, ReactionWriteError> write_section(const Reaction& reaction,
                                                                ReactionRole role,
                                                                const ReactionWriteParams& params) {
  smarts::SmartsWriteParams smarts_params;
  smarts_params.include_atom_maps = true;
  smarts_params.isomeric_smiles = params.isomeric_smiles;
  smarts_params.include_dative_bonds = params.include_dative_bonds;
  smarts_params.rooted_at_atom = params.rooted_at_atom;
  WrittenSection section;
  std::vector<std::string> texts;
  const std::vector<model::QueryGraph>& graphs = templates_of(reaction, role);
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    auto written = smarts::write_query_graph_smarts(graphs[i], smarts_params);
    if (!written) {
      return std::unexpected(ReactionWriteError::Template{role, i, std::move(written.error())});
    }
    // A copy, because the record below keeps the SMARTS without the group parentheses. A template
    // "A.B" of two fragments becomes "(A.B)" here, so its dot is not read as a template boundary.
    std::string text = written->text;
    if (search::query_fragment_ids(graphs[i]).components.size() > 1) text = "(" + text + ")";
    texts.push_back(std::move(text));
    section.outputs.push_back({written->text, std::move(written->atom_output_order),
                               std::move(written->bond_output_order), true});
  }
  // Only the texts move, their parentheses included; sorting `outputs` as well would break its
  // pairing with the graphs.
  if (params.canonical && texts.size() >= 2) std::stable_sort(texts.begin(), texts.end());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) section.text += '.';
    section.text += texts[i];
  }
  return section;
}

}  // namespace

std::expected<std::string, ReactionWriteError> write_reaction_smirks(
    const Reaction& reaction, const ReactionWriteParams& params, bool include_cx,
    std::uint32_t cx_fields) {
  static constexpr ReactionRole kOrder[] = {ReactionRole::Reactant, ReactionRole::Agent,
                                            ReactionRole::Product};
  std::vector<WrittenSection> sections;
  for (const ReactionRole role : kOrder) {
    auto section = write_section(reaction, role, params);
    if (!section) return std::unexpected(std::move(section.error()));
    sections.push_back(std::move(*section));
  }
  // Both arrows are written even around empty sections, so a reaction without templates gives
  // ">>".
  std::string text = sections[0].text + ">" + sections[1].text + ">" + sections[2].text;
  if (!include_cx) return text;
  std::vector<search::TemplateCxInput> inputs;
  for (std::size_t s = 0; s < 3; ++s) {
    const std::vector<model::QueryGraph>& graphs = templates_of(reaction, kOrder[s]);
    for (std::size_t i = 0; i < graphs.size(); ++i) {
      // The inputs hold pointers into `reaction` and `sections`, so neither may change until the
      // composer has returned.
      inputs.emplace_back(&graphs[i], &sections[s].outputs[i]);
    }
  }
  auto composed = search::compose_template_cx(inputs, cx_fields);
  if (!composed) return std::unexpected(ReactionWriteError::Cx{std::move(composed.error())});
  // An empty block adds nothing, not even the separating blank.
  if (!composed->cx.empty()) text += " " + composed->cx;
  return text;
}

std::expected<std::string, ReactionWriteError> reaction_to_smirks(const Reaction& reaction) {
  return write_reaction_smirks(reaction, {}, false, smarts::kCxAllFields);
}

std::expected<std::string, ReactionWriteError> reaction_to_cx_smirks(const Reaction& reaction) {
  return write_reaction_smirks(reaction, {}, true, smarts::kCxAllFields);
}

}  // namespace tarvex::reactions
