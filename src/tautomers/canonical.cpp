/*
 * Chooses one entry from a list of enumerated tautomers by comparing score, then stereo count,
 * then key. select_canonical_tautomer settles the scoring route before its loop, scores each entry
 * by it and keeps the best Rank so far together with its index. tautomer_stereo_count supplies the
 * first tie-breaker, and tautomer_view lends an entry's parts to a caller's scorer without copying
 * them. An error or an interrupt ends the loop at once, with no partial choice.
 */
#include "tautomers/canonical.hpp"

#include <climits>
#include <optional>

#include "base/interrupt.hpp"
#include "tautomers/scoring.hpp"

namespace tarvex::tautomers {
namespace {

using RunError = TautomerRunError;

// The defaults are the rank to beat before an entry has won. `key` borrows the entry's string, so
// the entry list must not be resized while a Rank is in use.
struct Rank {
  std::int32_t score = INT32_MIN;
  std::uint64_t stereo = 0;
  const std::string* key = nullptr;
};

// Strictly better: higher score, then more stereo, then the smaller key.
bool better(const Rank& a, const Rank& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.stereo != b.stereo) return a.stereo > b.stereo;
  // Only the starting rank has no key, so an entry that ties with it does not win.
  if (b.key == nullptr) return false;
  return *a.key < *b.key;
}

}  // namespace

TautomerMoleculeView tautomer_view(const TautomerCandidate& candidate,
                                   const model::CoordinateBlock* source_coordinates) {
  // The view holds bare pointers into the candidate, which must outlive it.
  return TautomerMoleculeView{
      &candidate.topology,
      candidate.coordinates ? &*candidate.coordinates : source_coordinates,
      &candidate.properties,
      &candidate.ring_info,
      &candidate.valences,
  };
}

std::uint64_t tautomer_stereo_count(const model::TopologyBlock& topology) {
  std::uint64_t count = 0;
  for (const model::Atom& atom : topology.atoms) {
    count += atom.body.chiral_tag != model::ChiralTag::Unspecified;
  }
  for (const model::Bond& bond : topology.bonds) {
    count += model::code(bond.stereo) > model::code(model::BondStereo::Any);
  }
  return count;
}

std::expected<std::size_t, TautomerRunError> select_canonical_tautomer(
    std::vector<std::pair<std::string, TautomerCandidate>>& entries, const TautomerParams& params,
    const TautomerCandidate* source, const model::CoordinateBlock* source_coordinates) {
  // A lone entry is never scored; an empty list falls through to NoCanonicalTautomer.
  if (entries.size() == 1) return 0;
  const std::vector<TautomerScoreTerm>* terms =
      params.score_params && params.score_params->terms ? &*params.score_params->terms
                                                        : &default_tautomer_score_terms();
  std::optional<BuiltinTermScorer> builtin;
  const bool builtin_terms = !(params.score_params && params.score_params->terms);
  if (!params.scorer && builtin_terms && source != nullptr) {
    auto made = BuiltinTermScorer::for_source(source->topology, source->valences, source->ring_info);
    if (!made) return std::unexpected(std::move(made.error()));
    builtin = std::move(*made);
  }
  Rank best;
  std::optional<std::size_t> chosen;
  const InterruptScope interrupt_scope;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (interrupt_requested()) return std::unexpected(RunError::Interrupted{});
    auto& [key, candidate] = entries[i];
    std::int32_t score = 0;
    if (params.scorer) {
      auto scored = params.scorer->score(tautomer_view(candidate, source_coordinates));
      if (!scored) return std::unexpected(std::move(scored.error()));
      score = *scored;
    } else {
      auto scored = builtin ? builtin->score(candidate.topology, candidate.valences,
                                             candidate.ring_info)
                            : molecule_tautomer_score(
                                  {&candidate.topology, &candidate.valences, &candidate.ring_info},
                                  *terms);
      if (!scored) return std::unexpected(std::move(scored.error()));
      score = scored->total;
    }
    // A lower score cannot win, so its stereo is not counted. With scores 250, 240, 250 the second
    // is skipped and the third goes on to the tie-breakers.
    if (score < best.score) continue;
    const Rank rank{score, tautomer_stereo_count(candidate.topology), &key};
    if (better(rank, best)) {
      best = rank;
      chosen = i;
    }
  }
  if (!chosen) return std::unexpected(RunError::NoCanonicalTautomer{});
  return *chosen;
}

}  // namespace tarvex::tautomers
