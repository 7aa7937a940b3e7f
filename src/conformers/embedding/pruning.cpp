/*
 * Decides which embedded conformers are near-duplicates of ones already kept. The first step turns
 * the molecule's symmetry into lists of atom indices, by matching a hydrogen-free query once
 * against the whole molecule and then against its own stripped form. The second step superposes a
 * candidate on each kept conformer under each of those lists. The lists must come from the same
 * molecule as the conformer rows, since their entries index those rows directly.
 */
#include "conformers/embedding/pruning.hpp"

#include "conformers/embedding/input_error.hpp"

#include <utility>

#include "align/align.hpp"
#include "core/geometry/geometry.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::conformers {
namespace {

EmbeddingError pruning_error(PruningError error) { return EmbeddingError(EmbeddingError::Pruning{std::move(error)}); }

EmbeddingError pruning_text(std::string text) {
  return pruning_error(PruningError(PruningError::Input{std::move(text)}));
}


// Chirality is ignored, so mappings that differ in stereochemistry still count as symmetry. The
// two searches differ only in how many matches they want and whether matches over the same atoms
// are merged.
search::SubstructMatchParams symmetry_match_params(std::uint64_t max_matches, bool uniquify) {
  search::SubstructMatchParams params;
  params.max_matches = max_matches;
  params.uniquify = uniquify;
  params.use_chirality = false;
  params.recursion_possible = true;
  params.max_recursive_matches = 1000;
  params.num_threads = 1;
  return params;
}

}  // namespace

QueryBuilder default_query_builder() {
  // Only the topology shapes this query; the coordinates and properties are there to fit the
  // builder's signature.
  return [](const model::TopologyBlock& topology, const model::CoordinateBlock&,
            const model::MoleculeProperties&) -> std::expected<model::QueryGraph, PruningError> {
    auto query = align::query_graph_from_molecule(topology);
    if (!query) return std::unexpected(PruningError(PruningError::Terminal{std::move(query.error())}));
    return std::move(*query);
  };
}

std::expected<std::vector<SelfMatch>, EmbeddingError> build_self_matches(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const PruningSettings& settings,
    const QueryBuilder& query_builder) {
  const std::size_t atom_count = topology.atoms.size();
  // Without symmetry there is one mapping, each atom onto itself. For a methane with its carbon
  // first, heavy atoms only gives {0} and all atoms gives {0, 1, 2, 3, 4}. The heavy-atom setting
  // has no effect on the symmetry path below.
  if (!settings.use_symmetry) {
    SelfMatch match;
    for (std::size_t atom = 0; atom < atom_count; ++atom) {
      if (!settings.only_heavy_atoms || topology.atoms[atom].atomic_number != 1) match.push_back(atom);
    }
    return std::vector<SelfMatch>{std::move(match)};
  }

  core::RemoveHsParams removal;
  removal.remove_with_wedged_bond = true;
  removal.remove_mapped = true;
  removal.remove_in_sgroups = true;
  removal.show_warnings = true;
  removal.remove_nonimplicit = true;
  removal.sanitize = false;
  // The removal yields a separate molecule with its own atom numbering, so what is found on it has
  // to be carried back to the whole molecule's indices.
  auto stripped = core::remove_hydrogens(topology, coordinates, properties, removal, nullptr);
  if (!stripped) return std::unexpected(pruning_error(PruningError(PruningError::Hydrogens{std::move(stripped.error())})));

  // Calling an empty std::function would throw, so a missing builder is turned into an error. The
  // identity path above never needs one.
  if (!query_builder) return std::unexpected(pruning_text("no query builder given for pruning"));
  auto query = query_builder(stripped->topology, stripped->coordinates, stripped->properties);
  if (!query) return std::unexpected(pruning_error(std::move(query.error())));
  // The loosening has to come before both searches, since they share this query and their atom
  // mappings are combined below.
  if (settings.symmetrize_conjugated_terminal_groups) {
    const align::AlignMolecule view{&stripped->topology, &stripped->coordinates, stripped->ring_info.get()};
    auto loosened = align::symmetrize_terminal_groups(std::move(*query), view);
    if (!loosened) return std::unexpected(pruning_error(PruningError(PruningError::Terminal{std::move(loosened.error())})));
    query = std::move(*loosened);
  }

  const search::MatchTarget whole = search::match_target_of(topology, &coordinates);
  // One match is enough: it serves as a fixed translation from query atom to whole-molecule atom.
  auto anchor = search::find_substruct_matches(whole, *query, symmetry_match_params(1, true));
  if (!anchor) return std::unexpected(pruning_error(PruningError(PruningError::Match{std::move(anchor.error())})));
  if (anchor->size() != 1) return std::unexpected(pruning_text("expected match not found"));
  const std::vector<std::uint64_t>& into_whole = anchor->front().atom_mapping;

  const search::MatchTarget self = search::match_target_of(stripped->topology, &stripped->coordinates,
                                                           stripped->ring_info.get());
  // Merging is off because automorphisms cover the same atoms and differ only in order, so merging
  // by atom set would lose the symmetry.
  auto automorphisms = search::find_substruct_matches(self, *query, symmetry_match_params(1000, false));
  if (!automorphisms) {
    return std::unexpected(pruning_error(PruningError(PruningError::Match{std::move(automorphisms.error())})));
  }
  std::vector<SelfMatch> matches;
  matches.reserve(automorphisms->size());
  for (const search::MatchResult& automorphism : *automorphisms) {
    SelfMatch match;
    match.reserve(automorphism.atom_mapping.size());
    for (const std::uint64_t atom : automorphism.atom_mapping) {
      if (atom >= into_whole.size()) return std::unexpected(pruning_text("stripped match atom out of range"));
      // A stripped atom's index is used as a query atom's index, which relies on the query keeping
      // the stripped molecule's atom order. With into_whole {0, 1, 3}, the automorphism {0, 2, 1}
      // becomes {0, 3, 1}.
      match.push_back(into_whole[atom]);
    }
    matches.push_back(std::move(match));
  }
  return matches;
}

std::expected<bool, EmbeddingError> is_distinct_conformer(std::span<const ConformerRows> kept,
                                                          ConformerRows candidate, double threshold,
                                                          std::span<const SelfMatch> self_matches) {
  if (self_matches.empty()) return std::unexpected(input_error("self matches must not be empty"));
  // The candidate is read through the first mapping alone and the kept conformers through each one
  // in turn, which is enough to try every listed pairing against it.
  const std::size_t n = self_matches.front().size();
  std::vector<core::Point3D> reference(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t atom = self_matches.front()[j];
    if (atom >= candidate.size()) return std::unexpected(input_error("atom index out of range"));
    reference[j] = {candidate[atom][0], candidate[atom][1], candidate[atom][2]};
  }
  // Comparing sums avoids a division and a root per fit: RMSD < threshold means ssr < n x
  // threshold^2. With 10 atoms and a threshold of 0.5 the limit is 2.5, so a sum of 2.4 rejects
  // the candidate and exactly 2.5 does not.
  const double limit = static_cast<double>(n) * threshold * threshold;
  std::vector<core::Point3D> probe(n);
  for (const SelfMatch& match : self_matches) {
    // The reference and probe buffers are sized once from the first mapping, so a mapping of
    // another length would overrun them or leave old points in the fit.
    if (match.size() != n) return std::unexpected(input_error("bad pts size"));
    for (const ConformerRows rows : kept) {
      for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t atom = match[j];
        if (atom >= rows.size()) return std::unexpected(input_error("atom index out of range"));
        probe[j] = {rows[atom][0], rows[atom][1], rows[atom][2]};
      }
      auto fit = core::align_points(reference, probe, std::nullopt, false, 50);
      if (!fit) return std::unexpected(input_error(core::message(fit.error())));
      if (fit->ssr < limit) return false;
    }
  }
  // Also the answer when nothing has been kept yet, so the first conformer is accepted.
  return true;
}

}  // namespace tarvex::conformers
