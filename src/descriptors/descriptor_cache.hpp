// The memoised descriptor values of one molecule value.
//
// A molecule keeps one DescriptorQueryCache behind its lock (ops/molecule.hpp);
// the descriptors read and fill it only while holding that lock. Each slot is
// empty until its descriptor first runs; `force` recomputes and replaces it.
// Values that depend on a flag keep one entry per flag value, so a call never
// answers with a value computed under the other setting.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace tarvex::descriptors {

// The TPSA of one `include_sulfur_phosphorus` setting.
struct TpsaCacheEntry {
  bool has_total = false;
  double total = 0.0;
  // One contribution per atom.
  std::optional<std::vector<double>> contributions;
  friend bool operator==(const TpsaCacheEntry&, const TpsaCacheEntry&) = default;
};

// The Crippen totals of one `include_hydrogens` setting.
struct CrippenTotalsEntry {
  std::optional<double> logp;
  std::optional<double> mr;
  friend bool operator==(const CrippenTotalsEntry&, const CrippenTotalsEntry&) = default;
};

// The Labute areas of one `include_hydrogens` setting.
struct LabuteCacheEntry {
  // One area per atom.
  std::optional<std::vector<double>> contributions;
  std::optional<double> hydrogen_contribution;
  std::optional<double> asa;
  friend bool operator==(const LabuteCacheEntry&, const LabuteCacheEntry&) = default;
};

struct DescriptorQueryCache {
  // Index 0 without sulfur and phosphorus, 1 with them.
  std::array<TpsaCacheEntry, 2> tpsa;
  // The per-atom weights of the two chi families.
  std::optional<std::vector<double>> chi_n_weights;
  std::optional<std::vector<double>> chi_v_weights;
  // The per-atom Crippen values of the molecule's own atoms.
  std::optional<std::vector<double>> crippen_logp_contributions;
  std::optional<std::vector<double>> crippen_mr_contributions;
  // Index 0 without added hydrogens, 1 with them.
  std::array<CrippenTotalsEntry, 2> crippen_totals;
  std::array<LabuteCacheEntry, 2> labute;
  friend bool operator==(const DescriptorQueryCache&, const DescriptorQueryCache&) = default;
};

}  // namespace tarvex::descriptors
