// The Avalon fingerprint entry and its driver: parameters, the MOL round
// trip, one or two passes over the record, the projection into bits.
#include "fingerprints/avalon/avalon.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <vector>

#include "errors/error_type_impl.hpp"
#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/preprocessing.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::fingerprints::avalon {

TARVEX_DEFINE_ERROR_TYPE(AvalonError);
TARVEX_DEFINE_ERROR_TYPE(AvalonFingerprintError);

namespace {

std::unexpected<AvalonFingerprintError> conversion(std::string text) {
  return std::unexpected(AvalonFingerprintError(AvalonFingerprintError::Engine{
      AvalonError(AvalonError::Conversion{std::move(text)})}));
}

std::unexpected<AvalonFingerprintError> refused(std::string_view reason) {
  return std::unexpected(AvalonFingerprintError(
      AvalonFingerprintError::Engine{AvalonError(AvalonError::InvalidArguments{reason})}));
}

std::expected<void, AvalonFingerprintError> check(const AvalonFingerprintParams& params) {
  if (params.n_bits < 8) return refused("Avalon n_bits must be at least 8");
  if ((params.bit_flags & ~kAvalonDefinedFlags) != 0) {
    return refused("Avalon bit_flags contains undefined source bits");
  }
  return {};
}

}  // namespace

// One pass: preprocessing, the feature flags, the bond types restored, the
// positive counters ORed into the bytes.
std::expected<void, std::string> set_avalon_fingerprint_bits(AvalonMolecule& molecule,
                                                             std::span<std::uint8_t> bytes,
                                                             std::uint32_t bit_flags, bool as_query,
                                                             bool accumulate,
                                                             AvalonPassMemory* tables) {
  const std::size_t bit_count = bytes.size() * 8;
  std::vector<std::int32_t> counters((bit_count + 31) / 32 * 32, 0);
  const AvalonFingerprintState* earlier =
      tables != nullptr && accumulate && tables->first_state ? &*tables->first_state : nullptr;
  auto state =
      preprocess_avalon_molecule(molecule, bit_flags, as_query, accumulate ? 3u : 0u, earlier);
  if (!state) return std::unexpected(state.error());
  bool repeat = false;
  if (tables != nullptr) {
    if (!tables->first_pass_hashed) {
      tables->hashed_bond_types.clear();
      for (const AvalonBond& bond : molecule.bonds) tables->hashed_bond_types.push_back(bond.bond_type);
      tables->first_pass_hashed = true;
    } else {
      repeat = std::equal(molecule.bonds.begin(), molecule.bonds.end(),
                          tables->hashed_bond_types.begin(), tables->hashed_bond_types.end(),
                          [](const AvalonBond& bond, std::int32_t type) { return bond.bond_type == type; });
    }
  }
  if (!counters.empty() && !repeat) {
    apply_avalon_feature_flags(counters, bit_flags, as_query, molecule, *state, tables);
  }
  if (molecule.bonds.size() != state->saved_bond_types.size()) {
    return std::unexpected("Avalon fingerprint traversal changed the bond-table length");
  }
  for (std::size_t b = 0; b < molecule.bonds.size(); ++b) {
    molecule.bonds[b].bond_type = state->saved_bond_types[b];
  }
  if (!repeat) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::int32_t* eight = counters.data() + 8 * i;
      std::uint32_t byte = 0;
      for (std::uint32_t j = 0; j < 8; ++j) byte |= static_cast<std::uint32_t>(eight[j] > 0) << j;
      bytes[i] |= static_cast<std::uint8_t>(byte);
    }
  }
  if (tables != nullptr && !accumulate && !as_query) tables->first_state = std::move(*state);
  return {};
}

std::expected<Fingerprint, AvalonFingerprintError> avalon_fingerprint_of_mol_block(
    std::string_view mol_block, const AvalonFingerprintParams& params) {
  if (auto ok = check(params); !ok) return std::unexpected(std::move(ok.error()));
  auto record = read_avalon_mol_block(mol_block);
  if (!record) return conversion(std::move(record.error()));
  std::vector<std::uint8_t> bytes(params.n_bits / 8, 0);
  AvalonPassMemory tables;
  auto first =
      set_avalon_fingerprint_bits(*record, bytes, params.bit_flags, params.is_query, false, &tables);
  if (!first) return conversion(std::move(first.error()));
  if (!params.is_query) {
    auto second = set_avalon_fingerprint_bits(*record, bytes, params.bit_flags, false, true, &tables);
    if (!second) return conversion(std::move(second.error()));
  }
  Fingerprint fingerprint = zero_fingerprint(params.n_bits);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    fingerprint.words[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
  }
  for (std::uint64_t word : fingerprint.words) {
    fingerprint.on_count += static_cast<std::uint32_t>(std::popcount(word));
  }
  return fingerprint;
}

std::expected<Fingerprint, AvalonFingerprintError> avalon_fingerprint_of_molecule(
    const ops::Molecule& molecule, const AvalonFingerprintParams& params) {
  if (auto ok = check(params); !ok) return std::unexpected(std::move(ok.error()));
  // The fingerprint never reads coordinates, so none are written (a layout
  // would cost ten times the fingerprint for a molecule that has none).
  molfile::MolBlockWriteParams write;
  write.include_coordinates = false;
  auto text = ops::checked_output(ops::molecule_to_mol_block(molecule, write), "MOL");
  if (!text) {
    return std::unexpected(AvalonFingerprintError(AvalonFingerprintError::Input{std::move(text.error())}));
  }
  return avalon_fingerprint_of_mol_block(*text, params);
}

}  // namespace tarvex::fingerprints::avalon
