// Running a reaction over an ordered list of reactants.
//
// A run has five stages, in this order:
//   1. a reaction that still needs initialization is validated (not
//      silently); invalid, it refuses to run ("initialization failed" on
//      standard error);
//   2. the number of reactants (and of coordinate selections, when given)
//      must equal the number of reactant templates;
//   3. each reactant template is matched in its reactant, at most
//      `max_products` matches each; any template without a match gives no
//      products;
//   4. combinations, one match per reactant, are enumerated depth first with
//      the first reactant varying slowest, at most `max_products` of them (a
//      warning on standard error says when the bound cut the enumeration);
//   5. each combination gives one product set, one product per product
//      template (products.hpp), optionally with the reactant atoms' own
//      properties copied onto the product atoms they became.
// `max_products` 0 leaves matching and combinations unbounded. The
// reactants are never changed; the reaction only records that it was
// initialized.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "reactions/products.hpp"
#include "reactions/reaction.hpp"
#include "reactions/template_match.hpp"

namespace tarvex::reactions {

struct ReactionRunParams {
  std::uint32_t max_products = 1000;
  // Empty: one automatic selection per reactant.
  std::vector<ReactionCoordinateSelection> coordinate_selections;
  bool copy_atom_properties = false;
};

std::expected<std::vector<ProductSet>, ReactionRunError> run_reaction(
    Reaction& reaction, const std::vector<ReactantInput>& reactants,
    const ReactionRunParams& params);

// One match list per reactant, or nothing when some template has no match.
// With `only_template` just that template is matched (its slot filled, the
// others left empty).
std::expected<std::optional<std::vector<std::vector<TemplateMatch>>>, ReactionRunError>
match_reactant_templates(const std::vector<ReactantInput>& reactants, const Reaction& reaction,
                         std::uint32_t max_matches, std::optional<std::uint64_t> only_template);

// Appends the combinations below `level` to `combinations`; false when the
// bound stopped the enumeration before it was complete.
std::expected<bool, ReactionRunError> enumerate_reactant_combinations(
    const std::vector<std::vector<TemplateMatch>>& matches,
    std::vector<std::vector<TemplateMatch>>& combinations, std::uint32_t level,
    std::vector<TemplateMatch> current, std::uint32_t max_products);

// Initializes the reaction when it needs it, as the runners do.
std::expected<void, ReactionRunError> ensure_reaction_initialized(Reaction& reaction);

}  // namespace tarvex::reactions
