// The graph queries the MMFF typing rules ask of a prepared working copy,
// and the two typing passes (heavy atoms, then hydrogens). Internal to the
// typing entry of mmff_properties.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "forcefield/mmff/mmff_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

class MmffTypingGraph {
 public:
  MmffTypingGraph(const model::TopologyBlock& topology, const core::RingInfo& rings,
                  const core::ValenceRows& valences);

  [[nodiscard]] std::span<const model::AdjacencyEntry> neighbors(std::uint64_t atom) const;
  [[nodiscard]] std::uint8_t element(std::uint64_t atom) const;
  [[nodiscard]] bool aromatic(std::uint64_t atom) const;
  [[nodiscard]] std::int32_t formal_charge(std::uint64_t atom) const;
  [[nodiscard]] model::BondOrder order(const model::AdjacencyEntry& entry) const;
  [[nodiscard]] bool bond_aromatic(const model::AdjacencyEntry& entry) const;
  // Implicit hydrogens; total degree (implicit + neighbours + explicit
  // hydrogens); total valence (explicit + implicit valence).
  [[nodiscard]] std::expected<std::int32_t, MmffPropertiesError> implicit(std::uint64_t atom) const;
  [[nodiscard]] std::expected<std::int32_t, MmffPropertiesError> td(std::uint64_t atom) const;
  [[nodiscard]] std::expected<std::int32_t, MmffPropertiesError> tv(std::uint64_t atom) const;
  // A nitrogen of total degree 3 or more bound to an oxygen of total degree 1.
  [[nodiscard]] std::expected<bool, MmffPropertiesError> is_n_oxide(std::uint64_t atom) const;
  // Some ring of `size` atoms holding the atom has only aromatic ring bonds.
  [[nodiscard]] bool in_aromatic_ring(std::uint64_t atom, std::size_t size) const;
  [[nodiscard]] bool in_ring_of_size(std::uint64_t atom, std::size_t size) const;
  [[nodiscard]] bool shares_five_ring(std::uint64_t a, std::uint64_t b) const;
  [[nodiscard]] bool has_rings() const;
  [[nodiscard]] std::uint64_t atom_count() const;
  [[nodiscard]] std::size_t ring_membership_count(std::uint64_t atom) const;

 private:
  [[nodiscard]] bool bonded_aromatic(std::uint64_t a, std::uint64_t b) const;
  [[nodiscard]] bool ring_all_aromatic(std::span<const std::uint32_t> ring) const;

  const model::TopologyBlock& topology_;
  const core::RingInfo& rings_;
  const core::ValenceRows& valences_;
};

std::expected<std::uint8_t, MmffPropertiesError> mmff_heavy_atom_type(
    const MmffTypingGraph& graph, const model::TopologyBlock& topology, std::uint64_t atom);

// The type of a hydrogen from its neighbours' elements and (already
// assigned) types; 0 without a neighbour that implies one.
std::uint8_t mmff_hydrogen_type(const MmffTypingGraph& graph,
                                std::span<const MmffAtomProperties> atoms, std::uint64_t hydrogen);

}  // namespace tarvex::forcefield
