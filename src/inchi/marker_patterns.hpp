// The ring patterns of the InChI clean-up that decide the nitrogen repairs.
//
// Each rule marks the nitrogen it examines by giving it atomic number 50 for
// the duration of a fixed-shape search, collects the distinct embeddings of
// its pattern anchored on atoms of atomic number 50 (an atom set counts
// once; the search stops at 1000), edits bonds and charges only when
// exactly one embedding exists, and gives the nitrogen back its atomic
// number on every path.
//
//   T  tetrazole-like ring C1 N X N N, charge moved onto X
//   A  six-ring X C C C C N with a carbon outside the ring on X
//   B  six-ring X C C O C N with a carbon outside, with a path to an oxygen
//   C  five-ring C N C N N with X doubly bonded to a ring carbon
//   D  five-ring C N N C C with X doubly bonded to a ring carbon
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "inchi/adapter_view.hpp"
#include "inchi/inchi_error.hpp"

namespace tarvex::inchi {

inline constexpr std::uint32_t kMarkerElement = 50;

enum class MarkerPattern : std::uint8_t { T, A, B, C, D };

// The embeddings (atom indices in pattern order) of a pattern around every
// atom of atomic number 50, distinct as atom sets, at most 1000.
std::vector<std::vector<std::uint32_t>> collect_marker_matches(const AdapterView& view,
                                                               MarkerPattern pattern);

// The rules, for nitrogen `atom`; each returns whether it made its edit.
bool apply_rule_t(AdapterView& view, std::uint32_t atom);
bool apply_rule_a(AdapterView& view, std::uint32_t atom);
std::expected<bool, AdapterCleanupError> apply_rule_b(AdapterView& view, std::uint32_t atom);
bool apply_rule_c(AdapterView& view, std::uint32_t atom);
bool apply_rule_d(AdapterView& view, std::uint32_t atom);

}  // namespace tarvex::inchi
