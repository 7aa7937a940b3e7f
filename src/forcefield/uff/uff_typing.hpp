// UFF atom typing: a label per atom (element symbol, a hybridization digit,
// an oxidation suffix: "C_3", "C_R", "S_3+4", "Fe6+2") built from the atom's
// element, total valence, hybridization, aromaticity and conjugation, and
// its parameter record looked up in the UFF table. A label the table lacks
// is no failure: the atom has no parameters and `all_found` is false.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/error_type.hpp"
#include "forcefield/uff/uff_params.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

class UffTypingError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(CoreValence, Box<model::AtomValenceError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(CorePropertyString, "CorePropertyString {{ detail: {detail} }}",
                                 (std::string, detail));
  TARVEX_ERROR_VARIANT_NO_SOURCE(PreparedStateLength,
                                 "PreparedStateLength {{ input: {input}, expected: {expected}, "
                                 "actual: {actual} }}",
                                 (std::string_view, input), (std::uint64_t, expected),
                                 (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT_NO_SOURCE(AtomIndexOutOfBounds,
                                 "AtomIndexOutOfBounds {{ index: {index}, atom_count: {atom_count} }}",
                                 (std::uint64_t, index), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT_NO_SOURCE(BondIdOutOfBounds,
                                 "BondIdOutOfBounds {{ bond_id: {bond_id}, bond_count: {bond_count} }}",
                                 (std::uint64_t, bond_id), (std::uint64_t, bond_count));
  using Variant = std::variant<CoreValence, CorePropertyString, PreparedStateLength,
                               AtomIndexOutOfBounds, BondIdOutOfBounds>;
  TARVEX_ERROR_TYPE(UffTypingError);
};

// Total valence and conjugation as the caller has them: one entry per atom.
struct UffSuppliedFacts {
  std::span<const std::int32_t> total_valence;
  std::span<const std::uint8_t> conjugated;  // the atom has a conjugated bond
};

// Total valence from the valence cache (the implicit hydrogens counted
// unless the atom's no-implicit flag is set); conjugation from the bond
// rows' flags.
struct UffDerivedFacts {
  std::span<const std::int32_t> explicit_valence;
  std::span<const std::int32_t> implicit_hydrogens;
};

using UffTypingFacts = std::variant<UffSuppliedFacts, UffDerivedFacts>;

// Hybridization per atom and conjugation per bond in place of the stored
// ones; given together.
struct UffTypingOverrides {
  std::span<const model::Hybridization> hybridization;
  std::span<const std::uint8_t> bond_conjugated;
};

struct UffAtomTyping {
  // One per atom, into the table the typing read: valid while it is held.
  std::vector<const UffAtomParams*> params;
  bool all_found = true;
};

// The hybridization an atom's label and terms read: the stored one, except
// at an atom whose geometry tag (trigonal-bipyramidal, square-planar,
// octahedral, read off rough coordinates) calls it sp3d, sp2d or sp3d2
// while its bonds and lone pairs fill at most four orbitals: there the
// orbitals decide (sp, sp2, or sp3; sp2 for four orbitals on at most three
// neighbours and hydrogens next to a conjugated bond), so that nothing
// changes where an angle crosses the tag's limit.
std::expected<model::Hybridization, UffTypingError> uff_atom_hybridization(const model::TopologyBlock& topology,
                                                                           std::size_t atom,
                                                                           const UffTypingFacts& facts);

// uff_atom_hybridization of every atom. An atom it cannot be read for
// (facts that do not fit the topology) keeps its stored hybridization.
std::vector<model::Hybridization> uff_term_hybridizations(const model::TopologyBlock& topology,
                                                          const UffTypingFacts& facts);

// The label of one atom.
std::expected<std::string, UffTypingError> uff_atom_label(const model::TopologyBlock& topology,
                                                           std::size_t atom,
                                                           const UffTypingFacts& facts,
                                                           const UffTypingOverrides* overrides);

std::expected<UffAtomTyping, UffTypingError> assign_uff_atom_types(
    const model::TopologyBlock& topology, const UffTypingFacts& facts, const UffParameterTable& table,
    const UffTypingOverrides* overrides);

}  // namespace tarvex::forcefield
