#include "smiles/write_neighbours.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/stereo/potential_candidates.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/rings/ring_finding.hpp"

namespace tarvex::smiles {
namespace {

using model::ChiralTag;

}  // namespace

std::expected<bool, errors::PotentialStereoError> is_potential_chiral_atom(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const core::RingInfo* ring_info, std::size_t atom) {
  // The writer's ring information is prepared for this topology.
  bool ring_info_validated = true;
  return core::is_potential_chiral_atom(topology, valences, ring_info, ring_info_validated, atom);
}

std::expected<void, model::PropertyStoreError> set_atom_chiral_permutation(model::Atom& atom,
                                                                          std::int32_t value) {
  return atom.body.props.insert(model::PropertyText("_chiralPermutation"),
                                model::PropertyValue::int32(value));
}

std::expected<void, WriterError> prepare_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool isomeric_smiles, bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components,
    std::vector<std::optional<ExtractedComponent>>* /*extraction_slots*/) {
  const std::size_t atom_count = topology.atoms.size();
  for (const model::Atom& atom : topology.atoms) {
    const model::PropertyValue* value = atom.body.props.get("_ringStereoAtoms");
    if (value == nullptr) continue;
    const auto* entries = value->if_int_vector();
    if (entries == nullptr) {
      return std::unexpected(writer_stereo_error(
          "`_ringStereoAtoms` is not a signed source INT_VECT value (bad_any_cast)"));
    }
    for (const std::int32_t entry : *entries) {
      const std::int64_t magnitude = entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
      if (entry == 0 || static_cast<std::uint64_t>(magnitude - 1) >= atom_count) {
        return std::unexpected(writer_stereo_error("`_ringStereoAtoms` entry " + std::to_string(entry) +
                                                   " is not a ring stereo atom of this molecule"));
      }
    }
  }
  if (!isomeric_smiles) return {};
  return assign_writer_stereochemistry(topology, stereo_done_state, ring_info, clean_stereo, components);
}

std::expected<void, WriterError> assign_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& /*components*/) {
  // Stereo already perceived and recorded as computed is taken as it is.
  if (stereo_done_state == 1) return {};
  auto valences = core::assign_valences_lenient(topology);
  if (!valences) return std::unexpected(writer_valence_error(valences.error().message()));
  std::optional<core::RingInfo> fast;
  if (ring_info == nullptr || !ring_info->initialized) {
    auto found = core::find_rings_fast(core::ring_graph_view(topology));
    if (!found) return std::unexpected(writer_stereo_error(found.error().message()));
    fast = std::move(*found);
    ring_info = &*fast;
  }
  auto perceived =
      core::assign_stereochemistry_legacy_topology(topology, *valences, *ring_info, clean_stereo, false);
  if (!perceived) {
    return std::unexpected(SmilesError(SmilesError::WriterLegacyStereo{perceived.error()}));
  }
  topology = std::move(*perceived);
  return {};
}

bool component_has_stereo_or_sgroups(const model::TopologyBlock& topology,
                                     std::span<const std::uint64_t> atoms) {
  std::vector<std::uint8_t> in_component(topology.atoms.size(), 0);
  for (const std::uint64_t a : atoms) {
    if (a < in_component.size()) in_component[a] = 1;
  }
  for (const std::uint64_t a : atoms) {
    if (a >= topology.atoms.size()) continue;
    const ChiralTag tag = topology.atoms[a].body.chiral_tag;
    if (tag != ChiralTag::Unspecified && tag != ChiralTag::Other) return true;
  }
  for (const model::Bond& bond : topology.bonds) {
    if (bond.begin.index() < in_component.size() && in_component[bond.begin.index()] != 0 &&
        bond.end.index() < in_component.size() && in_component[bond.end.index()] != 0 &&
        model::code(bond.stereo) > model::code(model::BondStereo::Any)) {
      return true;
    }
  }
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    for (const model::AtomId a : group.atoms) {
      if (a.index() < in_component.size() && in_component[a.index()] != 0) return true;
    }
  }
  return false;
}

bool is_simple_component(const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
                         std::size_t component_count) {
  if (component_count <= 1) return false;
  if (atoms.size() == 1) return true;
  if (component_count >= 4) return !component_has_stereo_or_sgroups(topology, atoms);
  return false;
}

std::expected<std::vector<model::StereoGroup>, WriterError> component_stereo_groups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms, bool /*simple*/) {
  std::vector<std::uint8_t> in_component(topology.atoms.size(), 0);
  for (const std::uint64_t a : atoms) {
    if (a < in_component.size()) in_component[a] = 1;
  }
  std::vector<model::StereoGroup> out;
  for (const model::StereoGroup& group : topology.stereo_groups) {
    model::StereoGroup kept = group;
    kept.atoms.clear();
    kept.bonds.clear();
    for (const model::AtomId a : group.atoms) {
      if (a.index() < in_component.size() && in_component[a.index()] != 0) kept.atoms.push_back(a);
    }
    for (const model::BondId b : group.bonds) {
      if (b.index() < topology.bonds.size() &&
          in_component[topology.bonds[b.index()].begin.index()] != 0) {
        kept.bonds.push_back(b);
      }
    }
    if (kept.atoms.empty() && kept.bonds.empty()) continue;
    out.push_back(std::move(kept));
  }
  return out;
}

std::expected<ExtractedComponent, WriterError> extract_component_full(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms) {
  ExtractedComponent out;
  std::vector<std::optional<std::uint64_t>> atom_new(topology.atoms.size());
  std::vector<model::Atom> atom_rows;
  for (const std::uint64_t a : atoms) {
    if (a >= topology.atoms.size()) {
      return std::unexpected(traversal_state_index_error("atom", a, topology.atoms.size()));
    }
    atom_new[a] = atom_rows.size();
    model::Atom row = topology.atoms[a];
    row.id = model::AtomId(atom_rows.size());
    row.body.template_attachment_order.reset();
    atom_rows.push_back(std::move(row));
    out.atom_map.push_back(a);
  }
  std::vector<model::Bond> bond_rows;
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& source = topology.bonds[b];
    const auto begin = atom_new[source.begin.index()];
    const auto end = atom_new[source.end.index()];
    if (!begin || !end) continue;
    model::Bond row = source;
    row.id = model::BondId(bond_rows.size());
    row.begin = model::AtomId(*begin);
    row.end = model::AtomId(*end);
    row.stereo_atoms.clear();
    for (const model::AtomId s : source.stereo_atoms) {
      if (const auto mapped = atom_new[s.index()]) row.stereo_atoms.push_back(model::AtomId(*mapped));
    }
    if (model::needs_stereo_atoms(row.stereo) && row.stereo_atoms.size() != 2) {
      row.stereo = model::BondStereo::None;
      row.stereo_atoms.clear();
    }
    bond_rows.push_back(std::move(row));
    out.bond_map.push_back(b);
  }
  auto block = model::topology_from_rows(std::move(atom_rows), std::move(bond_rows), {}, {});
  if (!block) return std::unexpected(writer_stereo_error(block.error().message()));
  out.topology = std::move(*block);
  return out;
}

WriterError smiles_error_from_foreign(const errors::ForeignError& error) {
  const std::string message = error.message();
  if (error.variant_name() == "StereoGroup") {
    if (message == "Duplicate bond in StereoGroup") {
      return stereo_group_error(model::StereoGroupMemberError(model::StereoGroupMemberError::DuplicateBond{}));
    }
    return stereo_group_error(model::StereoGroupMemberError(model::StereoGroupMemberError::DuplicateAtom{}));
  }
  const std::string prefix = "invalid detached model: ";
  if (error.variant_name() == "Model" && message.starts_with(prefix)) {
    return model_error(message.substr(prefix.size()));
  }
  const std::string stereo_prefix = "SMILES writer stereochemistry preparation failed: ";
  if (message.starts_with(stereo_prefix)) return writer_stereo_error(message.substr(stereo_prefix.size()));
  return model_error(message);
}

}  // namespace tarvex::smiles
