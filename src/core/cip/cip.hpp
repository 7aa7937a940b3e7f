// CIP labels: the stereo descriptors of a molecule's stereogenic atoms and
// bonds by the rules of Cahn, Ingold and Prelog.
//
// `run_cip_labeler` labels every tetrahedral centre (chiral tag clockwise or
// counter-clockwise), every double bond with E/Z or cis/trans stereo and every
// atropisomeric bond of a molecule, or the ones `CipLabelOptions` selects:
//   1. it checks the options (indices within the molecule) before touching
//      anything, and clears the old "_CIPCode" and "_CIPNeighborOrder" of
//      the selected atoms and bonds and the molecule's "_CIPComputed";
//   2. it grows one hierarchical digraph per stereo element (ring closures
//      and multiple bonds as duplicate atoms, implicit hydrogens as terminal
//      nodes; at most 100000 nodes) and ranks the branches around it by the
//      sequence rules, first by rules 1a, 1b and 2 alone with 2000
//      comparisons per element, then, for the elements still undecided, by
//      all rules (3, 4a to 4c, 5, 6) with the descriptors of the other stereo
//      elements of the digraph labelled from the outside in (a centre whose
//      neighbours still tie is ranked by a reference atom, rule 6, only once
//      those descriptors are known);
//   3. it writes "_CIPCode" ("R", "S", "r", "s" on atoms; "E", "Z", "e", "z"
//      on double bonds, whose stereo becomes cis/trans on the labelling
//      neighbours; "M", "P", "m", "p" on atropisomeric bonds) and
//      "_CIPNeighborOrder" (the ranked neighbours, "[a,b,...]"), and
//      "_CIPComputed" when every atom and bond was selected.
// Elements the rules cannot decide stay unlabelled. Labels do not depend on
// the atom order. `max_recursive_iterations` bounds the comparisons of the
// whole run (`MaxIterationsExceeded`); Ctrl-C stops the run with the labels
// found so far and `interrupted` set. The caller's blocks are never changed:
// the result shares them until something is written.
//
// `tetrahedral_stereo_records` (tetrahedral_records.hpp) lists the
// tetrahedral centres with their ligands in a canonical order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/cip/cip_errors.hpp"
#include "core/cip/tetrahedral_records.hpp"
#include "core/rings/ring_info.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core::cip {

struct CipLabelOptions {
  std::optional<std::vector<std::uint64_t>> atoms;
  std::optional<std::vector<std::uint64_t>> bonds;
  // 0: no limit.
  std::uint32_t max_recursive_iterations = 0;
};

struct CipLabelResult {
  std::shared_ptr<const model::TopologyBlock> topology;
  std::shared_ptr<const model::MoleculeProperties> properties;
  bool interrupted = false;
};

// `implicit_hydrogens`: one count per atom, or empty to compute them;
// `ring_info`: used when it holds a ring search, else rings are found.
std::expected<CipLabelResult, errors::CipLabelerError> run_cip_labeler(
    std::shared_ptr<const model::TopologyBlock> topology,
    std::shared_ptr<const model::MoleculeProperties> properties, const CipLabelOptions& options,
    std::span<const std::int32_t> implicit_hydrogens = {}, const RingInfo* ring_info = nullptr);

}  // namespace tarvex::core::cip
