/*
 * Writes several random SMILES of one molecule by calling the ordinary writer repeatedly with
 * canonical order off. Each call advances the same process-wide generator state, so the texts
 * depend on their order, and the lock is held for the whole batch to keep other callers from
 * drawing in between.
 */
#include "smiles/random_smiles.hpp"

#include <mutex>

#include "base/interrupt.hpp"

#include "smiles/write.hpp"

namespace tarvex::smiles {
SharedRandomState& shared_random_state() {
  static SharedRandomState shared;
  return shared;
}

std::expected<std::vector<std::string>, WriterError> write_random_smiles(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const core::RingInfo* ring_info, std::uint32_t count, std::int32_t seed,
    const RandomSmilesWriteParams& params) {
  SharedRandomState& shared = shared_random_state();
  const std::lock_guard<std::mutex> guard(shared.lock);
  // The minimal standard generator multiplies modulo 2147483647, so that seed would act as 0 and
  // the state would stay 0 for good; 1 replaces it. A seed of 7 is stored as 7.
  if (seed > 0) shared.state = seed == 2147483647 ? 1U : static_cast<std::uint32_t>(seed);
  SmilesWriteParams write_params;
  write_params.isomeric_smiles = params.isomeric_smiles;
  write_params.kekule = params.kekule;
  write_params.canonical = false;
  write_params.clean_stereo = true;
  write_params.all_bonds_explicit = params.all_bonds_explicit;
  write_params.all_hydrogens_explicit = params.all_hydrogens_explicit;
  write_params.include_dative_bonds = true;
  write_params.ignore_atom_map_numbers = false;
  std::vector<std::string> texts;
  texts.reserve(count);
  // Polled once a text: each text's own write polls its components too,
  // but a scope opened by one text would close with it.
  LazyInterruptScope interrupt(polls_before_opening(topology.atoms.size()));
  for (std::uint32_t i = 0; i < count; ++i) {
    if (interrupt.poll()) return std::unexpected(interrupted_error());
    auto written = write_smiles(topology, properties, ring_info, write_params, false, &shared.state);
    // One failed text discards those already written, but the generator state stays advanced.
    if (!written) return std::unexpected(written.error());
    texts.push_back(std::move(written->text));
  }
  return texts;
}

}  // namespace tarvex::smiles
