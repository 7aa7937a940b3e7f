#include "ops/molfile_op.hpp"

#include <utility>

#include "molfile/sdf.hpp"

namespace tarvex::ops {

std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_record(
    molfile::ParsedSdfRecord record) {
  auto* molecule = std::get_if<molfile::MolGraph>(&record.graph);
  if (molecule == nullptr) return std::unexpected(errors::MolfileReadError::QueryRecord{});
  std::optional<ValenceCache> cache;
  std::optional<core::RingInfo> rings;
  if (record.ring_state) {
    ValenceCache values;
    const core::ValenceRows& rows = record.ring_state->valences;
    values.explicit_valence.reserve(rows.explicit_valence.size());
    values.implicit_hydrogens.reserve(rows.implicit_hydrogens.size());
    for (std::int32_t v : rows.explicit_valence) {
      values.explicit_valence.push_back(static_cast<std::uint32_t>(v));
    }
    for (std::int32_t v : rows.implicit_hydrogens) {
      values.implicit_hydrogens.push_back(static_cast<std::uint32_t>(v));
    }
    cache = std::move(values);
    rings = std::move(record.ring_state->ring_info);
  }
  return assemble_molecule_with_rings(std::move(molecule->topology), std::move(molecule->coordinates),
                                      std::move(record.properties), std::move(cache),
                                      std::move(rings));
}

std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_text(
    std::string_view text, const molfile::SdfParseOptions& options) {
  auto record = molfile::parse_sdf_record(text, options);
  if (!record) return std::unexpected(std::move(record.error()));
  return molecule_from_sdf_record(std::move(*record));
}

MoleculeWriteInput molecule_write_input(const Molecule& molecule) {
  MoleculeWriteInput input;
  molfile::MolWriteSource& source = input.source;
  source.topology = &molecule.topology();
  source.coordinates = &molecule.coordinates();
  source.properties = &molecule.properties();
  const DerivedCache& derived = molecule.derived();
  if ((derived.validity & derived::ring_info) != 0 && derived.ring_info != nullptr) {
    source.ring_info = derived.ring_info.get();
  }
  const std::size_t atoms = molecule.topology().atoms.size();
  if ((derived.validity & derived::valence) != 0 && derived.valence_cache &&
      derived.valence_cache->explicit_valence.size() == atoms &&
      derived.valence_cache->implicit_hydrogens.size() == atoms) {
    const ValenceCache& cache = *derived.valence_cache;
    input.valences.explicit_valence.assign(cache.explicit_valence.begin(),
                                           cache.explicit_valence.end());
    input.valences.implicit_hydrogens.assign(cache.implicit_hydrogens.begin(),
                                             cache.implicit_hydrogens.end());
  }
  source.allow_depiction = true;
  return input;
}

namespace {

// The input with its valence rows attached (the rows live in `input`).
const molfile::MolWriteSource& attach_valences(MoleculeWriteInput& input, std::size_t atoms) {
  if (input.valences.explicit_valence.size() == atoms && atoms != 0) {
    input.source.valences = &input.valences;
  }
  return input.source;
}

}  // namespace

std::expected<std::string, errors::MolWriteError> molecule_to_mol_block(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  MoleculeWriteInput input = molecule_write_input(molecule);
  return molfile::write_mol_block(attach_valences(input, molecule.topology().atoms.size()), params);
}

std::expected<std::string, errors::MolWriteError> molecule_to_sdf_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params) {
  auto block = molecule_to_mol_block(molecule, params);
  if (!block) return block;
  return molfile::append_sd_data_fields(std::move(*block), molecule.properties().sdf_data_fields);
}

}  // namespace tarvex::ops
