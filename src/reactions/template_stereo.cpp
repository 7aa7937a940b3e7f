/*
 * Works out the inversion flag of product template atoms by comparing them with the reactant atoms
 * that share their map numbers. A first pass indexes the reactant atoms by map number, and a
 * second walks the product atoms and sets a provisional flag from the two chiral tags. Where both
 * atoms have stereo, the neighbour orders are read from the adjacency, padded and reconciled until
 * they hold the same numbers, and the parity of the swaps between them decides whether the flag
 * flips. Errors from reading map numbers or adjacency end the whole assignment.
 */
#include "reactions/template_stereo.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "smarts/query_adjacency.hpp"

namespace tarvex::reactions {
namespace {

using errors::ReactionParseError;

// Other counts as no stereo here, just like Unspecified, so such an atom never reaches the
// neighbour refinement.
bool has_stereo_tag(model::ChiralTag tag) {
  return tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other;
}

// One atom's surroundings for the comparison. Graph and adjacency are borrowed and must belong to
// the same template, since neighbour entries index straight into the graph's atoms; role and index
// only serve error values.
struct TemplateSide {
  const model::QueryGraph* graph;
  const smarts::QueryAdjacency* adjacency;
  ReactionRole role;
  std::uint64_t index;
};

// Bounds the atom against both the graph and the adjacency before its degree is read, so callers
// run this before using row().
std::expected<std::size_t, ReactionParseError> checked_degree(const TemplateSide& side,
                                                              std::uint64_t atom) {
  // The offsets hold one entry more than there are rows, so 4 offsets mean 3 atoms; the empty case
  // is split off because 0 - 1 would wrap to a huge unsigned count.
  const std::uint64_t rows = side.adjacency->offsets.empty() ? 0 : side.adjacency->offsets.size() - 1;
  if (atom >= side.graph->atoms.size() || atom >= rows) {
    return std::unexpected(ReactionParseError::TemplateAtomBounds{
        side.role, side.index, model::AtomId{static_cast<std::uint32_t>(atom)},
        side.graph->atoms.size()});
  }
  return side.adjacency->degree(atom);
}

// Builds one side's order for the parity test. The caller has already limited the degrees to a
// difference of one, which is why a single padding entry is enough to make both orders equally
// long.
std::expected<NeighbourMapOrder, ReactionParseError> neighbour_map_order(
    const TemplateSide& own, std::uint64_t atom, const TemplateSide& counterpart,
    std::uint64_t counterpart_atom) {
  auto own_degree = checked_degree(own, atom);
  if (!own_degree) return std::unexpected(std::move(own_degree.error()));
  NeighbourMapOrder result;
  for (const smarts::QueryNeighbor& entry : own.adjacency->row(atom)) {
    auto map = template_atom_map_number(own.graph->atoms[entry.atom], own.role, own.index);
    if (!map) return std::unexpected(ReactionParseError::TemplateProperty{std::move(map.error())});
    // Map numbers of zero or below are treated as unmapped, which keeps -1 free as the marker for
    // an open slot.
    if (map->has_value() && **map > 0) {
      result.order.push_back(**map);
    } else {
      result.order.push_back(-1);
      ++result.unmapped;
    }
  }
  auto other_degree = checked_degree(counterpart, counterpart_atom);
  if (!other_degree) return std::unexpected(std::move(other_degree.error()));
  // With degrees 3 and 4 the smaller side gets a fourth entry of -1. It counts as unmapped, so a
  // side that already had one unmapped neighbour reaches two and is given up by the caller.
  if (*own_degree < *other_degree) {
    result.order.push_back(-1);
    ++result.unmapped;
  }
  return result;
}

// Counts swaps by selection: each position is settled in turn by fetching the wanted value from
// the rest. For reference {1, 2, 3} and probe {2, 3, 1}, the first swap gives {1, 3, 2} and the
// second {1, 2, 3}, so the result is 2.
template <class T>
std::expected<std::uint64_t, errors::StereoOrderError> swaps_of(std::span<const T> reference,
                                                                std::span<const T> probe) {
  if (reference.size() != probe.size()) {
    return std::unexpected(
        errors::StereoOrderError::PermutationLength{reference.size(), probe.size()});
  }
  std::vector<T> work(probe.begin(), probe.end());
  std::uint64_t swaps = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] == reference[i]) continue;
    // The search starts at i so that positions already settled are not disturbed.
    const auto found = std::find(work.begin() + static_cast<std::ptrdiff_t>(i), work.end(),
                                 reference[i]);
    if (found == work.end()) {
      return std::unexpected(errors::StereoOrderError::MissingProbeValue{i});
    }
    std::iter_swap(work.begin() + static_cast<std::ptrdiff_t>(i), found);
    ++swaps;
  }
  return swaps;
}

// Steps 4.1 to 4.7 for a pair of stereo atoms whose flag was just set.
std::expected<void, ReactionParseError> refine_flag_by_neighbours(
    model::QueryAtom& product_atom, const TemplateSide& reactant, std::uint64_t reactant_atom,
    const TemplateSide& product, std::uint64_t atom) {
  auto reactant_degree = checked_degree(reactant, reactant_atom);
  if (!reactant_degree) return std::unexpected(std::move(reactant_degree.error()));
  // Returning without an error here and at the later early exits leaves the flag as the tags alone
  // set it.
  if (*reactant_degree < 3) return {};
  auto product_degree = checked_degree(product, atom);
  if (!product_degree) return std::unexpected(std::move(product_degree.error()));
  if (*product_degree < 3) return {};
  // The degrees are unsigned, so they are cast before subtracting; 3 - 4 has to give -1, not a
  // wrapped value.
  const auto difference =
      static_cast<std::int64_t>(*product_degree) - static_cast<std::int64_t>(*reactant_degree);
  if (*product_degree > std::numeric_limits<std::int32_t>::max() ||
      *reactant_degree > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(ReactionParseError::StereoDegreeArithmetic{
        static_cast<std::uint32_t>(*reactant_degree), static_cast<std::uint32_t>(*product_degree)});
  }
  if (difference > 1 || difference < -1) return {};
  auto reactant_order = neighbour_map_order(reactant, reactant_atom, product, atom);
  if (!reactant_order) return std::unexpected(std::move(reactant_order.error()));
  if (reactant_order->unmapped >= 2) return {};
  auto product_order = neighbour_map_order(product, atom, reactant, reactant_atom);
  if (!product_order) return std::unexpected(std::move(product_order.error()));
  if (product_order->unmapped >= 2) return {};
  // The reactant order is completed first, and the second call then compares the product order
  // with that completed version. For example, reactant {1, 2, 3, -1} against product {4, 1, 2, 3}
  // becomes {1, 2, 3, 4}; the product order then lacks nothing, and three swaps separate the two,
  // so the flag flips.
  if (!reconcile_neighbour_orders(reactant_order->order, reactant_order->unmapped,
                                  product_order->order)) {
    return {};
  }
  if (!reconcile_neighbour_orders(product_order->order, product_order->unmapped,
                                  reactant_order->order)) {
    return {};
  }
  // A -1 left on both sides takes part as an ordinary value and matches the other -1.
  auto swaps = count_permutation_swaps(std::span<const std::int32_t>(reactant_order->order),
                                       std::span<const std::int32_t>(product_order->order));
  if (!swaps) {
    return std::unexpected(
        ReactionParseError::StereoOrder{product.index, product_atom.id, std::move(swaps.error())});
  }
  // Only parity matters: an even number of swaps keeps the handedness of the written order, an odd
  // number reverses it.
  if (*swaps % 2 == 1) {
    const std::optional<std::int32_t> flag = product_atom.body.mol_inversion_flag;
    if (flag == 1) {
      product_atom.body.mol_inversion_flag = 2;
    } else if (flag == 2) {
      product_atom.body.mol_inversion_flag = 1;
    } else {
      // The caller sets 1 or 2 just before the refinement, so another value or an empty flag means
      // that precondition was broken.
      return std::unexpected(
          ReactionParseError::StereoInversionFlag{product.index, product_atom.id, flag});
    }
  }
  return {};
}

}  // namespace

bool reconcile_neighbour_orders(std::vector<std::int32_t>& order, std::uint32_t unmapped,
                                std::span<const std::int32_t> other) {
  for (const std::int32_t value : other) {
    if (value < 0) continue;
    if (std::find(order.begin(), order.end(), value) != order.end()) continue;
    // The count is not lowered as slots are filled; once the -1 entries run out, the slot search
    // below reports the failure.
    if (unmapped == 0) return false;
    const auto slot = std::find(order.begin(), order.end(), -1);
    if (slot == order.end()) return false;
    *slot = value;
  }
  return true;
}

std::expected<std::uint64_t, errors::StereoOrderError> count_permutation_swaps(
    std::span<const std::int32_t> reference, std::span<const std::int32_t> probe) {
  return swaps_of(reference, probe);
}

std::expected<std::uint64_t, errors::StereoOrderError> count_permutation_swaps(
    std::span<const std::uint32_t> reference, std::span<const std::uint32_t> probe) {
  return swaps_of(reference, probe);
}

// Edits the reaction in place. When an error is returned, flags set on earlier atoms remain.
std::expected<void, ReactionParseError> assign_product_inversion_flags(Reaction& reaction) {
  // Map number -> (template, atom); later atoms replace earlier ones.
  std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> reactant_map_lookup;
  for (std::size_t t = 0; t < reaction.reactant_templates.size(); ++t) {
    const model::QueryGraph& graph = reaction.reactant_templates[t];
    for (std::size_t a = 0; a < graph.atoms.size(); ++a) {
      auto map = template_atom_map_number(graph.atoms[a], ReactionRole::Reactant, t);
      if (!map) return std::unexpected(ReactionParseError::TemplateProperty{std::move(map.error())});
      if (*map) reactant_map_lookup[**map] = {t, a};
    }
  }
  // Indexed by the same template number that the lookup stores, so one entry is kept per reactant
  // template, in order.
  std::vector<smarts::QueryAdjacency> reactant_adjacency;
  reactant_adjacency.reserve(reaction.reactant_templates.size());
  for (const model::QueryGraph& graph : reaction.reactant_templates) {
    reactant_adjacency.push_back(smarts::build_query_adjacency(graph));
  }
  for (std::size_t p = 0; p < reaction.product_templates.size(); ++p) {
    model::QueryGraph& graph = reaction.product_templates[p];
    const smarts::QueryAdjacency product_adjacency = smarts::build_query_adjacency(graph);
    for (std::size_t a = 0; a < graph.atoms.size(); ++a) {
      model::QueryAtom& atom = graph.atoms[a];
      // The skip comes before the map number is read, so an atom that already has a flag cannot
      // fail on its map number here.
      if (has_atom_property(atom, kInversionFlagKey)) continue;
      auto map = template_atom_map_number(atom, ReactionRole::Product, p);
      if (!map) return std::unexpected(ReactionParseError::TemplateProperty{std::move(map.error())});
      const auto found = map->has_value() ? reactant_map_lookup.find(**map) : reactant_map_lookup.end();
      if (found == reactant_map_lookup.end()) {
        atom.body.mol_inversion_flag = 4;
        continue;
      }
      const auto [t, r] = found->second;
      const model::QueryAtom& reactant_atom = reaction.reactant_templates[t].atoms[r];
      const bool reactant_stereo = has_stereo_tag(reactant_atom.body.chiral_tag);
      const bool product_stereo = has_stereo_tag(atom.body.chiral_tag);
      // With stereo on neither side no flag is written; 3 is set only when the reactant atom has
      // stereo that the product atom lacks.
      if (!product_stereo) {
        if (reactant_stereo) atom.body.mol_inversion_flag = 3;
        continue;
      }
      if (!reactant_stereo) {
        atom.body.mol_inversion_flag = 4;
        continue;
      }
      // This value is provisional, and it must be stored before the refinement, which reads it
      // back and swaps 1 and 2.
      atom.body.mol_inversion_flag = reactant_atom.body.chiral_tag == atom.body.chiral_tag ? 2 : 1;
      const TemplateSide reactant_side{&reaction.reactant_templates[t], &reactant_adjacency[t],
                                       ReactionRole::Reactant, t};
      const TemplateSide product_side{&graph, &product_adjacency, ReactionRole::Product, p};
      if (auto ok = refine_flag_by_neighbours(atom, reactant_side, r, product_side, a); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    }
  }
  return {};
}

}  // namespace tarvex::reactions
