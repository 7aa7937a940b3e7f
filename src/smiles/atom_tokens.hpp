// The SMILES token of one atom: a bare organic-subset symbol when nothing
// else must be said, otherwise a bracket atom with isotope, symbol,
// chirality, hydrogen count, charge and atom map number.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/topology.hpp"
#include "smiles/write_errors.hpp"
#include "smiles/write_params.hpp"

namespace tarvex::smiles {

// How the text emission writes one atom's chirality.
struct EmissionAtomEntry {
  // Replaces the atom's chiral tag when present.
  std::optional<model::ChiralTag> tag;
  // Replaces the atom's permutation number when present.
  std::optional<std::uint32_t> permutation;
  // Writes a clockwise tag as counter-clockwise and the reverse.
  bool invert = false;
  friend bool operator==(const EmissionAtomEntry&, const EmissionAtomEntry&) = default;
};

// The token of `atom`, with its explicit valence and implicit hydrogen count
// from the writer's valence preparation.
std::expected<std::string, WriterError> write_atom_token(const model::TopologyBlock& topology,
                                                         std::size_t atom,
                                                         const EmissionAtomEntry& entry,
                                                         std::int32_t explicit_valence,
                                                         std::int32_t implicit_hydrogens,
                                                         const SmilesWriteParams& params);

// The same token appended to `out`, which an error leaves as it was. With
// `no_metal_atoms` (see `has_no_metal_atoms`) the neighbours go unread.
std::expected<void, WriterError> append_atom_token(const model::TopologyBlock& topology,
                                                   std::size_t atom, const EmissionAtomEntry& entry,
                                                   std::int32_t explicit_valence,
                                                   std::int32_t implicit_hydrogens,
                                                   const SmilesWriteParams& params,
                                                   std::string& out, bool no_metal_atoms = false);

// True when a neighbour is a metal or another element that forbids a bare
// symbol next to it.
bool has_metal_neighbor(std::span<const model::AdjacencyEntry> neighbors,
                        std::span<const model::Atom> atoms);

// True when no atom is such an element: then no atom has such a neighbour,
// and a writer asks this once per molecule instead of once per atom.
bool has_no_metal_atoms(std::span<const model::Atom> atoms);

// Appends the `_supplementalSmilesLabel` text when the atom has one.
void append_supplemental_label(const model::PropertyStore& props, std::string& text);

}  // namespace tarvex::smiles
