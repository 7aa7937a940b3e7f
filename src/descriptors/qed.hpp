// QED, the quantitative estimate of drug-likeness (Bickerton, Paolini,
// Besnard, Muresan and Hopkins 2012).
//
// Eight properties of a hydrogen-free working copy (molecular weight,
// Crippen logP, acceptors by pattern, donors, polar surface area, strict
// rotatable bonds, the rings left once aliphatic ring atoms are deleted,
// and the number of structural alerts that match) are each mapped to a
// desirability by an asymmetric double sigmoid with the published
// parameters; the result is their weighted geometric mean with the
// published weights. The molecule's own cache is neither read nor written.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/smarts_counts.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::descriptors {

struct QedProperties {
  double mw = 0.0;
  double alogp = 0.0;
  std::uint32_t hba = 0;
  std::uint32_t hbd = 0;
  double psa = 0.0;
  std::uint32_t rotb = 0;
  std::uint32_t arom = 0;
  std::uint32_t alerts = 0;
};

// The asymmetric double sigmoid of property `index` (0 MW ... 7 ALERTS).
double qed_desirability(std::size_t index, double x);

// The weighted geometric mean of the eight desirabilities.
double qed_from_properties(const QedProperties& properties);

// The properties of a molecule (function name "qed").
std::expected<QedProperties, DescriptorReadError> compute_qed_properties(
    const ops::Molecule& molecule);

std::expected<double, DescriptorReadError> compute_qed(const ops::Molecule& molecule);

// The rings of a fresh SSSR search once every atom matching
// "[$([A;R][!a])]" is deleted.
std::expected<std::uint32_t, DescriptorError> count_qed_aromatic_rings(
    const model::TopologyBlock& topology, const MatchSubject& subject);

}  // namespace tarvex::descriptors
