/*
 * Connects molecule values to the tautomer algorithms. Cached valences and rings are gathered into
 * SourceFacts, presented as a view, and handed to expansion, candidate building or selection; a
 * chosen or generated topology then becomes a new Molecule through materialize. Algorithm errors
 * are wrapped by tautomer_error, while materialize errors pass through unchanged. The selecting
 * functions work with an index into the candidate list, so candidates must stay in the same order
 * as the molecules they were built from.
 */
#include "ops/tautomer_op.hpp"

#include <optional>

#include "core/rings/ring_info.hpp"
#include "ops/contract.hpp"
#include "ops/outputs.hpp"
#include "ops/substruct_op.hpp"

namespace tarvex::ops {
namespace {

using tautomers::TautomerRunError;

OperationError tautomer_error(TautomerRunError error) {
  return OperationError::Tautomer{errors::AnyError(std::move(error))};
}

// The valences and rings a molecule's derived cache holds, copied.
struct SourceFacts {
  std::optional<core::ValenceRows> valences;
  // Borrowed from the molecule, unlike the valences, so the molecule must outlive these facts.
  // Null when it holds no ring information.
  const core::RingInfo* ring_info = nullptr;
};

// The cache lends its valence rows as a view, while the tautomer code takes a pointer to a
// ValenceRows object. The rows are therefore copied into one owned here.
SourceFacts facts_of(const Molecule& molecule) {
  SourceFacts facts;
  if (auto cached = cached_valences(molecule)) {
    facts.valences.emplace();
    facts.valences->explicit_valence.assign(cached->explicit_valence.begin(),
                                            cached->explicit_valence.end());
    facts.valences->implicit_hydrogens.assign(cached->implicit_hydrogens.begin(),
                                              cached->implicit_hydrogens.end());
  }
  facts.ring_info = cached_ring_info(molecule);
  return facts;
}

// The view is made of pointers into both arguments. `facts` must be a named object that lives as
// long as the view; passing the result of facts_of directly would leave the valence pointer
// dangling after the statement.
tautomers::TautomerSourceView view_of(const Molecule& molecule, const SourceFacts& facts) {
  return {&molecule.topology(), &molecule.properties(),
          facts.valences ? &*facts.valences : nullptr, facts.ring_info, &molecule.coordinates()};
}

std::expected<Molecule, OperationError> materialize(const Molecule& source,
                                                    std::string_view operation,
                                                    OperationOutputParts parts) {
  auto blocks = materialize_op_output(source, require_operation_spec(operation), std::move(parts));
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return Molecule(std::move(*blocks));
}

// The molecule itself as the canonical tautomer, keeping its coordinates.
std::expected<Molecule, OperationError> as_chosen(const Molecule& chosen) {
  OperationOutputParts parts{chosen.topology(), std::nullopt, chosen.properties(), std::nullopt,
                             std::nullopt};
  return materialize(chosen, "canonical_tautomer_with_params", std::move(parts));
}

}  // namespace

// The candidates are consumed: keys, topologies, coordinates and properties are moved out of the
// run while its order is kept. An interrupted run is still a success here, with the flag passed on
// to the caller. If a single candidate cannot be materialized, the whole call fails and no partial
// list is returned.
std::expected<TautomerEnumeration, OperationError> enumerate_tautomers(
    const Molecule& source, const tautomers::TautomerParams& params) {
  const SourceFacts facts = facts_of(source);
  auto run = tautomers::expand_tautomer_candidates(view_of(source, facts), params);
  if (!run) return std::unexpected(tautomer_error(std::move(run.error())));
  TautomerEnumeration out;
  out.entries.reserve(run->entries.size());
  for (auto& [key, candidate] : run->entries) {
    OperationOutputParts parts{std::move(candidate.topology), std::move(candidate.coordinates),
                               std::move(candidate.properties), std::nullopt, std::nullopt};
    auto molecule = materialize(source, "enumerate_tautomers_with_params", std::move(parts));
    if (!molecule) return std::unexpected(std::move(molecule.error()));
    out.entries.emplace_back(std::move(key), std::move(*molecule));
  }
  out.status = run->status;
  out.modified = std::move(run->modified);
  out.transforms_attempted = run->transforms_attempted;
  out.interrupted = run->interrupted;
  return out;
}

// Expands the source, picks one candidate and rebuilds the molecule from that candidate's topology
// with the source's own properties.
std::expected<Molecule, OperationError> canonical_tautomer(const Molecule& source,
                                                           const tautomers::TautomerParams& params) {
  // With a preselected candidate nothing is expanded or scored. enumeration_canonical_tautomer
  // relies on this to finalise its choice.
  if (params.candidate_preselected) return as_chosen(source);
  const SourceFacts facts = facts_of(source);
  const tautomers::TautomerSourceView view = view_of(source, facts);
  auto run = tautomers::expand_tautomer_candidates(view, params);
  if (!run) return std::unexpected(tautomer_error(std::move(run.error())));
  // A cut-short run may lack the candidate that would have won, so no choice is made from it,
  // unlike in enumerate_tautomers, which hands back what was found.
  if (run->interrupted) return std::unexpected(tautomer_error(TautomerRunError::Interrupted{}));
  // Index 0 stands when there is just one candidate, which is taken without scoring.
  std::size_t chosen = 0;
  if (run->entries.size() > 1) {
    // The source itself, in candidate form, is given to the selection as its reference next to the
    // candidates.
    auto candidate = tautomers::tautomer_candidate_from_source(view);
    if (!candidate) return std::unexpected(tautomer_error(std::move(candidate.error())));
    auto picked = tautomers::select_canonical_tautomer(run->entries, params, &*candidate,
                                                       &source.coordinates());
    if (!picked) return std::unexpected(tautomer_error(std::move(picked.error())));
    chosen = *picked;
  }
  OperationOutputParts parts{std::move(run->entries[chosen].second.topology), std::nullopt,
                             source.properties(), std::nullopt, std::nullopt};
  return materialize(source, "canonical_tautomer_with_params", std::move(parts));
}

// Each pointer must be non-null, as it is dereferenced unchecked. Keys are computed here with
// tautomer_key, since plain molecules come without one, and no source candidate is passed to the
// selection because the molecules need not share an origin.
std::expected<Molecule, OperationError> canonical_tautomer_from_molecules(
    std::span<const Molecule* const> molecules, const tautomers::TautomerParams& params) {
  if (molecules.empty()) {
    return std::unexpected(tautomer_error(TautomerRunError::NoCanonicalTautomer{}));
  }
  std::vector<std::pair<std::string, tautomers::TautomerCandidate>> entries;
  entries.reserve(molecules.size());
  for (const Molecule* molecule : molecules) {
    const SourceFacts facts = facts_of(*molecule);
    auto candidate = tautomers::tautomer_candidate_from_source(view_of(*molecule, facts));
    if (!candidate) return std::unexpected(tautomer_error(std::move(candidate.error())));
    auto key = tautomers::tautomer_key(*candidate);
    if (!key) return std::unexpected(tautomer_error(std::move(key.error())));
    entries.emplace_back(std::move(*key), std::move(*candidate));
  }
  auto picked = tautomers::select_canonical_tautomer(entries, params, nullptr,
                                                     &molecules.front()->coordinates());
  if (!picked) return std::unexpected(tautomer_error(std::move(picked.error())));
  // Entries were added one per molecule in order, so the picked index also addresses `molecules`.
  const Molecule& chosen = *molecules[*picked];
  // The winner among several is expanded again with the caller's parameters, so the result can be
  // a tautomer that was not in the list. A single molecule has still been through key building and
  // selection above, and their errors are returned for it too.
  if (molecules.size() > 1) return canonical_tautomer(chosen, params);
  return as_chosen(chosen);
}

std::expected<Molecule, OperationError> enumeration_canonical_tautomer(
    std::span<const std::pair<std::string, Molecule>> entries,
    const tautomers::TautomerParams& params) {
  if (entries.empty()) {
    return std::unexpected(tautomer_error(TautomerRunError::NoCanonicalTautomer{}));
  }
  // Two parameter sets are in use: the caller's `params` rank the entries, and this copy finalises
  // the winner without expanding it.
  tautomers::TautomerParams chosen_params = params;
  chosen_params.candidate_preselected = true;
  if (entries.size() == 1) return canonical_tautomer(entries.front().second, chosen_params);
  std::vector<std::pair<std::string, tautomers::TautomerCandidate>> candidates;
  candidates.reserve(entries.size());
  for (const auto& [key, molecule] : entries) {
    const SourceFacts facts = facts_of(molecule);
    auto candidate = tautomers::tautomer_candidate_from_source(view_of(molecule, facts));
    if (!candidate) return std::unexpected(tautomer_error(std::move(candidate.error())));
    // A scorer's view shows each entry with its own coordinates.
    if (params.scorer) candidate->coordinates = molecule.coordinates();
    // The key stored with the entry is copied rather than recomputed, so ranking uses the keys of
    // the enumeration.
    candidates.emplace_back(key, std::move(*candidate));
  }
  // Tautomers of one molecule share its elements and skeleton, which is all
  // the built-in terms are filtered by: the first entry serves as the source.
  const tautomers::TautomerCandidate first = candidates.front().second;
  auto picked = tautomers::select_canonical_tautomer(candidates, params, &first,
                                                     &entries.front().second.coordinates());
  if (!picked) return std::unexpected(tautomer_error(std::move(picked.error())));
  return canonical_tautomer(entries[*picked].second, chosen_params);
}

std::expected<tautomers::TautomerScore, OperationError> tautomer_score(
    const Molecule& molecule, const std::vector<tautomers::TautomerScoreTerm>* terms) {
  const SourceFacts facts = facts_of(molecule);
  // The scorer gets a pointer to a ring record in either case: a copy of the cached one, or a
  // default-constructed one when the molecule holds none.
  core::RingInfo rings = facts.ring_info ? *facts.ring_info : core::RingInfo{};
  std::optional<core::ValenceRows> computed = facts.valences;
  // Cached valences are used when present; otherwise they are computed from the topology for this
  // call and not stored in the molecule.
  if (!computed) {
    auto rows = tautomers::tautomer_valence_rows(molecule.topology(), nullptr);
    if (!rows) return std::unexpected(tautomer_error(std::move(rows.error())));
    computed = std::move(*rows);
  }
  // Null and empty differ: null selects the default terms, while an empty list is passed on as it
  // is.
  const std::vector<tautomers::TautomerScoreTerm>& used =
      terms != nullptr ? *terms : tautomers::default_tautomer_score_terms();
  auto score = tautomers::molecule_tautomer_score({&molecule.topology(), &*computed, &rings}, used);
  if (!score) return std::unexpected(tautomer_error(std::move(score.error())));
  return *score;
}

}  // namespace tarvex::ops
