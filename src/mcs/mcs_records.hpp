// The records every step of the MCS search shares: its parameters, the
// borrowed view of one input molecule and the result.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"
#include "search/match_target.hpp"

namespace tarvex::mcs {

// How atoms pair: any atom, equal elements, equal isotopes (none counts as
// 0), or equal elements with every heavy atom pairing with every other.
enum class McsAtomComparator : std::uint8_t { Any = 0, Elements = 1, Isotopes = 2, AnyHeavyAtom = 3 };
// How bonds pair: any bond, by order with the aromatic and half-order
// equivalences, or by exact order.
enum class McsBondComparator : std::uint8_t { Any = 0, Order = 1, OrderExact = 2 };

struct McsAtomCompareParameters {
  // Above 0: paired atoms lie at most this far apart in the first 3D
  // conformers; 0, negative or NaN switches the test off.
  double max_distance = -1.0;
  bool match_valences = false;
  bool match_chiral_tag = false;
  bool match_formal_charge = false;
  bool ring_matches_ring_only = false;
  bool complete_rings_only = false;
  // The result query describes atoms by their isotopes.
  bool match_isotope = false;
  friend bool operator==(const McsAtomCompareParameters&, const McsAtomCompareParameters&) = default;
};

struct McsBondCompareParameters {
  bool ring_matches_ring_only = false;
  bool complete_rings_only = false;
  bool match_fused_rings = false;
  bool match_fused_rings_strict = false;
  bool match_stereo = false;
  friend bool operator==(const McsBondCompareParameters&, const McsBondCompareParameters&) = default;
};

struct McsParameters {
  // Keep every result of the best size (`McsResult::degenerate`).
  bool store_all = false;
  // Rank by bonds, then atoms; otherwise by atoms, then bonds.
  bool maximize_bonds = true;
  // Share of the inputs that must hold the result; above 1 is refused.
  double threshold = 1.0;
  // Whole seconds; 0 is no limit.
  std::uint32_t timeout = 0;
  // Carried along; the search writes nothing.
  bool verbose = false;
  McsAtomCompareParameters atom_compare_parameters;
  McsBondCompareParameters bond_compare_parameters;
  McsAtomComparator atom_comparator = McsAtomComparator::Elements;
  McsBondComparator bond_comparator = McsBondComparator::Order;
  // SMARTS of the substructure the search grows from; empty for none.
  std::string initial_seed;
  friend bool operator==(const McsParameters&, const McsParameters&) = default;
};

// One input molecule, borrowed for the call. `ring_info` and `valence` are
// present only when the molecule already holds them; the search never
// computes them.
struct McsInputView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const core::RingInfo* ring_info = nullptr;
  std::optional<search::ValenceCachesView> valence;
};

struct McsResult {
  std::optional<model::QueryGraph> query;
  // `query` as SMARTS; empty without a query.
  std::string smarts;
  std::uint64_t atom_count = 0;
  std::uint64_t bond_count = 0;
  // With `store_all`: every retained result of the best size by its SMARTS.
  std::map<std::string, model::QueryGraph> degenerate;
  // False when the time-out (or an interrupt) ended the search.
  bool completed = true;
};

// Debug forms: the record name, "{ ", each field as "name: value" joined by
// ", ", " }"; comparators by their variant names ("AtomCompareElements"),
// the seed text quoted and escaped.
std::string debug_string(const McsAtomCompareParameters& params);
std::string debug_string(const McsBondCompareParameters& params);
std::string debug_string(const McsParameters& params);
std::string_view variant_name(McsAtomComparator comparator);
std::string_view variant_name(McsBondComparator comparator);

}  // namespace tarvex::mcs
