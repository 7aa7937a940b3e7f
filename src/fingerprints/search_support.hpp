// A molecule prepared once as a substructure-search target, for the
// fingerprints that match fixed patterns (features, MACCS keys, patterns).
#pragma once

#include <expected>
#include <optional>

#include "fingerprints/generator.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::fingerprints {

struct FingerprintMatchTarget {
  search::MatchTarget target;
  std::optional<search::PreparedTarget> prepared;

  // The view's ring information must be present; its valences are borrowed.
  static std::expected<FingerprintMatchTarget, search::MatchTargetError> make(const MoleculeView& view);
};

// The prepared valence rows read as the search reads them (signed).
std::optional<search::ValenceCachesView> valence_view_of(const ops::ValenceCache* cache);

}  // namespace tarvex::fingerprints
