// The settings of distance-geometry embedding: one plain record, copied by
// value, with its defaults, the named presets and two JSON forms.
//
// - `with_json` applies a JSON object's members to a copy of the record:
//   keys are case-sensitive, unknown keys are ignored, absent keys leave
//   their field, and the members are read in a fixed order so the first
//   unreadable one names the error ("invalid embed parameters JSON: {key}
//   must be {expected}"). Numbers and strings holding numbers are accepted
//   where they fit the field's type exactly; "useLegacyImplementation" is
//   read leniently from its raw text (an unreadable value leaves it); a
//   "coordMap" object replaces the whole coordinate map.
// - `to_json` writes one line, every scalar as a JSON string, floats in
//   their shortest round-trip form without exponent, the coordinate map
//   (when set) with six decimals and a caller's bounds matrix (when set) as
//   rows. Reading it back reproduces every field that has a JSON key except
//   the bounds matrix.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conformers/bounds/distance_bounds_matrix.hpp"
#include "conformers/conformer_errors.hpp"
#include "core/geometry/geometry.hpp"

namespace tarvex::conformers {

using CoordinateMap = std::map<std::int32_t, core::Point3D>;

struct EmbedParams {
  std::uint32_t max_iterations = 0;  // 0: 10 x the atom count, resolved by the driver
  std::int32_t num_threads = 1;
  std::int32_t random_seed = -1;  // -1: no fixed seed
  bool clear_conformers = true;
  bool use_random_coords = false;
  double box_size_mult = 2.0;
  bool rand_neg_eig = true;
  std::uint32_t num_zero_fail = 1;
  std::optional<CoordinateMap> coord_map;
  double optimizer_force_tol = 0.001;
  bool ignore_smoothing_failures = false;
  bool enforce_chirality = true;
  bool use_exp_torsion_angle_prefs = false;
  bool use_basic_knowledge = false;
  bool verbose = false;
  double basin_thresh = 5.0;
  double prune_rms_thresh = -1.0;  // not positive: no pruning
  bool only_heavy_atoms_for_rms = true;
  std::uint32_t et_version = 2;
  bool embed_fragments_separately = true;
  bool use_small_ring_torsions = false;
  bool use_macrocycle_torsions = false;
  bool use_macrocycle14config = false;
  std::uint32_t timeout = 0;  // seconds; 0: no limit
  std::optional<std::map<std::pair<std::int32_t, std::int32_t>, double>> cpci;
  bool force_trans_amides = true;
  bool use_symmetry_for_pruning = true;
  double bounds_mat_force_scaling = 1.0;
  bool track_failures = false;
  bool enable_sequential_random_seeds = false;
  bool symmetrize_conjugated_terminal_groups_for_pruning = true;

  std::vector<std::uint32_t> failures;  // counters by cause, filled when tracking
  bool use_legacy_implementation = true;
  std::shared_ptr<const DistanceBoundsMatrix> bounds_matrix;  // a caller's bounds, or none
  std::function<void(std::uint32_t)> progress_callback;      // called with the attempt number
};

// The presets; `new` is the same as `dg`, which is the defaults.
EmbedParams dg_params();
EmbedParams kdg_params();
EmbedParams etdg_params();
EmbedParams etdg_v2_params();
EmbedParams etkdg_params();
EmbedParams etkdg_v2_params();
EmbedParams etkdg_v3_params();
EmbedParams sr_etkdg_v3_params();

// A copy of `params` with the members of `json` applied; `params` is never
// changed. Failure: `Numeric` `InvalidEmbedParametersJson`.
std::expected<EmbedParams, errors::EmbeddingError> with_json(const EmbedParams& params,
                                                             std::string_view json);
std::string to_json(const EmbedParams& params);

}  // namespace tarvex::conformers
