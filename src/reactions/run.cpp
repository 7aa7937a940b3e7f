/*
 * Runs a reaction on a list of reactants and returns one product set per chosen combination of
 * template matches. Control goes from initialization through argument checks to matching each
 * reactant against the template at the same index, then to a depth-first enumeration that picks
 * one match per template, and last to building products for each combination. A template without
 * matches gives an empty result, while bad counts and failed steps come back as errors. Reactant
 * atom properties are copied onto the products only on request.
 */
#include "reactions/run.hpp"

#include <algorithm>
#include <cstdio>

#include "reactions/validation.hpp"

namespace tarvex::reactions {
namespace {

// The ten bookkeeping keys a property copy never carries.
bool is_reaction_bookkeeping_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {
      "molParity",     "old_mapno",      "react_idx",       "was_dummy",        "molRxnRole",
      "dummyLabel",    "react_atom_idx", "molRxnComponent", "molInversionFlag", "molAtomMapNumber"};
  // Keys must match in full and in case: "dummyLabel" is held back, but "dummyLabel2" would be
  // copied.
  for (const std::string_view k : kKeys) {
    if (k == key) return true;
  }
  return false;
}

// Follows each product atom's recorded origin, a pair of reactant index and atom row, and copies
// across the properties that the product atom lacks.
std::expected<void, ReactionProductError> copy_reactant_atom_properties(
    ReactionProduct& product, const std::vector<ReactantInput>& reactants) {
  constexpr std::string_view kStage = "copy_atom_properties";
  // The loop indexes atom_origins by product atom row, so the two lengths must agree before it
  // starts.
  if (product.atom_origins.size() != product.topology.atoms.size()) {
    return std::unexpected(ReactionProductError::Invariant{
        kStage, "origin count differs from atom count", std::nullopt, std::nullopt, std::nullopt});
  }
  for (std::size_t p = 0; p < product.topology.atoms.size(); ++p) {
    const auto& origin = product.atom_origins[p];
    // An atom without an origin has no source to copy from and keeps its properties as they are.
    if (!origin) continue;
    model::Atom& atom = product.topology.atoms[p];
    // The reactant index is tested first because the second test uses it to reach the topology.
    if (origin->first >= reactants.size() ||
        origin->second >= reactants[origin->first].topology->atoms.size()) {
      return std::unexpected(ReactionProductError::Invariant{
          kStage, "source origin is out of range", origin->second, atom.id.index(), std::nullopt});
    }
    const model::Atom& source = reactants[origin->first].topology->atoms[origin->second];
    auto keys = model::property_keys_without_computed(source.body.props);
    if (!keys) {
      return std::unexpected(ReactionProductError::AtomProperty{
          model::AtomPropertyError::ComputedListKind{std::move(keys.error())}});
    }
    std::vector<model::PropertyText> sorted = std::move(*keys);
    // Sorting by key text makes the insertion order independent of the order in which the source
    // lists its keys.
    std::sort(sorted.begin(), sorted.end(), [](const model::PropertyText& a,
                                               const model::PropertyText& b) {
      return a.view() < b.view();
    });
    for (const model::PropertyText& key : sorted) {
      const std::string_view name = key.view();
      if (name.empty() || name.front() == '_' || is_reaction_bookkeeping_key(name)) continue;
      // A value already on the product atom wins over the reactant's.
      if (atom.body.props.contains(name)) continue;
      const model::PropertyValue* value = source.body.props.get(name);
      if (value == nullptr) continue;
      if (auto ok = atom.body.props.insert(key, *value); !ok) {
        return std::unexpected(
            ReactionProductError::AtomProperty{model::AtomPropertyError::EmptyKey{}});
      }
    }
  }
  return {};
}

}  // namespace

// The flag is cleared only after validation succeeds, so a failed attempt is repeated on the next
// call. An error from the validator itself and a reaction found invalid are reported as different
// errors.
std::expected<void, ReactionRunError> ensure_reaction_initialized(Reaction& reaction) {
  if (!reaction.needs_initialization) return {};
  ReactionValidationReport report;
  auto valid = validate_reaction(reaction, false, report);
  if (!valid) {
    return std::unexpected(ReactionRunError::Initialization{
        ReactionInitializationError::Validation{std::move(valid.error())}});
  }
  if (!*valid) {
    std::fputs("initialization failed\n", stderr);
    return std::unexpected(ReactionRunError::NeedsInitialization{});
  }
  reaction.needs_initialization = false;
  return {};
}

// Three outcomes are kept apart: an error, nullopt when a searched template has no match, and
// otherwise one match list per reactant.
std::expected<std::optional<std::vector<std::vector<TemplateMatch>>>, ReactionRunError>
match_reactant_templates(const std::vector<ReactantInput>& reactants, const Reaction& reaction,
                         std::uint32_t max_matches, std::optional<std::uint64_t> only_template) {
  if (reaction.reactant_templates.size() != reactants.size()) {
    return std::unexpected(
        ReactionRunError::ReactantArity{reaction.reactant_templates.size(), reactants.size()});
  }
  std::vector<std::vector<TemplateMatch>> matches(reactants.size());
  for (std::size_t i = 0; i < reactants.size(); ++i) {
    // Skipped templates keep an empty list, so positions in the result still equal template
    // indexes.
    if (only_template && *only_template != i) continue;
    auto found = find_reactant_template_matches(reactants[i], reaction.reactant_templates[i],
                                                max_matches, reaction.match_params, i, i);
    if (!found) return std::unexpected(std::move(found.error()));
    if (found->empty()) return std::optional<std::vector<std::vector<TemplateMatch>>>();
    matches[i] = std::move(*found);
  }
  return matches;
}

// Recursion depth equals the template index, so the last template varies fastest. With 2 and 3
// matches and a limit of 4, the output is (0,0), (0,1), (0,2), (1,0); the attempt at (1,1) then
// returns false. Reaching the limit exactly with nothing left to try still returns true.
std::expected<bool, ReactionRunError> enumerate_reactant_combinations(
    const std::vector<std::vector<TemplateMatch>>& matches,
    std::vector<std::vector<TemplateMatch>>& combinations, std::uint32_t level,
    std::vector<TemplateMatch> current, std::uint32_t max_products) {
  const auto n = static_cast<std::uint32_t>(matches.size());
  if (level >= n) return std::unexpected(ReactionRunError::CombinationLevel{level, n});
  if (current.size() != n) {
    return std::unexpected(ReactionRunError::CombinationSize{n, current.size()});
  }
  // A limit of 0 means unlimited.
  if (max_products != 0 && combinations.size() >= max_products) return false;
  bool completed = true;
  for (const TemplateMatch& match : matches[level]) {
    std::vector<TemplateMatch> next = current;
    next[level] = match;
    if (level == n - 1) {
      // The entry test runs once per call, so the limit must be tested again before each push at
      // the last level.
      if (max_products != 0 && combinations.size() >= max_products) {
        completed = false;
        break;
      }
      combinations.push_back(std::move(next));
    } else {
      auto child =
          enumerate_reactant_combinations(matches, combinations, level + 1, std::move(next),
                                          max_products);
      if (!child) return std::unexpected(std::move(child.error()));
      // Overwriting cannot lose an earlier false: that means the list is full, and each later
      // sibling then returns false at its entry test.
      completed = *child;
    }
  }
  return completed;
}

std::expected<std::vector<ProductSet>, ReactionRunError> run_reaction(
    Reaction& reaction, const std::vector<ReactantInput>& reactants,
    const ReactionRunParams& params) {
  // This precedes the count checks, so the reaction's flag may be cleared even when the call then
  // fails.
  if (auto ok = ensure_reaction_initialized(reaction); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::uint64_t n = reactants.size();
  if (reaction.reactant_templates.size() != n) {
    return std::unexpected(
        ReactionRunError::ReactantArity{reaction.reactant_templates.size(), n});
  }
  if (!params.coordinate_selections.empty() && params.coordinate_selections.size() != n) {
    return std::unexpected(
        ReactionRunError::CoordinateSelectionArity{n, params.coordinate_selections.size()});
  }
  std::vector<ProductSet> result;
  // Returning on zero reactants also keeps the enumeration from failing, since level 0 would not
  // be below n.
  if (reaction.product_templates.empty() || n == 0) return result;
  // The product limit also caps matches per template, as N combinations can use at most N
  // different matches of one template.
  auto matches = match_reactant_templates(reactants, reaction, params.max_products, std::nullopt);
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (!*matches) return result;
  std::vector<std::vector<TemplateMatch>> combinations;
  // The blank matches are placeholders: each level fills its own slot before a combination is
  // stored.
  auto completed = enumerate_reactant_combinations(**matches, combinations, 0,
                                                   std::vector<TemplateMatch>(n),
                                                   params.max_products);
  if (!completed) return std::unexpected(std::move(completed.error()));
  // Hitting the limit is only a warning, and the combinations gathered so far are still built.
  if (!*completed) {
    std::fprintf(stderr, "Maximum product count hit %u, stopping reaction early...\n",
                 params.max_products);
  }
  const std::vector<ReactionCoordinateSelection> selections =
      params.coordinate_selections.empty()
          ? std::vector<ReactionCoordinateSelection>(n, ReactionCoordinateSelection::automatic())
          : params.coordinate_selections;
  // The stereo pass needs implicit hydrogen counts: reactants without cached
  // valences get them computed once for the run.
  std::vector<core::ValenceRows> owned_valences(n);
  // Working on a copy leaves the caller's valence pointers untouched.
  std::vector<ReactantInput> inputs = reactants;
  for (std::size_t i = 0; i < n; ++i) {
    if (inputs[i].valences != nullptr) continue;
    const model::TopologyBlock& topology = *inputs[i].topology;
    auto rows = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    // A failed valence computation is not an error here; the pointer stays null and the build
    // proceeds.
    if (!rows) continue;
    owned_valences[i] = std::move(*rows);
    inputs[i].valences = &owned_valences[i];
  }
  result.reserve(combinations.size());
  for (std::size_t c = 0; c < combinations.size(); ++c) {
    auto set = build_reaction_products(reaction, inputs, combinations[c], selections, c);
    // One failing combination ends the run, and the sets already built are dropped.
    if (!set) return std::unexpected(std::move(set.error()));
    if (params.copy_atom_properties) {
      for (std::size_t t = 0; t < set->size(); ++t) {
        if (auto ok = copy_reactant_atom_properties((*set)[t], inputs); !ok) {
          return std::unexpected(ReactionRunError::Product{c, t, std::move(ok.error())});
        }
      }
    }
    result.push_back(std::move(*set));
  }
  return result;
}

}  // namespace tarvex::reactions
