// Helpers for the legacy stereo tests: molecules with chiral tags and bond
// directions set on their rows, run through legacy stereo perception.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace legacy_test {

using tarvex::model::BondDirection;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;

inline void tag(core_test::Rows& rows, std::uint64_t atom, ChiralTag value) {
  rows.atoms[atom].body.chiral_tag = value;
}

inline void direct(core_test::Rows& rows, std::uint64_t bond, BondDirection value) {
  rows.bonds[bond].direction = value;
}

inline void stereo(core_test::Rows& rows, std::uint64_t bond, BondStereo value, std::uint64_t a,
                   std::uint64_t b) {
  rows.bonds[bond].stereo = value;
  rows.bonds[bond].stereo_atoms = {tarvex::model::AtomId(a), tarvex::model::AtomId(b)};
}

inline tarvex::core::ValenceRows valences(const tarvex::model::TopologyBlock& topology) {
  auto rows = tarvex::core::assign_valences_lenient(topology);
  EXPECT_TRUE(rows.has_value());
  return rows ? *rows : tarvex::core::ValenceRows{};
}

inline tarvex::core::RingInfo symm_rings(const tarvex::model::TopologyBlock& topology) {
  auto rings =
      tarvex::core::new_symm_sssr_ring_info(tarvex::core::ring_graph_view(topology), false);
  EXPECT_TRUE(rings.has_value());
  return rings ? *rings : tarvex::core::RingInfo{};
}

// Legacy perception with fresh valences and no ring information of the
// caller's; the test fails on an error.
inline tarvex::core::LegacyStereoOutcome perceive(const core_test::Rows& rows, bool clean = true,
                                                  bool flag_possible = false) {
  auto topology = core_test::topology(rows);
  const auto rows_of_valence = valences(topology);
  auto outcome = tarvex::core::assign_stereochemistry_legacy(
      std::move(topology), rows_of_valence, tarvex::core::RingInfo{}, clean, flag_possible);
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().message());
  if (!outcome) return {};
  return std::move(*outcome);
}

// The atom's "_CIPCode", or "" when it has none.
inline std::string cip_code(const tarvex::model::TopologyBlock& topology, std::uint64_t atom) {
  if (atom >= topology.atoms.size()) return "";
  const auto* value = topology.atoms[atom].body.props.get("_CIPCode");
  if (value == nullptr || value->if_string() == nullptr) return "";
  return std::string(value->if_string()->view());
}

}  // namespace legacy_test
