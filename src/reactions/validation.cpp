/*
 * Checks the map numbers of a reaction's templates and prepares its product atoms for running. The
 * reactant pass records where each map number first occurs, and the product pass strikes matched
 * numbers off a list, compares degrees and rewrites the query annotations; whatever stays on the
 * list is reported at the end. Findings go through one filer into the report and do not stop the
 * work, while unreadable or unwritable atom data returns an error at once. The two entry points at
 * the end run this on a copy, one keeping the report and the other the prepared reaction.
 */
#include "reactions/validation.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <variant>

#include "core/stereo/legacy_properties.hpp"
#include "core/values/property_i32.hpp"
#include "smarts/query_adjacency.hpp"

namespace tarvex::reactions {
namespace {

using Kind = ReactionValidationIssueKind;
using Severity = ReactionValidationSeverity;

// Sends findings to the caller's report, which it holds by reference and which must therefore
// outlive it. The severity alone picks the list.
struct IssueFiler {
  ReactionValidationReport& report;
  bool silent;

  void file(ReactionValidationIssue issue) {
    // The text is printed before the issue is moved into the report, while its detail is still
    // there.
    if (!silent) std::fprintf(stderr, "%s\n", issue.detail.c_str());
    if (issue.severity == Severity::Error) {
      report.errors.push_back(std::move(issue));
    } else {
      report.warnings.push_back(std::move(issue));
    }
  }
};

ReactionValidationIssue issue_of(Kind kind, Severity severity, ReactionRole role,
                                 std::string detail) {
  ReactionValidationIssue issue;
  issue.kind = kind;
  issue.severity = severity;
  issue.role = role;
  issue.detail = std::move(detail);
  return issue;
}

// Adds the position and map number for findings about a single mapped atom. The atom is given by
// its index in the template.
ReactionValidationIssue atom_issue(Kind kind, Severity severity, ReactionRole role,
                                   std::uint64_t t, std::uint64_t a, std::int32_t map,
                                   std::string detail) {
  ReactionValidationIssue issue = issue_of(kind, severity, role, std::move(detail));
  issue.template_index = t;
  issue.atom = a;
  issue.map = map;
  return issue;
}

// One category of product query annotation.
struct AnnotationCategory {
  std::string_view key;
  Kind kind;
  std::string_view word;
};
// Each category ties a property key to the issue kind and to the word used in the warning, so the
// annotation code needs no branch per property.
constexpr AnnotationCategory kChargeCategory{kQueryFormalChargeKey, Kind::MultipleCharge, "charge"};
constexpr AnnotationCategory kHCountCategory{kQueryHCountKey, Kind::MultipleHydrogenCount,
                                             "H count"};
constexpr AnnotationCategory kMassCategory{kQueryMassKey, Kind::MultipleMass, "mass"};
constexpr AnnotationCategory kIsotopeCategory{kQueryIsotopeKey, Kind::MultipleIsotope, "isotope"};

// The category of a leaf and its value in the category's unit (mass leaves
// are scaled by 1000 and back, so the value is the leaf's).
struct AnnotatedLeaf {
  const AnnotationCategory* category = nullptr;
  std::int64_t value = 0;
  std::int64_t scale = 1;
};

// Sorts a predicate leaf into its category. A leaf of another type returns the default value,
// whose null category tells the caller to skip it.
AnnotatedLeaf annotated_leaf(const model::AtomPredicateLeaf& leaf) {
  if (const auto* charge = std::get_if<model::FormalChargeLeaf>(&leaf)) {
    return {&kChargeCategory, charge->value, 1};
  }
  if (const auto* negative = std::get_if<model::NegativeFormalChargeLeaf>(&leaf)) {
    // Negative charges share the charge category, so a leaf for +1 and one for -1 on the same atom
    // count as conflicting. Widening comes first so that the sign change happens in 64 bits.
    return {&kChargeCategory, -static_cast<std::int64_t>(negative->value), 1};
  }
  if (const auto* hydrogens = std::get_if<model::HydrogenCountLeaf>(&leaf)) {
    return {&kHCountCategory, hydrogens->value, 1};
  }
  if (const auto* mass = std::get_if<model::MassLeaf>(&leaf)) {
    return {&kMassCategory, mass->value, 1000};
  }
  if (const auto* isotope = std::get_if<model::IsotopeLeaf>(&leaf)) {
    return {&kIsotopeCategory, isotope->value, 1};
  }
  return {};
}

// Stores the first value found for each category and warns about later ones that differ, without
// overwriting the first. Old annotations must be gone before this runs, or a leaf would be
// compared with a value from an earlier validation.
std::expected<void, ReactionValidationError> annotate_product_atom(model::QueryAtom& atom,
                                                                   std::uint64_t p,
                                                                   IssueFiler& filer) {
  // The queue makes the walk breadth-first, so a leaf nearer the root wins over a deeper one. How
  // a node combines its children is not looked at: charges 1 and 2 below one parent store 1 and
  // file a warning, even if they are alternatives.
  std::deque<const model::AtomPredicate*> pending{&atom.predicate};
  while (!pending.empty()) {
    const model::AtomPredicate* node = pending.front();
    pending.pop_front();
    if (!node->is_leaf()) {
      for (const model::AtomPredicate& child : node->children) pending.push_back(&child);
      continue;
    }
    const AnnotatedLeaf leaf = annotated_leaf(node->leaf);
    if (leaf.category == nullptr) continue;
    const std::int64_t scaled = leaf.value * leaf.scale;
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // The scaled value must fit 32 bits, which limits masses more tightly than the other
    // categories: 2147483 scales to 2147483000 and passes, while 2147484 scales to 2147484000 and
    // is an error.
    if (scaled < kMin || scaled > kMax) {
      return std::unexpected(ReactionValidationError::QueryArithmetic{p, atom.id});
    }
    const auto value = static_cast<std::int32_t>(scaled / leaf.scale);
    // An annotation found at this point was written by an earlier leaf of the same atom.
    const model::PropertyValue* stored = atom.body.props.get(leaf.category->key);
    if (stored == nullptr) {
      if (auto ok = atom.body.props.insert(model::PropertyText(leaf.category->key),
                                           model::PropertyValue::int32(value));
          !ok) {
        return std::unexpected(ReactionValidationError::Annotation{
            p, atom.id, leaf.category->key, core::atom_property_error(ok.error())});
      }
      continue;
    }
    auto existing = core::property_value_as_i32(*stored);
    if (!existing) {
      return std::unexpected(ReactionValidationError::Property{
          ReactionRole::Product, p, atom.id, leaf.category->key, std::move(existing.error())});
    }
    // Repeating the same value is not a conflict and files nothing.
    if (*existing != value) {
      ReactionValidationIssue issue = issue_of(
          leaf.category->kind, Severity::Warning, ReactionRole::Product,
          "atom " + std::to_string(atom.id.value) + " in product " + std::to_string(p) +
              " has multiple " + std::string(leaf.category->word) + " specifications.");
      issue.template_index = p;
      // This names the atom by its id, whereas atom_issue is given the position in the template.
      issue.atom = atom.id.value;
      filer.file(std::move(issue));
    }
  }
  return {};
}

// Rows are one fewer than offsets; empty offsets are handled apart because the unsigned
// subtraction would wrap.
std::uint64_t adjacency_rows(const smarts::QueryAdjacency& adjacency) {
  return adjacency.offsets.empty() ? 0 : adjacency.offsets.size() - 1;
}

}  // namespace

// Runs the reactant pass first, because the product pass needs its lookup and adjacency. The false
// result and the error result differ: false means the checks ran to the end and filed at least one
// error, while an error means they were cut short.
std::expected<bool, ReactionValidationError> validate_reaction(Reaction& reaction, bool silent,
                                                               ReactionValidationReport& report) {
  report = {};
  IssueFiler filer{report, silent};
  // Missing templates do not end validation; the loops below simply have nothing to visit on that
  // side, and the other side is still checked.
  if (reaction.reactant_templates.empty()) {
    filer.file(issue_of(Kind::MissingReactants, Severity::Error, ReactionRole::Reactant,
                        "reaction has no reactants"));
  }
  if (reaction.product_templates.empty()) {
    filer.file(issue_of(Kind::MissingProducts, Severity::Error, ReactionRole::Product,
                        "reaction has no products"));
  }
  // Reactant map numbers in first-seen order; the list also holds those no
  // product atom has matched yet.
  std::vector<std::int32_t> unmatched_reactant_maps;
  std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> reactant_lookup;
  for (std::size_t t = 0; t < reaction.reactant_templates.size(); ++t) {
    const model::QueryGraph& graph = reaction.reactant_templates[t];
    bool mapped = false;
    for (std::size_t a = 0; a < graph.atoms.size(); ++a) {
      auto map = template_atom_map_number(graph.atoms[a], ReactionRole::Reactant, t);
      if (!map) return std::unexpected(std::move(map.error()));
      if (!*map) continue;
      mapped = true;
      const std::int32_t m = **map;
      // The first atom with a number keeps its place in the lookup. Later ones are only reported,
      // so degrees are compared against the first.
      if (reactant_lookup.contains(m)) {
        filer.file(atom_issue(Kind::DuplicateReactantMap, Severity::Error, ReactionRole::Reactant,
                              t, a, m,
                              "reactant atom-mapping number " + std::to_string(m) +
                                  " found multiple times."));
      } else {
        // The number goes into the list and the lookup together. The list shrinks as products
        // match it, while the lookup stays complete for repeated product numbers.
        unmatched_reactant_maps.push_back(m);
        reactant_lookup[m] = {t, a};
      }
    }
    if (!mapped) {
      ReactionValidationIssue issue =
          issue_of(Kind::UnmappedReactant, Severity::Warning, ReactionRole::Reactant,
                   "reactant " + std::to_string(t) + " has no mapped atoms.");
      issue.template_index = t;
      filer.file(std::move(issue));
    }
  }
  std::vector<smarts::QueryAdjacency> reactant_adjacency;
  reactant_adjacency.reserve(reaction.reactant_templates.size());
  for (const model::QueryGraph& graph : reaction.reactant_templates) {
    reactant_adjacency.push_back(smarts::build_query_adjacency(graph));
  }
  static constexpr std::string_view kAnnotationKeys[] = {kQueryFormalChargeKey, kQueryHCountKey,
                                                         kQueryMassKey, kQueryIsotopeKey};
  std::vector<std::int32_t> seen_product_maps;
  for (std::size_t p = 0; p < reaction.product_templates.size(); ++p) {
    model::QueryGraph& graph = reaction.product_templates[p];
    for (model::QueryAtom& atom : graph.atoms) {
      // Earlier annotations are cleared on the whole template before new ones are written, so
      // validating again cannot keep a value that the predicate no longer gives.
      for (const std::string_view key : kAnnotationKeys) {
        if (!has_atom_property(atom, key)) continue;
        if (auto ok = model::remove_computed_property(atom.body.props, key); !ok) {
          return std::unexpected(ReactionValidationError::Annotation{
              p, atom.id, key, core::atom_property_error(ok.error())});
        }
      }
    }
    const smarts::QueryAdjacency product_adjacency = smarts::build_query_adjacency(graph);
    // Marks a product atom whose degree differs from that of its reactant atom; for example, 3
    // neighbours before and 4 after set the property to 1. The lookup uses at(), which throws for
    // an absent number, so callers must first make sure that m is present.
    const auto degree_check = [&](std::size_t a,
                                  std::int32_t m) -> std::expected<void, ReactionValidationError> {
      const auto [t, r] = reactant_lookup.at(m);
      const model::QueryGraph& reactant = reaction.reactant_templates[t];
      const smarts::QueryAdjacency& rows = reactant_adjacency[t];
      // Both indices are checked against the atoms and the adjacency rows before degree() reads
      // them.
      if (r >= reactant.atoms.size() || r >= adjacency_rows(rows)) {
        return std::unexpected(ReactionValidationError::AtomBounds{
            ReactionRole::Reactant, t, model::AtomId{static_cast<std::uint32_t>(r)},
            reactant.atoms.size()});
      }
      if (a >= graph.atoms.size() || a >= adjacency_rows(product_adjacency)) {
        return std::unexpected(ReactionValidationError::AtomBounds{
            ReactionRole::Product, p, model::AtomId{static_cast<std::uint32_t>(a)},
            graph.atoms.size()});
      }
      if (rows.degree(r) != product_adjacency.degree(a)) {
        if (auto ok = graph.atoms[a].body.props.insert(model::PropertyText(kDegreeChangedKey),
                                                       model::PropertyValue::int32(1));
            !ok) {
          return std::unexpected(ReactionValidationError::Annotation{
              p, graph.atoms[a].id, kDegreeChangedKey, core::atom_property_error(ok.error())});
        }
      }
      return {};
    };
    bool mapped = false;
    for (std::size_t a = 0; a < graph.atoms.size(); ++a) {
      auto map = template_atom_map_number(graph.atoms[a], ReactionRole::Product, p);
      if (!map) return std::unexpected(std::move(map.error()));
      // Zero is not treated specially here: a map number that is present counts as mapped,
      // whatever its value.
      if (*map) {
        mapped = true;
        const std::int32_t m = **map;
        const auto missing = [&] {
          filer.file(atom_issue(Kind::MissingProductMapReactant, Severity::Warning,
                                ReactionRole::Product, p, a, m,
                                "product atom-mapping number " + std::to_string(m) +
                                    " not found in reactants."));
        };
        // The first atom with a number is matched through the open list; later ones take the other
        // branch, since the number has by then been struck off that list.
        if (std::find(seen_product_maps.begin(), seen_product_maps.end(), m) ==
            seen_product_maps.end()) {
          seen_product_maps.push_back(m);
          const auto open = std::find(unmatched_reactant_maps.begin(),
                                      unmatched_reactant_maps.end(), m);
          if (open != unmatched_reactant_maps.end()) {
            // Erasing marks the number as matched, so what is left after the product loop is
            // exactly what the products do not carry.
            unmatched_reactant_maps.erase(open);
            // List and lookup are filled together, so a miss here would mean that they disagree;
            // it is returned as an error before at() in degree_check could throw.
            if (!reactant_lookup.contains(m)) {
              return std::unexpected(ReactionValidationError::MissingReactingAtom{
                  p, graph.atoms[a].id, m});
            }
            if (auto ok = degree_check(a, m); !ok) return std::unexpected(std::move(ok.error()));
          } else {
            // No earlier product atom had this number, so its absence from the open list means
            // that no reactant atom has it.
            missing();
          }
        } else {
          filer.file(atom_issue(Kind::DuplicateProductMap, Severity::Warning,
                                ReactionRole::Product, p, a, m,
                                "product atom-mapping number " + std::to_string(m) +
                                    " found multiple times."));
          // The lookup is asked instead of the list, and a number unknown to the reactants is
          // reported for each atom. If two product atoms carry 7 and no reactant atom does, three
          // warnings follow: missing, duplicate, missing.
          if (reactant_lookup.contains(m)) {
            if (auto ok = degree_check(a, m); !ok) return std::unexpected(std::move(ok.error()));
          } else {
            missing();
          }
        }
      }
      model::QueryAtom& atom = graph.atoms[a];
      // This also runs for atoms without a map number. An atom with a CarrierDerived predicate has
      // had its old annotations cleared above and gets no new ones.
      if (atom.predicate_origin != model::PredicateOrigin::CarrierDerived) {
        if (auto ok = annotate_product_atom(atom, p, filer); !ok) {
          return std::unexpected(std::move(ok.error()));
        }
      }
    }
    if (!mapped) {
      ReactionValidationIssue issue =
          issue_of(Kind::UnmappedProduct, Severity::Warning, ReactionRole::Product,
                   "product " + std::to_string(p) + " has no mapped atoms.");
      issue.template_index = p;
      filer.file(std::move(issue));
    }
  }
  if (!unmatched_reactant_maps.empty()) {
    std::string detail =
        "mapped atoms in the reactants were not mapped in the products.\n  unmapped numbers are: ";
    // Numbers appear in the order in which the reactants introduced them; 3 and 5 add "3 5 ", with
    // a trailing space.
    for (const std::int32_t m : unmatched_reactant_maps) detail += std::to_string(m) + " ";
    ReactionValidationIssue issue = issue_of(Kind::UnmappedReactantMaps, Severity::Warning,
                                             ReactionRole::Reactant, std::move(detail));
    issue.maps = unmatched_reactant_maps;
    filer.file(std::move(issue));
  }
  // Warnings do not affect the result.
  return report.errors.empty();
}

// The annotations and degree marks are written to the copy and dropped with it, so only the
// findings reach the caller. If validation stops early, the partial report is dropped too and the
// error is returned alone.
std::expected<ReactionValidationReport, ReactionValidationError> validate_reaction_op(
    const Reaction& reaction, bool silent) {
  Reaction copy = reaction;
  ReactionValidationReport report;
  if (auto ok = validate_reaction(copy, silent, report); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return report;
}

// Returns the validated copy, which carries the fresh annotations and degree marks. The
// needs_initialization flag is not consulted, so a reaction that is already initialized is
// validated again. Warnings are not handed back; they can be seen only on standard error, and only
// when silent is false.
std::expected<Reaction, ReactionInitializationError> initialize_reaction_op(
    const Reaction& reaction, bool silent) {
  Reaction copy = reaction;
  ReactionValidationReport report;
  auto valid = validate_reaction(copy, silent, report);
  if (!valid) return std::unexpected(ReactionInitializationError::Validation{std::move(valid.error())});
  // Reached when the checks completed but filed errors; the result carries just their number.
  if (!*valid) {
    // This line is printed even when silent is true, since that setting only governs the issue
    // texts.
    std::fputs("initialization failed\n", stderr);
    return std::unexpected(ReactionInitializationError::Invalid{report.errors.size()});
  }
  copy.needs_initialization = false;
  return copy;
}

}  // namespace tarvex::reactions
