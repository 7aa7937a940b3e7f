// Randomized (non-canonical) SMILES: every component starts at a random atom
// and visits its neighbours in random order. One generator state is shared by
// the whole process, so a positive seed makes a call reproducible.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {

// The process-wide generator state (minimal standard, starting at 42),
// shared with conformer embedding when it runs without a seed; std::mutex
// has no poisoned state, so a lock whose holder failed is taken again as
// usual.
struct SharedRandomState {
  std::mutex lock;
  std::uint32_t state = 42;
};
SharedRandomState& shared_random_state();

struct RandomSmilesWriteParams {
  bool isomeric_smiles = true;
  bool kekule = false;
  bool all_bonds_explicit = false;
  bool all_hydrogens_explicit = false;
  friend bool operator==(const RandomSmilesWriteParams&, const RandomSmilesWriteParams&) = default;
};

// `count` texts. A positive `seed` resets the shared state first (2147483647
// counts as 1); 0 or below continues from where the previous call left it.
// Calls from several threads are serialised for their whole length. A
// keyboard interrupt ends the call with `Interrupted` and no texts.
std::expected<std::vector<std::string>, WriterError> write_random_smiles(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const core::RingInfo* ring_info, std::uint32_t count, std::int32_t seed,
    const RandomSmilesWriteParams& params);

}  // namespace tarvex::smiles
