#include "smiles/write_neighbours.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "core/stereo/potential_candidates.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/rings/ring_finding.hpp"

namespace tarvex::smiles {
namespace {

using model::ChiralTag;

// The value an atom stores under `key`, or null. The key is one of the
// library's own, and every text equal to one of those shares its static
// body, so a stored key is told apart by its address alone: the check asks
// every atom and nearly none holds the key.
const model::PropertyValue* library_key_value(const model::PropertyStore& props,
                                              const model::PropertyText& key) {
  for (const auto& [stored, value] : props.pairs()) {
    if (stored.same_body(key)) return &value;
  }
  return nullptr;
}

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

std::expected<void, WriterError> check_ring_stereo_atoms(const model::TopologyBlock& topology) {
  const std::size_t atom_count = topology.atoms.size();
  static const model::PropertyText ring_stereo_atoms_key("_ringStereoAtoms");
  const model::PropertyText& key = ring_stereo_atoms_key;
  for (const model::Atom& atom : topology.atoms) {
    const model::PropertyValue* value = library_key_value(atom.body.props, key);
    if (value == nullptr) continue;
    const auto* entries = value->if_int_vector();
    if (entries == nullptr) {
      return std::unexpected(writer_stereo_error(
          "`_ringStereoAtoms` is not a signed source INT_VECT value (bad_any_cast)"));
    }
    for (const std::int32_t entry : *entries) {
      if (entry == 0) {
        return std::unexpected(writer_stereo_error("`_ringStereoAtoms` cannot contain zero"));
      }
      // The most negative value has no positive counterpart: out of range.
      const std::int64_t magnitude = entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
      if (entry == std::numeric_limits<std::int32_t>::min() ||
          static_cast<std::uint64_t>(magnitude - 1) >= atom_count) {
        return std::unexpected(writer_stereo_error("`_ringStereoAtoms` index is out of range"));
      }
    }
  }
  return {};
}

std::expected<void, WriterError> prepare_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool isomeric_smiles, bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components,
    std::vector<std::optional<ExtractedComponent>>* /*extraction_slots*/) {
  if (auto ok = check_ring_stereo_atoms(topology); !ok) return ok;
  if (!isomeric_smiles) return {};
  return assign_writer_stereochemistry(topology, stereo_done_state, ring_info, clean_stereo, components);
}

// Which components the preparation perceives. One component is perceived
// only when stereo was never done. Of several, the light ones (single atoms,
// and components without stereo or groups when there are at least four) are
// always perceived, the others unless `_StereochemDone` is present without
// being recorded as computed (state 0).
std::vector<std::uint8_t> components_to_prepare(const model::TopologyBlock& topology,
                                                std::uint8_t stereo_done_state,
                                                const std::vector<std::vector<std::uint64_t>>& components) {
  std::vector<std::uint8_t> prepare(components.size(), 0);
  if (components.size() == 1) {
    prepare[0] = stereo_done_state == 2 ? 1 : 0;
    return prepare;
  }
  for (std::size_t c = 0; c < components.size(); ++c) {
    const bool light = is_simple_component(topology, components[c], components.size());
    prepare[c] = (light || stereo_done_state != 0) ? 1 : 0;
  }
  return prepare;
}

std::expected<void, WriterError> assign_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components) {
  const std::vector<std::uint8_t> prepare =
      components_to_prepare(topology, stereo_done_state, components);
  if (std::ranges::none_of(prepare, [](std::uint8_t p) { return p != 0; })) return {};
  auto valences = core::assign_valences_lenient(topology);
  if (!valences) return std::unexpected(writer_valence_error(valences.error().message()));
  std::optional<core::RingInfo> fast;
  if (ring_info == nullptr || !ring_info->initialized) {
    auto found = core::find_rings_fast(core::ring_graph_view(topology));
    if (!found) return std::unexpected(writer_stereo_error(found.error().message()));
    fast = std::move(*found);
    ring_info = &*fast;
  }
  // Components share no atom or bond, so perceiving the whole copy gives
  // each component what perceiving it alone would; only the atoms and bonds
  // of the components to prepare are taken over, and the groups stay as
  // they were.
  auto perceived =
      core::assign_stereochemistry_legacy_topology(topology, *valences, *ring_info, clean_stereo, false);
  if (!perceived) {
    return std::unexpected(SmilesError(SmilesError::WriterLegacyStereo{perceived.error()}));
  }
  std::vector<std::uint8_t> atom_taken(topology.atoms.size(), 0);
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (prepare[c] == 0) continue;
    for (const std::uint64_t a : components[c]) {
      if (a < atom_taken.size()) atom_taken[a] = 1;
    }
  }
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    if (atom_taken[a] != 0) topology.atoms[a] = std::move(perceived->atoms[a]);
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    if (atom_taken[topology.bonds[b].begin.index()] != 0) {
      topology.bonds[b] = std::move(perceived->bonds[b]);
    }
  }
  return {};
}

bool component_has_stereo_or_sgroups(const model::TopologyBlock& topology,
                                     std::span<const std::uint64_t> atoms) {
  std::vector<std::uint8_t> in_component(topology.atoms.size(), 0);
  for (const std::uint64_t a : atoms) {
    if (a < in_component.size()) in_component[a] = 1;
  }
  const auto inside = [&](model::AtomId a) {
    return a.index() < in_component.size() && in_component[a.index()] != 0;
  };
  for (const std::uint64_t a : atoms) {
    if (a >= topology.atoms.size()) continue;
    const ChiralTag tag = topology.atoms[a].body.chiral_tag;
    if (tag != ChiralTag::Unspecified && tag != ChiralTag::Other) return true;
  }
  for (const model::Bond& bond : topology.bonds) {
    if (inside(bond.begin) && inside(bond.end) &&
        model::code(bond.stereo) > model::code(model::BondStereo::Any)) {
      return true;
    }
  }
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (std::ranges::any_of(group.atoms, inside) || std::ranges::any_of(group.parent_atoms, inside)) {
      return true;
    }
  }
  for (const model::StereoGroup& group : topology.stereo_groups) {
    if (std::ranges::any_of(group.atoms, inside)) return true;
    for (const model::BondId b : group.bonds) {
      if (b.index() < topology.bonds.size() && inside(topology.bonds[b.index()].begin) &&
          inside(topology.bonds[b.index()].end)) {
        return true;
      }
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
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms, bool simple) {
  std::vector<std::uint8_t> in_component(topology.atoms.size(), 0);
  for (const std::uint64_t a : atoms) {
    if (a < in_component.size()) in_component[a] = 1;
  }
  const auto inside = [&](model::AtomId a) {
    return a.index() < in_component.size() && in_component[a.index()] != 0;
  };
  std::vector<model::StereoGroup> out;
  for (const model::StereoGroup& group : topology.stereo_groups) {
    model::StereoGroup kept = group;
    kept.atoms.clear();
    kept.bonds.clear();
    for (const model::AtomId a : group.atoms) {
      if (inside(a)) kept.atoms.push_back(a);
    }
    for (const model::BondId b : group.bonds) {
      if (b.index() < topology.bonds.size() && inside(topology.bonds[b.index()].begin) &&
          inside(topology.bonds[b.index()].end)) {
        kept.bonds.push_back(b);
      }
    }
    // A group without members survives a full extraction; a light one keeps
    // a group unless one of its member lists lost every entry.
    const bool had_atoms = !group.atoms.empty();
    const bool had_bonds = !group.bonds.empty();
    const bool survives =
        simple ? !((had_atoms && kept.atoms.empty()) || (had_bonds && kept.bonds.empty()))
               : ((!had_atoms && !had_bonds) || !kept.atoms.empty() || !kept.bonds.empty());
    if (!survives) continue;
    auto checked = model::new_stereo_group(kept.kind, kept.atoms, kept.bonds);
    if (!checked) return std::unexpected(stereo_group_error(checked.error()));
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

WriterError smiles_error_from_foreign(const TextError& error) {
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
