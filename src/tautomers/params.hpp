// The settings every tautomer run takes, and how a run ended.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "tautomers/catalogue.hpp"

namespace tarvex::tautomers {

// Called with the state of a running enumeration; may cancel it.
class TautomerEnumerationCallback;
// Gives a candidate its score in place of the built-in total.
class TautomerScorer;
struct TautomerScoreParams;

enum class TautomerEnumerationStatus : std::uint8_t {
  Completed = 0,
  MaxTautomersReached = 1,
  MaxTransformsReached = 2,
  Canceled = 3,
};

// Copies share the catalogue, the callback and the scorer.
struct TautomerParams {
  std::uint32_t max_tautomers = 1000;
  std::uint32_t max_transforms = 1000;
  bool remove_sp3_stereo = true;
  bool remove_bond_stereo = true;
  bool remove_isotopic_hydrogens = true;
  bool reassign_stereo = true;
  std::shared_ptr<TautomerEnumerationCallback> callback;
  std::shared_ptr<TautomerScorer> scorer;
  std::shared_ptr<const TautomerScoreParams> score_params;
  TautomerCatalog transforms = default_tautomer_catalog();
  // Set by the canonical choice among the entries of a finished enumeration:
  // the molecule given is the chosen tautomer and is finalised as it is,
  // without enumerating again.
  bool candidate_preselected = false;

  // Default settings around the catalogue compiled from `rows`, used as given.
  static std::expected<TautomerParams, TautomerCatalogError> from_transform_data(
      std::span<const TransformRow> rows);
  // Default settings around the catalogue file at `path` (the default
  // catalogue when the path is empty).
  static std::expected<TautomerParams, TautomerCatalogError> from_transform_file(
      const std::string& path);
  // Default settings around the v1 catalogue.
  static std::expected<TautomerParams, TautomerCatalogError> v1();
};

}  // namespace tarvex::tautomers
