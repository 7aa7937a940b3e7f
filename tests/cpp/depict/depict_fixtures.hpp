// Molecules and fragments for the depiction tests: a topology with its
// symmetrized SSSR (from the core test rows or from SMILES), and fragments
// built by hand on it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../core/test_molecules.hpp"
#include "core/rings/ring_finding.hpp"
#include "depict/embedded_fragment.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::depict::testing {

// A topology and its rings, kept at one address so fragments can point at
// them.
struct Graph {
  model::TopologyBlock topology;
  core::RingInfo rings;
  model::MoleculeProperties properties;

  EmbeddedFragment fragment() const { return empty_fragment(topology, rings); }
};

inline std::unique_ptr<Graph> graph_of(model::TopologyBlock topology,
                                       model::MoleculeProperties properties = {}) {
  auto graph = std::make_unique<Graph>();
  graph->topology = std::move(topology);
  auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(graph->topology), false);
  if (rings) graph->rings = std::move(*rings);
  graph->properties = std::move(properties);
  return graph;
}

// Core test rows: graph("C C O", "0-1 1-2").
inline std::unique_ptr<Graph> graph(std::string_view atoms, std::string_view bonds = {}) {
  return graph_of(core_test::molecule(atoms, bonds));
}

// A sanitized molecule read from SMILES; a failed read fails the test.
inline std::unique_ptr<Graph> smiles(std::string_view text) {
  auto molecule = ops::molecule_from_smiles(text, {});
  EXPECT_TRUE(molecule.has_value()) << text << ": "
                                    << (molecule ? std::string() : molecule.error().message());
  if (!molecule) return graph_of({});
  return graph_of(molecule->topology(), molecule->properties());
}

// An atom record at a position.
inline EmbeddedAtom at(double x, double y) {
  EmbeddedAtom atom;
  atom.position = {x, y};
  return atom;
}

inline double distance(Point2D a, Point2D b) { return (a - b).length(); }

inline void expect_near(Point2D actual, Point2D expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace tarvex::depict::testing
